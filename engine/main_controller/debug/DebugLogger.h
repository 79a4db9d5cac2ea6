#pragma once

#include "engine/foundation/events/OrvoEvent.h"
#include "engine/foundation/events/OrvoEventBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <memory>

namespace orvo
{

class MainController;
class DebugRenderer;
class Processor;
class ModulatorSynth;

/** An optional diagnostic recorder, one per MainController.

    While it is switched on, every thread adds entries to it: timings of the audio callback
    and of module sections, failures found in audio buffers, audio-setting changes, the MIDI
    events of each block, parameter changes of the interface script and free text. A 200 ms
    timer writes them to a markdown log file in the user's application-data folder. Once 200
    failures and performance warnings are written, the checks stop recording new problems
    until logging starts again.

    While it is off (or exhausted), every audio-thread entry point costs an inline flag check
    and neither allocates nor locks. While it is on, entries are appended to lists with
    reserved storage under one short critical section. An audio thread never waits for that
    section and never grows a list: an entry that finds the section taken by the flush or its
    list full is dropped, and the next flush writes how many were.
*/
class DebugLogger  : private juce::Timer
{
public:
    //==============================================================================
    /** The places that time their work or check their buffers. */
    enum Location
    {
        Empty = 0,
        MainRenderCallback,
        SynthChainRendering,
        SynthPreVoiceRendering,
        SynthPostVoiceRenderingGainMod,
        SynthPostVoiceRendering,
        SynthRendering,
        TimerCallback,
        SynthVoiceRendering,
        MultiMicSampleRendering,
        SampleRendering,
        SampleLoaderPreFillVoiceBufferRead,
        SampleLoaderPreFillVoiceBufferWrite,
        SampleLoaderPostFillVoiceBuffer,
        SampleLoaderPostFillVoiceBufferWrapped,
        SampleVoiceBufferFill,
        SampleVoiceBufferFillPost,
        SampleLoaderReadOperation,
        MasterEffectRendering,
        ConvolutionRendering,
        VoiceEffectRendering,
        ScriptFXRendering,
        ScriptFXRenderingPost,
        ModulatorChainVoiceRendering,
        ModulatorChainTimeVariantRendering,
        DspInstanceRendering,
        DspInstanceRenderingPost,
        NoteOnCallback,
        NoteOffCallback,
        ScriptMidiEventCallback,
        SampleStart,
        DeleteOneSample,
        DeleteAllSamples,
        AddOneSample,
        AddMultipleSamples,
        SampleMapLoading,
        SampleMapLoadingFromFile,
        SamplePreloadThread,
        numLocations
    };

    /** The kinds of problems (and setting changes) an entry can report. */
    enum FailureType
    {
        NoFailure = 0,
        SampleRateChange,
        Assertion,
        BufferSizeChange,
        PerformanceWarningType,
        BurstLeft,
        BurstRight,
        ClickLeft,
        ClickRight,
        AudioThreadWasLocked,
        Discontinuity,
        PriorityInversion,
        SampleLoadingError,
        StreamingFailure,
        SoftBypassFailure,
        numFailureTypes
    };

    /** The name of a location as written in the log ("Unknown Location" outside the table). */
    static juce::String getLocationName (int location);

    /** The share of one block's duration a location may take before it warns (0 for most). */
    static double getLocationBudget (int location) noexcept;

    /** The name of a failure type as written in the log ("Unknown failure" outside the table). */
    static juce::String getFailureName (int type);

    /** The most errors (failures and performance warnings) written before checks stop. */
    static constexpr int maxNumErrors = 200;

    /** Samples beyond +/- this value count as invalid output. */
    static constexpr float maxValidSampleValue = 32.0f;

    /** How often pending entries are written to the file. */
    static constexpr int flushIntervalMs = 200;

    static constexpr int defaultWarningLevel = 2;

    /** The most text entries that wait while logging is off; older ones are dropped. */
    static constexpr int maxWaitingTextMessages = 256;

