#pragma once

#include "engine/main_controller/ControlledObject.h"
#include "engine/main_controller/services/OverlayMessageBroadcaster.h"
#include "language/interpreter/WeakCallbackHolder.h"

#include <atomic>

namespace orvo
{
namespace ScriptingObjects
{

/** The script's view of the instrument's error states ("ErrorHandler", made by
    Engine.createErrorHandler()): it listens to the overlay broadcaster in place of the default
    overlay, keeps the states that occurred and tells a script function the current one (the
    lowest state number) with its message.
*/
class ScriptErrorHandler  : public ConstScriptingObject,
                            public ControlledObject,
                            private OverlayMessageBroadcaster::Listener
{
public:
    /** States above this number are ignored: each state is one bit and one text slot. */
    static constexpr int maxState = 63;

    ScriptErrorHandler (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine);
    ~ScriptErrorHandler() override;

    juce::Identifier getObjectName() const override;
    bool objectExists() const override                  { return true; }

    //==============================================================================
    /** Shown for the state instead of the default text; negative states are ignored. */
    void setCustomMessageToShow (int state, const juce::String& messageToShow);

    /** A function (state, message), called as a job of the script thread pool. */
    void setErrorCallback (const juce::var& errorCallback);

    /** Sends the state with an empty text through the overlay broadcaster. */
    void simulateErrorEvent (int state);

    /** Clears one state; when another is still active, it is reported again. */
    void clearErrorLevel (int stateToClear);
    void clearAllErrors();

    /** The lowest active state, or -1. */
    int getCurrentErrorLevel() const;
    int getNumActiveErrors() const;

    /** Empty without an active state; else the custom message of the current state, or the
        overlay's default text for it.
    */
    juce::String getErrorMessage() const;

    /** A handler kept past its controller no longer reaches the broadcaster. */
    void mainControllerDestroyed() override             { controllerAlive.store (false); }

private:
    void overlayMessageSent (int state, const juce::String& message) override;
    void sendErrorForHighestState();
    juce::String getMessageForState (int state) const;

    MainController* controller = nullptr;
    std::atomic<bool> controllerAlive { true };

    mutable juce::CriticalSection stateLock;
    juce::BigInteger activeStates;
    juce::StringArray customMessages;
    WeakCallbackHolder errorCallback;
    bool errorCallbackSet = false;
    juce::WeakReference<OrvoJavascriptEngine> engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptErrorHandler)
};

} // namespace ScriptingObjects
} // namespace orvo
