#include "scripting/processors/JavascriptThreadPool.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace orvo
{
namespace
{

using testing::ScriptProcessorInstrument;
using Task = JavascriptThreadPool::Task;

/** A pool whose thread never starts: the test runs its passes itself. */
struct PoolFixture
{
    PoolFixture() : pool (&s.instrument)
    {
        other = new JavascriptMidiProcessor (&s.instrument, "Other");
        other->setOwnerSynth (s.sine);
        s.sine->getMidiProcessorChain()->getHandler()->add (other, nullptr);
    }

    juce::Result runPass()
    {
        JavascriptThreadPool::CompiledList compiled;
        return pool.executeQueue (Task::LowPriorityCallbackExecution, compiled);
    }

    Task::Function counter (int& count)
    {
        return [&count] (JavascriptProcessor*) { ++count; return juce::Result::ok(); };
    }

    ScriptProcessorInstrument s;
    JavascriptThreadPool pool;
    JavascriptMidiProcessor* other = nullptr;
};

} // namespace

TEST (ScriptThreadPool, QueuingTheTypesWithoutAQueueDoesNothing)
{
    PoolFixture f;
    int count = 0;

    for (auto type : { Task::ReplEvaluation, Task::DeferredPanelRepaintJob, Task::Free })
        f.pool.pushToQueue (type, f.s.script, f.counter (count));

    EXPECT_TRUE (f.runPass().wasOk());
    EXPECT_EQ (count, 0);
}

TEST (ScriptThreadPool, AJobFromAThreadOtherThanTheMessageThreadIsQueued)
{
    PoolFixture f;
    int count = 0;

    std::thread other ([&] { f.pool.addJob (Task::Compilation, f.s.script, f.counter (count)); });
    other.join();

    EXPECT_EQ (count, 0);
    EXPECT_TRUE (f.runPass().wasOk());
    EXPECT_EQ (count, 1);
}

// A busy script thread must not lose work: the callbacks that find their queue full wait
// behind it and run, all of them, in the order they came.
TEST (ScriptThreadPool, CallbacksBeyondAFullQueueWaitAndRunInTheirOrder)
{
    struct Case { Task::Type type; int queueSize; };

    const Case cases[] = {
        { Task::HiPriorityCallbackExecution, JavascriptThreadPool::highPriorityQueueSize },
        { Task::LowPriorityCallbackExecution, JavascriptThreadPool::lowPriorityQueueSize },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.queueSize);
        PoolFixture f;
        std::vector<int> order;
        const int numJobs = c.queueSize + 100;
        int numQueued = 0;

        for (int i = 0; i < numJobs; ++i)
            numQueued += f.pool.pushToQueue (c.type, f.s.script, [&order, i] (JavascriptProcessor*)
            {
                order.push_back (i);
                return juce::Result::ok();
            }) ? 1 : 0;

        EXPECT_EQ (numQueued, numJobs);
        EXPECT_TRUE (f.runPass().wasOk());
        ASSERT_EQ ((int) order.size(), numJobs);

        for (int i = 0; i < numJobs; ++i)
            ASSERT_EQ (order[(size_t) i], i);

        // once the list is served, the queue takes jobs again
        int later = 0;
        EXPECT_TRUE (f.pool.pushToQueue (c.type, f.s.script, f.counter (later)));
        EXPECT_TRUE (f.runPass().wasOk());
        EXPECT_EQ (later, 1);
    }
}

