/*
 * Turns overlay events of the main controller into calls of a script function and answers the
 * script's questions about the current errors. Events enter through overlayMessageSent(), which
 * marks the state as a bit and, for some states, stores the text; sendErrorForHighestState() then
 * reports the lowest marked number, which need not be the one that just came in. Clearing a state
 * ends in the same report when others remain. Marks, texts and the callback holder are guarded by
 * stateLock, which is released before the script function is called.
 */
#include "scripting/objects/ScriptErrorHandler.h"

#include "engine/main_controller/MainController.h"

#include <optional>

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    using V = juce::var;

    ScriptErrorHandler& handlerOf (ApiClass* a)     { return *static_cast<ScriptErrorHandler*> (a); }

    // With maxState at 63, the numbers 0 to 63 pass, while -1 and 64 are refused. Letting 100
    // through would make the StringArray append its text at index 64, where a lookup of 100 does
    // not find it.
    bool isKnownState (int state) noexcept          { return state >= 0 && state <= ScriptErrorHandler::maxState; }

    /** The states whose events bring the text to show. */
    bool carriesItsText (int state) noexcept
    {
        // For these states the event's own text replaces whatever setCustomMessageToShow() stored;
        // for the others the stored text stays.
        return state == OverlayMessageBroadcaster::CriticalCustomErrorMessage
            || state == OverlayMessageBroadcaster::CustomErrorMessage
            || state == OverlayMessageBroadcaster::CustomInformation;
    }
}

ScriptErrorHandler::ScriptErrorHandler (ScriptEngineOwner* owner, OrvoJavascriptEngine* engineToUse)
    : ConstScriptingObject (owner, 7),
      ControlledObject (owner != nullptr ? owner->getMainControllerForScripts() : nullptr, true),
      errorCallback (owner, engineToUse, V(), 2),
      engine (engineToUse)
{
    addConstant ("AppDataDirectoryNotFound", (int) OverlayMessageBroadcaster::AppDataDirectoryNotFound);
    addConstant ("CriticalCustomErrorMessage", (int) OverlayMessageBroadcaster::CriticalCustomErrorMessage);
    addConstant ("SamplesNotInstalled", (int) OverlayMessageBroadcaster::SamplesNotInstalled);
    addConstant ("SamplesNotFound", (int) OverlayMessageBroadcaster::SamplesNotFound);
    addConstant ("IllegalBufferSize", (int) OverlayMessageBroadcaster::IllegalBufferSize);
    addConstant ("CustomErrorMessage", (int) OverlayMessageBroadcaster::CustomErrorMessage);
    addConstant ("CustomInformation", (int) OverlayMessageBroadcaster::CustomInformation);

    addFunction2 ("setCustomMessageToShow", [] (ApiClass* a, V state, V text) -> V { handlerOf (a).setCustomMessageToShow ((int) state, text.toString()); return V::undefined(); });
    addFunction1 ("setErrorCallback", [] (ApiClass* a, V f) -> V { handlerOf (a).setErrorCallback (f); return V::undefined(); });
    addFunction1 ("simulateErrorEvent", [] (ApiClass* a, V state) -> V { handlerOf (a).simulateErrorEvent ((int) state); return V::undefined(); });
    addFunction1 ("clearErrorLevel", [] (ApiClass* a, V state) -> V { handlerOf (a).clearErrorLevel ((int) state); return V::undefined(); });
    addFunction0 ("clearAllErrors", [] (ApiClass* a) -> V { handlerOf (a).clearAllErrors(); return V::undefined(); });
    addFunction0 ("getCurrentErrorLevel", [] (ApiClass* a) -> V { return handlerOf (a).getCurrentErrorLevel(); });
    addFunction0 ("getNumActiveErrors", [] (ApiClass* a) -> V { return handlerOf (a).getNumActiveErrors(); });
    addFunction0 ("getErrorMessage", [] (ApiClass* a) -> V { return handlerOf (a).getErrorMessage(); });

    // One slot per state: StringArray::set() appends instead of padding.
    for (int i = 0; i <= maxState; ++i)
        customMessages.add ({});

    controller = getMainController();

    if (controller != nullptr)
    {
        controller->addOverlayListener (this);
        controller->setUseDefaultOverlay (false);
    }
}

ScriptErrorHandler::~ScriptErrorHandler()
{
    // Unsubscribing comes before the holder is cleared. Once mainControllerDestroyed() has run,
    // the pointer is no longer followed.
    if (controller != nullptr && controllerAlive.load())
        controller->removeOverlayListener (this);

    const juce::ScopedLock sl (stateLock);
    errorCallback.clear();
}

