#include "engine/sampler/streaming/SampleThreadPool.h"
#include "engine/foundation/helpers/AudioHotPath.h"

#include "engine/foundation/notification/LockfreeQueue.h"
#include "engine/foundation/threading/WakeUpSignal.h"

#include <memory>

namespace orvo
{

namespace
{
    // An idle thread wakes at least this often, so a missed wake-up costs at most this long.
    constexpr int idleWaitMs = 500;

    // How long the destructor waits for the job in hand before it says so (it goes on waiting).
    constexpr int stopTimeoutMs = 1000;
}

namespace
{
    /** Guards resolving a queued reference against the job's deletion: JUCE's weak
        references are not safe to resolve on one thread while the object goes on another.
        Held for a few instructions by pool threads and deleting threads, never by the audio
        thread.
    */
    juce::SpinLock& getJobLifetimeLock()
    {
        static juce::SpinLock lock;
        return lock;
    }
}

struct SampleThreadPool::Pimpl  : public juce::Thread::Listener
{
    // A stop request wakes an idle thread at once instead of after its idle wait.
    void exitSignalSent() override      { wakeUp.signal(); }

    LockfreeQueue<juce::WeakReference<Job>> queue { queueCapacity };
    WakeUpSignal wakeUp;

    // Set by the first job queued since the thread last found the queue empty, which alone
    // signals: waking a sleeping thread is a system call, and the jobs the audio thread
    // queues during one block would otherwise each make one.
    std::atomic<bool> wakeUpPending { false };
};

//==============================================================================
SampleThreadPool::Job::Job (const juce::String& jobName)
    : name (jobName)
{
    // Taking a weak reference makes its shared target the first time; do that here, on the
    // creating thread, rather than in the first addJob, which may run on the audio thread.
    juce::ignoreUnused (masterReference.getSharedPointer (this));
}

SampleThreadPool::Job::~Job()
{
    detachFromPool();
}

SampleThreadPool::Job::WeakRefMaster::~WeakRefMaster()
{
    const juce::SpinLock::ScopedLockType sl (getJobLifetimeLock());
    clear();
}

void SampleThreadPool::Job::detachFromPool() noexcept
{
    {
        const juce::SpinLock::ScopedLockType sl (getJobLifetimeLock());
        masterReference.clear();
    }

    // A job that goes inside its own run (on the pool's thread) has nothing to wait for.
    if (auto* runningPool = dynamic_cast<SampleThreadPool*> (juce::Thread::getCurrentThread()))
        if (runningPool->getCurrentlyExecutingJob() == this)
            return;

    while (inHand.load())
        juce::Thread::yield();
}

void SampleThreadPool::Job::resetJob() noexcept
{
    queued.store (false);
    running.store (false);
    shouldStop.store (false);
    pool.store (nullptr);
}

//==============================================================================
SampleThreadPool::SampleThreadPool()
    : juce::Thread ("Sample Loading Thread"),
      pimpl (std::make_unique<Pimpl>())
{
    addListener (pimpl.get());
}

SampleThreadPool::~SampleThreadPool()
{
    // The job in hand is waited for, however long it takes: a killed job would leave its
    // locks held and run on in freed memory.
    if (isThreadRunning())
    {
        signalThreadShouldExit();

        if (! waitForThreadToExit (stopTimeoutMs))
        {
            DBG ("Thread \"" + getThreadName() + "\" did not stop within " + juce::String (stopTimeoutMs) + " ms, still waiting");
            waitForThreadToExit (-1);
        }
    }

    removeListener (pimpl.get());
}

ORVO_AUDIO_HOT_PATH bool SampleThreadPool::addJob (Job* job, bool)
{
    jassert (job != nullptr);

    job->queued.store (true);

    if (! pimpl->queue.push (juce::WeakReference<Job> (job)))
    {
        job->queued.store (false);
        numRejectedJobs.fetch_add (1);
        return false;
    }

    if (numWakeUpHolds.load() > 0)
    {
        wakeUpHeld.store (true);

        // A hold that went between the check and the store may have missed it.
        if (numWakeUpHolds.load() > 0)
            return true;
    }

    wakeUp();
    return true;
}

ORVO_AUDIO_HOT_PATH void SampleThreadPool::wakeUp() noexcept
{
    // After the push: a thread that clears the flag later finds the job when it looks again.
    if (! pimpl->wakeUpPending.exchange (true))
        pimpl->wakeUp.signal();
}

ORVO_AUDIO_HOT_PATH SampleThreadPool::ScopedWakeUpHold::ScopedWakeUpHold (SampleThreadPool* poolToHold) noexcept
    : pool (poolToHold)
{
    if (pool != nullptr)
        pool->numWakeUpHolds.fetch_add (1);
}

ORVO_AUDIO_HOT_PATH SampleThreadPool::ScopedWakeUpHold::~ScopedWakeUpHold()
{
    if (pool != nullptr && pool->numWakeUpHolds.fetch_sub (1) == 1 && pool->wakeUpHeld.exchange (false))
        pool->wakeUp();
}

void SampleThreadPool::clearPendingTasks()
{
    // The job in hand was taken out of the queue before it started, so the rest can be
    // dropped without waiting for it.
    juce::WeakReference<Job> ref;

    while (pimpl->queue.pop (ref))
    {
        const juce::SpinLock::ScopedLockType sl (getJobLifetimeLock());

        if (auto* job = ref.get())
        {
            // Stop first: a caller that sees the job not queued may clear its flags and queue
            // it again at once, and must not find the stop request of this drop landing after.
            job->shouldStop.store (true);
            job->queued.store (false);
        }
    }
}

void SampleThreadPool::run()
{
    while (! threadShouldExit())
    {
        juce::WeakReference<Job> ref;

        if (! pimpl->queue.pop (ref))
        {
            // A job queued after the flag is cleared signals again; one queued before it is
            // found by this second look.
            pimpl->wakeUpPending.exchange (false);

            if (! pimpl->queue.pop (ref))
            {
                pimpl->wakeUp.wait (idleWaitMs);
                continue;
            }
        }

        Job* job = nullptr;

        {
            const juce::SpinLock::ScopedLockType sl (getJobLifetimeLock());
            job = ref.get();

            if (job != nullptr)
                job->inHand.store (true);
        }

        if (job != nullptr)
        {
            currentJob.store (job);
            job->pool.store (this);
            job->running.store (true);

            const auto status = job->runJob();

            job->running.store (false);

            if (status == Job::jobHasFinished)
            {
                job->queued.store (false);
            }
            else if (! pimpl->queue.push (std::move (ref)))
            {
                job->queued.store (false);
                numRejectedJobs.fetch_add (1);
            }

            currentJob.store (nullptr);

            // The last touch: from here on the job may go.
            job->inHand.store (false);
        }
    }
}

} // namespace orvo