// The audio thread may neither lock nor allocate, yet a full queue must not lose its jobs
// (a broadcaster's send, a deferred control callback) nor let a later job overtake those
// waiting behind the queue: from the audio thread and from others, in turns, every job runs
// once, in the order it came, also one the audio thread queues while a pass makes room.
TEST (ScriptThreadPool, CallbacksAnAudioThreadQueuesBeyondAFullQueueWaitAndRunInTheirOrder)
{
    struct Case { Task::Type type; int queueSize; };

    const Case cases[] = {
        { Task::HiPriorityCallbackExecution, JavascriptThreadPool::highPriorityQueueSize },
        { Task::LowPriorityCallbackExecution, JavascriptThreadPool::lowPriorityQueueSize },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.queueSize);
        PoolFixture f;
        auto& handler = f.s.instrument.getKillStateHandler();
        std::vector<int> order;
        int numJobs = 0, numRefused = 0;

        auto push = [&] (bool fromAudioThread, int count)
        {
            std::thread pusher ([&]
            {
                if (fromAudioThread)
                    handler.addThreadIdToAudioThreadList();

                for (int i = 0; i < count; ++i)
                {
                    const int index = numJobs++;

                    numRefused += f.pool.addJob (c.type, f.s.script, [&order, index] (JavascriptProcessor*)
                    {
                        order.push_back (index);
                        return juce::Result::ok();
                    }) ? 0 : 1;
                }

                if (fromAudioThread)
                    handler.removeThreadIdFromAudioThreadList();
            });

            pusher.join();
        };

        // The first job, run when the pass has just made room in the queue, has the audio
        // thread queue one more: the overflow still holds older ones, so it comes last.
        int lastIndex = -1;

        {
            std::thread pusher ([&]
            {
                handler.addThreadIdToAudioThreadList();
                numJobs++;

                f.pool.addJob (c.type, f.s.script, [&] (JavascriptProcessor*)
                {
                    order.push_back (0);

                    std::thread audio ([&]
                    {
                        handler.addThreadIdToAudioThreadList();
                        lastIndex = numJobs++;

                        numRefused += f.pool.addJob (c.type, f.s.script, [&order, &lastIndex] (JavascriptProcessor*)
                        {
                            order.push_back (lastIndex);
                            return juce::Result::ok();
                        }) ? 0 : 1;

                        handler.removeThreadIdFromAudioThreadList();
                    });

                    audio.join();
                    return juce::Result::ok();
                });

                handler.removeThreadIdFromAudioThreadList();
            });

            pusher.join();
        }

        push (true, c.queueSize + 50);
        push (false, 20);
        push (true, 30);

        EXPECT_EQ (numRefused, 0);
        EXPECT_TRUE (f.runPass().wasOk());
        ASSERT_EQ ((int) order.size(), numJobs);

        for (int i = 0; i < numJobs; ++i)
            ASSERT_EQ (order[(size_t) i], i);

        // once the overflow is served, the queue takes jobs again
        int later = 0;
        EXPECT_TRUE (f.pool.pushToQueue (c.type, f.s.script, f.counter (later)));
        EXPECT_TRUE (f.runPass().wasOk());
        EXPECT_EQ (later, 1);
    }
}

// A compile drops the queued callbacks of the processor it compiled; the other processors'
// callbacks still run.
TEST (ScriptThreadPool, ACompileDropsOnlyTheCallbacksOfTheCompiledProcessor)
{
    PoolFixture f;
    int compiledCallbacks = 0, otherCallbacks = 0, compiles = 0;

    f.pool.pushToQueue (Task::HiPriorityCallbackExecution, f.s.script, f.counter (compiledCallbacks));
    f.pool.pushToQueue (Task::LowPriorityCallbackExecution, f.s.script, f.counter (compiledCallbacks));
    f.pool.pushToQueue (Task::HiPriorityCallbackExecution, f.other, f.counter (otherCallbacks));
    f.pool.pushToQueue (Task::LowPriorityCallbackExecution, f.other, f.counter (otherCallbacks));
    f.pool.pushToQueue (Task::Compilation, f.s.script, f.counter (compiles));

    EXPECT_TRUE (f.runPass().wasOk());
    EXPECT_EQ (compiles, 1);
    EXPECT_EQ (compiledCallbacks, 0);
    EXPECT_EQ (otherCallbacks, 2);
}

TEST (ScriptThreadPool, AJobOfADeletedProcessorFailsAndEndsItsLevel)
{
    PoolFixture f;
    int count = 0;

    f.pool.pushToQueue (Task::HiPriorityCallbackExecution, f.other, f.counter (count));
    f.pool.pushToQueue (Task::LowPriorityCallbackExecution, f.s.script, f.counter (count));

    f.s.sine->getMidiProcessorChain()->getHandler()->remove (f.other, true);

    const auto r = f.runPass();
    EXPECT_EQ (r.getErrorMessage(), "Processor deleted");
    EXPECT_EQ (count, 0);
}

TEST (ScriptThreadPool, AFailedJobBecomesTheProcessorsLastCallbackError)
{
    PoolFixture f;
    EXPECT_EQ (f.pool.executeNow (Task::HiPriorityCallbackExecution, f.s.script, {}).getErrorMessage(), "invalid function");
    EXPECT_EQ (f.s.script->getLastCallbackError(), "invalid function");

    f.pool.executeNow (Task::HiPriorityCallbackExecution, f.s.script, [] (JavascriptProcessor*) { return juce::Result::ok(); });
    EXPECT_EQ (f.s.script->getLastCallbackError(), "invalid function");
}