juce::Identifier ScriptErrorHandler::getObjectName() const
{
    static const juce::Identifier id ("ErrorHandler");
    return id;
}

//==============================================================================
void ScriptErrorHandler::setCustomMessageToShow (int state, const juce::String& messageToShow)
{
    if (! isKnownState (state))
        return;

    const juce::ScopedLock sl (stateLock);
    customMessages.set (state, messageToShow);
}

void ScriptErrorHandler::setErrorCallback (const juce::var& f)
{
    // A value that is not callable leaves the former callback in place, so passing undefined does
    // not switch the reports off.
    if (dynamic_cast<WeakCallbackHolder::CallableObject*> (f.getObject()) == nullptr)
        return;

    // The new holder is set up outside the lock and swapped in complete. The old one ends up in
    // newCallback, which is declared before the lock and so destroyed after its release.
    WeakCallbackHolder newCallback (getScriptProcessor(), this, engine.get(), f, 2);
    newCallback.refreshFunction();
    newCallback.registerSource (this, "onErrorCallback", true);

    const juce::ScopedLock sl (stateLock);
    std::swap (errorCallback, newCallback);
    errorCallbackSet = true;
}

void ScriptErrorHandler::simulateErrorEvent (int state)
{
    // The state is not range-checked here, as overlayMessageSent() drops unknown ones. A simulated
    // state stays active until it is cleared, like a real one.
    if (controller != nullptr && controllerAlive.load())
        controller->setOverlayMessage (state, {});
}

void ScriptErrorHandler::clearErrorLevel (int stateToClear)
{
    if (! isKnownState (stateToClear))
        return;

    // Found under the lock but acted on after it: a thread can enter this lock twice, so reporting
    // from inside the block would keep it held during the script call.
    bool anyLeft = false;

    {
        const juce::ScopedLock sl (stateLock);
        activeStates.clearBit (stateToClear);
        anyLeft = ! activeStates.isZero();
    }

    // With 2 and 5 active, clearing 2 reports 5, and clearing 5 reports 2 once more. Clearing the
    // last one calls nothing.
    if (anyLeft)
        sendErrorForHighestState();
}

void ScriptErrorHandler::clearAllErrors()
{
    const juce::ScopedLock sl (stateLock);
    activeStates.clear();
}

int ScriptErrorHandler::getCurrentErrorLevel() const
{
    const juce::ScopedLock sl (stateLock);
    return activeStates.findNextSetBit (0);
}

int ScriptErrorHandler::getNumActiveErrors() const
{
    const juce::ScopedLock sl (stateLock);
    return activeStates.countNumberOfSetBits();
}

juce::String ScriptErrorHandler::getErrorMessage() const
{
    const juce::ScopedLock sl (stateLock);
    const auto state = activeStates.findNextSetBit (0);
    return state < 0 ? juce::String() : getMessageForState (state);
}

//==============================================================================
juce::String ScriptErrorHandler::getMessageForState (int state) const
{
    // Both callers hold stateLock. An empty custom text counts as none, so storing an empty string
    // brings the default text back.
    const auto custom = customMessages[state];
    return custom.isNotEmpty() ? custom : OverlayMessageBroadcaster::getOverlayTextMessage (state);
}

void ScriptErrorHandler::overlayMessageSent (int state, const juce::String& message)
{
    if (! isKnownState (state))
        return;

    {
        const juce::ScopedLock sl (stateLock);
        activeStates.setBit (state);

        if (carriesItsText (state))
            customMessages.set (state, message);
    }

    sendErrorForHighestState();
}

void ScriptErrorHandler::sendErrorForHighestState()
{
    std::optional<WeakCallbackHolder> f;
    juce::Array<juce::var> args;

    {
        const juce::ScopedLock sl (stateLock);
        // With 3 active, an arriving 1 is reported as 1, but an arriving 7 reports 3 again.
        const auto state = activeStates.findNextSetBit (0);

        if (! errorCallbackSet || state < 0 || ! errorCallback.isCallable())
            return;

        // Holder, state and text are taken under one lock so that they belong together;
        // setErrorCallback() may then swap the member without disturbing this call.
        f.emplace (errorCallback);
        args.add (state);
        args.add (getMessageForState (state));
    }

    f->call (args);
}

} // namespace ScriptingObjects
} // namespace orvo
