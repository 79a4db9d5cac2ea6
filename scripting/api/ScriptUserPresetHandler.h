#pragma once

#include "engine/foundation/notification/LockfreeAsyncUpdater.h"
#include "engine/main_controller/presets/CustomAutomationData.h"
#include "scripting/engine/ScriptingObject.h"
#include "scripting/engine/WeakCallbackHolder.h"

#include <atomic>
#include <memory>

namespace orvo
{

/** The script's user-preset handler object ("UserPresetHandler"), made by
    Engine.createUserPresetHandler(): script functions attached to custom automation slots,
    and the automation values and preset-saved components as script values.
*/
class ScriptUserPresetHandler  : public ConstScriptingObject
{
public:
    /** A script function that hears one custom automation slot. */
    class AttachedCallback  : public juce::ReferenceCountedObject,
                              public dispatch::ListenerOwner,
                              private LockfreeAsyncUpdater
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<AttachedCallback>;

        AttachedCallback (ScriptUserPresetHandler& parent, MainController::UserPresetHandler::CustomAutomationData::Ptr slot,
                          const juce::var& function, dispatch::DispatchType mode);
        ~AttachedCallback() override;

        const juce::String& getAutomationId() const noexcept   { return slot->getId(); }

    private:
        /** The slot's new value, on the thread of its delivery. */
        void valueChanged (float newValue);

        /** Message thread: hands the value that an audio thread left to the script thread. */
        void handleAsyncUpdate() override;

        MainController::UserPresetHandler::CustomAutomationData::Ptr slot;
        WeakCallbackHolder callback;
        MainController* const mainController;
        const dispatch::DispatchType mode;
        std::atomic<float> pendingValue { 0.0f };
        std::unique_ptr<MainController::UserPresetHandler::CustomAutomationData::ValueSource::Listener> listener;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AttachedCallback)
    };

    ScriptUserPresetHandler (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine);
    ~ScriptUserPresetHandler() override;

    juce::Identifier getObjectName() const override             { return "UserPresetHandler"; }

    /** Calls the function with the slot's new value on each change, by the delivery mode
        (911 synchronous, 912 asynchronous, 913 asynchronous with high priority, else true
        synchronous and false asynchronous). An earlier function for the slot goes first; a
        value that is no function only removes it. Raises "<id> not found" for no such slot.
    */
    void attachAutomationCallback (const juce::String& automationId, const juce::var& function, const juce::var& deliveryMode);

    void clearAttachedCallbacks();
    int getNumAttachedCallbacks() const noexcept                { return attachedCallbacks.size(); }

    /** One {"id", "value"} object per custom automation slot. */
    juce::var createObjectForAutomationValues() const;

    /** The preset-saved component values of the script's interface, without their "type". */
    juce::var createObjectForSaveInPresetComponents() const;

    /** Sets custom automation values from a list of {"id", "value"} objects or an object of
        values by id, sending by the notification value (911 synchronous, 912 asynchronous,
        913 asynchronous with high priority, other true values synchronous, false none). With
        the undo flag the change is one step of the controller's undo manager. Ids without a
        slot are left out.
    */
    void updateAutomationValues (const juce::var& data, const juce::var& sendMessage, bool useUndoManager);

    /** The delivery mode of attachAutomationCallback's third argument. */
    static dispatch::DispatchType getDeliveryMode (const juce::var& value);

    MainController* getController() const;
    OrvoJavascriptEngine* getEngine() const noexcept            { return engine.get(); }

    /** The notification of a setter's value: sync, async, high priority or none. */
    static dispatch::DispatchType getNotification (const juce::var& value);

private:
    juce::WeakReference<OrvoJavascriptEngine> engine;
    juce::ReferenceCountedArray<AttachedCallback> attachedCallbacks;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptUserPresetHandler)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptUserPresetHandler)
};

//==============================================================================
/** One undoable change of custom automation values: it keeps the new values, the values the
    named slots had before and the notification, and undoes through the handler object.
*/
class AutomationValueUndoAction  : public juce::UndoableAction
{
public:
    /** Takes the current value of every named slot as the old value; unknown ids have none. */
    AutomationValueUndoAction (ScriptUserPresetHandler& handler, const juce::var& newValues, const juce::var& notification);

    /** Sets the new values; false once the handler object is gone. */
    bool perform() override;

    /** Sets the old values, without a new undo step; false once the handler object is gone. */
    bool undo() override;

    const juce::var& getOldValues() const noexcept              { return oldValues; }

private:
    juce::var oldValues;
    juce::var newValues;
    juce::var notification;
    juce::WeakReference<ScriptUserPresetHandler> handler;
};

} // namespace orvo
