#pragma once

#include "engine/foundation/helpers/SanitizerBuild.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace orvo::testing
{
    /** Guards a scope that must end: when it is still running after the time, the test
        program writes what did not end and quits with a failure.

        For readers of outside text that once looped for ever on some inputs: such a test
        fails at once instead of hanging the run. The guarded code keeps running on its own
        thread (the message thread where it needs one), so a scope that loops cannot be
        stopped any other way. The time is widened in a sanitizer build.
    */
    class EndsWithin
    {
    public:
        EndsWithin (int milliseconds, std::string what)
            : description (std::move (what)),
              watcher ([this, milliseconds]
              {
                  const auto limit = std::chrono::milliseconds (milliseconds * (isSanitizerBuild ? 3 : 1));
                  std::unique_lock<std::mutex> sl (lock);

                  if (! ended.wait_for (sl, limit, [this] { return done; }))
                  {
                      std::fprintf (stderr, "%s did not end within %d ms\n", description.c_str(), milliseconds);
                      std::fflush (stderr);
                      std::_Exit (1);
                  }
              })
        {
        }

        ~EndsWithin()
        {
            {
                const std::lock_guard<std::mutex> sl (lock);
                done = true;
            }

            ended.notify_one();
            watcher.join();
        }

    private:
        const std::string description;
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;
        std::thread watcher;
    };
}
