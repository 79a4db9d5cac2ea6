#include "scripting/api/ScriptUndoableAction.h"

namespace orvo
{

ScriptUndoableAction::ScriptUndoableAction (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine,
                                            const juce::var& thisObject, const juce::var& undoFunction)
    : callback (owner, engine, undoFunction, 1)
{
    callback.setThisObjectRefCounted (thisObject);
    callback.refreshFunction();
}

bool ScriptUndoableAction::perform()    { return callWith (false); }
bool ScriptUndoableAction::undo()       { return callWith (true); }

bool ScriptUndoableAction::callWith (bool isUndo)
{
    juce::var argument (isUndo);
    return callback.callSync (&argument, 1).wasOk();
}

} // namespace orvo
