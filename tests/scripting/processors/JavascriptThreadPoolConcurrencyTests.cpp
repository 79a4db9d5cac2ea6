#include "engine/main_controller/threading/KillStateHandler.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

namespace orvo
{
namespace
{

using testing::ScriptProcessorInstrument;
using Task = JavascriptThreadPool::Task;

bool waitFor (const std::atomic<bool>& flag, int timeoutMs = 5000)
{
    const auto giveUpAt = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! flag.load())
    {
        if (juce::Time::getMillisecondCounter() > giveUpAt)
            return false;

        juce::Thread::sleep (1);
    }

    return true;
}

} // namespace

// The end of a breakpoint sleep drops the callbacks that were queued: their captures (script
// objects) must go under the script lock, as when a job runs or a compile drops it, whichever
// thread the sleep ends on, and without waiting for a script that holds the lock meanwhile.
TEST (ScriptThreadPoolConcurrency, TheCallbacksABreakpointSleepDropsGoUnderTheScriptLockOnEveryThread)
{
    enum class SleepsOn { aThreadOfItsOwn, theMessageThread, thePoolsThreadInAJob };

    struct Case { const char* name; SleepsOn where; };
    const Case cases[] = { { "a thread of its own, while the pool runs a job", SleepsOn::aThreadOfItsOwn },
                           { "the message thread, while the pool runs a job", SleepsOn::theMessageThread },
                           { "the pool's thread, inside the job that hit it", SleepsOn::thePoolsThreadInAJob } };

    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScriptProcessorInstrument s;
        auto* pool = JavascriptThreadPool::getOrCreate (&s.instrument);
        ASSERT_NE (pool, nullptr);

        // Written by the running job under the script lock, read by the capture as it goes.
        int stateTheScriptsShare = 0;

        struct Release
        {
            bool underTheScriptLock = false;
            bool onThePoolsThread = false;
            int stateSeen = -1;
        };

        std::atomic<bool> jobRuns { false }, jobMayEnd { false }, jobEnded { false }, probeGone { false }, sleepInTheJob { false };
        std::atomic<int> probeRuns { 0 };
        Release release;

        struct Probe
        {
            Probe (MainController& m, JavascriptThreadPool& p, Release& released, int& sharedState, std::atomic<bool>& goneFlag)
                : mc (m), pool (p), r (released), state (sharedState), gone (goneFlag) {}

            ~Probe()
            {
                r.underTheScriptLock = mc.getKillStateHandler().isLockedByCurrentThread (LockHelpers::ScriptLock);
                r.onThePoolsThread = juce::Thread::getCurrentThread() == &pool;
                r.stateSeen = state;
                gone.store (true);
            }

            MainController& mc;
            JavascriptThreadPool& pool;
            Release& r;
            int& state;
            std::atomic<bool>& gone;
        };

        pool->pushToQueue (Task::HiPriorityCallbackExecution, s.script, [&] (JavascriptProcessor*)
        {
            jobRuns.store (true);

            while (! jobMayEnd.load())
            {
                ++stateTheScriptsShare;

                if (sleepInTheJob.exchange (false))
                    const JavascriptThreadPool::ScopedSleeper sleeper (*pool, "Script", 3);

                juce::Thread::sleep (1);
            }

            jobEnded.store (true);
            return juce::Result::ok();
        });

        ASSERT_TRUE (waitFor (jobRuns));

        {
            auto probe = std::make_shared<Probe> (s.instrument, *pool, release, stateTheScriptsShare, probeGone);
            pool->pushToQueue (Task::LowPriorityCallbackExecution, s.script,
                               [probe, &probeRuns] (JavascriptProcessor*) { ++probeRuns; return juce::Result::ok(); });
        }

        std::atomic<bool> slept { false };

        std::thread waker ([&]
        {
            while (! pool->isSleeping())
                juce::Thread::sleep (1);

            slept.store (true);
            pool->resume();
        });

        switch (c.where)
        {
            case SleepsOn::aThreadOfItsOwn:
            {
                std::thread sleeping ([&] { const JavascriptThreadPool::ScopedSleeper sleeper (*pool, "Script", 3); });
                sleeping.join();
                break;
            }

            case SleepsOn::theMessageThread:
            {
                const JavascriptThreadPool::ScopedSleeper sleeper (*pool, "Script", 3);
                break;
            }

            case SleepsOn::thePoolsThreadInAJob:
                sleepInTheJob.store (true);
                waitFor (slept);
                break;
        }

        waker.join();
        EXPECT_TRUE (slept.load());

        jobMayEnd.store (true);
        ASSERT_TRUE (waitFor (probeGone));

        // Where the sleep ended inside the job, the probe goes while the job still runs: the
        // job reads this iteration's flags until it returns.
        ASSERT_TRUE (waitFor (jobEnded));

        EXPECT_EQ (probeRuns.load(), 0);
        EXPECT_TRUE (release.underTheScriptLock);
        EXPECT_TRUE (release.onThePoolsThread);
        EXPECT_GT (release.stateSeen, 0);
        EXPECT_FALSE (pool->isSleeping());
    }
}

} // namespace orvo