TEST (ScriptThreadPool, TheControllersScriptLockIsThePools)
{
    ScriptProcessorInstrument s;
    auto* pool = JavascriptThreadPool::getOrCreate (&s.instrument);
    ASSERT_NE (pool, nullptr);
    EXPECT_EQ (&s.instrument.getLockForType (LockHelpers::ScriptLock), &pool->getLock());
    EXPECT_TRUE (pool->isThreadRunning());
}

} // namespace orvo

namespace orvo
{

// A job's captures are often the last references to script objects (a callback function, the
// object that queued it); letting go of one outside the script lock races the script that reads
// them. Whether the job runs or is dropped, its captures go under the lock.
TEST (ScriptThreadPool, AJobsCapturesGoUnderTheScriptLockWhetherItRunsOrIsDropped)
{
    /** Tells, when it goes, whether the script lock was held. */
    struct CaptureProbe
    {
        CaptureProbe (MainController& m, std::vector<bool>& r) : mc (m), releases (r) {}
        ~CaptureProbe()    { releases.push_back (mc.getKillStateHandler().isLockedByCurrentThread (LockHelpers::ScriptLock)); }

        MainController& mc;
        std::vector<bool>& releases;
    };

    enum class Fate { runs, droppedByACompile, droppedAfterAFailure };

    struct Case { const char* name; Fate fate; };
    const Case cases[] = { { "a job that runs", Fate::runs },
                           { "a job of a processor compiled in the same pass", Fate::droppedByACompile },
                           { "a job behind one that failed", Fate::droppedAfterAFailure } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PoolFixture f;
        std::vector<bool> releases;
        int runs = 0;

        {
            auto probe = std::make_shared<CaptureProbe> (f.s.instrument, releases);

            if (c.fate == Fate::droppedAfterAFailure)
                f.pool.pushToQueue (Task::HiPriorityCallbackExecution, f.s.script,
                                    [] (JavascriptProcessor*) { return juce::Result::fail ("broken"); });

            f.pool.pushToQueue (Task::LowPriorityCallbackExecution, f.s.script,
                                [probe, &runs] (JavascriptProcessor*) { ++runs; return juce::Result::ok(); });

            if (c.fate == Fate::droppedByACompile)
                f.pool.pushToQueue (Task::Compilation, f.s.script, [] (JavascriptProcessor*) { return juce::Result::ok(); });
        }

        f.runPass();

        EXPECT_EQ (runs, c.fate == Fate::runs ? 1 : 0);
        ASSERT_EQ (releases.size(), 1u);
        EXPECT_TRUE (releases[0]);
    }
}

// A capture's end may itself queue a job (a script object that tells a callback it goes), and
// jobs may still be queued when the pool is emptied: every capture, the later job's included,
// goes under the script lock, taken so that this thread is known to hold it (a capture's end
// that takes the audio lock asks), and the job queued meanwhile runs in the same pass.
TEST (ScriptThreadPool, CapturesThatQueueJobsAsTheyGoAndJobsLeftAtAClearGoUnderTheScriptLock)
{
    struct CaptureProbe
    {
        CaptureProbe (MainController& m, std::vector<bool>& r, std::function<void()> end = {})
            : mc (m), releases (r), onEnd (std::move (end)) {}

        ~CaptureProbe()
        {
            releases.push_back (mc.getKillStateHandler().isLockedByCurrentThread (LockHelpers::ScriptLock));

            if (onEnd)
                onEnd();
        }

        MainController& mc;
        std::vector<bool>& releases;
        std::function<void()> onEnd;
    };

    for (const auto clearFirst : { false, true })
    {
        SCOPED_TRACE (clearFirst ? "left when the pool is emptied" : "run");
        PoolFixture f;
        std::vector<bool> releases;
        int runs = 0;

        {
            auto queueAnother = [&]
            {
                auto later = std::make_shared<CaptureProbe> (f.s.instrument, releases);
                f.pool.pushToQueue (Task::LowPriorityCallbackExecution, f.s.script,
                                    [later, &runs] (JavascriptProcessor*) { ++runs; return juce::Result::ok(); });
            };

            auto probe = std::make_shared<CaptureProbe> (f.s.instrument, releases, queueAnother);
            f.pool.pushToQueue (Task::LowPriorityCallbackExecution, f.s.script,
                                [probe, &runs] (JavascriptProcessor*) { ++runs; return juce::Result::ok(); });
        }

        if (clearFirst)
        {
            f.pool.clear (false);
            EXPECT_EQ (runs, 0);
            // The job the capture queued as it went came after the clear: the next one takes it.
            f.pool.clear (false);
        }
        else
        {
            f.runPass();
            EXPECT_EQ (runs, 2);
        }

        ASSERT_EQ (releases.size(), 2u);
        EXPECT_TRUE (releases[0]);
        EXPECT_TRUE (releases[1]);
    }
}

} // namespace orvo

