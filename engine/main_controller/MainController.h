#pragma once

#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/dispatch/RootObject.h"
#include "engine/foundation/dispatch/SourceManager.h"
#include "engine/foundation/variant/GlobalVariableObject.h"
#include "engine/foundation/dispatch/library/ProcessorHandler.h"
#include "engine/foundation/events/EventDataStore.h"
#include "engine/foundation/events/EventIdHandler.h"
#include "engine/foundation/events/OrvoEventBuffer.h"
#include "engine/foundation/notification/LambdaBroadcaster.h"
#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "engine/foundation/runtime_target/RuntimeTargetHook.h"
#include "engine/foundation/tempo/MasterClock.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/main_controller/AutoSaver.h"
#include "engine/main_controller/ControlledObject.h"
#include "engine/main_controller/SafeFunctionCall.h"
#include "engine/main_controller/SuspensionBroadcaster.h"
#include "engine/main_controller/UpdateDispatcher.h"
#include "engine/main_controller/documents/EmbeddedMarkdownDocs.h"
#include "engine/main_controller/fonts/CustomFontCollection.h"
#include "engine/main_controller/scripts/GlobalScriptCompileBroadcaster.h"
#include "engine/main_controller/scripts/OrvoJavascriptPreprocessor.h"
#include "engine/main_controller/threading/ScriptJobQueue.h"
#include "engine/main_controller/debug/DebugLogger.h"
#include "engine/main_controller/keyboard/CustomKeyboardState.h"
#include "engine/main_controller/services/OverlayMessageBroadcaster.h"
#include "engine/main_controller/tempo/BufferPreview.h"
#include "engine/main_controller/tempo/TransportHandler.h"
#include "engine/project/expansions/FullInstrumentExpansion.h"
#include "engine/neural/NeuralNetwork.h"
#include "engine/neural/ONNXLoader.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace juce
{
class AudioProcessor;

namespace dsp
{
template <typename SampleType> class Oversampling;
}
}