namespace orvo
{

// Only what was queued when the sleep ended is dropped: a callback queued afterwards, while
// the pool's thread still runs the job that held the script lock, runs as usual.
TEST (ScriptThreadPoolConcurrency, ACallbackQueuedAfterABreakpointSleepEndsStillRuns)
{
    ScriptProcessorInstrument s;
    auto* pool = JavascriptThreadPool::getOrCreate (&s.instrument);
    ASSERT_NE (pool, nullptr);

    std::atomic<bool> jobRuns { false }, jobMayEnd { false };
    std::atomic<int> before { 0 }, after { 0 };

    pool->pushToQueue (Task::HiPriorityCallbackExecution, s.script, [&] (JavascriptProcessor*)
    {
        jobRuns.store (true);

        while (! jobMayEnd.load())
            juce::Thread::sleep (1);

        return juce::Result::ok();
    });

    ASSERT_TRUE (waitFor (jobRuns));
    pool->pushToQueue (Task::LowPriorityCallbackExecution, s.script, [&] (JavascriptProcessor*) { ++before; return juce::Result::ok(); });

    std::thread waker ([&]
    {
        while (! pool->isSleeping())
            juce::Thread::sleep (1);

        pool->resume();
    });

    std::thread sleeping ([&] { const JavascriptThreadPool::ScopedSleeper sleeper (*pool, "Script", 3); });
    sleeping.join();
    waker.join();

    std::atomic<bool> afterRan { false };
    pool->pushToQueue (Task::LowPriorityCallbackExecution, s.script, [&] (JavascriptProcessor*) { ++after; afterRan.store (true); return juce::Result::ok(); });
    pool->pushToQueue (Task::HiPriorityCallbackExecution, s.script, [&] (JavascriptProcessor*) { ++after; return juce::Result::ok(); });

    jobMayEnd.store (true);
    EXPECT_TRUE (waitFor (afterRan));

    // Both later callbacks capture this test's counters; the test ends only once both ran.
    for (int i = 0; i < 5000 && after.load() < 2; ++i)
        juce::Thread::sleep (1);

    EXPECT_EQ (after.load(), 2);
    EXPECT_EQ (before.load(), 0);
}

} // namespace orvo

