#include "engine/main_controller/services/SampleThreadPool.h"

#include "engine/main_controller/dialogs/CooperativeThreadStop.h"

#include <concurrentqueue.h>

namespace orvo
{

namespace
{
    // The queue has room for this many job references before it grows.
    constexpr size_t initialQueueCapacity = 8192;

    // An idle thread wakes at least this often, so a missed wake-up costs at most this long.
    constexpr int idleWaitMs = 500;

    // How long the destructor waits for the job in hand before it says so (it goes on waiting).
    constexpr int stopTimeoutMs = 1000;
}

struct SampleThreadPool::Pimpl  : public juce::Thread::Listener
{
    // A stop request wakes an idle thread at once instead of after its idle wait.
    void exitSignalSent() override      { wakeUp.signal(); }

    moodycamel::ConcurrentQueue<juce::WeakReference<Job>> queue { initialQueueCapacity };
    juce::WaitableEvent wakeUp;
};

//==============================================================================
SampleThreadPool::Job::Job (const juce::String& jobName)
    : name (jobName)
{
}

SampleThreadPool::Job::~Job()
{
    masterReference.clear();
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
    stopThreadCooperatively (*this, stopTimeoutMs);
    removeListener (pimpl.get());
}

void SampleThreadPool::addJob (Job* job, bool)
{
    jassert (job != nullptr);

    job->queued.store (true);
    pimpl->queue.enqueue (juce::WeakReference<Job> (job));
    pimpl->wakeUp.signal();
}

void SampleThreadPool::clearPendingTasks()
{
    // The job in hand was taken out of the queue before it started, so the rest can be
    // dropped without waiting for it.
    juce::WeakReference<Job> ref;

    while (pimpl->queue.try_dequeue (ref))
    {
        if (auto* job = ref.get())
        {
            job->queued.store (false);
            job->shouldStop.store (true);
        }
    }
}

void SampleThreadPool::run()
{
    while (! threadShouldExit())
    {
        juce::WeakReference<Job> ref;

        if (! pimpl->queue.try_dequeue (ref))
        {
            pimpl->wakeUp.wait (idleWaitMs);
            continue;
        }

        if (auto* job = ref.get())
        {
            currentJob.store (job);
            job->pool.store (this);
            job->running.store (true);

            const auto status = job->runJob();

            job->running.store (false);

            if (status == Job::jobHasFinished)
                job->queued.store (false);
            else
                pimpl->queue.enqueue (ref);

            currentJob.store (nullptr);
        }
    }
}

} // namespace orvo
