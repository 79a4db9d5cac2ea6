/*
 * Sets a panel to the new value on perform and to the old one on undo, both through
 * setPanelValue(), which returns false once the panel is gone.
 */
#include "scripting/components/PanelComplexDataUndoEvent.h"

#include "scripting/components/ScriptPanel.h"

namespace orvo
{

PanelComplexDataUndoEvent::PanelComplexDataUndoEvent (ScriptingApi::Content::ScriptPanel* p, const juce::var& oldV,
                                                      const juce::var& newV, int index)
    : panel (p), oldValue (oldV), newValue (newV), componentIndex (index)
{
}

PanelComplexDataUndoEvent::~PanelComplexDataUndoEvent() = default;

bool PanelComplexDataUndoEvent::perform()   { return setPanelValue (newValue); }
bool PanelComplexDataUndoEvent::undo()      { return setPanelValue (oldValue); }

bool PanelComplexDataUndoEvent::setPanelValue (const juce::var& v)
{
    auto* p = panel.get();

    if (p == nullptr)
        return false;

    // The value is set first, so that changed() runs with it already in place.
    p->setValue (v);
    p->changed();
    return true;
}

} // namespace orvo
