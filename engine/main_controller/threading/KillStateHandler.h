#pragma once

#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/SafeFunctionCall.h"
#include "engine/main_controller/threading/Dispatchable.h"
#include "engine/main_controller/threading/DummyAudioGuard.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/main_controller/threading/ScriptJobQueue.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace orvo
{

/** The state machine that keeps the audio thread from ever waiting while the module tree changes.

    A thread that wants to change the engine takes a ticket; while any ticket is out, the audio
    thread (handleKillState(), once per chunk) tells the main chain to kill its voices, waits
    until they are silent and stops rendering. The change runs on the sample-loading or the
    scripting thread; when the last ticket is returned the audio thread resets the voices and
    renders again. The same machine carries the orderly shutdown of the standalone application.

    It also tells which kind of thread is calling and records which kind holds each lock type
    (see LockHelpers). The main controller owns one.
*/
class MainController::KillStateHandler  : public juce::DummyAudioGuard::Handler,
                                          public Dispatchable
{
public:
    /** The kinds of thread the engine tells apart. */
    enum TargetThread : int
    {
        MessageThread = 0,
        SampleLoadingThread = 1,
        AudioThread = 2,
        AudioExportThread = 3,
        ScriptingThread = 4,
        UnknownThread = 6,
        Free = 7            ///< the value of a free lock-holder slot
    };

    /** The states of the machine. Values 1 and 4 are never entered. */
    enum State : int
    {
        WaitingForFirstCallback = 0,
        Clear = 2,
        PendingVoiceKill = 3,
        Suspended = 5,
        ShutdownRequested = 6,
        ShuttingDown = 7,
        ShutDown = 8
    };

    using ProcessorFunction = SafeFunctionCall::Function;

    //==============================================================================
    /** The voices of the module tree, as the audio thread drives them. The main synth chain
        provides it (setVoiceHandler); without one there are no voices to wait for.
    */
    class VoiceHandler
    {
    public:
        virtual ~VoiceHandler() = default;

        /** Tells every voice to fade out. Audio thread. */
        virtual void killAllVoices() = 0;

        /** True while any voice still sounds. Audio thread. */
        virtual bool areVoicesActive() const = 0;

        /** Resets every voice before rendering resumes. Audio thread. */
        virtual void resetAllVoices() = 0;

        /** True when the chain is part of the running module tree. */
        virtual bool isMainChainLive() const = 0;
    };

    /** The queues of the scripting thread, as the handler uses them (see ScriptJobQueue.h). */
    using ScriptJobQueue = orvo::ScriptJobQueue;

    //==============================================================================
    explicit KillStateHandler (MainController& mc);
    ~KillStateHandler() override;

    void setVoiceHandler (VoiceHandler* newHandler) noexcept        { voiceHandler.store (newHandler); }
    void setScriptJobQueue (ScriptJobQueue* newQueue) noexcept      { scriptJobQueue.store (newQueue); }
    ScriptJobQueue* getScriptJobQueue() const noexcept              { return scriptJobQueue.load(); }

    //==============================================================================
    /** The audio thread's step, called once per chunk by the audio callback before it renders.

        Answers whether the chunk may be rendered. Registers the calling thread as an audio
        thread. The voices are killed, checked and reset only under the audio lock, tried
        without waiting: while another thread holds it, the chunk is silent and the step is
        left for the next chunk. Audio thread: never waits, never allocates.
    */
    bool handleKillState();

    /** Asked by the callback once it holds the audio lock, after handleKillState() let it
        render: false when a held-off change suspended the audio side in between (it works
        without the lock, so the chunk must stay silent). Audio thread: never waits.
    */
    bool mayRenderUnderAudioLock() const noexcept
    {
        return state.load() != Suspended || isOfflineRenderThread();
    }

    /** Runs f (p) on the target thread once the audio side is suspended.

        A worker that is the target and holds the audio lock already (a change that runs for a
        stalled host does) runs f at once: no block can render while it holds the lock, and
        none could suspend the audio side either.

        Answers true when f ran before the call returned, false when it was handed to another
        thread or could not run (the wait for the suspension timed out, or no ticket was free;
        both are reported).
    */
    bool killVoicesAndCall (Processor* p, const ProcessorFunction& f, TargetThread target);

    /** Runs a change on the calling thread while no callback can touch the module tree, in
        whatever state the audio side is: also before its first callback, while the stop flag
        is set and during a shutdown, when a callback may start, come back or fade the voices
        at any moment.

        With a ticket of its own, under the audio lock (waited for: the callbacks only try
        it), a state in which a callback would render is left for Suspended; the change then
        runs without the lock, and a callback that comes meanwhile stays silent until it is
        done. Where the audio side was idle, the last held-off change to end restores the state. During a shutdown, whose fade
        renders whatever the tickets, the change runs under the audio lock instead. A thread
        that holds the audio lock runs the change at once.

        Answers false, reporting it, when no ticket or no audio lock can be had, or a shutdown
        begins while the lock is tried (the change is not run). Not for audio threads: it
        waits.
    */
    bool callWithAudioHeldOff (const std::function<void()>& change);

    /** Blocks the sample-loading or scripting thread until the audio side is suspended.
        timeoutMs (optional) gives the time-out and receives the waited time on success.
    */
    bool waitForSuspension (int* timeoutMs = nullptr);

    /** How many audio steps (handleKillState() calls) have run. A worker compares two readings
        to notice that the host has stopped calling the audio callback.
    */
    uint32_t getNumAudioSteps() const noexcept                     { return numAudioSteps.load(); }

    /** Runs a change for a worker whose wait for the suspension saw no audio step at all: the
        host has stopped processing, so nothing will suspend the audio side.

        Takes the iterator lock and the audio lock (waiting for them), resets every voice as a
        resumed audio side would, and calls the change under both locks. A callback that comes
        back meanwhile finds the audio lock taken and renders nothing until the change is
        done. Worker threads only.
    */
    void callWithStalledAudio (const std::function<void()>& change);

    /** Suspends the audio side for a worker that holds a ticket while the host has stopped
        calling the audio callback, which alone would suspend it: under the audio lock (waited
        for) the voices are reset and the state becomes Suspended. A callback that comes back
        then finds it suspended, and resumes once the last ticket is given back.

        Answers whether the audio side is no longer running normally. Worker threads only.
    */
    bool suspendStalledAudio();

    //==============================================================================
    /** Marks the calling thread as running a change of the module tree for its scope, so that
        the change never runs while the offline render thread renders: the audio side is
        suspended during a change, but the offline render goes on then.

        The constructor waits while an offline render thread is registered, and registering one
        (setAudioExportThread) waits until the changes that run are done. A change made inside
        another one on the same thread, one made on an audio thread (the render thread itself
        included) and one made by a thread that holds the audio lock (no render can go on
        meanwhile) neither count nor wait.
    */
    class ScopedChangeRun
    {
    public:
        explicit ScopedChangeRun (KillStateHandler& handler);
        ~ScopedChangeRun();

    private:
        KillStateHandler* countedIn = nullptr;

        JUCE_DECLARE_NON_COPYABLE (ScopedChangeRun)
    };

    /** The number of changes that run now on other threads than the audio threads. */
    int getNumRunningChanges() const noexcept                      { return numRunningChanges.load(); }

    /** Stop the message loop once the voices have faded (the application's quit request).

        The audio side runs the shutdown when its callbacks come. Should they have stopped (the
        device was unplugged, closed or its driver stalls), a watch on the message thread runs
        it instead once no audio step has come for shutdownStallTimeoutMs, so that the request
        always ends the program. A second request while one waits changes nothing. Message
        thread.
    */
    void requestQuit();

    /** Runs the shutdown of a quit request on the calling thread, for an audio side that has
        stopped calling back: the voices are killed and reset at once (nothing renders their
        fade), the shutdown completes and the message loop is asked to stop.

        Answers true once the shutdown is complete, also when the audio side completed it
        first (it asked for the quit then); false when no quit was requested or while any
        thread holds the audio lock, the calling one included (try again later). It runs at
        most once, against any late audio step. Never waits; not for audio threads.
    */
    bool shutDownStalledAudio();

    /** Puts the machine into ShuttingDown at once (the processor is being destroyed). */
    void setShuttingDown() noexcept;

    //==============================================================================
    /** Takes a ticket; 0 when every slot is in use (the caller tries again later). */
    uint16_t issueTicket();

    /** Gives a ticket back; answers whether it was found. */
    bool removeTicket (uint16_t ticket);

    /** The number of tickets out, for diagnostics and tests. */
    int getNumPendingTickets() const noexcept                       { return numTickets.load(); }

    //==============================================================================
    /** The kind of the calling thread. */
    TargetThread getCurrentThread() const noexcept;

    /** Registers the calling thread as an audio thread (not the message thread). */
    void addThreadIdToAudioThreadList() noexcept;
    void removeThreadIdFromAudioThreadList() noexcept;

    /** Registers the offline render thread (0 = none) as an audio thread. Registering a
        thread waits until the changes that run on other threads are done (ScopedChangeRun).
    */
    void setAudioExportThread (juce::Thread::ThreadID threadId) noexcept;

    /** True while an offline render thread is registered as an audio thread. */
    bool isOfflineRenderThreadRegistered() const noexcept           { return audioExportThreadId.load() != nullptr; }

    /** True when the calling thread is the registered offline render thread. */
    bool isOfflineRenderThread() const noexcept
    {
        const auto id = audioExportThreadId.load();
        return id != nullptr && id == juce::Thread::getCurrentThreadId();
    }

    /** The controller stores its sample-loading thread's id here once that thread runs. */
    void setSampleLoadingThreadId (juce::Thread::ThreadID threadId) noexcept   { sampleLoadingThreadId.store (threadId); }

    /** The controller stores its scripting thread's id here once that thread runs. */
    void setScriptingThreadId (juce::Thread::ThreadID threadId) noexcept       { scriptingThreadId.store (threadId); }

    //==============================================================================
    /** Records the calling thread (or nobody) as the holder of a lock type. */
    void setLockState (LockHelpers::Type type, bool locked) noexcept;

    /** True when the calling thread itself is recorded as the holder of the lock type.

        The holder is the thread, not its kind: two audio threads (the device's callback and
        the offline render thread) must still exclude each other.
    */
    bool isLockedByCurrentThread (LockHelpers::Type type) const noexcept;

    /** The kind of thread recorded as holder of a lock type (Free when none). */
    TargetThread getLockHolder (LockHelpers::Type type) const noexcept;

    /** Writes a holder slot and answers the previous kind. A kind other than Free records
        the calling thread as the holder. Only the thread inside the lock may call it.
    */
    TargetThread exchangeLockHolder (LockHelpers::Type type, TargetThread newHolder) noexcept;

    /** Converts a thread kind to the numbering the script API shows (lock-type numbering). */
    static int threadIdToLockType (TargetThread t) noexcept;

    /** Converts the script API's thread number back to a thread kind. */
    static TargetThread lockTypeToThreadId (int lockType) noexcept;

    //==============================================================================
    State getState() const noexcept                                 { return (State) state.load(); }

    /** Initialised, not stopped and not ShutDown. */
    bool isAudioRunning() const noexcept;

    /** Running and in Clear or PendingVoiceKill. */
    bool isRunningNormally() const noexcept;

    bool isBeingShutDown() const noexcept                           { return state.load() > Suspended || quitPending.load(); }

    /** Not Clear, unless an offline render runs; the synths then ignore all events but
        all-notes-off.
    */
    bool isNotClear() const noexcept;

    bool isInitialised() const noexcept                             { return initialised.load(); }

    /** While set, the audio callback returns at once (the host-state restore sets it). */
    void setStopFlag (bool shouldBeStopped) noexcept                { stopped.store (shouldBeStopped); }
    bool isStopFlagSet() const noexcept                             { return stopped.load(); }

    /** Whether warn() reports illegal audio-thread calls ("AudioThreadGuardEnabled"). */
    void setReportingEnabled (bool shouldReport) noexcept           { reportingEnabled.store (shouldReport); }
    bool isReportingEnabled() const noexcept                        { return reportingEnabled.load(); }

    //==============================================================================
    bool test() const noexcept override;
    void warn (int operationType) override;
    juce::String getOperationName (int operationType) override;

    /** One row of the thread overview. */
    struct ThreadInfo
    {
        juce::String name;
        juce::Array<juce::Thread::ThreadID> threadIds;
        bool selected = false;      ///< the row's bit of the mask
    };

    /** Audio threads (mask bit 0), message thread (bit 8), loading thread (bit 4) and
        scripting thread (bit 12), for diagnostics.
    */
    juce::Array<ThreadInfo> getThreadOverview (int mask) const;

    //==============================================================================
    static constexpr int maxNumTickets = 4096;          ///< slots of the ticket list
    static constexpr int maxNumAudioThreads = 32;       ///< slots of the audio-thread list
    static constexpr int suspensionPollIntervalMs = 20;
    static constexpr int defaultSuspensionTimeoutMs = 1000;

    /** After a quit request, the time without any audio step after which the message thread
        runs the shutdown itself; and how often it looks.
    */
    static constexpr int shutdownStallTimeoutMs = 1000;
    static constexpr int shutdownWatchIntervalMs = 100;

private:
    class ShutdownWatch;

    bool areTicketsPending() const noexcept;
    bool trySetState (State expected, State newState) noexcept;
    void killAllVoices();
    bool areVoicesActive() const;
    void resetAllVoices();
    bool suspendOnceVoicesAreSilent();
    bool lockAudioUnlessShuttingDown (std::optional<LockHelpers::ScopedTypeLock>& waitedLock,
                                      std::optional<LockHelpers::ScopedTryTypeLock>& triedLock);
    void startPendingShutdown() noexcept;
    void completeShutdown();
    void requestMessageLoopStop();
    bool isAudioThread (juce::Thread::ThreadID id) const noexcept;
    void addAudioThreadId (juce::Thread::ThreadID id) noexcept;
    void removeAudioThreadId (juce::Thread::ThreadID id) noexcept;
    static void report (const juce::String& message);

    // The kind of each lock's holder (for display) and the holder thread itself (for the
    // checks). Both are written only by the thread inside the lock; a reader compares the
    // thread with its own id, so a stale value of another thread never matches.
    std::array<std::atomic<int>, LockHelpers::numLockTypes> lockHolders;
    std::array<std::atomic<juce::Thread::ThreadID>, LockHelpers::numLockTypes> lockHolderThreads;

    std::atomic<bool> reportingEnabled { true };
    std::atomic<bool> initialised { false };
    std::atomic<bool> stopped { false };

    std::array<uint16_t, maxNumTickets> tickets {};
    std::atomic<int> numTickets { 0 };
    uint16_t lastTicket = 0;
    mutable SpinReadWriteLock ticketLock;

    std::atomic<int> state { WaitingForFirstCallback };
    std::atomic<bool> quitPending { false };        ///< a quit waits for the ticket holders of a suspension
    std::atomic<int> stateBeforeHeldOff { -1 };     ///< what a held-off change replaced, or -1
    std::atomic<int> numHeldOffChanges { 0 };
    std::atomic<int> numRunningChanges { 0 };
    std::atomic<uint32_t> numAudioSteps { 0 };

    MainController* controller;

    std::atomic<juce::Thread::ThreadID> sampleLoadingThreadId { nullptr };
    std::atomic<juce::Thread::ThreadID> audioExportThreadId { nullptr };
    std::atomic<juce::Thread::ThreadID> scriptingThreadId { nullptr };

    std::array<std::atomic<juce::Thread::ThreadID>, maxNumAudioThreads> audioThreadIds;
    std::atomic<int> numAudioThreads { 0 };

    std::atomic<VoiceHandler*> voiceHandler { nullptr };
    std::atomic<ScriptJobQueue*> scriptJobQueue { nullptr };

    std::unique_ptr<ShutdownWatch> shutdownWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KillStateHandler)
};

/** The kill-state handler under the name its users outside the controller know. */
using KillStateHandler = MainController::KillStateHandler;

} // namespace orvo