    //==============================================================================
    /** The base of every entry; each kind is copied by value into its own list. */
    class Message
    {
    public:
        Message() = default;

        /** Takes the logger's running entry number, callback index and time since the start. */
        Message (DebugLogger& logger, Processor* p, int location, const juce::Identifier& id);

        virtual ~Message() = default;

        Message (const Message&) = default;
        Message& operator= (const Message&) = default;

        /** True for entries after which the pending lock-holder back trace is written. */
        virtual bool hasStackTrace() const                  { return false; }

        /** The entry's text in the log; index -1 writes no number. */
        virtual juce::String toString (int indexToShow = -1) const;

        int index = 0;
        int callbackIndex = 0;
        double time = 0.0;
        juce::Identifier id;
        juce::WeakReference<Processor> processor;
        int location = Empty;

    protected:
        /** "- Time: ..." with the callback index, ending in a line feed. */
        juce::String getTimeLine() const;

        /** "- Location: `...`" with the processor and object ids, ending in a line feed. */
        juce::String getLocationLine() const;
    };

    /** A free text. */
    class StringMessage  : public Message
    {
    public:
        StringMessage() = default;
        StringMessage (DebugLogger& logger, const juce::String& text);

        juce::String toString (int indexToShow = -1) const override;

        juce::String text;
    };

    /** One event of an audio block. */
    class Event  : public Message
    {
    public:
        Event() = default;
        Event (DebugLogger& logger, const OrvoEvent& e);

        juce::String toString (int indexToShow = -1) const override;

        OrvoEvent event;
    };

    /** A value change of a component of the interface script; id is the component's name. */
    class ParameterChange  : public Message
    {
    public:
        ParameterChange() = default;
        ParameterChange (DebugLogger& logger, Processor* p, const juce::Identifier& componentName, const juce::var& newValue);

        juce::String toString (int indexToShow = -1) const override;

        juce::var value;
    };

    /** A problem found by one of the checks. */
    class Failure  : public Message
    {
    public:
        Failure() = default;
        Failure (DebugLogger& logger, Processor* p, int location, int failureType, double failureValue,
                 const juce::Identifier& id = {});

        bool hasStackTrace() const override                  { return type == PriorityInversion; }
        juce::String toString (int indexToShow = -1) const override;

        int type = NoFailure;
        double value = 0.0;
    };

    /** A timed section that took longer than its location's budget. */
    class PerformanceWarning  : public Message
    {
    public:
        PerformanceWarning() = default;
        PerformanceWarning (DebugLogger& logger, Processor* p, int location, int numVoices,
                            float peakPercent, float averagePercent, float budgetLimit);

        juce::String toString (int indexToShow = -1) const override;

        int voiceAmount = 0;
        float peak = 0.0f;
        float average = 0.0f;
        float limit = 0.0f;
    };

    /** A changed sample rate (type SampleRateChange) or block size (type BufferSizeChange). */
    class AudioSettingChange  : public Message
    {
    public:
        AudioSettingChange() = default;
        AudioSettingChange (DebugLogger& logger, int changeType, double oldValue, double newValue);

        juce::String toString (int indexToShow = -1) const override;

        int type = NoFailure;
        double oldValue = 0.0;
        double newValue = 0.0;
    };

    //==============================================================================
    /** Told when logging starts or stops, when problems were written, and of the dump's state.
        Called on the message thread.
    */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void logStarted() {}
        virtual void logStopped() {}
        virtual void errorsWritten() {}

        /** 1 while events are recorded for the dump, 2 while audio is recorded or the recorded
            events are rendered, 3 once the dump file is written.
        */
        virtual void recordStateChanged (int state) { juce::ignoreUnused (state); }

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    //==============================================================================
    /** What the logger reads from the machine: its clocks, the folder that holds the log
        folder and the values of the log's header and machine section. The default
        reads the running system; tests give fixed values so that the log's bytes can be
        compared.
    */
    class Environment
    {
    public:
        /** The values written at the top of every log file. */
        struct SystemValues
        {
            juce::String companyName, productName, version;
            juce::String device, userName, cpuVendor;
            int numCpus = 0;
            int cpuSpeedMHz = 0;
            int memorySizeMB = 0;
            int pageSize = 0;
            juce::String operatingSystem;   // with " 64bit" or " 32bit"
            bool isPlugin = false;
            juce::String hostDescription, hostPath;
            bool isSandboxed = false;
        };

