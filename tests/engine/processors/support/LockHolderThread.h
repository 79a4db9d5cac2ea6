#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace orvo::testing
{

/** Holds a critical section on a thread of its own from construction until it is told to let
    go, is destroyed, or 20 seconds have passed; for tests that show a thread never waits for
    that lock.
*/
class LockHolderThread
{
public:
    explicit LockHolderThread (const juce::CriticalSection& lockToHold)
        : thread ([this, &lockToHold]
          {
              const juce::ScopedLock sl (lockToHold);
              holding.store (true);

              const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

              while (! shouldLetGo.load() && std::chrono::steady_clock::now() < deadline)
                  std::this_thread::sleep_for (std::chrono::milliseconds (1));
          })
    {
        while (! holding.load())
            std::this_thread::yield();
    }

    ~LockHolderThread()
    {
        letGo();
        thread.join();
    }

    void letGo() noexcept       { shouldLetGo.store (true); }

    /** Runs the function on a thread of its own and answers whether it ended within the time;
        either way the lock is let go afterwards, so that a waiting function can end.
    */
    bool runsWithoutWaiting (const std::function<void()>& f, std::chrono::milliseconds timeout = std::chrono::seconds (5))
    {
        std::atomic<bool> finished { false };

        std::thread worker ([&]
        {
            f();
            finished.store (true);
        });

        const auto deadline = std::chrono::steady_clock::now() + timeout;

        while (! finished.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        const auto result = finished.load();
        letGo();
        worker.join();
        return result;
    }

private:
    std::atomic<bool> holding { false }, shouldLetGo { false };
    std::thread thread;
};

} // namespace orvo::testing
