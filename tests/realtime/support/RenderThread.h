#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace orvo::testing
{

/** The host's audio thread of a guard test: one thread that runs jobs handed to it, one at a
    time, while the caller waits.

    The engine registers every thread that renders as an audio thread and keeps only a few of
    them, so a test renders on one such thread for its whole length instead of starting a new
    one for each step.
*/
class RenderThread
{
public:
    RenderThread()
        : thread ([this] { runJobs(); })
    {
    }

    ~RenderThread()
    {
        {
            const std::lock_guard<std::mutex> sl (lock);
            quit = true;
        }

        changed.notify_all();
        thread.join();
    }

    /** Runs the job on the render thread and returns when it has finished. */
    void run (const std::function<void()>& job)
    {
        std::unique_lock<std::mutex> sl (lock);
        pendingJob = &job;
        changed.notify_all();
        changed.wait (sl, [this] { return pendingJob == nullptr; });
    }

private:
    void runJobs()
    {
        std::unique_lock<std::mutex> sl (lock);

        for (;;)
        {
            changed.wait (sl, [this] { return quit || pendingJob != nullptr; });

            if (quit)
                return;

            sl.unlock();
            (*pendingJob)();
            sl.lock();

            pendingJob = nullptr;
            changed.notify_all();
        }
    }

    std::mutex lock;
    std::condition_variable changed;
    const std::function<void()>* pendingJob = nullptr;
    bool quit = false;
    std::thread thread;
};

} // namespace orvo::testing