        virtual ~Environment() = default;

        /** The high-resolution millisecond counter that times sections and entries. */
        virtual double getMillisecondCounterHiRes() const;

        /** The local time written as the log's creation time. */
        virtual juce::Time getCurrentTime() const;

        /** The per-user application-data folder. */
        virtual juce::File getApplicationDataFolder() const;

        /** The project's names (ProjectInfo), the running application's version (empty
            in a plug-in) and the machine's values.
        */
        virtual SystemValues getSystemValues() const;
    };

    //==============================================================================
    explicit DebugLogger (MainController* mc);
    ~DebugLogger() override;

    /** Replaces the source of time and machine values. Call it while not logging. */
    void setEnvironment (std::unique_ptr<Environment> newEnvironment);
    const Environment& getEnvironment() const noexcept       { return *environment; }

    MainController* getMainController() const noexcept       { return mc; }

    //==============================================================================
    /** Switched on and fewer than 200 failures and warnings written. Any thread. */
    bool isLogging() const noexcept
    {
        return enabled.load (std::memory_order_relaxed)
            && numErrorsWritten.load (std::memory_order_relaxed) < maxNumErrors;
    }

    /** Picks a new log file, writes the header and the machine section and starts the
        200 ms flush.
    */
    void startLogging();

    /** Stops the flush; pending entries stay in memory. */
    void stopLogging();

    /** Stops when logging, otherwise starts (a logger that reached 200 errors starts a new file). */
    void toggleLogging();

    /** Writes the pending entries to the log file now; the 200 ms timer calls it while
        logging. Message thread.
    */
    void flush();

    /** The folder "ORVO/Logs" in the application-data folder. */
    juce::File getLogFolder() const;

    /** "Debuglog.txt" in the log folder, or the first free name with a bracketed number. */
    juce::File getLogFileName() const;

    /** The file of the current (or last) logging session. */
    juce::File getLogFile() const                            { return logFile; }

    /** Reveals the log folder in the system's file browser. */
    void showLogFolder() const;

    void addListener (Listener* l);
    void removeListener (Listener* l);

    //==============================================================================
    /** Queues a text entry, also while logging is off (it is written at the first flush
        after the next start; of the entries queued while off, only the latest
        maxWaitingTextMessages are kept). Not for the audio thread: it allocates.
    */
    void logMessage (const juce::String& text);

    /** Forwards the text to the controller's logger. */
    static void logMessage (MainController* mc, const juce::String& text);

    /** Logs the change and stores the level (0: budgets x 3, 1: x 2, other: x 1). */
    void setWarningLevel (int newLevel);
    int getWarningLevel() const noexcept                     { return warningLevel.load(); }
    double getScaleFactorForWarningLevel() const noexcept;

    /** Stores the back trace of the last message-thread holder of the controller's lock. */
    void setStackBacktrace (const juce::String& backtrace);

    /** Called by the controller's getLock(): while logging, a message-thread caller that
        finds the lock free stores its back trace as the lock holder's. Any thread; elsewhere
        it is a flag check.
    */
    void storeBacktraceIfLockIsFree (const juce::CriticalSection& lockToTry) noexcept
    {
        if (isLogging())
            storeBacktraceOnMessageThread (lockToTry);
    }

    /** The text "# Errors: <n>, Last Error Type: <name>". */
    juce::String getErrorSummary() const;

    int getNumErrorsWritten() const noexcept                 { return numErrorsWritten.load(); }
    int getCallbackIndex() const noexcept                    { return callbackIndex.load(); }

