#pragma once

#include "language/interpreter/WeakCallbackHolder.h"

#include <juce_data_structures/juce_data_structures.h>

namespace orvo
{

class MainController;

/** An undo step made by a script: performing it calls the script function with false, undoing
    it with true, so that one function does and undoes its own change. The function is called
    with the this-object given when the step was made; once the function or its engine is gone
    the step does nothing and reports false.

    How the function is called depends on the thread that performs or undoes the step: on the
    message thread it is handed to the script thread (the interface's undo button must not run
    script code there); on the sample-loading and the scripting thread it runs at once, and a
    failing function is thrown as a text error with its message, which the script that asked
    for the undo sees; on any other thread (the audio thread among them) nothing is called.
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

    MainController* controller = nullptr;
    WeakCallbackHolder callback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptUndoableAction)
};

} // namespace orvo
