#pragma once

#include "engine/foundation/events/OrvoEvent.h"
#include "engine/foundation/events/OrvoEventBuffer.h"
#include "engine/foundation/notification/LockfreeAsyncUpdater.h"
#include "engine/foundation/notification/LockfreeQueue.h"
#include "engine/main_controller/presets/UserPresetInterfaceContent.h"
#include "engine/processors/midi/MidiProcessor.h"
#include "scripting/api/MidiScriptApiObjects.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <array>
#include <atomic>
#include <memory>

namespace orvo
{

class JavascriptThreadPool;

/** The MIDI processor base of everything in a MIDI chain that has a script interface: the
    hardcoded script processors and the script MIDI processor. It answers the attribute
    interface from the interface's components and keeps the event the running callback sees.
*/
class ScriptBaseMidiProcessor  : public MidiProcessor,
                                 public ProcessorWithScriptingContent
{
public:
    ScriptBaseMidiProcessor (MainController* mc, const juce::String& id);
    ~ScriptBaseMidiProcessor() override;

    float getAttribute (int index) const override              { return getControlValue (index); }
    void applyAttribute (int index, float newValue) override   { setControlValue (index, newValue); }
    juce::Identifier getParameterId (int index) const override { return getIdentifierForParameterIndex (index); }

    /** The "defaultValue" of the component at the index, 0 without one. */
    float getDefaultValue (int index) const override;

    /** The modulation display that the script stored for the component at the index. */
    ModulationDisplayValue::QueryFunction::Ptr getModulationQueryFunction (int index) const override
    {
        return getModulationQueryFunctionForParameter (index);
    }

    MidiProcessor* getScriptMidiProcessor() override           { return this; }

    /** The processor state, then the content values. */
    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;

protected:
    /** The event the running callback sees; none outside a callback. */
    OrvoEvent* currentEvent = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptBaseMidiProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptBaseMidiProcessor)
};

