#pragma once

#include "engine/sampler/streaming/SampleThreadPool.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace orvo::testing
{

/** A sample-pool job that does not answer a stop request for a while: it waits for a mutex
    that a helper thread holds for the given time (or until release()), and only then
    finishes. Waiting for a mutex is no cancellation point, so even a killed thread would run
    on to the end. A test that needs the thread busy until it is done with it releases the
    job itself, with a generous time as the bound, so that a slow machine can't end the hold
    early.
*/
class BlockedSampleJob  : public SampleThreadPool::Job
{
public:
    explicit BlockedSampleJob (int blockedMs)
        : SampleThreadPool::Job ("Blocked"),
          holder ([this, blockedMs]
          {
              const std::lock_guard<std::mutex> lock (mutex);
              locked = true;
              released.wait (blockedMs);
          })
    {
        while (! locked.load())
            std::this_thread::yield();
    }

    ~BlockedSampleJob() override
    {
        holder.join();

        // The pool's thread may still be inside runJob, waiting for the mutex it just got.
        detachFromPool();
    }

    /** Lets the job finish now rather than at the end of its time. */
    void release()                  { released.signal(); }

    JobStatus runJob() override
    {
        started = true;
        const std::lock_guard<std::mutex> lock (mutex);
        finished = true;
        return jobHasFinished;
    }

    std::atomic<bool> started { false }, finished { false };

private:
    std::mutex mutex;
    std::atomic<bool> locked { false };
    juce::WaitableEvent released;
    std::thread holder;
};

} // namespace orvo::testing