namespace orvo
{

// A job that still runs when the instrument closes must end, and the pool's thread stop, before
// the controller tells its objects that it goes: they and the services the job uses go after.
TEST (ScriptThreadPoolConcurrency, TheControllerStopsThePoolsThreadBeforeItTellsItsObjectsItCloses)
{
    struct ShutdownWatcher  : public ControlledObject
    {
        ShutdownWatcher (MainController* mc, JavascriptThreadPool& p, std::atomic<bool>& done)
            : ControlledObject (mc, true), pool (p), jobDone (done) {}

        void mainControllerDestroyed() override
        {
            told = true;
            threadRanWhenTold = pool.isThreadRunning();
            jobDoneWhenTold = jobDone.load();
        }

        JavascriptThreadPool& pool;
        std::atomic<bool>& jobDone;
        bool told = false, threadRanWhenTold = true, jobDoneWhenTold = false;
    };

    auto s = std::make_unique<ScriptProcessorInstrument>();
    auto* pool = JavascriptThreadPool::getOrCreate (&s->instrument);
    ASSERT_NE (pool, nullptr);

    std::atomic<bool> jobStarted { false }, jobDone { false };
    ShutdownWatcher watcher (&s->instrument, *pool, jobDone);

    // Queued from a thread the kill-state handler does not know, so it runs on the pool's own.
    std::thread ([&]
    {
        pool->addJob (Task::HiPriorityCallbackExecution, s->script, [&] (JavascriptProcessor*)
        {
            jobStarted = true;
            juce::Thread::sleep (200);
            jobDone = true;
            return juce::Result::ok();
        });
    }).join();

    ASSERT_TRUE (waitFor (jobStarted));
    s.reset();

    EXPECT_TRUE (watcher.told);
    EXPECT_TRUE (watcher.jobDoneWhenTold);
    EXPECT_FALSE (watcher.threadRanWhenTold);
}

// Changes handed to the scripting thread in a burst far larger than its compilation queue,
// from two threads while the audio renders; one of them holds the script lock meanwhile, as a
// script editing a matrix's connections does, so the pool's thread cannot run a job until the
// burst is over. No job is lost, none runs twice, and each thread's jobs run in the order it
// asked for them; asking never waits for room (that would hang on the held lock).
TEST (ScriptThreadPoolConcurrency, ABurstOfChangesLargerThanTheCompilationQueueRunsEveryJobOnceInOrder)
{
    using KSH = MainController::KillStateHandler;

    ScriptProcessorInstrument s;
    auto* pool = JavascriptThreadPool::getOrCreate (&s.instrument);
    ASSERT_NE (pool, nullptr);
    auto& handler = s.instrument.getKillStateHandler();

    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        while (! stop.load())
        {
            handler.handleKillState();
            juce::Thread::sleep (1);
        }
    });

    while (! handler.isAudioRunning())
        juce::Thread::sleep (1);

    constexpr int numJobsPerThread = 4 * JavascriptThreadPool::compilationQueueSize;
    constexpr int numThreads = 2;

    // Written by the jobs, which run under the script lock.
    std::vector<int> ran[numThreads];
    std::atomic<int> numRun { 0 };
    std::atomic<int> numHandedOver { 0 };

    const auto askForChanges = [&] (int thread)
    {
        for (int i = 0; i < numJobsPerThread; ++i)
        {
            const auto ranAtOnce = handler.killVoicesAndCall (s.script, [&, thread, i] (Processor*)
            {
                ran[thread].push_back (i);
                ++numRun;
                return SafeFunctionCall::OK;
            }, KSH::ScriptingThread);

            if (! ranAtOnce)
                ++numHandedOver;
        }
    };

    std::thread lockHolder ([&]
    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        askForChanges (0);
    });

    std::thread other ([&] { askForChanges (1); });

    lockHolder.join();
    other.join();

    const auto giveUpAt = juce::Time::getMillisecondCounter() + 30000;

    while (numRun.load() < numThreads * numJobsPerThread && juce::Time::getMillisecondCounter() < giveUpAt)
        juce::Thread::sleep (5);

    // A job run twice would show up a little later.
    juce::Thread::sleep (100);

    stop.store (true);
    audio.join();

    EXPECT_EQ (numHandedOver.load(), numThreads * numJobsPerThread);

    const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
    std::vector<int> inOrder (numJobsPerThread);
    std::iota (inOrder.begin(), inOrder.end(), 0);

    for (int t = 0; t < numThreads; ++t)
        EXPECT_EQ (ran[t], inOrder) << "thread " << t << " had " << ran[t].size() << " of " << numJobsPerThread << " jobs run";
}

