#pragma once

#include "scripting/engine/WeakCallbackHolder.h"

#include <juce_data_structures/juce_data_structures.h>

namespace orvo
{

/** An undo step made by a script: performing it calls the script function with false, undoing
    it with true, so that one function does and undoes its own change. The function is called
    with the this-object given when the step was made; once the script is gone the step does
    nothing.
*/
class ScriptUndoableAction  : public juce::UndoableAction
{
public:
    ScriptUndoableAction (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine,
                          const juce::var& thisObject, const juce::var& undoFunction);

    bool perform() override;
    bool undo() override;

private:
    bool callWith (bool isUndo);

    WeakCallbackHolder callback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptUndoableAction)
};

} // namespace orvo
