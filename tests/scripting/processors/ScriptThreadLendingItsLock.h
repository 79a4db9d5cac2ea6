#pragma once

#include "engine/foundation/threading/ObjectCallsOfThread.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/LockHelpers.h"

#include <atomic>
#include <functional>
#include <thread>

namespace orvo::testing
{

/** Runs a call on this thread inside a call into an object that goes, while a script thread
    holds the controller's script lock and waits for that call, lending the lock to it (as the
    script thread does when it lets go of something another thread is calling into).
    Answers what the call answered; the script thread waits at most maxWaitMs for it.
*/
inline bool callWhileTheScriptThreadLendsItsLock (MainController& mc, const std::function<bool()>& call)
{
    static constexpr int maxWaitMs = 10000;
    std::atomic<bool> going { false }, lending { false }, callDone { false };
    auto answer = false;

    const ObjectCallsOfThread::ScopedCall inTheCall (&going);

    std::thread scriptThread ([&]
    {
        const LockHelpers::ScopedSectionLock sl (mc.getLockForType (LockHelpers::ScriptLock));
        going = true;
        const LockHelpers::ScopedLendingToCallsInto lend (&going);
        lending = true;

        for (int i = 0; i < maxWaitMs && ! callDone.load(); ++i)
            juce::Thread::sleep (1);
    });

    while (! lending.load())
        std::this_thread::yield();

    answer = call();
    callDone = true;
    scriptThread.join();
    return answer;
}

} // namespace orvo::testing