// Compilations that find the queue full wait behind it in the order they came, also those a
// running job asks for and those asked for after a clear: the pool's thread is held off by
// the script lock while the queue overflows, a clear drops what waits (queue and overflow
// alike), and a job that asks for another gets it after every job already waiting.
TEST (ScriptThreadPoolConcurrency, OverflowedCompilationsKeepTheirOrderAcrossAClearAndJobsThatAskForJobs)
{
    ScriptProcessorInstrument s;
    auto* pool = JavascriptThreadPool::getOrCreate (&s.instrument);
    ASSERT_NE (pool, nullptr);

    constexpr int numPerBurst = JavascriptThreadPool::compilationQueueSize + 40;

    // Written by the jobs, which run under the script lock.
    std::vector<int> ran;
    std::atomic<int> numRun { 0 };

    std::function<void (int)> ask = [&] (int label)
    {
        pool->pushToQueue (Task::Compilation, s.script, [&, label] (JavascriptProcessor*)
        {
            ran.push_back (label);
            ++numRun;

            // The second burst's tenth job asks for one more, while the rest of the burst waits.
            if (label == 1010)
                ask (2000);

            return juce::Result::ok();
        });
    };

    std::vector<int> expected;

    {
        const juce::ScopedLock sl (pool->getLock());

        // The pool's thread may have taken the first job already; it runs once the lock goes.
        for (int i = 0; i < numPerBurst; ++i)
            ask (i);

        pool->clear (false);

        for (int i = 0; i < numPerBurst; ++i)
        {
            ask (1000 + i);
            expected.push_back (1000 + i);
        }
    }

    expected.push_back (2000);

    const auto giveUpAt = juce::Time::getMillisecondCounter() + 20000;

    while (juce::Time::getMillisecondCounter() < giveUpAt)
    {
        {
            const juce::ScopedLock sl (pool->getLock());

            if (! ran.empty() && ran.back() == 2000)
                break;
        }

        juce::Thread::sleep (2);
    }

    juce::Thread::sleep (20);
    const juce::ScopedLock sl (pool->getLock());

    // At most the first job of the cleared burst, taken before the clear.
    auto after = ran;

    if (! after.empty() && after.front() == 0)
        after.erase (after.begin());

    EXPECT_EQ (after, expected);
}

// An audio thread (a few jobs a block) and another thread (as fast as it can) queue far more
// callbacks than the queue holds while the pool's thread serves them, held off by the script
// lock at first, so that the overflow fills: no job is refused or lost, none runs twice, and
// each thread's jobs run in the order it queued them.
TEST (ScriptThreadPoolConcurrency, CallbacksAnAudioThreadQueuesInABurstAreNeitherLostNorReordered)
{
    ScriptProcessorInstrument s;
    auto* pool = JavascriptThreadPool::getOrCreate (&s.instrument);
    ASSERT_NE (pool, nullptr);
    auto& handler = s.instrument.getKillStateHandler();

    // The audio thread's jobs alone never fill the overflow's fixed part, however late the
    // pool's thread comes; the other thread's fill the queue and more.
    const int numJobs[] = { JavascriptThreadPool::highPriorityQueueSize / 2, 3 * JavascriptThreadPool::highPriorityQueueSize };
    constexpr int jobsPerBlock = 4;

    // Written by the jobs, which run under the script lock on the pool's thread.
    std::vector<int> ran[2];
    std::atomic<int> numRun { 0 }, numRefused { 0 };
    std::atomic<bool> locked { false }, release { false };

    std::thread lockHolder ([&]
    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        locked.store (true);

        while (! release.load())
            juce::Thread::sleep (1);
    });

    while (! locked.load())
        juce::Thread::sleep (1);

    const auto queueJobs = [&] (int thread)
    {
        for (int i = 0; i < numJobs[thread]; ++i)
        {
            if (thread == 0 && i == numJobs[0] / 4)
                release.store (true);

            if (thread == 0 && i % jobsPerBlock == 0)
                juce::Thread::sleep (1);

            const auto queued = pool->addJob (Task::HiPriorityCallbackExecution, s.script, [&, thread, i] (JavascriptProcessor*)
            {
                ran[thread].push_back (i);
                ++numRun;
                return juce::Result::ok();
            });

            if (! queued)
                ++numRefused;
        }
    };

    std::thread audio ([&]
    {
        handler.addThreadIdToAudioThreadList();
        queueJobs (0);
        handler.removeThreadIdFromAudioThreadList();
    });

    std::thread other ([&] { queueJobs (1); });

    audio.join();
    other.join();
    lockHolder.join();

    const auto giveUpAt = juce::Time::getMillisecondCounter() + 30000;

    const int numAll = numJobs[0] + numJobs[1];

    while (numRun.load() < numAll && juce::Time::getMillisecondCounter() < giveUpAt)
        juce::Thread::sleep (5);

    EXPECT_EQ (numRefused.load(), 0);
    ASSERT_EQ (numRun.load(), numAll);

    const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));

    for (int thread = 0; thread < 2; ++thread)
    {
        ASSERT_EQ ((int) ran[thread].size(), numJobs[thread]) << thread;

        for (int i = 0; i < numJobs[thread]; ++i)
            ASSERT_EQ (ran[thread][(size_t) i], i) << "thread " << thread;
    }
}

} // namespace orvo