    //==============================================================================
    // Audio-thread entry points: while not logging each one is an inline flag check and
    // neither allocates nor locks.

    /** Once per audio callback: counts the callback and records changes of the sample rate
        and the block size (the first callback after a start records both).
    */
    void checkAudioSettings (double sampleRate, int blockSize) noexcept
    {
        if (isLogging())
            recordAudioSettings (sampleRate, blockSize);
    }

    /** Tries the lock without waiting; a lock held by another thread is recorded as a
        priority inversion, with the last lock holder's back trace.
    */
    void checkPriorityInversion (const juce::CriticalSection& lockToCheck) noexcept
    {
        if (isLogging())
            recordPriorityInversionIfLocked (lockToCheck);
    }

    /** Records a failure when the flag is already set by another section; otherwise sets and
        clears it again.
    */
    void checkConcurrentAccess (std::atomic<int>& flag, int location, Processor* p, const juce::Identifier& id) noexcept
    {
        if (isLogging())
            recordConcurrentAccess (flag, location, p, id);
    }

    /** One Event entry per event of the buffer (ignored and artificial ones included),
        except aftertouch.
    */
    void logEvents (const OrvoEventBuffer& eventBuffer) noexcept
    {
        if (isLogging())
            recordEvents (eventBuffer);
    }

    /** False (with a click or burst failure) when samples lie beyond +/- 32; true when the
        buffer is fine or the logger is not logging, in which case nothing is scanned.
    */
    bool checkAudioBuffer (Processor* p, int location, bool isLeftChannel, const float* samples, int numSamples,
                           const juce::Identifier& id = {}) noexcept
    {
        return ! isLogging() || scanAudioBuffer (p, location, isLeftChannel, samples, numSamples, id);
    }

    /** Records an Assertion failure with the value when the condition is false. */
    void checkAssertion (Processor* p, int location, bool condition, double value) noexcept
    {
        if (! condition && isLogging())
            addFailure (Failure (*this, p, location, Assertion, value));
    }

    /** Whether the sampler may stream: while logging, true as long as the instrument plays
        voices, else a soft-bypass failure is recorded and false given; while not logging, true
        unless the synth that plays the sampler's voices is bypassed. Audio thread.
    */
    bool checkSoftBypass (ModulatorSynth* sampler, int location) noexcept;

    /** Records a streaming failure at the sample-rendering location. */
    void logStreamingFailure (double value) noexcept
    {
        if (isLogging())
            addFailure (Failure (*this, nullptr, SampleRendering, StreamingFailure, value));
    }

    /** Queues a value change of a component of the interface script. The caller passes only
        changes of the interface script's components. A change of a component whose earlier
        change is still pending replaces that entry. Not for the audio thread.
    */
    void logParameterChange (Processor* p, const juce::Identifier& componentName, const juce::var& newValue);

    /** Appends a failure. On a thread that may render audio only when the lock is free at
        once and the list has room, else it is dropped and false returned (the checks there
        never wait for the message thread's flush nor allocate); the flush writes how many were
        dropped. The message, sample-loading and scripting threads wait for the lock and keep
        every failure.
    */
    bool addFailure (const Failure& f) noexcept;

    /** Appends a warning, on a thread that may render audio only when the lock is free at
        once and the list has room (else it is dropped and false returned): a timed section
        there never waits for the message thread's flush. The other threads wait for the lock.
    */
    bool addPerformanceWarning (const PerformanceWarning& w) noexcept;

    /** Replaces samples by invalid values now and then, to exercise the buffer checks: with
        a small chance all samples become random huge values, or the first sample becomes a
        huge value, +infinity or NaN. For test modules only.
    */
    static void makeGlitch (float* samples, int numSamples) noexcept;

