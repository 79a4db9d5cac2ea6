#pragma once

#include "engine/foundation/dispatch/DispatchType.h"
#include "engine/foundation/notification/LambdaBroadcaster.h"
#include "engine/main_controller/ControlledObject.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/presets/OrvoPluginParameterBase.h"
#include "engine/main_controller/presets/UserPresetInterfaceContent.h"
#include "engine/main_controller/presets/UserPresetStateManager.h"
#include "engine/main_controller/threading/Dispatchable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace orvo
{

/** The keys of the preset file format that the handler and the preset helpers share. */
namespace UserPresetFileIds
{
    static const juce::Identifier Preset ("Preset");
    static const juce::Identifier Version ("Version");
    static const juce::Identifier RequiredExpansions ("RequiredExpansions");
    static const juce::Identifier Content ("Content");
    static const juce::Identifier Processor ("Processor");
    static const juce::Identifier id ("id");
    static const juce::Identifier value ("value");

    static constexpr const char* fileExtension = ".preset";
    static constexpr const char* fileWildcard = "*.preset";
}

//==============================================================================
/** Loads and saves user presets: the interface values, the module states, the MIDI controller
    and MPE assignments and every further registered part of the instrument's user-facing state.

    Every part is produced and consumed by a UserPresetStateManager registered here. A load
    prepares the tree on the calling thread and restores it on the loading thread once the
    voices are killed; listeners hear of it on the message thread. The handler also keeps the
    current preset file, the default preset, the undoable load and the custom automation slots.
    The main controller owns one for its whole life.
*/
class MainController::UserPresetHandler  : public Dispatchable,
                                           public juce::AudioProcessorListener
{
public:
    class CustomAutomationData;
    class DefaultPresetManager;
    class CustomStateManager;
    class UndoableUserPresetLoad;
    class PresetTagCache;

    using CustomAutomationPtr = juce::ReferenceCountedObjectPtr<CustomAutomationData>;
    using CustomAutomationList = juce::ReferenceCountedArray<CustomAutomationData>;

    /** The delay of savePresetDelayed(). */
    static constexpr int delayedSaveMs = 300;

    //==============================================================================
    /** The interface, the preset browser and script objects hear of loads and saves here. */
    class Listener
    {
    public:
        virtual ~Listener();

        /** A load finished; message thread, with the current preset file. */
        virtual void onPresetLoaded (const juce::File& newPreset) = 0;

        /** A save finished, with the current preset file; caller's thread. */
        virtual void onPresetSaved (const juce::File& savedPreset) { juce::ignoreUnused (savedPreset); }

        /** Preset files were added or imported; message thread. */
        virtual void onPresetListChanged() = 0;

        /** May replace the tree before it is loaded; caller's thread. */
        virtual juce::ValueTree filterPresetBeforeLoad (const juce::ValueTree& preset, const juce::File& file)
        {
            juce::ignoreUnused (file);
            return preset;
        }

        /** Receives the custom data model's data on load. */
        virtual void restoreCustomData (const juce::var& data) { juce::ignoreUnused (data); }

        /** Returns the custom data model's data for a save (an object, or undefined). */
        virtual juce::var createCustomData (const juce::String& reason) { juce::ignoreUnused (reason); return {}; }

        /** A host parameter gesture began (true) or ended (false). */
        virtual void onParameterGesture (bool gestureBegins, int parameterIndex) { juce::ignoreUnused (gestureBegins, parameterIndex); }

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    //==============================================================================
    explicit UserPresetHandler (MainController& mc);
    ~UserPresetHandler() override;

    //==============================================================================
    /** Loads a preset file. A file that is not XML or gives no valid tree changes nothing and
        fails with the reason (also kept as the last load result); otherwise the load is
        under way and the result is ok.
    */
    juce::Result loadUserPreset (const juce::File& file, bool useUndo);

    /** The entry of every load; answers what the undo manager or the kill-state handler answers. */
    bool loadUserPresetFromTree (const juce::ValueTree& preset, const juce::File& oldFile,
                                 const juce::File& newFile, bool useUndo);

    /** Loads the next or previous preset of the preset folder (or of the current file's folder). */
    void stepUserPreset (bool forward, bool stayInDirectory);

    /** Saves the current preset (or its sibling named name + ".preset") 300 ms later on the
        message thread. Refuses (false) a name that would leave the preset's folder, and does
        nothing without a current preset file.
    */
    bool savePresetDelayed (const juce::String& name);

    juce::File getCurrentPresetFile() const;
    void setCurrentPresetFile (const juce::File& newFile);

    double getSecondsSinceLastPresetLoad() const;

    /** The outcome of the last restore: a failure names the part that could not be restored
        (the later parts were restored all the same).
    */
    juce::Result getLastLoadResult() const;

    //==============================================================================
    void addListener (Listener* l);
    void removeListener (Listener* l);

    /** Registers a part of the preset once; script objects may do so at run time. */
    void addStateManager (UserPresetStateManager* manager);
    void removeStateManager (UserPresetStateManager* manager);

    /** Appends the states of the managers with that id ("AdditionalStates": every manager whose
        id is not built in) to the preset.
    */
    bool saveManagerState (juce::ValueTree& preset, const juce::Identifier& id);

    /** Restores the managers with that id from the preset (a missing node resets them). */
    bool restoreManagerState (const juce::ValueTree& preset, const juce::Identifier& id);

    /** Lets every listener replace the tree before it is loaded, in list order. */
    void preprocessPresetTree (juce::ValueTree& preset);

    /** Queues onPresetLoaded() for every listener on the message thread. */
    void postPresetChangedMessage();

    /** Queues onPresetListChanged() for every listener on the message thread. */
    void postPresetListUpdate();

    /** Calls onPresetSaved() on every listener at once. */
    void sendPresetSavedMessage();

    //==============================================================================
    /** Switches the custom data model ("CustomJSON") on or off. */
    void setUseCustomUserPresetModel (bool shouldBeOn, bool usePersistentObject);
    bool isUsingCustomDataModel() const noexcept;
    bool isUsingPersistentObject() const noexcept                  { return persistentObjectFlag.load(); }

    /** The custom data model's "CustomJSON" state, none while the model is off. Message or
        script thread.
    */
    CustomStateManager* getCustomStateManager() const noexcept     { return customStateManager.get(); }

    /** When set, loads that ask for undo go through the control undo manager. */
    void setUseUndoForPresetLoading (bool shouldUseUndo) noexcept  { useUndo.store (shouldUseUndo); }
    bool isUsingUndoForPresetLoading() const noexcept              { return useUndo.load(); }

    /** True while a host-state or initial-state restore runs. */
    bool isInternalPresetLoad() const noexcept                     { return internalLoadFlag.load(); }

    /** True when called from inside a running restore. */
    bool isCurrentlyLoadingPreset() const noexcept;

    /** Loads the project's default user preset when the project names one. */
    void initDefaultPreset (const juce::ValueTree& defaultTree);

    /** The default-preset manager; null until initDefaultPreset() ran. */
    DefaultPresetManager* getDefaultPresetManager() const noexcept { return defaultPresetManager.get(); }

    //==============================================================================
    /** Installs a new list of custom automation slots; only with the custom model on. */
    bool setCustomAutomation (CustomAutomationList newList);

    CustomAutomationPtr getCustomAutomationData (int index) const;
    CustomAutomationPtr getCustomAutomationData (const juce::String& id) const;

    /** Sets the value of the slot at the index (setValueAndNotify) while holding the lock of
        the slot list, which it only tries: answers false, with nothing set, when another
        thread holds it. An index without a slot counts as done. For the audio thread: no
        wait, and no reference to a slot is taken or dropped there.
    */
    bool trySetCustomAutomationValue (int index, float value, dispatch::DispatchType mode);

    /** The lock that guards the list of slots; held briefly by every call above. */
    juce::CriticalSection& getCustomAutomationLock() const noexcept   { return automationLock; }
    int getCustomAutomationIndex (const juce::String& id) const;
    juce::StringArray getCustomAutomationIds() const;
    int getNumCustomAutomationData() const;

    /** Sent true whenever a new custom automation list is installed. */
    LambdaBroadcaster<bool>& getAutomationChangedBroadcaster() noexcept { return automationChangedBroadcaster; }

    /** The order of the plug-in host parameters; an empty function installs the default order
        (by index). Kept here so that the script engine can set it; the plug-in parameter
        processor reads it when it builds its parameters.
    */
    void setPluginParameterSortFunction (OrvoPluginParameterBase::SortFunction newFunction);
    OrvoPluginParameterBase::SortFunction getPluginParameterSortFunction() const;

    //==============================================================================
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;

    /** The process-wide cache of the preset files' tags, shared by every handler. */
    PresetTagCache& getTagCache() noexcept;

    /** The tags the preset browser offers, in this order (empty entries and repeats dropped);
        the listeners hear of it as a changed preset list. An empty list lets the browser offer
        the tags that the preset files carry.
    */
    void setTagList (const juce::StringArray& newTags);
    juce::StringArray getTagList() const;

    /** The names of the host parameter groups a script declared: the choices the interface
        designer offers for a component's "pluginParameterGroup". Kept as given, in order.
        Any thread (the script thread writes while the designer reads).
    */
    void setPluginParameterGroupNames (const juce::StringArray& newNames);
    juce::StringArray getPluginParameterGroupNames() const;

private:
    friend class ScopedInternalPresetLoadSetter;

    /** Runs on the loading thread after the voices are killed. */
    void runPendingPresetLoad();

    void exchangeStateWithManagers (bool save, juce::ValueTree& preset, const juce::Identifier& id);

    /** Calls f on every live listener that is still registered when its turn comes. */
    void forEachListener (const std::function<void (Listener&)>& f);

    juce::Array<juce::WeakReference<UserPresetStateManager>> getLiveManagers();

    LambdaBroadcaster<bool> automationChangedBroadcaster;

    juce::CriticalSection managerLock;
    juce::Array<juce::WeakReference<UserPresetStateManager>> stateManagers;

    std::unique_ptr<DefaultPresetManager> defaultPresetManager;

    std::unique_ptr<juce::SharedResourcePointer<PresetTagCache>> tagCache;

    mutable juce::CriticalSection tagListLock;
    juce::StringArray tagList;

    mutable juce::CriticalSection groupNameLock;
    juce::StringArray pluginParameterGroupNames;

    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<Listener>> listeners;

    // Also held while the list changes, so that host gestures, which may come on an audio
    // thread, walk the list without the blocking lock (that one is held over whole deliveries)
    // and without copying it.
    juce::SpinLock gestureListenerLock;

    /** Hands a host gesture to every listener without allocating or waiting: a gesture that
        comes while a listener is being added or removed is dropped.
    */
    void sendGestureToListeners (bool gestureBegins, int parameterIndex) noexcept;

    // Written on the loading thread and read on the message thread.
    mutable juce::CriticalSection fileLock;
    juce::File currentlyLoadedFile;
    juce::ValueTree pendingPreset;
    juce::Result lastLoadResult { juce::Result::ok() };

    MainController& mc;

    std::atomic<bool> useUndo { false };
    std::unique_ptr<CustomStateManager> customStateManager;

    // Whether customStateManager exists, for the audio thread, which asks on every learned
    // controller while the message thread may switch the model.
    std::atomic<bool> customModelOn { false };
    std::atomic<bool> persistentObjectFlag { false };
    std::atomic<bool> internalLoadFlag { false };
    std::atomic<juce::Thread::ThreadID> loadingThread { nullptr };

    mutable juce::CriticalSection automationLock;
    CustomAutomationList customAutomation;
    OrvoPluginParameterBase::SortFunction pluginParameterSortFunction { OrvoPluginParameterBase::compareByIndex };

    std::atomic<juce::uint32> timeOfLastLoadStart;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserPresetHandler)
};

//==============================================================================
/** Keeps the default user preset: its file, its tree and the interface whose component
    values it holds. The plug-in parameters take their default values from it.
*/
class MainController::UserPresetHandler::DefaultPresetManager  : public ControlledObject
{
public:
    explicit DefaultPresetManager (MainController* mc);

    /** Loads the stored default tree (no undo) when it is valid. */
    void resetToDefaultUserPreset();

    /** The default value of the interface component with that id; undefined when missing. */
    juce::var getDefaultValue (const juce::String& componentId) const;

    /** The same for the interface component at an index. */
    juce::var getDefaultValue (int componentIndex) const;

    juce::File getDefaultPresetFile() const                     { return defaultFile; }
    juce::ValueTree getDefaultPreset() const                    { return defaultTree; }

private:
    friend class UserPresetHandler;

    juce::File defaultFile;
    juce::WeakReference<UserPresetInterfaceContent> interfaceContent;
    juce::ValueTree defaultTree;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DefaultPresetManager)
};

