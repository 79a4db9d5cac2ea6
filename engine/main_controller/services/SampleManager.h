#pragma once

#include "engine/foundation/notification/LockfreeAsyncUpdater.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/SafeFunctionCall.h"
#include "engine/main_controller/services/SampleThreadPool.h"
#include "engine/main_controller/threading/MultithreadedQueue.h"
#include "engine/main_controller/threading/SuspendHelpers.h"
#include "engine/project/files/FileHandlerBase.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <optional>
#include <vector>

namespace orvo
{

class ModulatorSamplerSoundPool;

/** The main controller's owner of everything that runs on the "Sample Loading Thread".

    It owns the sample thread pool, the queue of module-tree changes that wait for the voices to
    die (the kill-state handler sends them here), the one job that works that queue, the preload
    state that interface listeners watch, the sample lock of the lock order, the disk-streaming
    mode and the non-realtime switch.
*/
class MainController::SampleManager
{
public:
    /** Hears on the message thread when deferred loading work starts or ends. */
    class PreloadListener
    {
    public:
        virtual ~PreloadListener();

        virtual void preloadStateChanged (bool isPreloading) = 0;

    private:
        friend class juce::WeakReference<PreloadListener>;
        juce::WeakReference<PreloadListener>::Master masterReference;
    };

    /** What the manager asks of the streaming samplers of the module tree. The sampler module
        implements it; the manager finds the samplers of the main chain by it.
    */
    class StreamingSampler
    {
    public:
        virtual ~StreamingSampler() = default;

        /** Runs the preload that was held back while preloading everything was pending. */
        virtual void runPendingPreload() = 0;

        /** The factor of the disk mode (2, else 1) for the preload and streaming buffers. */
        virtual void setPreloadMultiplier (int newFactor) = 0;
    };

    /** The room of the deferred-function queue before it grows. */
    static constexpr int deferredQueueCapacity = 8192;

    /** One round of waiting for the voices to die: at most maxVoiceKillSteps steps of this
        length. A change whose voices outlive the round waits for another one; it never runs
        while the audio thread may still render. When not one audio callback came during the
        round, the host has stopped processing: the change then runs under the iterator and
        audio locks.
    */
    static constexpr int voiceKillWaitStepMs = 20;
    static constexpr int maxVoiceKillSteps = 60;

    /** The raised priority at which the pool's thread runs. */
    static constexpr auto loadingThreadPriority = juce::Thread::Priority::high;

    /** Builds the members, starts the listener updater and the pool's thread. */
    explicit SampleManager (MainController& mc);
    ~SampleManager();

    //==============================================================================
    /** Queues a change of the module tree for the sample-loading thread; it runs once the
        audio side is suspended. Any thread; never blocks. While it waits it holds a ticket
        of the kill-state handler, so the voices stay killed.
    */
    void addDeferredFunction (Processor* p, const SafeFunctionCall::Function& f);

    /** Makes the calling thread a producer of the deferred functions' queue before its first
        function, which would otherwise allocate there. The kill-state handler calls it in a
        new audio thread's first block.
    */
    void prepareProducerThread()                                    { deferredFunctions.prepareProducerThread(); }

    /** Whether a deferred function for the processor waits or runs. */
    bool hasPendingFunction (Processor* p) const;

    //==============================================================================
    /** Marks deferred loading work as pending; returns the previous value. */
    bool setPreloadFlag();

    /** Marks the loading work as ended and resets the progress. */
    void clearPreloadFlag();

    bool isPreloading() const noexcept                     { return preloadFlag.load(); }

    void addPreloadListener (PreloadListener* listener);
    void removePreloadListener (PreloadListener* listener);

    /** The shared progress value (0..1) that loading code writes and displays read. */
    std::atomic<double>& getPreloadProgressValue() noexcept  { return preloadJob.progress; }

    /** The status text shown while loading ("Kill voices..." while a change waits). */
    juce::String getCurrentPreloadMessage() const;
    void setCurrentPreloadMessage (const juce::String& message);

    //==============================================================================
    /** 1 streams samples from disk (the samplers double their preload and streaming
        buffers); any other value switches disk mode off.
    */
    void setDiskMode (int mode);
    bool isUsingDiskMode() const noexcept                  { return diskMode.load(); }

    /** Set while the instrument is created and by the module-tree preset load. */
    void setPreloadEverythingPending (bool shouldPreloadEverything) noexcept  { preloadEverythingPending.store (shouldPreloadEverything); }
    bool isPreloadEverythingPending() const noexcept       { return preloadEverythingPending.load(); }

    /** Clears the preload-everything request when it is set, and lets every sampler of the
        main chain run the preload it held back meanwhile.
    */
    void preloadEverything();