    //==============================================================================
    /** Times the section of its lifetime and, when it takes longer than the location's share
        of one block, records a performance warning (one per pass through the reporting
        location). While the logger is not logging it stores nothing. Audio thread.
    */
    class ScopedPerformanceCheck
    {
    public:
        ScopedPerformanceCheck (Processor* p, int location) noexcept;
        ~ScopedPerformanceCheck();

    private:
        DebugLogger* logger = nullptr;

        // Plain: the section lives inside a call of the module, which outlives it, and taking
        // the module's first weak reference would allocate on the audio thread.
        Processor* processor = nullptr;
        const int location;
        double startTime = 0.0;

        JUCE_DECLARE_NON_COPYABLE (ScopedPerformanceCheck)
    };

    //==============================================================================
    /** Records the next `lengthSeconds` of the audio output into a buffer and then writes it
        as a 24-bit stereo WAV file (the desktop's "ORVO_One_Second_Dump.wav" when the target
        is empty). With waitForKey, recording begins at the first block in which a note of
        the keyboard state is held on channel 1. With recordEvents, the blocks' MIDI is
        recorded instead and rendered offline once the time is up. Message thread.
    */
    void startRecording (double lengthSeconds, const juce::File& target, bool waitForKey, bool recordEvents = false);

    /** Copies the block (or, when recording events, its MIDI) into the dump while a dump
        records. Audio thread; idle it is one atomic read. It takes no lock: the dump's
        buffer and events belong to the audio thread from the start of the recording until
        it hands them over at the end (dumpPending), and to the message thread otherwise.
        The start and the end are told to the message thread by flags it polls, never by
        waking it (which locks its queue and makes a system call).
    */
    void recordAudio (const juce::MidiBuffer& events, const juce::AudioSampleBuffer& block) noexcept;

    /** Stops an offline render of recorded events and waits for its thread to end; that dump
        is not written. Whoever owns the module tree calls it before destroying the tree, which
        the render plays. Message thread.
    */
    void stopDumpRendering();

    /** True from startRecording until the dump file is written. */
    bool isRecording() const noexcept    { return recordArmed.load() || recordPosition.load() >= 0 || dumpPending.load(); }

private:
    //==============================================================================
    void timerCallback() override;

    double getMillisecondsSinceStart() const noexcept;
    int nextMessageIndex() noexcept                          { return messageIndex.fetch_add (1); }

    void storeBacktraceOnMessageThread (const juce::CriticalSection& lockToTry) noexcept;
    void recordAudioSettings (double sampleRate, int blockSize) noexcept;
    void recordPriorityInversionIfLocked (const juce::CriticalSection& lockToCheck) noexcept;
    void recordConcurrentAccess (std::atomic<int>& flag, int location, Processor* p, const juce::Identifier& id) noexcept;
    void recordEvents (const OrvoEventBuffer& eventBuffer) noexcept;
    bool scanAudioBuffer (Processor* p, int location, bool isLeftChannel, const float* samples, int numSamples,
                          const juce::Identifier& id) noexcept;

    void sendToListeners (void (Listener::*callback)());

    /** False only on a thread known not to render audio: the message, the sample-loading
        and the scripting thread. Any other thread may be an audio thread the handler does
        not know (yet): one in its first callback, which logs before it registers, or one
        beyond the handler's table of audio threads. Such a thread never waits for the
        lock nor grows a list.
    */
    bool mayRenderAudio() const noexcept;

    /** The lock of the entry lists as an entry point takes it: a thread that may render audio
        only tries it (its entry is dropped and counted when the flush holds it), the others
        wait.
    */
    class ScopedEntryLock
    {
    public:
        ScopedEntryLock (DebugLogger& logger, bool mustNotWait) noexcept;
        ~ScopedEntryLock() noexcept;

        bool isLocked() const noexcept                      { return locked; }

    private:
        const juce::CriticalSection& lock;
        bool locked = false;

        JUCE_DECLARE_NON_COPYABLE (ScopedEntryLock)
    };

