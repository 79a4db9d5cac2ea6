/*
 * Runs one script function both to do and to undo a change. perform() and undo() differ only in
 * the flag they pass to callWith(), which refuses when the callback or its engine is gone and
 * otherwise picks the way to call by the current thread, as the kill-state handler reports it.
 */
#include "scripting/api/ScriptUndoableAction.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/KillStateHandler.h"

namespace orvo
{

ScriptUndoableAction::ScriptUndoableAction (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine,
                                            const juce::var& thisObject, const juce::var& undoFunction)
    : controller (owner != nullptr ? owner->getMainControllerForScripts() : nullptr),
      callback (owner, engine, undoFunction, 1)
{
    callback.setThisObjectRefCounted (thisObject);
    callback.refreshFunction();
}

bool ScriptUndoableAction::perform()    { return callWith (false); }
bool ScriptUndoableAction::undo()       { return callWith (true); }

bool ScriptUndoableAction::callWith (bool isUndo)
{
    if (! callback.isCallable() || callback.getEngine() == nullptr)
        return false;

    using Handler = MainController::KillStateHandler;
    // Without a controller the thread counts as unknown, and the function is then not called.
    const auto thread = controller != nullptr ? controller->getKillStateHandler().getCurrentThread()
                                              : Handler::UnknownThread;

    switch (thread)
    {
        case Handler::MessageThread:
            callback.call (juce::Array<juce::var> { juce::var (isUndo) });
            break;

        case Handler::SampleLoadingThread:
        case Handler::ScriptingThread:
        {
            juce::var argument (isUndo);
            const auto thisObject = callback.getThisObject();
            const auto r = callback.callSyncWithArgumentList (juce::var::NativeFunctionArgs (thisObject, &argument, 1));

            if (r.failed())
                throw r.getErrorMessage();

            break;
        }

        case Handler::AudioThread:
        case Handler::AudioExportThread:
        case Handler::UnknownThread:
        case Handler::Free:
        default:
            break;
    }

    // True means only that the callback and its engine were there: it is returned too when the
    // switch called nothing, or when the call was merely handed on.
    return true;
}

} // namespace orvo