namespace orvo
{

// A script that held the script lock may have kept the pool's thread from its deferred jobs;
// the end of the block wakes the thread instead of leaving them to its next idle turn. Only the
// script lock's release does, and a block that found the lock already held releases nothing.
TEST (ScriptThreadPool, TheEndOfAScriptLockBlockWakesThePool)
{
    struct WakeCountingPool  : public JavascriptThreadPool
    {
        using JavascriptThreadPool::JavascriptThreadPool;
        void wakeUp() override      { ++wakes; JavascriptThreadPool::wakeUp(); }
        std::atomic<int> wakes { 0 };
    };

    testing::TestInstrumentProcessor instrument;
    WakeCountingPool* pool = nullptr;

    instrument.installScriptJobQueue ([&pool] (MainController& mc) -> std::unique_ptr<ScriptJobQueue>
    {
        auto p = std::make_unique<WakeCountingPool> (&mc);
        p->startThread (JavascriptThreadPool::threadPriority);
        mc.getKillStateHandler().setScriptingThreadId (p->getThreadId());
        pool = p.get();
        return p;
    });

    registerModuleTypes();
    installScriptProcessors (instrument);

    auto* sine = new SineSynth (&instrument, "Sine", 8);
    instrument.getMainSynthChain()->getHandler()->add (sine, nullptr);
    auto* script = new JavascriptMidiProcessor (&instrument, "Script");
    script->setOwnerSynth (sine);
    sine->getMidiProcessorChain()->getHandler()->add (script, nullptr);

    ASSERT_NE (pool, nullptr);
    ASSERT_EQ (JavascriptThreadPool::getOrCreate (&instrument), pool);
    ASSERT_TRUE (script->parseSnippetsFromString (ScriptProcessorInstrument::makeScript ("var x = 0;")));

    bool compiled = false;
    script->compileScript ([&compiled] (const JavascriptProcessor::SnippetResult& r) { compiled = r.r.wasOk(); });
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_TRUE (compiled);

    struct Case { const char* code; int wakes; bool holdLockFirst; };
    const Case cases[] = {
        { "{ .lock(1); x = 1; }", 1, false },     // the script lock
        { "{ .lock(2); x = 2; }", 0, false },     // the sample lock
        { "{ .lock(1); x = 3; }", 0, true },
    };

    for (const auto& c : cases)
    {
        pool->wakes = 0;
        juce::Result r = juce::Result::ok();

        if (c.holdLockFirst)
        {
            const LockHelpers::ScopedTypeLock sl (&instrument, LockHelpers::ScriptLock);
            r = script->getScriptEngine()->execute (c.code, false);
        }
        else
        {
            r = script->getScriptEngine()->execute (c.code, false);
        }

        EXPECT_TRUE (r.wasOk()) << c.code << ": " << r.getErrorMessage();
        EXPECT_EQ (pool->wakes.load(), c.wakes) << c.code;
    }
}

} // namespace orvo

namespace orvo
{

TEST (ScriptThreadPool, AQueuedCompilationWithoutAFunctionFailsAsAnInvalidCall)
{
    PoolFixture f;
    int count = 0;

    ASSERT_TRUE (f.pool.pushToQueue (Task::Compilation, f.s.script, {}));
    f.pool.pushToQueue (Task::LowPriorityCallbackExecution, f.other, f.counter (count));

    EXPECT_EQ (f.runPass().getErrorMessage(), "Invalid function call");
    EXPECT_EQ (count, 0) << "a failed compile pass runs no callbacks";
}

TEST (ScriptThreadPool, EachCountedTaskTypeHasItsNameKey)
{
    PoolFixture f;

    struct Case { Task::Type type; const char* key; };
    const Case cases[] = {
        { Task::Compilation, "Compilation Count" },
        { Task::ReplEvaluation, nullptr },
        { Task::HiPriorityCallbackExecution, "Hi Priority Callback Counter" },
        { Task::LowPriorityCallbackExecution, "Low Priority Callback Counter" },
        { Task::DeferredPanelRepaintJob, "Deferred Paint Routine Counter" },
        { Task::Free, nullptr },
    };

    for (const auto& c : cases)
    {
        const auto& key = f.pool.getTaskNameKey (c.type);

        if (c.key == nullptr)
        {
            EXPECT_FALSE (key.isValid()) << (int) c.type;
            continue;
        }

        EXPECT_TRUE (key.matches (dispatch::HashedCharPtr (c.key))) << c.key;
        EXPECT_EQ (key.toString(), juce::String (c.key));
    }
}

} // namespace orvo

