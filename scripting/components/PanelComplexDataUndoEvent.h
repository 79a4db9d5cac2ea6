#pragma once

#include "scripting/components/Content.h"

namespace orvo
{

/** An undoable change of a script panel's value when the value is an object or an array (plain
    numbers go through the control undo event instead): performing or undoing sets the panel's
    value to the new or the old value and runs its control callback ("changed"). Both report
    failure once the panel is gone.
*/
class PanelComplexDataUndoEvent  : public juce::UndoableAction
{
public:
    /** The component index is the panel's in its content's list, -1 for a child panel. */
    PanelComplexDataUndoEvent (ScriptingApi::Content::ScriptPanel* panel, const juce::var& oldValue,
                               const juce::var& newValue, int componentIndex);
    ~PanelComplexDataUndoEvent() override;

    bool perform() override;
    bool undo() override;

    int getComponentIndex() const noexcept          { return componentIndex; }

private:
    bool setPanelValue (const juce::var& v);

    juce::WeakReference<ScriptingApi::Content::ScriptPanel> panel;
    const juce::var oldValue, newValue;
    const int componentIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelComplexDataUndoEvent)
};

} // namespace orvo