namespace orvo
{

class BlockSizeAdapter;
class ExpansionHandler;
template <typename ContentType> class SharedPoolBase;
class ModulatorSynthChain;
class ModuleStateManager;
class OrvoRLottieManager;
class Processor;
class ProcessorJobRegistry;
class RLottieManager;

/** The owner of the running instrument and of its global services.

    Every module, script and panel reaches the engine's locks, kill-state handling, sample
    loading, undo managers, event buffers and tempo through it (see ControlledObject). It is
    abstract: the instrument's audio processor derives from it and supplies the main synth
    chain, the root of the module tree, through getMainSynthChain().
*/
class MainController  : public GlobalScriptCompileBroadcaster,
                        public OverlayMessageBroadcaster,
                        private juce::Timer
{
public:
    class KillStateHandler;
    class LockFreeDispatcher;
    class SampleManager;
    class ProcessorChangeHandler;
    class CodeHandler;
    class MacroSection;
    class PluginBypassHandler;
    class UserPresetHandler;

    /** The largest number of samples one call of the audio callback renders by default. */
    static constexpr int defaultMaximumBlockSize = 512;
    static constexpr int minimumBlockSizeLimit = 16;

    /** Note-offs (and sustain-pedal lifts) that arrive while the audio is suspended, kept for
        the next rendered chunk.
    */
    static constexpr int numStoredNoteOffSlots = 256;
    static constexpr int maxStoredNoteOffs = 255;

    static constexpr int maxOversamplingFactor = 8;
    static constexpr double maxMinimumProcessingRate = 384000.0;

    /** Changes made within one period of this length form one undo step. The period starts
        with the first change after the last step, so that nothing ticks while nothing changes.
    */
    static constexpr int undoTransactionIntervalMs = 500;

    static constexpr int undoManagerUnits = 30000;
    static constexpr int undoManagerTransactions = 30;

    /** The id of the source manager of the custom automation slots. */
    static constexpr const char* customAutomationId = "automation";

    MainController();
    ~MainController() override;

    //==============================================================================
    /** The root of the module tree ("Master Chain"), supplied by the derived processor.
        It must not be called before the derived processor has created its chain.
    */
    virtual ModulatorSynthChain* getMainSynthChain() = 0;
    virtual const ModulatorSynthChain* getMainSynthChain() const = 0;

    //==============================================================================
    /** The updater through which engine objects notify their views on the message thread. */
    PooledUIUpdater* getGlobalUIUpdater() noexcept                      { return &globalUIUpdater; }

    /** Tells the objects that hold their updates back while the interface refresh is
        suspended; the owner of the refresh sends the state with the pooled updater's.
    */
    SuspensionBroadcaster& getSuspensionBroadcaster() noexcept          { return suspensionBroadcaster; }

    /** The 30 ms message-thread dispatcher of coalesced notifications (script component values). */
    UpdateDispatcher* getUpdateDispatcher() noexcept                     { return &updateDispatcher; }

    dispatch::RootObject& getRootDispatcher() noexcept                   { return rootDispatcher; }

    /** The source manager ("modules") that every module's dispatch source registers with. */
    dispatch::library::ProcessorHandler& getProcessorHandler() noexcept  { return processorHandler; }

    /** The source manager ("automation") that the custom automation slots send through. */
    dispatch::SourceManager& getCustomAutomationSourceManager() noexcept { return customAutomationSourceManager; }

    OrvoEventBuffer& getMasterEventBuffer() noexcept                     { return masterEventBuffer; }
    EventIdHandler& getEventIdHandler() noexcept                         { return *eventIdHandler; }

    /** The numbers that scripts attach to playing notes, read by the event-data modulators. */
    EventDataStore& getEventDataStore() noexcept                         { return eventDataStore; }
    const EventDataStore& getEventDataStore() const noexcept             { return eventDataStore; }

    MasterClock& getMasterClock() noexcept                               { return masterClock; }

    /** The undo manager for interface and control changes; one transaction per 500 ms. */
    juce::UndoManager* getControlUndoManager() noexcept                  { return &controlUndoManager; }

    /** Set by a left press on a control bound to a module; cleared with the module tree. */
    void setControlTouched() noexcept                                    { controlTouchedFlag.store (true); }
    bool wasControlTouched() const noexcept                              { return controlTouchedFlag.load(); }

    juce::ApplicationCommandManager* getCommandManager() noexcept        { return commandManager.get(); }

    //==============================================================================
    /** The state machine that suspends the audio while the module tree changes. */
    KillStateHandler& getKillStateHandler() noexcept                     { return *killStateHandler; }
    const KillStateHandler& getKillStateHandler() const noexcept         { return *killStateHandler; }

    /** Runs functions on the message thread from any thread. */
    LockFreeDispatcher& getLockFreeDispatcher() noexcept                 { return *lockFreeDispatcher; }

    /** The processors that deferred jobs run on now; their deletion waits for the jobs. */
    ProcessorJobRegistry& getProcessorJobRegistry() noexcept             { return *processorJobRegistry; }

    /** The owner of the sample-loading thread and of the deferred module-tree changes. */
    SampleManager& getSampleManager() noexcept                           { return *sampleManager; }
    const SampleManager& getSampleManager() const noexcept               { return *sampleManager; }

    /** The installed expansions and the current one. */
    ExpansionHandler& getExpansionHandler() noexcept                     { return *expansionHandler; }
    const ExpansionHandler& getExpansionHandler() const noexcept         { return *expansionHandler; }

    /** The sample-map pool that sample maps are loaded from: the current expansion's in full
        expansion mode, else the pool of the sample manager's file handler.
    */
    SharedPoolBase<juce::ValueTree>& getCurrentSampleMapPool();
    const SharedPoolBase<juce::ValueTree>& getCurrentSampleMapPool() const;

    /** The listener of the "Full" expansion mode; null unless the expansion code installed
        one. Setting another deletes the previous one.
    */
    FullInstrumentExpansion::DefaultHandler* getFullInstrumentDefaultHandler() noexcept { return fullInstrumentDefaultHandler.get(); }

    /** The named neural networks that scripts build and neural nodes run. */
    NeuralNetwork::Registry& getNeuralNetworks() noexcept                { return neuralNetworks; }

    /** Offers the target one connection per runtime source, each with the connect flag: every
        cable of the global routing manager, then the first global modulator container of the
        module tree, then every neural network. Nothing once the controller is being deleted.
        Off the audio thread.
    */
    void connectToRuntimeTargets (runtime_target::hook& target, bool connect);

    /** A new loader of the external ONNX inference library in the application-data folder. */
    ONNXLoader::Ptr createONNXLoader();
    void setFullInstrumentDefaultHandler (std::unique_ptr<FullInstrumentExpansion::DefaultHandler> newHandler);

    /** Tells its listeners that modules were added or the tree was cleared. */
    ProcessorChangeHandler& getProcessorChangeHandler() noexcept         { return *processorChangeHandler; }

    /** The queue of console messages. */
    CodeHandler& getCodeHandler() noexcept                               { return *codeHandler; }

    /** Loads and saves user presets and keeps the custom automation slots. */
    UserPresetHandler& getUserPresetHandler() noexcept                   { return *userPresetHandler; }
    const UserPresetHandler& getUserPresetHandler() const noexcept       { return *userPresetHandler; }

    /** The "Modules" part of user presets: the modules whose states presets store. */
    ModuleStateManager& getModuleStateManager() noexcept                 { return *moduleStateManager; }

    /** The macro section, which owns the MIDI controller automation handler. */
    MacroSection& getMacroManager() noexcept                             { return *macroSection; }
    const MacroSection& getMacroManager() const noexcept                 { return *macroSection; }

    /** The optional diagnostic recorder (off by default). */
    DebugLogger& getDebugLogger() noexcept                               { return debugLogger; }
    const DebugLogger& getDebugLogger() const noexcept                   { return debugLogger; }

    /** The note state and key colours shared by every on-screen keyboard. */
    CustomKeyboardState& getKeyboardState() noexcept                     { return keyboardState; }

    /** Stores the colour of keys 0..127 (others are ignored) and sends the keyboard state's
        change message either way. Message thread.
    */
    void setKeyboardKeyColour (int keyNumber, juce::Colour colour)       { keyboardState.setColourForSingleKey (keyNumber, colour); }

    void setLowestKeyToDisplay (int lowestKey) noexcept                  { keyboardState.setLowestKeyToDisplay (lowestKey); }

    /** The multi-sample data pool of this instrument, which its audio-file slots share. */
    MultiChannelAudioBuffer::XYZPool::Ptr getXYZPool() const noexcept    { return xyzPool; }

    /** The autosave timer, which follows the user settings. */
    AutoSaver& getAutoSaver() noexcept                                   { return autoSaver; }

    /** True while the audio callback renders: its first call has run, it is not stopped and
        not shut down.
    */
    bool isAudioRunning() const noexcept;

    //==============================================================================
    /** The audio lock: the audio callback holds it while it renders. */
    const juce::CriticalSection& getLock() const noexcept
    {
        // While logging, a message-thread caller that finds the lock free is recorded as
        // its holder, so that a later priority inversion can show who held it.
        debugLogger.storeBacktraceIfLockIsFree (audioLock);
        return audioLock;
    }

    /** The lock that guards walks through the module tree. */
    const juce::CriticalSection& getIteratorLock() const noexcept        { return iteratorLock; }

    /** The critical section of a lock type (0 message, 1 script, 2 sample, 3 iterator,
        4 audio), without any checks. Types without a section of their own share one static
        dummy section.
    */
    const juce::CriticalSection& getLockForType (int lockType) const noexcept;

    //==============================================================================
    /** With false, only requests that the next audio block stops all voices (safe from any
        thread, including the audio thread). With true, every sound generator's state is
        reset on the loading thread once the voices are killed (never from the audio thread).
    */
    void allNotesOff (bool resetSoundGenerators = false);

    /** True while an all-notes-off request waits for the next audio block. */
    bool isAllNotesOffPending() const noexcept                           { return allNotesOffPending.load(); }

    //==============================================================================
    // Operations on the whole module tree (MainControllerTreeOperations.cpp). Each changes the
    // tree only where the audio side cannot render it.

    /** Replaces the module tree with the tree ("Processor", or a tree holding one) on the
        loading thread once the voices are killed.
    */
    void loadPresetFromValueTree (const juce::ValueTree& tree);

    /** Loads a container preset ("extended_snippet" or a "SynthChain" processor tree); an
        invalid tree shows an error window, any other tree is ignored.
    */
    void loadContainerPreset (const juce::ValueTree& tree);

    /** Removes the whole module tree and resets the controller's shared state. */
    void clearPreset (int notification);

    /** Recompiles every script processor of the tree after emptying the script globals. */
    void compileAllScripts();

    /** Makes the controller own the script thread pool that the scripting side builds, when
        it has none yet (the first one stays), and hands it to the kill-state handler. The
        factory runs only when there is none, under a lock, so that two script processors
        made on two threads get the same pool. Not on the audio thread.
    */
    ScriptJobQueue* installScriptJobQueue (const std::function<std::unique_ptr<ScriptJobQueue> (MainController&)>& factory);

    /** The script thread pool: made and started by the constructor when the scripting area
        installed its factory, otherwise none until a script processor asks for it.
    */
    ScriptJobQueue* getJavascriptThreadPool() const noexcept    { return installedScriptJobQueue.load (std::memory_order_acquire); }

    /** Makes the script thread pool, starts its thread and tells the kill-state handler which
        thread it is. The pool's class lives with scripting: that area installs one factory for
        the process (setScriptJobQueueFactory) before it builds a controller, so that every
        controller built after has a running pool before any script asks for it.
    */
    using ScriptJobQueueFactory = std::unique_ptr<ScriptJobQueue> (*) (MainController&);

    static void setScriptJobQueueFactory (ScriptJobQueueFactory factory) noexcept;
    static ScriptJobQueueFactory getScriptJobQueueFactory() noexcept;

    /** In the "Full" expansion mode, rebuilds the interface and tells the preset-load
        listeners (at once with notification 2, else on the message thread; 0 does nothing).
    */
    void notifyFullExpansionLoaded (int notification);

    /** Set while the module tree is built from a saved tree: script processors that restore
        their state keep their interface values for later instead of compiling.
    */
    bool isCompilationDeferred() const noexcept                         { return deferredCompilationFlag.load(); }
    void setCompilationDeferred (bool shouldBeDeferred) noexcept        { deferredCompilationFlag.store (shouldBeDeferred); }

    /** Appends the host state (the binary value tree "ControlData") to the block. */
    void saveToMemoryBlock (juce::MemoryBlock& destination, int programNumber);

    //==============================================================================
    /** Renders one chunk into all channels of the buffer and replaces the MIDI buffer's content
        with the chunk's MIDI output. Audio thread (or the offline render thread): it never
        waits for a lock, and a chunk it may not render is silence.
    */
    void processBlockCommon (juce::AudioSampleBuffer& buffer, juce::MidiBuffer& midi);

    /** Sizes everything for a sample rate and block size; ignored unless both are positive.
        Message or host thread, never concurrently with itself.
    */
    void prepareToPlay (double sampleRate, int blockSize);

    /** Sizes the internal buffer the main chain renders into (at least two channels). */
    void setNumChannels (int numChannels);

    /** Stores the lowest sample rate the processing may run at (1..384000) and switches the
        oversampling to reach it.
    */
    void setMinimumProcessingRate (double rate);

    /** Answers true when a change of the oversampling factor was started: it happens on the
        loading thread after an all-notes-off and a voice kill.
    */
    bool updateOversampling();

    int getOversamplingFactor() const noexcept                           { return oversamplingFactor.load(); }

    /** The CPU meter's two halves, for callers that render outside processBlockCommon(). */
    void startCpuBenchmark (int blockSize) noexcept;
    void stopCpuBenchmark() noexcept;

    /** The share of one block's duration that rendering took, in percent, with a slow decay. */
    float getCpuUsage() const noexcept                                   { return cpuUsage.load(); }

    /** Moves the events that modules sent to the MIDI output during the block into the MIDI
        buffer. Audio thread: the MIDI-output lock is only tried.
    */
    void processMidiOutputBuffer (juce::MidiBuffer& midi, int numSamples);

    /** Adds every stored note-off to the master event buffer and forgets them. */
    void insertStoredNoteOffs() noexcept;

    int getNumStoredNoteOffs() const noexcept                            { return numStoredNoteOffs; }

    /** Cuts host blocks into the chunks processBlockCommon() renders. */
    BlockSizeAdapter& getBlockSizeAdapter() noexcept                     { return *blockSizeAdapter; }

    /** Tells its listeners when the host stops calling the audio callback. */
    PluginBypassHandler& getPluginBypassHandler() noexcept               { return *pluginBypassHandler; }

    /** The sample count of the last chunk the callback rendered. */
    int getCurrentBlockSize() const noexcept                             { return currentBlockSize; }

    /** The block size last given to prepareToPlay (0 before the first prepare). */
    int getHostBlockSize() const noexcept                                { return hostBlockSize; }

    //==============================================================================
    /** The largest block size the processing was prepared for (-1 before the first prepare). */
    int getMaximumBlockSize() const noexcept                             { return processingBlockSize.load(); }

    /** Limits the chunks that one audio callback renders: rounded down to a multiple of 8
        and kept within 16..512.
    */
    void setMaximumBlockSize (int numSamples) noexcept;

    /** The current limit for the chunks that one audio callback renders. */
    int getMaximumChunkSize() const noexcept                             { return maximumChunkSize; }

    /** The sample rate the processing was prepared for (-1 before the first prepare). */
    double getProcessingSampleRate() const noexcept                      { return processingSampleRate; }

    /** The sample rate last given to prepareToPlay (0 before the first prepare). */
    double getHostSampleRate() const noexcept                            { return hostSampleRate; }

    /** Answers whether an audio block brought MIDI input since the last call, and clears it. */
    bool takeMidiInputFlag() noexcept                                    { return midiInputFlag.exchange (false); }

    /** True when called from the thread that runs the audio callback while it renders. */
    bool isCallingThreadInAudioCallback() const noexcept;

    //==============================================================================
    /** The controller's tempo: 120 when the stored value is not positive. */
    double getBpm() const noexcept;

    /** Passes a new tempo to the master clock, stores it and tells every tempo listener;
        equal tempos change nothing. Takes the audio lock (a no-op in the audio callback).
    */
    void setCurrentBpm (double bpm) noexcept;

    /** The transport position and the tempo listeners; the audio callback calls its
        updateTransport() once per chunk.
    */
    TransportHandler& getTransportHandler() noexcept                     { return transportHandler; }

    void addTempoListener (TempoListener* l)                             { transportHandler.addTempoListener (l); }
    void removeTempoListener (TempoListener* l)                          { transportHandler.removeTempoListener (l); }
    void addMusicalUpdateListener (TempoListener* l)                     { transportHandler.addMusicalUpdateListener (l); }
    void removeMusicalUpdateListener (TempoListener* l)                  { transportHandler.removeMusicalUpdateListener (l); }
    void sendTransportMessage (bool isPlaying)                           { transportHandler.sendTransportMessage (isPlaying); }

    void handleTransportCallbacks (const TransportHandler::PositionInfo& position, const MasterClock::GridInfo& grid)
    {
        transportHandler.handleTransportCallbacks (position, grid);
    }

    //==============================================================================
    /** The preview slot; the audio callback mixes it into every chunk. */
    BufferPreview& getBufferPreview() noexcept                           { return bufferPreview; }

    void setBufferToPlay (const juce::AudioSampleBuffer& buffer, double sampleRate,
                          BufferPreview::PreviewFunction previewFunction = {}, int previewMode = BufferPreview::ThroughInstrument,
                          BufferPreview::FinishCallback finish = {})
    {
        bufferPreview.setBufferToPlay (buffer, sampleRate, std::move (previewFunction), previewMode, std::move (finish));
    }

    void stopBufferToPlay()                                              { bufferPreview.stopBufferToPlay(); }
    int getPreviewBufferPosition (const void* identity = nullptr) const noexcept { return bufferPreview.getPreviewBufferPosition (identity); }
    int getPreviewBufferSize() const noexcept                            { return bufferPreview.getPreviewBufferSize(); }
    void addPreviewListener (BufferPreviewListener* l)                   { bufferPreview.addPreviewListener (l); }
    void removePreviewListener (BufferPreviewListener* l)                { bufferPreview.removePreviewListener (l); }

    //==============================================================================
    /** The scripts' global variables, shared by every script of the instrument. */
    GlobalVariableObject* getGlobalVariableObject() const noexcept        { return globalVariableObject.get(); }

    /** The object scripts get as the play head: the transport keeps its "isPlaying" and
        "ppqPosition" properties current once per chunk.
    */
    juce::DynamicObject* getPlayHeadObject() const noexcept              { return playHeadObject.get(); }

    /** The factor by which every MIDI player scales its tick advance (1.0 by default). */
    double getGlobalPlaybackRatio() const noexcept                       { return globalPlaybackRatio.load(); }
    void setGlobalPlaybackRatio (double newRatio) noexcept               { globalPlaybackRatio.store (newRatio); }

    /** The factor that scales the voice limits: from the global voice amount setting (2 gives
        0.5, 4 gives 0.25, 8 gives 0.125, else 1), 0.25 on the mobile plug-in devices.
    */
    double getVoiceAmountMultiplier() const;

    /** Gives every sound generator its voice limit again, so that a changed multiplier takes
        effect. Message thread.
    */
    void updateVoiceLimits();

    /** The frequency ratio that sampler and synth voices apply (1.0 by default). */
    double getGlobalPitchFactor() const noexcept                         { return globalPitchFactor.load(); }
    void setGlobalPitchFactor (double newFactor) noexcept                { globalPitchFactor.store (newFactor); }

    //==============================================================================
    /** Effects fade when they are bypassed; always true in this system. */
    bool isSmoothBypassEnabled() const noexcept                          { return true; }

    /** Whether bypass changes use their fade ramp; cleared while the instrument is built. */
    bool shouldUseSoftBypassRamps() const noexcept                       { return softBypassFlag.load(); }
    void setAllowSoftBypassRamps (bool shouldBeAllowed) noexcept         { softBypassFlag.store (shouldBeAllowed); }

    /** When set, master effects never suspend their processing on silence. */
    bool isSilenceSuspensionDisabled() const noexcept                    { return silenceSuspensionDisabled.load(); }
    void setSilenceSuspensionDisabled (bool shouldBeDisabled) noexcept   { silenceSuspensionDisabled.store (shouldBeDisabled); }

    //==============================================================================
    /** Set by the derived processor's destructor before it clears the module tree. */
    bool isBeingDeleted() const noexcept                                 { return deletionFlag.load(); }

    /** False while the constructor builds the services and once the destructor has begun: the
        message thread's ticks may come from another thread's construction or teardown (a
        plug-in host builds and deletes instances on its own thread) and ask nothing then.
    */
    bool areServicesAvailable() const noexcept                           { return servicesAvailable.load(); }
    void setBeingDeleted() noexcept                                      { deletionFlag.store (true); }

    /** Tells every registered object that the controller dies (once). The derived processor
        calls it before it takes the module tree apart; the destructor calls it again for
        objects registered after that.
    */
    void sendShutdownNotifications();

    /** The controller's non-realtime state; listeners hear every applied change. */
    LambdaBroadcaster<bool>& getNonRealtimeBroadcaster() noexcept        { return nonRealtimeBroadcaster; }
    bool isNonRealtime() const noexcept                                  { return std::get<0> (nonRealtimeBroadcaster.getLastValue()); }

    /** Sent with (block size, sample rate) whenever the processing specs change. */
    LambdaBroadcaster<int, double>& getSpecBroadcaster() noexcept        { return processingSpecsBroadcaster; }

    /** Sent when the host's block size changes. */
    LambdaBroadcaster<int>& getBlockSizeBroadcaster() noexcept           { return blockSizeBroadcaster; }

    /** Sent when the code font size setting changes. */
    LambdaBroadcaster<float>& getFontSizeChangeBroadcaster() noexcept    { return codeFontSizeBroadcaster; }

    /** The code font size setting, at least 14. */
    float getCodeFontSize() const noexcept;

    //==============================================================================
    /** Queues an event for the host's MIDI output; any thread. */
    void addMidiOutputEvent (const OrvoEvent& e);

    /** The events that modules sent to the MIDI output, guarded by getMidiOutputLock(). */
    OrvoEventBuffer& getMidiOutputBuffer() noexcept                      { return midiOutputBuffer; }
    SpinReadWriteLock& getMidiOutputLock() noexcept                      { return midiOutputLock; }

    //==============================================================================
    using ProcessorFunction = SafeFunctionCall::Function;

    /** The two ways a module change is finished. */
    enum ProcessorChangeMode
    {
        ProcessorRemoved = 0,
        ProcessorAdded = 1
    };

    /** Runs the add function where no voice can touch the module (at once on the scripting
        thread, else on the loading thread once the voices are killed), then lets the parent
        rebuild its views on the message thread. Answers whether the add ran before returning.
    */
    bool addProcessorAsync (Processor* p, const ProcessorFunction& addFunction);

    /** Takes ownership of a module leaving the tree: runs the remove function (if any) once
        the voices are killed, marks the module pending delete and deletes it on the message
        thread. Answers whether the removal ran before returning.
    */
    bool removeProcessorAsync (Processor* p, const ProcessorFunction& removeFunction = {});

    /** Tells the views of an added module's parent, or finishes the removal of a module
        (see ProcessorChangeMode).
    */
    bool finishProcessorChangeAsync (Processor* p, ProcessorChangeMode mode);

    //==============================================================================
    /** Removes every weak reference to the object from the shutdown-notification list. */
    void removeControlledObject (ControlledObject* object);

    /** Starts and ends a host change gesture, and sends a parameter value to the host, when
        this controller is a juce::AudioProcessor; otherwise does nothing.
    */
    void beginParameterGesture (int parameterIndex);
    void endParameterGesture (int parameterIndex);
    void setPluginParameter (int parameterIndex, float newValue);

    /** While false, parameter changes are not reported to the host (controller automation
        and the host parameters clear it around the values they send).

        The flag belongs to the calling thread: a thread that clears it silences the changes it
        makes itself until it sets it again, while a change made meanwhile on another thread
        still reaches the host, and threads that save, clear and restore it at overlapping
        times cannot leave it cleared. Any thread, the audio thread included: no lock and no
        allocation.
    */
    bool shouldNotifyHost() const noexcept;
    void setShouldNotifyHost (bool shouldNotify) noexcept;

    /** How many threads can keep host notifications silenced at once; a further thread's
        changes are reported.
    */
    static constexpr int maxHostSilencingThreads = 8;

    /** While true, engine objects that would tell their listeners at once on the message
        thread (the host parameters) tell them through an asynchronous update instead. Any
        thread, lock-free.
    */
    bool shouldDeferNotifications() const noexcept                       { return deferNotifications.load() > 0; }

    /** Defers notifications for its lifetime (a component's control callback runs inside one).
        The scopes count rather than save and restore a flag: one that ends on the audio thread
        while another runs on the message thread cannot leave the deferral on for good, nor
        end the other's early. Lock-free and allocation-free, so the audio thread may use it.
    */
    struct ScopedNotificationDeferral
    {
        explicit ScopedNotificationDeferral (MainController* controller) noexcept  : mc (controller)
        {
            if (mc != nullptr)
                mc->deferNotifications.fetch_add (1);
        }

        ~ScopedNotificationDeferral()
        {
            if (mc != nullptr)
                mc->deferNotifications.fetch_sub (1);
        }

        MainController* const mc;
        JUCE_DECLARE_NON_COPYABLE (ScopedNotificationDeferral)
    };

    /** Seconds of audio rendered since construction. */
    double getUptime() const noexcept                                    { return uptime.load (std::memory_order_relaxed); }

    //==============================================================================
    // The instrument's own fonts (see CustomFontCollection).

    void registerCustomFont (const juce::String& fileName, const void* data, size_t numBytes, const juce::String& fontId = {})
    {
        customFonts.registerCustomFont (fileName, data, numBytes, fontId);
    }

    juce::Result loadCustomFonts (const juce::ValueTree& fontTree)       { return customFonts.loadCustomFonts (fontTree); }
    juce::ValueTree exportCustomFonts() const                            { return customFonts.exportCustomFonts(); }
    void getCustomFontNames (juce::StringArray& names) const             { customFonts.getCustomFontNames (names); }
    juce::Typeface::Ptr getCustomTypeface (const juce::String& name) const { return customFonts.getCustomTypeface (name); }
    juce::Font createFontByName (const juce::String& name, float height) const { return customFonts.createFontByName (name, height); }
    /** The global default font by name (empty: the built-in typeface at 13); the global
        look-and-feel takes it as well.
    */
    void setGlobalFont (const juce::String& name);
    juce::Font getGlobalFont() const                                     { return customFonts.getGlobalFont(); }

    /** A font of the built-in typeface (made once, at start-up) at the height. */
    juce::Font getBuiltInFont (float height) const
    {
        return juce::Font (customFonts.getDefaultFontEntry().typeface).withHeight (height);
    }

    float getStringWidthForFont (const juce::String& text, const juce::String& fontName, float height, float spacing) const
    {
        return customFonts.getStringWidthForFont (text, fontName, height, spacing);
    }

    //==============================================================================
    // The markdown pages of the embedded project (see EmbeddedMarkdownDocs).

    void setEmbeddedMarkdownDocs (const juce::ValueTree& tree)           { markdownDocs.setEmbeddedMarkdownDocs (tree); }
    juce::String getEmbeddedMarkdownContent (const juce::String& reference) const { return markdownDocs.getEmbeddedMarkdownContent (reference); }
    juce::ValueTree createEmbeddedMarkdownDocs()                         { return EmbeddedMarkdownDocs::createEmbeddedMarkdownDocs (*this); }
    MarkdownContentProcessor* getCurrentMarkdownPreview() const noexcept { return markdownDocs.getCurrentMarkdownPreview(); }
    void setCurrentMarkdownPreview (MarkdownContentProcessor* preview)   { markdownDocs.setCurrentMarkdownPreview (preview); }

    //==============================================================================
    /** What the controller needs of the project's documentation holder, whose class lives
        with the interface controls. That area installs one object for the process
        (setProjectDocHooks); without one the controller has no documentation holder.
    */
    struct ProjectDocHooks
    {
        virtual ~ProjectDocHooks() = default;

        /** A new holder bound to the controller, set to use the cached documentation. */
        virtual std::unique_ptr<MarkdownDatabaseHolder> createProjectDocHolder (MainController& mc) const = 0;

        /** Gives the holder the documentation server's address. */
        virtual void setProjectDocBaseURL (MarkdownDatabaseHolder& holder, const juce::URL& url) const = 0;

        /** Gives the holder the folder of the project's documentation. */
        virtual void setProjectDocRoot (MarkdownDatabaseHolder& /*holder*/, const juce::File& /*root*/) const {}
    };

    static void setProjectDocHooks (const ProjectDocHooks* hooks) noexcept;
    static const ProjectDocHooks* getProjectDocHooks() noexcept;

    /** The project's documentation holder, created on the first call (its database rebuilt
        once) and kept for the controller's life; null without installed hooks. Message thread.
    */
    MarkdownDatabaseHolder* getProjectDocHolder();

    /** Gives the holder (created when needed) the folder of the project's documentation. */
    void setProjectDocRoot (const juce::File& root);

    /** Gives the holder (created when needed) the server address made from the text; the
        holder starts an update only when the address changed.
    */
    void setProjectDocBaseURL (const juce::String& url);

    //==============================================================================
    // The interface's look-and-feels, whose classes live with the interface areas.

    /** What the controller needs of the interface's global look-and-feel, whose class lives
        with the interface controls. That area installs one object for the process
        (setLookAndFeelHooks) before it builds a controller; without one the controller has no
        global look-and-feel and the two calls below do nothing.
    */
    struct LookAndFeelHooks
    {
        virtual ~LookAndFeelHooks() = default;

        /** A new global look-and-feel for the controller. */
        virtual std::unique_ptr<juce::LookAndFeel> createGlobalLookAndFeel (MainController& mc) const = 0;

        /** Gives the component the controller's global look-and-feel and its default colours. */
        virtual void setGlobalLookAndFeel (MainController& mc, juce::Component& component) const = 0;

        /** Puts the component and its scripted children back on a new global look-and-feel. */
        virtual void resetGlobalLookAndFeel (MainController& mc, juce::Component* component) const = 0;

        /** Hands the controller's new global font to its global look-and-feel. Any thread. */
        virtual void globalFontChanged (MainController& mc) const   { juce::ignoreUnused (mc); }
    };

    static void setLookAndFeelHooks (const LookAndFeelHooks* hooks) noexcept;
    static const LookAndFeelHooks* getLookAndFeelHooks() noexcept;

    /** Gives the component the global look-and-feel and that look-and-feel's default colours.
        Message thread.
    */
    void setGlobalLookAndFeel (juce::Component* component);

    /** Drops the scripted look-and-feel object, makes a new global look-and-feel with the
        global font, gives it to the component and to its children drawn by a scripted one,
        installs it and deletes the previous one. Message thread.
    */
    void resetGlobalLookAndFeel (juce::Component* component);

    /** The global look-and-feel of the interface, made at construction when the interface's
        hooks are installed; null otherwise.
    */
    juce::LookAndFeel* getGlobalLookAndFeel() const noexcept           { return globalLookAndFeel.get(); }

    /** Installs a new global look-and-feel and hands back the previous one, which the caller
        deletes once no component uses it any more.
    */
    std::unique_ptr<juce::LookAndFeel> replaceGlobalLookAndFeel (std::unique_ptr<juce::LookAndFeel> newLookAndFeel)
    {
        std::swap (globalLookAndFeel, newLookAndFeel);
        return newLookAndFeel;
    }

    /** The script object that defines the scripted look-and-feel of the interface, or null. */
    juce::ReferenceCountedObject* getGlobalScriptedLookAndFeel() const noexcept  { return currentScriptLookAndFeel.get(); }
    void setCurrentScriptLookAndFeelObject (juce::ReferenceCountedObject* object)  { setCurrentScriptLookAndFeel (object); }

    /** Keeps the object (none to drop it); the only copy, so that clearing the instrument lets
        it go. Interface paints read it under the look-and-feel render lock, which they only
        try: it changes, and the previous one goes, under that lock's write side.
    */
    void setCurrentScriptLookAndFeel (juce::ReferenceCountedObject* newLookAndFeel) override;

    //==============================================================================
    /** The script preprocessor shared by every script engine of this controller, created on
        the first call. Any thread: engines are made on the threads that compile them.
    */
    OrvoJavascriptPreprocessor::Ptr getScriptPreprocessor();

    //==============================================================================
    /** The controller's Lottie manager (an OrvoRLottieManager), created and initialised on
        the first call; a failed initialisation goes to the overlay. Message thread.
    */
    juce::WeakReference<RLottieManager> getLottieManager();

    //==============================================================================
    /** The code editor that had the keyboard focus last: the script editor sets it when one
        gains focus, and a double click in a pool table types the entry's reference into it.
        Held weakly, so a closed editor leaves none. Message thread.
    */
    void setLastActiveCodeEditor (juce::Component* editor)     { lastActiveCodeEditor = editor; }
    juce::Component* getLastActiveCodeEditor() const           { return lastActiveCodeEditor.get(); }

protected:
    //==============================================================================
    // Filled by the audio side (prepare and audio callback) of the derived processor.

    /** The largest block size the processing was prepared for, -1 until prepared. */
    std::atomic<int> processingBlockSize { -1 };
    double processingSampleRate = -1.0;

    /** The values last given to prepareToPlay. */
    int hostBlockSize = 0;
    double hostSampleRate = 0.0;

    /** Set whenever an audio block carried MIDI events. */
    std::atomic<bool> midiInputFlag { false };

    /** Set with the id of the rendering thread while the audio callback holds the audio lock. */
    std::atomic<bool> audioCallbackActive { false };
    std::atomic<juce::Thread::ThreadID> audioCallbackThread { nullptr };

    // Atomic: a host's blocks skipped without the audio lock advance it while an export renders
    // under the lock, and other threads read it for their timers.
    std::atomic<double> uptime { 0.0 };

private:
    friend class ControlledObject;
    friend class BlockSizeAdapter;

    /** Answers the scripting settings from the global setting manager's model. */
    juce::var getScriptingSetting (const juce::Identifier& key) const override;

    void timerCallback() override;

    /** Starts the undo period when the undo manager took a change. */
    struct UndoChangeWatcher  : public juce::ChangeListener
    {
        explicit UndoChangeWatcher (MainController& c) : controller (c) {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override;

        MainController& controller;
    };

    /** Stores a note-off that arrived while the audio was suspended, once. */
    void storeNoteOff (const OrvoEvent& noteOff) noexcept;

    /** The answer to a chunk that must not render: silence, its note-offs stored for the next
        rendered chunk and no MIDI output. Audio thread.
    */
    void skipChunkKeepingNoteOffs (juce::AudioSampleBuffer& buffer, juce::MidiBuffer& midi) noexcept;

    /** Builds the oversampler for a new factor and prepares again; loading thread. */
    void applyOversamplingFactor (int newFactor);

    /** Appends a weak reference to a registering object (called by its constructor). */
    void addControlledObject (ControlledObject* object);

    juce::AudioProcessor* getAsAudioProcessor() noexcept;

    /** The part of clearPreset() that runs once the voices are killed. */
    void resetController (int notification);

    /** Writes the interface values of the interface script processors as "InterfaceData". */
    void saveInterfaceData (juce::ValueTree& state);

    //==============================================================================
    // The order of these members is the order of construction the services rely on.

    std::atomic<bool> deletionFlag { false };

    MasterClock masterClock;

    LambdaBroadcaster<int, double> processingSpecsBroadcaster;
    LambdaBroadcaster<int> blockSizeBroadcaster;
    LambdaBroadcaster<bool> nonRealtimeBroadcaster;

    /** Objects that asked to hear when the controller dies; registration may come from any thread. */
    juce::CriticalSection registeredObjectsLock;
    juce::Array<juce::WeakReference<ControlledObject>> registeredObjects;

    // Ahead of the timers: a controller made on a host's thread has the dispatcher ticking on
    // the message thread before its constructor ends, and the tick reads this.
    std::atomic<bool> servicesAvailable { false };

    // Before the updaters that register with it, so that it outlives them.
    SuspensionBroadcaster suspensionBroadcaster;

    // The updater before the root, the root before its managers (which are destroyed first).
    // Ticks only once the constructor has made every service and timer it reaches.
    PooledUIUpdater globalUIUpdater { false };
    UpdateDispatcher updateDispatcher { this };
    dispatch::RootObject rootDispatcher { &globalUIUpdater };
    dispatch::library::ProcessorHandler processorHandler { rootDispatcher };
    dispatch::SourceManager customAutomationSourceManager { rootDispatcher, dispatch::HashedCharPtr (customAutomationId) };

    // Declared early: modules deleted while the members go (queued removals) still ask it.
    std::unique_ptr<ProcessorJobRegistry> processorJobRegistry;

    std::unique_ptr<PluginBypassHandler> pluginBypassHandler;

    /** Set by the block-size adapter around a padded chunk: the samples of it the host gets. */
    int chunkLimit = 0;

    std::atomic<bool> silenceSuspensionDisabled { false };
    std::atomic<bool> softBypassFlag { true };

    juce::CriticalSection audioLock;
    juce::CriticalSection iteratorLock;

    juce::UndoManager controlUndoManager { undoManagerUnits, undoManagerTransactions };
    UndoChangeWatcher undoChangeWatcher { *this };

    // The script thread pool, made by the scripting side on first use and stopped first when
    // the controller closes.
    std::unique_ptr<ScriptJobQueue> scriptJobQueue;
    juce::CriticalSection scriptJobQueueInstallLock;

    // The pool as other threads read it: published once it is whole, so that a thread asking
    // while another installs it sees none or all of it.
    std::atomic<ScriptJobQueue*> installedScriptJobQueue { nullptr };

    std::unique_ptr<BlockSizeAdapter> blockSizeAdapter;

    std::unique_ptr<CodeHandler> codeHandler;

    OrvoEvent storedNoteOffs[numStoredNoteOffSlots];
    int numStoredNoteOffs = 0;

    // The offline render thread's own: the device's callback goes on, silent, during a render
    // and keeps its note-offs for when it renders again.
    OrvoEvent exportNoteOffs[numStoredNoteOffSlots];
    int numExportNoteOffs = 0;

    OrvoEventBuffer masterEventBuffer;
    SpinReadWriteLock midiOutputLock;
    OrvoEventBuffer midiOutputBuffer;
    std::unique_ptr<EventIdHandler> eventIdHandler;
    EventDataStore eventDataStore;

    std::unique_ptr<LockFreeDispatcher> lockFreeDispatcher;

    std::unique_ptr<ModuleStateManager> moduleStateManager;
    std::unique_ptr<UserPresetHandler> userPresetHandler;

    std::unique_ptr<ProcessorChangeHandler> processorChangeHandler;

    CustomKeyboardState keyboardState;

    // Per instrument, so that two instruments in one host never share multi-sample data.
    MultiChannelAudioBuffer::XYZPool::Ptr xyzPool { new MultiChannelAudioBuffer::XYZPool() };

    /** The buffer the main chain renders into. */
    juce::AudioSampleBuffer internalBuffer;

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    double minimumProcessingRate = 0.0;

    int maximumChunkSize = defaultMaximumBlockSize;
    std::atomic<int> oversamplingFactor { 1 };

    // Owns the sample-loading thread: deleted first in the destructor, before the members
    // it uses. The expansion handler and the macro section join after it.
    std::unique_ptr<SampleManager> sampleManager;

    std::unique_ptr<ExpansionHandler> expansionHandler;

    std::unique_ptr<MacroSection> macroSection;

    std::unique_ptr<KillStateHandler> killStateHandler;

    /** The threads that silenced host notifications, a null id for a free place. */
    std::atomic<juce::Thread::ThreadID> hostSilencingThreads[maxHostSilencingThreads] {};
    std::atomic<int> deferNotifications { 0 };
    std::atomic<bool> controlTouchedFlag { false };

    std::atomic<double> globalPlaybackRatio { 1.0 };

    std::unique_ptr<juce::ApplicationCommandManager> commandManager;

    LambdaBroadcaster<float> codeFontSizeBroadcaster;

    // Mutable: getLock() records the lock holder's back trace in it.
    mutable DebugLogger debugLogger { this };

    AutoSaver autoSaver { this };

    std::atomic<double> globalPitchFactor { 1.0 };
    std::atomic<double> currentBpm { 120.0 };
    std::atomic<bool> allNotesOffPending { false };
    std::atomic<bool> deferredCompilationFlag { false };

    int cpuReferenceBlockSize = 0;
    int currentBlockSize = 0;
    std::atomic<float> cpuUsage { 0.0f };
    double cpuMeasurementStart = 0.0;

    /** The tempo used without a host tempo; points at the global tempo setting once the
        settings exist.
    */
    double internalTempo = -1.0;
    const double* tempoSource = &internalTempo;

    /** The controller's own audio processor, stored by prepareToPlay. */
    juce::AudioProcessor* audioProcessor = nullptr;

    juce::ReferenceCountedObjectPtr<GlobalVariableObject> globalVariableObject;
    juce::DynamicObject::Ptr playHeadObject;

    TransportHandler transportHandler { *this };
    BufferPreview bufferPreview { *this };

    CustomFontCollection customFonts;
    EmbeddedMarkdownDocs markdownDocs;
    std::unique_ptr<MarkdownDatabaseHolder> projectDocHolder;
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> currentScriptLookAndFeel;
    std::unique_ptr<juce::LookAndFeel> globalLookAndFeel;

    // Listens to the expansion handler: declared after it, so it goes first.
    std::unique_ptr<FullInstrumentExpansion::DefaultHandler> fullInstrumentDefaultHandler;

    juce::SpinLock scriptPreprocessorLock;
    OrvoJavascriptPreprocessor::Ptr scriptPreprocessor;

    // Created by getLottieManager(); the shared pointer needs no complete type here.
    std::shared_ptr<OrvoRLottieManager> lottieManager;

    juce::WeakReference<juce::Component> lastActiveCodeEditor;

    // Keeps the node traits that node types register alive for as long as the instrument.
    juce::SharedResourcePointer<lattix::NodeTraitRegistry> nodeTraitRegistry;

    // The last member: its networks go before everything that precedes them.
    NeuralNetwork::Registry neuralNetworks;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MainController)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainController)
};

} // namespace orvo