namespace orvo
{

namespace
{
    /** Sets the process's pool factory for one test and puts the previous one back. */
    struct ScopedPoolFactory
    {
        explicit ScopedPoolFactory (MainController::ScriptJobQueueFactory f)
            : previous (MainController::getScriptJobQueueFactory())   { MainController::setScriptJobQueueFactory (f); }
        ~ScopedPoolFactory()                                          { MainController::setScriptJobQueueFactory (previous); }

        MainController::ScriptJobQueueFactory previous;
    };
}

TEST (ScriptThreadPool, TheControllerAnswersThePoolMadeOnFirstUseAndKeepsIt)
{
    ScopedPoolFactory noFactory (nullptr);
    testing::TestInstrumentProcessor instrument;
    EXPECT_EQ (instrument.getJavascriptThreadPool(), nullptr);

    auto* pool = JavascriptThreadPool::getOrCreate (&instrument);
    ASSERT_NE (pool, nullptr);
    EXPECT_EQ (instrument.getJavascriptThreadPool(), pool);
    EXPECT_EQ (JavascriptThreadPool::getOrCreate (&instrument), pool);
}

namespace
{
/** Reads a thread's priority, which JUCE keeps for the thread's own class to ask. */
struct ThreadPriorityProbe  : public juce::Thread
{
    static Priority of (const juce::Thread& t)
    {
        constexpr auto get = &ThreadPriorityProbe::getPriority;
        return (t.*get)();
    }
};
} // namespace

TEST (ScriptThreadPool, ThePoolsThreadRunsAboveTheNormalPriority)
{
    ScopedPoolFactory noFactory (nullptr);

    for (const bool madeByTheController : { false, true })
    {
        if (madeByTheController)
            JavascriptThreadPool::installControllerFactory();

        testing::TestInstrumentProcessor instrument;
        auto* pool = JavascriptThreadPool::getOrCreate (&instrument);
        ASSERT_NE (pool, nullptr);
        ASSERT_TRUE (pool->isThreadRunning());
        EXPECT_EQ (ThreadPriorityProbe::of (*pool), juce::Thread::Priority::high) << madeByTheController;
    }
}

TEST (ScriptThreadPool, AControllerBuiltWithTheFactoryInstalledHasARunningPoolBeforeAnyScriptAsks)
{
    ScopedPoolFactory installed (nullptr);
    JavascriptThreadPool::installControllerFactory();

    testing::TestInstrumentProcessor instrument;
    auto* pool = dynamic_cast<JavascriptThreadPool*> (instrument.getJavascriptThreadPool());

    ASSERT_NE (pool, nullptr);
    EXPECT_TRUE (pool->isThreadRunning());
    EXPECT_EQ (JavascriptThreadPool::getOrCreate (&instrument), pool);

    // The kill-state handler knows that pool's thread as the scripting thread.
    ScriptProcessorInstrument s;
    auto* scriptPool = dynamic_cast<JavascriptThreadPool*> (s.instrument.getJavascriptThreadPool());
    ASSERT_NE (scriptPool, nullptr);

    std::atomic<int> seenAs { -1 };
    std::atomic<bool> ran { false };

    ASSERT_TRUE (scriptPool->pushToQueue (Task::LowPriorityCallbackExecution, s.script, [&] (JavascriptProcessor*)
    {
        seenAs = (int) s.instrument.getKillStateHandler().getCurrentThread();
        ran = true;
        return juce::Result::ok();
    }));

    for (int i = 0; i < 500 && ! ran.load(); ++i)
        juce::Thread::sleep (10);

    ASSERT_TRUE (ran.load());
    EXPECT_EQ (seenAs.load(), (int) MainController::KillStateHandler::ScriptingThread);
}

} // namespace orvo
