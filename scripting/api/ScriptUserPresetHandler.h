#pragma once

#include "engine/foundation/notification/LockfreeAsyncUpdater.h"
#include "engine/main_controller/presets/CustomAutomationData.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "language/interpreter/ScriptingObject.h"
#include "language/interpreter/WeakCallbackHolder.h"

#include <array>
#include <atomic>
#include <memory>

namespace orvo
{

/** The script's user-preset handler object ("UserPresetHandler"), made by
    Engine.createUserPresetHandler(): script functions attached to custom automation slots,
    the automation values and preset-saved components as script values, the functions called
    around preset loads and saves, the custom data model and the host parameter gestures.

    It listens to the controller's user-preset handler for its whole life. No script File
    object exists in this system, so the load and save functions get the preset file's full
    path as text.
*/
class ScriptUserPresetHandler  : public ConstScriptingObject,
                                 private MainController::UserPresetHandler::Listener,
                                 private LockfreeAsyncUpdater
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

    /** The three notification constants give their own type, other true values sync and
        false values whenFalse.
    */
    static dispatch::DispatchType toDispatchType (const juce::var& value, dispatch::DispatchType whenFalse);

    //==============================================================================
    /** The function called with the preset file's path before a preset loads; it runs on the
        loading caller's thread, under the script lock, before the load goes on.
    */
    void setPreCallback (const juce::var& function);

    /** The function called with the preset file's path after a load, through the script thread. */
    void setPostCallback (const juce::var& function);

    /** The function called with the saved file's path after a save, through the script thread. */
    void setPostSaveCallback (const juce::var& function);

    /** The function called with (gestureBegins, parameterIndex) for every host parameter
        gesture, through the script thread. A value that is no function changes nothing.
    */
    void setParameterGestureCallback (const juce::var& function);

    /** Switches the controller to the custom data model: the load function gets the stored
        data on every load, the save function returns the data to store (an object).
    */
    void setUseCustomUserPresetModel (const juce::var& loadFunction, const juce::var& saveFunction, bool usePersistentObject);

    /** Builds the custom automation slots from a list of slot objects and installs them.
        Raises "you need to enable setUseCustomDataModel() before calling this method" without
        the custom data model, and a slot's failure as "<id>: <message>".
    */
    void setCustomAutomation (const juce::var& automationData);

    /** Installs the script function that orders the plug-in parameters (any other value: the
        order by index).
    */
    void setPluginParameterSortFunction (const juce::var& function);

    /** Declares the host parameter groups the components can be put in: each element of an
        array as text, in order. Any other value changes nothing.
    */
    void setPluginParameterGroupNames (const juce::var& names);

    /** Starts or ends the host gesture of the plug-in parameter of that kind (1 custom
        automation slot, 2 interface component) and index or id within the kind. False when
        no such parameter exists.
    */
    bool sendParameterGesture (int automationType, const juce::var& indexOrId, bool gestureActive);

    /** The index of the custom automation slot whose id is exactly the text; -1 when there is
        none or the custom data model is off.
    */
    int getAutomationIndex (const juce::String& automationId) const;

    /** Restores the preset-saved components from values in the form that
        createObjectForSaveInPresetComponents() gives, as a preset load does.
    */
    void updateSaveInPresetComponents (const juce::var& values);

    /** Writes a report to the console: whether the custom data model gives back what it was
        given, and whether the preset-saved components keep their values over a save and a load.
        Answers whether both held.
    */
    bool runTest();

    /** One of the counts the report ends with, as text: "allComponents", "saveInPreset",
        "automationID" or "moduleStates"; "unknown" for any other name.
    */
    juce::String getTestCount (const juce::String& counterName) const;

    //==============================================================================
    /** Seconds since the last user preset began to load. */
    double getSecondsSinceLastPresetLoad() const;

    /** True when the calling thread is loading a user preset right now. */
    bool isCurrentlyLoadingPreset() const;

    /** True while the system restores a state itself (host state, initial state). */
    bool isInternalPresetLoad() const;

    /** True when the version is lower than the project's; texts are read as major.minor.patch
        with every "v" removed, and a text without exactly three parts counts as 0.0.0.
    */
    bool isOldVersion (const juce::String& version) const;

    /** Compares two version texts read as isOldVersion() reads them: negative, 0 or positive. */
    static int compareVersions (const juce::String& a, const juce::String& b);

    /** Loads the default user preset again, when the project has one. */
    void resetToDefaultUserPreset();

    /** Applies the value to the custom automation slot at the index with a synchronous
        notification; false without custom automation or for an index without a slot.
    */
    bool setAutomationValue (int automationIndex, float newValue);

    void setEnableUserPresetPreprocessing (bool processBeforeLoading, bool shouldUnpackComplexData);
    bool isPreprocessingEnabled() const noexcept                { return preprocessingEnabled.load(); }
    bool isUnpackingComplexData() const noexcept                { return unpackComplexData.load(); }

    void setUseUndoForPresetLoading (bool shouldUseUndoManager);

    /** Every interface component of the script processor takes its value from the module
        parameter it is connected to.
    */
    void updateConnectedComponentsFromModuleState();

private:
    // The controller's preset listener operations.
    void onPresetLoaded (const juce::File& newPreset) override;
    void onPresetSaved (const juce::File& savedPreset) override;
    void onPresetListChanged() override {}
    juce::ValueTree filterPresetBeforeLoad (const juce::ValueTree& preset, const juce::File& file) override;
    void restoreCustomData (const juce::var& data) override;
    juce::var createCustomData (const juce::String& reason) override;

    /** Any thread, the audio thread too: queues the gesture without a lock or an allocation. */
    void onParameterGesture (bool gestureBegins, int parameterIndex) override;

    /** Message thread: hands the queued gestures to the gesture function. */
    void handleAsyncUpdate() override;

    using Holder = std::shared_ptr<WeakCallbackHolder>;

    /** A holder of the function with its number of arguments, labelled for the debug views; none for a
        value that is no function.
    */
    Holder makeHolder (const juce::var& function, const juce::Identifier& label, int numArguments = 1);

    /** The holder a listener operation calls, taken under the holders' lock. */
    Holder getHolder (const Holder& h) const;

    /** Runs the function on this thread under the script lock, so that it never runs beside
        the script thread.
    */
    juce::var callLocked (const Holder& h, const juce::var& argument);


    juce::WeakReference<OrvoJavascriptEngine> engine;
    juce::ReferenceCountedArray<AttachedCallback> attachedCallbacks;

    // Set on the script thread, read by the listener operations on the loading, message or
    // saving thread.
    mutable juce::CriticalSection holderLock;
    Holder preCallback, postCallback, postSaveCallback, customLoadCallback, customSaveCallback, gestureCallback;

    // Gestures waiting for the message thread, each stored as 1 + 2 * index + begins (0 is
    // an empty cell); a full queue drops the newest.
    static constexpr int gestureQueueSize = 256;
    std::atomic<bool> hasGestureCallback { false };
    std::atomic<bool> preprocessingEnabled { false }, unpackComplexData { false };
    std::array<std::atomic<int>, gestureQueueSize> pendingGestures {};
    std::atomic<juce::uint32> gestureWritePosition { 0 }, gestureReadPosition { 0 };

    // The handler this object listens to, kept so that it leaves the same one.
    MainController::UserPresetHandler* listenedHandler = nullptr;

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
