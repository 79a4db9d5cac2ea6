#pragma once

#include "engine/foundation/valuetree/ChildListener.h"
#include "engine/main_controller/ControlledObject.h"
#include "engine/main_controller/presets/UserPresetStateManager.h"
#include "engine/main_controller/threading/Dispatchable.h"
#include "engine/processors/base/Processor.h"
#include "engine/processors/modulator_chain/ModulationDisplayValue.h"
#include "scripting/components/ScriptComponent.h"
#include "language/interpreter/WeakCallbackHolder.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>
#include <new>

namespace orvo
{

class GlobalModulatorContainer;

namespace ScriptingObjects
{

/** The script's view of the instrument's modulation matrix ("ScriptModulationMatrix", made by
    Engine.createModulationMatrix()): it lists the sources of the global modulator container
    and the matrix targets, edits the container's connection tree, and tells script functions
    of connection changes, edit-menu choices, drags and the selected source.

    Connections are added, removed and replaced behind the kill-state handler, so that no voice
    renders while they change; property edits and reads act on the tree at once. The object is
    also the "MatrixData" part of every user preset.

    Of the methods a MIDI callback may call, canConnect(), getConnectionProperty() and the
    selection of a source that nobody listens to are audio-safe. The changes allocate their
    job, their undo step, their decoded tree or their callback holder: on the audio thread
    they are refused with a report and change nothing.
*/
class ScriptModulationMatrix  : public ConstScriptingObject,
                                public ControlledObject,
                                public UserPresetStateManager,
                                private Dispatchable
{
public:
    /** The name of the user-preset part that holds the connections. */
    static const juce::Identifier presetStateId;

    /** Looks the container up by its id; the lists are taken now and never refreshed. */
    ScriptModulationMatrix (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine, const juce::String& containerId);
    ~ScriptModulationMatrix() override;

    /** A MIDI callback may drop the last reference (a variable given another value): the
        object is then neither destroyed nor freed on the audio thread, where its teardown
        waits for locks and frees its lists, but handed to the message thread, which destroys
        it soon after (or the controller, when it closes first).
    */
    void operator delete (ScriptModulationMatrix* p, std::destroying_delete_t);

    /** What Engine.createModulationMatrix calls; the script layer below this one holds it. */
    static std::function<juce::var (ScriptEngineOwner*, OrvoJavascriptEngine*, const juce::String&)> makeFactory();

    juce::Identifier getObjectName() const override;
    bool objectExists() const override                  { return container != nullptr; }
    bool objectDeleted() const override                 { return container == nullptr; }

    //==============================================================================
    /** Adds or removes the connection, later, behind the kill-state handler; nothing for a
        source that is not listed.
    */
    void connect (const juce::String& sourceId, const juce::String& targetId, bool addConnection);

    /** Replaces every connection with those of a text toBase64() made, later; a text that
        does not decode changes nothing.
    */
    void fromBase64 (const juce::String& b64);

    /** The connection tree as a zstd frame in JUCE's Base64 form of a memory block; on the
        audio thread an empty text, refused as a change is.
    */
    juce::String toBase64() const;

    /** True when the source is listed and not yet connected to the target (on the audio
        thread false while script code runs elsewhere, as getConnectionProperty()).
    */
    bool canConnect (const juce::String& sourceId, const juce::String& targetId) const;

    /** Removes every connection of the target (all of them for an empty id), later. */
    void clearAllConnections (const juce::String& targetId);

    /** The property (one of the seven connection properties) of that connection, or undefined.
        Reads without allocating, so a MIDI callback may call it; on the audio thread it reads
        only while no script code runs elsewhere, and answers undefined otherwise.
    */
    juce::var getConnectionProperty (const juce::String& sourceId, const juce::String& targetId,
                                     const juce::String& propertyId) const;

    /** Sets the property of that connection at once, through the undo manager; true when the
        connection and the property exist.
    */
    bool setConnectionProperty (const juce::String& sourceId, const juce::String& targetId,
                                const juce::String& propertyId, const juce::var& value);

    const juce::StringArray& getSourceList() const noexcept     { return sourceNames; }
    const juce::StringArray& getTargetList() const noexcept     { return allTargets; }

    /** The target a component shows: the matrix modulator it drives, else a slider's
        "matrixTargetId"; an empty text for anything else.
    */
    juce::String getTargetId (const juce::var& componentOrName) const;

    /** The first component that shows the target, or undefined. */
    juce::var getComponent (const juce::String& targetId) const;

    /** Makes the source the container's selected one and tells the selection listeners. */
    void setCurrentlySelectedSource (const juce::String& sourceId);

    //==============================================================================
    void setConnectionCallback (const juce::var& f);
    void setEditCallback (const juce::var& items, const juce::var& f);
    void setSourceSelectionCallback (const juce::var& f);
    void setDragCallback (const juce::var& f);

    void setMatrixModulationProperties (const juce::var& newProperties);
    /** The stored properties with the sliders' targets; undefined (refused) on the audio thread. */
    juce::var getMatrixModulationProperties() const;

    /** The modulation display of the slider that shows the target, or undefined (refused on
        the audio thread).
    */
    juce::var getModulationDisplayData (const juce::String& targetId);

    //==============================================================================
    /** The connection tree copied (the user-preset state). */
    juce::ValueTree exportState() const override;

    /** Replaces the connections with copies of the tree's children, through the undo manager. */
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

    juce::Identifier getStateId() const override        { return presetStateId; }
    void resetState() override                          { clearAllConnections ({}); }

    //==============================================================================
    /** The tree a toBase64() text holds, or an invalid tree when the text is not one. Outside
        bytes: the guarded reader reads the expanded frame.
    */
    static juce::ValueTree decodeConnections (const juce::String& b64);

    /** The Base64 text of the tree, as toBase64() writes it. */
    static juce::String encodeConnections (const juce::ValueTree& connections);

    /** Removes every child of the connection tree, then appends copies of the source's
        children; the source's own properties are not copied.
    */
    static void replaceConnections (juce::ValueTree connectionTree, const juce::ValueTree& source, juce::UndoManager* um);

    /** The drag action's script name ("DragStart", "Drop", ...). */
    static juce::String getDragActionName (int action);

    /** The soft reports made so far (the newest last, at most maxReports): they never stop
        the script, and only the debugging tools and tests read them. Call it off the audio
        thread: the reports made there are taken in here.
    */
    juce::StringArray getErrorReports() const;
    static constexpr int maxReports = 64;

    /** The report of a change a MIDI callback asked for on the audio thread. */
    static constexpr const char* audioThreadError = "Matrix changes can't be run on the audio thread";

    /** The slider targets that were listed when the object was made. */
    const juce::StringArray& getComponentTargets() const noexcept   { return componentTargets; }
    const juce::StringArray& getModulatorTargets() const noexcept   { return modulatorTargets; }

private:
    using Holder = std::shared_ptr<WeakCallbackHolder>;

    /** What the modulation display of one target needs. */
    struct DisplayEntry
    {
        juce::WeakReference<ScriptingApi::Content::ScriptComponent> component;
        juce::WeakReference<Processor> processor;
        ModulationDisplayValue::QueryFunction::Ptr query;
    };

    MainController* getController() const noexcept;
    GlobalModulatorContainer* getContainer() const noexcept;
    juce::ValueTree getConnectionTree() const;
    ScriptingApi::Content* getContent() const;

    /** Runs the change behind the kill-state handler, on the sample-loading thread when called
        there, else on the scripting thread; it does nothing once this object is gone.
    */
    void runSafely (std::function<void (ScriptModulationMatrix&)> change);

    void reportObjectError (const juce::String& message);

    /** The reports the audio thread may make: fixed texts, only flagged there, as adding a
        text to the list allocates.
    */
    enum AudioThreadReport { refusedChange = 0, selectableSourcesDisabled, numAudioThreadReports };

    /** Flags the report on the audio thread, else makes it at once. */
    void reportFixed (AudioThreadReport report, const char* text);

    /** True (and flags the refusal) when the change is asked for on the audio thread. */
    bool refuseOnAudioThread() const;

    /** Moves the flagged audio-thread reports into the list; call it holding reportLock. */
    void takeAudioThreadReports() const;

    Holder makeHolder (const juce::var& f, int numArgs);
    Holder getHolder (const Holder& h) const;
    void setHolder (Holder& h, Holder newHolder);
    /** Calls the function at once when this thread may run script code, else hands the call
        to the script thread.
    */
    void callHolder (const Holder& h, const juce::var* args, int numArgs) const;

    /** Calls the holder the slot has now, counting the calls on the audio thread. */
    void callFromSlot (const Holder& slot, const juce::var* args, int numArgs) const;

    void connectionChanged (const juce::ValueTree& child, bool wasAdded);
    void sourceSelected (int sourceIndex);
    void editItemChosen (int itemIndex, const juce::String& targetId);
    void dragged (int sourceIndex, const juce::String& targetId, int action);

    /** Appends the "matrixTargetId" of every slider of every script interface. */
    void collectSliderTargets (juce::StringArray& targets) const;

    /** Whether the component drives the "Value" of the matrix modulator with that id. */
    static bool drivesMatrixModulator (const ScriptingApi::Content::ScriptComponent& c, const juce::String& modulatorId);

    juce::WeakReference<OrvoJavascriptEngine> engine;
    juce::WeakReference<Processor> container;
    juce::StringArray sourceNames, allTargets, componentTargets, modulatorTargets;
    juce::UndoManager* undoManager = nullptr;

    // Replaced on the script thread, called on the threads that deliver the events, the
    // audio thread among them: held for a pointer copy only.
    mutable juce::SpinLock callbackLock;
    Holder connectionCallback, editCallback, sourceSelectionCallback, dragCallback;

    // Replaced holders that a call on the audio thread may still use; released off it.
    mutable std::atomic<int> audioThreadCalls { 0 };
    juce::CriticalSection retiredLock;
    std::vector<Holder> retiredHolders;

    // Whether this object's listener is on the container's broadcaster of that kind.
    enum ListenerKind { editListener = 0, selectionListener, dragListener, numListenerKinds };
    std::atomic<bool> listening[numListenerKinds] {};

    valuetree::ChildListener connectionListener;
    std::map<juce::String, DisplayEntry> displayCache;

    mutable juce::CriticalSection reportLock;
    mutable juce::StringArray reports;
    mutable std::atomic<bool> audioThreadReports[numAudioThreadReports] {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptModulationMatrix)
};

} // namespace ScriptingObjects
} // namespace orvo