    //==============================================================================
    /** Entries are appended to `pending` under their lock; the flush swaps it with `spare`
        (equally reserved), so that moving a list out never allocates under the lock and the
        audio thread keeps reserved storage.
    */
    template <typename EntryType>
    struct EntryList
    {
        void reserve (int numEntries)
        {
            pending.ensureStorageAllocated (numEntries);
            spare.ensureStorageAllocated (numEntries);
            numReserved = juce::jmax (numReserved, numEntries);
        }

        /** Call it under the list's lock. A thread that may render audio only fills the
            reserved room: a full list drops the entry and counts it, where growing would
            allocate. The other threads may grow the list.
        */
        bool append (const EntryType& e, bool mustNotWait, std::atomic<int>& numDropped) noexcept
        {
            if (mustNotWait && pending.size() >= numReserved)
            {
                numDropped.fetch_add (1);
                return false;
            }

            pending.add (e);
            return true;
        }

        juce::Array<EntryType> pending, spare;

        // Both lists hold at least this much storage; the flush swaps them.
        int numReserved = 0;
    };

    /** Polls on the message thread, from the start of a dump until its file is written, what
        the audio thread and the offline render hand over: the audio thread may not wake the
        message thread.
    */
    struct RecordDumper  : public juce::Timer
    {
        explicit RecordDumper (DebugLogger& l) : logger (l) {}
        void timerCallback() override                        { logger.handleRecordHandOver(); }

        DebugLogger& logger;
    };

    /** Tells the listeners that a dump began recording, and renders or writes an ended one.
        Message thread.
    */
    void handleRecordHandOver();

    void beginRecording() noexcept;
    void writeDumpFile();

    /** Renders the recorded events offline; the result then goes to the dump file. */
    void renderRecordedEvents();

    //==============================================================================
    MainController* const mc;
    std::unique_ptr<Environment> environment;

    std::atomic<bool> enabled { false };
    std::atomic<double> startTime { 0.0 };
    std::atomic<int> numErrorsWritten { 0 };
    std::atomic<int> callbackIndex { 0 };
    std::atomic<int> messageIndex { 0 };
    std::atomic<double> lastSampleRate { -1.0 };
    std::atomic<int> lastBlockSize { -1 };
    std::atomic<int> warningLevel { defaultWarningLevel };

    // Entries an audio thread dropped since the last flush, which writes the number.
    std::atomic<int> numDroppedEntries { 0 };

    // Guarded by `lock`: set on the message thread, copied by the audio thread.
    juce::String lockHolderBacktrace, pendingBacktrace;

    juce::String lastErrorType;

    juce::CriticalSection lock, messageLock;

    EntryList<Failure> failures;
    EntryList<StringMessage> textMessages;
    EntryList<ParameterChange> parameterChanges;
    EntryList<PerformanceWarning> performanceWarnings;
    EntryList<AudioSettingChange> audioSettingChanges;
    EntryList<Event> eventEntries;

    juce::Array<juce::WeakReference<Listener>> listeners;

    juce::File logFile;

    // The one-second dump.
    std::atomic<int> recordPosition { -1 };
    std::atomic<bool> recordArmed { false };
    std::atomic<bool> recordStartPending { false };
    std::atomic<bool> dumpPending { false };

    // Set by the audio thread when it hands the ended dump over, and by the offline render
    // when it has filled the buffer; the message thread's poll takes them.
    std::atomic<bool> recordEndPending { false };
    std::atomic<bool> renderedDumpPending { false };

    // Message thread: from the start of an events dump's render until its file is written.
    bool renderingDump = false;
    juce::AudioSampleBuffer recordBuffer;
    double recordSampleRate = 0.0;
    double recordLength = 1.0;
    juce::File recordTarget;
    RecordDumper recordDumper { *this };

    // Handed between the threads like the buffer above.
    std::atomic<bool> recordingEvents { false };
    OrvoEventBuffer recordedEvents;

    // Declared last: its thread writes into the members above and must stop first.
    std::unique_ptr<DebugRenderer> dumpRenderer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DebugLogger)
};

} // namespace orvo