//==============================================================================
/** The script MIDI processor ("ScriptProcessor"): runs "onNoteOn", "onNoteOff",
    "onController" and "onTimer" for the events of its synth, "onControl" for its interface and
    "onInit" at compile time.

    The MIDI callbacks run synchronously on the audio thread (the default) or, deferred, on the
    script thread with read-only events. One script processor can be the instrument's front
    interface.
*/
class JavascriptMidiProcessor  : public ScriptBaseMidiProcessor,
                                 public JavascriptProcessor,
                                 public UserPresetInterfaceContent,
                                 public juce::Timer,
                                 private ScriptingApi::Synth::ScriptMidiProcessorControls
{
public:
    enum SnippetIndex
    {
        onInit = 0,
        onNoteOn,
        onNoteOff,
        onController,
        onTimer,
        onControl,
        numScriptCallbacks
    };

    static inline const juce::Identifier typeId { "ScriptProcessor" };

    /** Events that may wait for the message thread in deferred mode: the events of many full
        blocks, as the message thread collects them only every few blocks.
    */
    static constexpr int deferredQueueSize = 8 * OrvoEventBuffer::bufferSize;

    JavascriptMidiProcessor (MainController* mc, const juce::String& id);
    ~JavascriptMidiProcessor() override;

    static juce::Identifier getClassType()                      { return typeId; }

    //==============================================================================
    juce::Identifier getType() const override                   { return typeId; }
    juce::String getName() const override                       { return "Script Processor"; }
    juce::String getDescription() const override                { return "MIDI Processor that allows scripting."; }
    juce::Path getIcon() const override;

    int getParameterIndex (const juce::Identifier& id) const override  { return getParameterIndexForIdentifier (id); }
    int getNumParameters() const override;
    juce::String getParameterIdAsString (int index) const override;

    /** A matrix source dropped on the control of the component at the index: a component with
        a "matrixTargetId" gets (or keeps) its matrix connection to the source; one connected
        to a module passes the drop on to that module's parameter. Message thread.
    */
    void connectModulationSource (int index, int sourceIndex) override;

    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;

    /** Runs the callbacks for an event (or queues it in deferred mode). Audio thread. */
    void processEvent (OrvoEvent& e) override;

    //==============================================================================
    void registerApiClasses() override;

    SnippetDocument* getSnippet (int index) override;
    const SnippetDocument* getSnippet (int index) const override;
    int getNumSnippets() const override                         { return numScriptCallbacks; }
    int getControlCallbackIndex() const override                { return onControl; }
    int getCallbackEditorStateOffset() const override           { return 4; }

    void onSuspendStateChanged (bool suspended) override;

    //==============================================================================
    /** Runs the callback for currentEvent. Audio thread in synchronous mode. */
    void runScriptCallbacks();

    void runTimerCallback (int offsetInBuffer = -1);

    /** Switches deferred mode (it survives recompiles). */
    void deferCallbacks (bool addToFront);
    bool isDeferred() const noexcept                            { return deferred; }

    /** Marks the instrument's front interface and starts the interface's update deliveries
        (whatever the flag); every compile clears the flag. Any thread, the audio thread too.
    */
    void addToFront (bool addToFront) noexcept override;
    bool isFront() const override                               { return front.load(); }

    /** The first script processor of the tree that is the front interface, or none. */
    static JavascriptMidiProcessor* findFirstInterfaceProcessor (MainController* mc);

    //==============================================================================
    // What user presets and the host state store of the front interface: the values of the
    // components saved in presets, restored as a preset restores them (one control path each).
    juce::ValueTree exportInterfaceContent() const override;
    juce::ValueTree getInterfacePropertyTree() const override;
    void restoreInterfaceContent (const juce::ValueTree& contentValues) override;
    juce::String getInterfaceComponentName (int index) const override;

    /** The "fileName" of the image components, in component order. */
    juce::StringArray getImageFileNames() const;

    const ScriptingApi::MidiScriptApiObjects& getApiObjects() const noexcept    { return apiObjects; }

    /** How many events the deferred queue found full since the processor was built. */
    int getNumDroppedDeferredEvents() const noexcept            { return totalDroppedEvents.load(); }

    /** Message thread: the own timer of deferred mode. Runs onTimer under the script lock,
        which the script thread holds for the deferred note callbacks.
    */
    void timerCallback() override;

private:
    // What the script's Synth object switches and times through this processor.
    void setFrontInterface (bool shouldBeFront) override         { addToFront (shouldBeFront); }
    void setCallbacksDeferred (bool shouldBeDeferred) override   { deferCallbacks (shouldBeDeferred); }
    bool areCallbacksDeferred() const override                   { return deferred; }
    void startOwnTimer (int intervalMs) override                 { startTimer (intervalMs); }
    void stopOwnTimer() override                                 { stopTimer(); }
    int getOwnTimerInterval() const override                     { return getTimerInterval(); }

    /** Carries events to the script thread in deferred mode. */
    struct DeferredExecutioner  : public LockfreeAsyncUpdater
    {
        explicit DeferredExecutioner (JavascriptMidiProcessor& p) : parent (p) {}
        void handleAsyncUpdate() override;

        /** Hands one event to the script thread; false when its queue is full. */
        bool forward (JavascriptThreadPool& pool, const OrvoEvent& e);

        JavascriptMidiProcessor& parent;
        LockfreeQueue<OrvoEvent> pendingEvents { deferredQueueSize };
        std::atomic<int> numDropped { 0 };

        // The event that the script thread's queue had no room for; it goes first at the
        // next update, so that a busy script thread delays events instead of losing them.
        // Message thread only.
        OrvoEvent heldEvent;
        bool holdingEvent = false;
    };

    void runDeferredEvent (const OrvoEvent& e);

    DeferredExecutioner deferredExecutioner { *this };
    std::array<std::unique_ptr<SnippetDocument>, numScriptCallbacks> snippets;

    ScriptingApi::MidiScriptApiObjects apiObjects;

    std::atomic<bool> front { false };
    // Switched by the script thread, read by the audio thread for every event.
    std::atomic<bool> deferred { false };
    std::atomic<int> totalDroppedEvents { 0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (JavascriptMidiProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JavascriptMidiProcessor)
};

} // namespace orvo
