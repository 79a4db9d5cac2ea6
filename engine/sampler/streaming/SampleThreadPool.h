#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace orvo
{

/** The one background thread ("Sample Loading Thread") on which the sampler's disk work and the
    main controller's deferred module-tree changes run.

    Work is handed over as jobs through a lock-free queue of weak references, so any thread (the
    audio thread included) can ask for work or drop the waiting work without waiting, and a job
    deleted while it waits is skipped. Jobs run one after another on the pool's thread. The main
    controller's sample manager owns the pool and starts its thread at priority 9.
*/
class SampleThreadPool  : public juce::Thread
{
public:
    /** A unit of work for the pool. */
    class Job
    {
    public:
        enum JobStatus
        {
            jobHasFinished = 0,         ///< done; the job is no longer queued
            jobNeedsRunningAgain = 1    ///< goes back to the end of the queue
        };

        /** Makes the job's weak-reference target at once, so that queueing it later never
            allocates.
        */
        explicit Job (const juce::String& jobName);
        virtual ~Job();

        /** Runs on the pool's thread. */
        virtual JobStatus runJob() = 0;

        /** Asks a long job to give up; runJob implementations poll shouldStop. */
        void signalJobShouldExit() noexcept     { shouldStop.store (true); }

        bool isQueued() const noexcept          { return queued.load(); }
        bool isRunning() const noexcept         { return running.load(); }
        bool shouldExit() const noexcept        { return shouldStop.load(); }

        /** True while a pool thread runs the job, even after resetJob() cleared its flags. */
        bool isInHand() const noexcept          { return inHand.load(); }

        /** Clears the flags and forgets the pool. */
        void resetJob() noexcept;

        /** Makes the job unreachable for every pool and waits until no pool thread runs it.
            A job whose run uses members of a subclass calls it first in that subclass's
            destructor; the base destructor calls it too. Not for the audio thread.
        */
        void detachFromPool() noexcept;

        const juce::String& getName() const noexcept  { return name; }

        /** The progress of the job, 0..1, written by the job and read by displays. */
        std::atomic<double> progress { 0.0 };

    private:
        friend class SampleThreadPool;

        std::atomic<bool> queued { false }, running { false }, shouldStop { false };

        // Set by a pool thread from the moment it has resolved its reference to this job
        // until it no longer touches it; only the pool changes it.
        std::atomic<bool> inHand { false };
        std::atomic<SampleThreadPool*> pool { nullptr };
        const juce::String name;

        // Its last clear, when the job goes, takes the lock under which pool threads resolve
        // their queued references: JUCE's own master would clear the target unguarded.
        struct WeakRefMaster  : public juce::WeakReference<Job>::Master
        {
            ~WeakRefMaster();
        };

        WeakRefMaster masterReference;
        friend class juce::WeakReference<Job>;

        JUCE_DECLARE_NON_COPYABLE (Job)
    };

    /** The number of job references the queue holds; its memory is taken when the pool is
        built, so queueing never allocates.
    */
    static constexpr int queueCapacity = 8192;

    /** Builds the pool; the owner starts the thread. */
    SampleThreadPool();

    /** Stops the thread; the job in hand is waited for, never cut off. */
    ~SampleThreadPool() override;

    /** Queues a job and wakes the thread. Never takes a lock or allocates; any thread, the
        audio thread included. The pool does not guard against a job being queued twice.

        When the queue is full the job is not queued: its queued flag is cleared, the failure
        is counted and false is returned, so that the caller can give up instead of waiting for
        a run that never comes.
    */
    bool addJob (Job* job, bool unused = false);

    /** While one is alive, jobs queued from any thread wake the pool's thread once, when the
        last one goes: the audio thread holds one over a block in which many voices queue
        their reads, so that it makes one system call instead of one per read. Never blocks.
    */
    class ScopedWakeUpHold
    {
    public:
        explicit ScopedWakeUpHold (SampleThreadPool* poolToHold) noexcept;
        ~ScopedWakeUpHold();

    private:
        SampleThreadPool* pool;

        JUCE_DECLARE_NON_COPYABLE (ScopedWakeUpHold)
    };

    /** How many jobs addJob (or a job asking to run again) could not queue. */
    int getNumRejectedJobs() const noexcept            { return numRejectedJobs.load(); }

    /** Takes every queued job out; each one still alive is marked not queued and asked to
        stop. The job in hand is not one of them and is not waited for. Any thread; never blocks.
    */
    void clearPendingTasks();

    /** The job that is running, or null between jobs. */
    Job* getCurrentlyExecutingJob() const noexcept     { return currentJob.load(); }

    void run() override;

private:
    struct Pimpl;
    std::unique_ptr<Pimpl> pimpl;
    std::atomic<Job*> currentJob { nullptr };
    std::atomic<int> numRejectedJobs { 0 };
    std::atomic<int> numWakeUpHolds { 0 };
    std::atomic<bool> wakeUpHeld { false };

    void wakeUp() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleThreadPool)
};

} // namespace orvo