    //==============================================================================
    /** The front end stores the host's offline-rendering request here; it is applied by
        handleNonRealtimeState.
    */
    void setNonRealtime (bool shouldBeNonRealtime) noexcept   { nonRealtimeRequested.store (shouldBeNonRealtime); }
    bool isNonRealtime() const noexcept                    { return nonRealtimeRequested.load(); }

    /** Applies a changed non-realtime request to the module tree and the controller, under
        the iterator and the audio lock. Called by the audio callback and the offline renderer:
        on an audio thread, or when neverWait is set (the callback sets it), both locks are
        only tried, and a request that finds either busy is left to the next call; a thread
        that holds the audio lock applies it at once. Other threads wait for the locks. Nothing
        is allocated here to find the modules.
    */
    void handleNonRealtimeState (bool neverWait = false);

    //==============================================================================
    /** Stops the preload job and the pool's thread (front end's shutdown). */
    void cancelAllJobs();

    juce::CriticalSection& getSampleLock() noexcept        { return sampleLock; }

    SampleThreadPool* getGlobalSampleThreadPool() noexcept { return samplePool.get(); }

    /** The project's file handler (the front-end kind) with its pools. */
    FileHandlerBase& getFileHandler() noexcept              { return *fileHandler; }
    const FileHandlerBase& getFileHandler() const noexcept  { return *fileHandler; }

    /** The sampler sound pool of the file handler's pool collection. */
    ModulatorSamplerSoundPool* getSamplerSoundPool() const noexcept;

private:
    /** The call and the number of its entry in the pending-processor list. */
    struct PendingCall
    {
        SafeFunctionCall call;
        juce::uint64 entryId = 0;
    };

    /** A queued call's processor. The address is compared before the weak reference is read:
        a deletion clears a processor's references under the job registry's lock, not under
        pendingLock, so the list reads only references of the processor it is asked about.
    */
    struct PendingEntry
    {
        juce::uint64 id = 0;
        const Processor* processor = nullptr;
        juce::WeakReference<Processor> ref;
    };

    using DeferredFunction = SuspendHelpers::Suspended<PendingCall, SuspendHelpers::ScopedTicket>;

    /** Works the deferred-function queue on the sample-loading thread. */
    class PreloadJob  : public SampleThreadPool::Job
    {
    public:
        explicit PreloadJob (MainController::SampleManager& sm);
        JobStatus runJob() override;

        /** A change that could not run yet; kept to run first on the next pass. */
        std::optional<DeferredFunction> postponed;

    private:
        bool waitUntilAudioCannotRender();

        MainController::SampleManager& sampleManager;
    };

    /** Tells the preload listeners on the message thread; its timer rests between changes. */
    struct PreloadListenerUpdater  : public LockfreeAsyncUpdater
    {
        explicit PreloadListenerUpdater (MainController::SampleManager& sm)  : sampleManager (sm) {}
        void handleAsyncUpdate() override;

        MainController::SampleManager& sampleManager;
    };

    /** The switch itself; the caller holds the audio lock. */
    void applyNonRealtimeState();
    void tellNonRealtimeMode (Processor* p, bool isNonRealtime);

    juce::uint64 addPendingProcessor (Processor* p);
    void removePendingEntry (juce::uint64 entryId);

    MainController& mc;

    std::unique_ptr<FileHandlerBase> fileHandler;

    std::atomic<bool> nonRealtimeRequested { false };
    std::atomic<bool> nonRealtimeApplied { false };

    mutable juce::SpinLock preloadMessageLock;
    juce::String currentPreloadMessage;

    PreloadListenerUpdater internalUpdater { *this };

    juce::CriticalSection sampleLock;

    std::unique_ptr<SampleThreadPool> samplePool;

    std::atomic<bool> diskMode { false };
    std::atomic<bool> preloadEverythingPending { false };

    PreloadJob preloadJob { *this };

    std::atomic<bool> preloadFlag { false };

    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<PreloadListener>> listeners;

    MultithreadedQueue<DeferredFunction> deferredFunctions { deferredQueueCapacity };

    // Set while the preload job is queued or running. The job itself clears it when its queue
    // is empty and then looks once more, so that a change queued at that moment is never left
    // behind (its ticket would keep the audio suspended).
    std::atomic<bool> jobScheduled { false };
    std::atomic<int> numQueuedFunctions { 0 };

    // Set by cancelAllJobs: the preload job is not queued again after the shutdown began.
    std::atomic<bool> cancelled { false };

    // Held only to look at, add or move entries: the storage grows and is freed outside it,
    // so that no caller waits for another thread's list allocation.
    mutable juce::SpinLock pendingLock;
    std::vector<PendingEntry> pendingProcessors;
    std::atomic<juce::uint64> nextPendingEntryId { 1 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (SampleManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleManager)
};

} // namespace orvo