//==============================================================================
/** The "CustomJSON" part of a preset: the data object that the listeners create and restore
    while the custom user-preset model is on.

    The conversion between the data object and its tree is replaceable: the script engine
    installs its own; until then the object is kept as JSON text.
*/
class MainController::UserPresetHandler::CustomStateManager  : public UserPresetStateManager
{
public:
    using ToTreeFunction = std::function<juce::ValueTree (const juce::var& object, const juce::Identifier& type)>;
    using ToVarFunction = std::function<juce::var (const juce::ValueTree& tree)>;

    /** Registers itself with the handler. */
    explicit CustomStateManager (UserPresetHandler& parent);
    ~CustomStateManager() override;

    juce::Identifier getStateId() const override                { return UserPresetIds::CustomJSON; }
    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& tree) override;
    void resetState() override {}

    /** Replaces the conversion of the data object (empty functions restore the default). */
    static void setConverter (ToTreeFunction toTree, ToVarFunction toVar);

private:
    UserPresetHandler& handler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomStateManager)
};

//==============================================================================
/** A preset load that the control undo manager can take back: undo loads the state captured
    before it and makes the old file current again.
*/
class MainController::UserPresetHandler::UndoableUserPresetLoad  : public ControlledObject,
                                                                   public juce::UndoableAction
{
public:
    /** Without an old tree, the present state is captured as a preset. */
    UndoableUserPresetLoad (MainController* mc, const juce::File& oldFile, const juce::File& newFile,
                            const juce::ValueTree& newPreset, const juce::ValueTree& oldPreset = {});

    bool perform() override;
    bool undo() override;
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* nextAction) override;

private:
    juce::ValueTree oldPreset, newPreset;
    juce::File oldFile, newFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoableUserPresetLoad)
};

//==============================================================================
/** Marks the restore of a host or initial state for its lifetime, so that listeners can tell
    it from a load the user asked for.
*/
class ScopedInternalPresetLoadSetter  : public ControlledObject
{
public:
    explicit ScopedInternalPresetLoadSetter (MainController* mc);
    ~ScopedInternalPresetLoadSetter() override;

private:
    const bool previousValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScopedInternalPresetLoadSetter)
};

} // namespace orvo
