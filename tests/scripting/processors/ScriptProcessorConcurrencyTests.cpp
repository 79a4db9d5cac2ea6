#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/services/CodeHandler.h"
#include "language/interpreter/WeakCallbackHolder.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace orvo
{
namespace
{

using testing::ScriptProcessorInstrument;
using testing::TestComponent;
using Task = JavascriptThreadPool::Task;

/** Evaluates in a processor under the script lock, while the script thread may run. */
juce::var evaluateIn (JavascriptMidiProcessor& p, const juce::String& expression)
{
    const juce::ScopedLock sl (p.getMainController()->getLockForType (LockHelpers::ScriptLock));
    return p.getScriptEngine()->evaluate (expression);
}

} // namespace

// Several threads queue callbacks for two processors while the running pool thread serves
// them and one processor is compiled: every callback of the other processor runs once, none
// runs twice, and none runs after the processor that queued it is gone.
TEST (ScriptProcessorConcurrency, CallbacksQueuedFromManyThreadsRunOnceOnThePoolThread)
{
    ScriptProcessorInstrument s;
    auto* other = new JavascriptMidiProcessor (&s.instrument, "Other");
    other->setOwnerSynth (s.sine);
    s.sine->getMidiProcessorChain()->getHandler()->add (other, nullptr);

    auto* pool = JavascriptThreadPool::getOrCreate (&s.instrument);
    ASSERT_NE (pool, nullptr);

    constexpr int numThreads = 4;
    constexpr int jobsPerThread = 200;

    std::atomic<int> otherRuns { 0 };
    std::atomic<int> wrongThread { 0 };
    const auto poolThread = pool->getThreadId();

    std::vector<std::thread> producers;

    for (int t = 0; t < numThreads; ++t)
    {
        producers.emplace_back ([&, t]
        {
            for (int i = 0; i < jobsPerThread; ++i)
            {
                pool->pushToQueue ((i + t) % 2 == 0 ? Task::HiPriorityCallbackExecution : Task::LowPriorityCallbackExecution,
                                   other, [&] (JavascriptProcessor*)
                {
                    if (juce::Thread::getCurrentThreadId() != poolThread)
                        wrongThread.fetch_add (1);

                    otherRuns.fetch_add (1);
                    return juce::Result::ok();
                });

                if (i % 50 == 0)
                    pool->pushToQueue (Task::Compilation, s.script, [] (JavascriptProcessor*) { return juce::Result::ok(); });
            }
        });
    }

    for (auto& p : producers)
        p.join();

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return otherRuns.load() == numThreads * jobsPerThread; }, 10000));
    EXPECT_EQ (otherRuns.load(), numThreads * jobsPerThread);
    EXPECT_EQ (wrongThread.load(), 0);
}

// Host automation moves a control on an audio thread while the message thread forwards the
// changes: they reach "onControl" on the script thread, and the last one wins.
TEST (ScriptProcessorConcurrency, ControlChangesFromAnAudioThreadReachOnControlInOrder)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var last = 0;", {}, {}, {}, {}, "last = value;")).r.wasOk());

    auto* content = s.script->getScriptingContent();
    content->addComponent (new TestComponent (content, "Knob"));

    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        s.instrument.getKillStateHandler().handleKillState();

        for (int i = 1; i <= 200; ++i)
        {
            s.script->setAttribute (0, (float) i / 200.0f, dispatch::DispatchType::ignore);
            juce::Thread::sleep (1);
        }

        done.store (true);
    });

    while (! done.load())
        testing::runMessageLoopFor (5);

    audio.join();

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (double) s.evaluateLocked ("last") == 1.0; }, 5000));
}

} // namespace orvo

#include <future>

namespace orvo
{

// The pool is stopped (as at shut-down) while a job runs longer than JUCE's usual wait for a
// thread: the pool waits for the job to end instead of killing its thread, which would leave
// the script lock taken for ever.
TEST (ScriptProcessorConcurrency, StoppingThePoolWhileALongJobRunsWaitsForItAndFreesTheLock)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var x = 0;")).r.wasOk());

    auto* pool = JavascriptThreadPool::getOrCreate (&s.instrument);
    ASSERT_NE (pool, nullptr);

    std::atomic<bool> started { false };
    std::atomic<bool> finished { false };

    pool->pushToQueue (Task::LowPriorityCallbackExecution, s.script, [&] (JavascriptProcessor*)
    {
        started.store (true);
        juce::Thread::sleep (2500);
        finished.store (true);
        return juce::Result::ok();
    });

    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return started.load(); }, 5000));

    auto stopped = std::async (std::launch::async, [pool] { pool->clear (true); });
    const auto status = stopped.wait_for (std::chrono::seconds (8));
    ASSERT_EQ (status, std::future_status::ready) << "the pool did not stop";

    EXPECT_TRUE (finished.load()) << "the script's thread was killed instead of ending";

    auto& lock = s.instrument.getLockForType (LockHelpers::ScriptLock);
    std::atomic<bool> lockFree { false };
    std::thread other ([&] { if (lock.tryEnter()) { lockFree.store (true); lock.exit(); } });
    other.join();
    EXPECT_TRUE (lockFree.load());
}

} // namespace orvo

namespace orvo
{

// A processor is deleted while the pool thread works through the jobs another thread queued
// for it: no job touches it once the delete has returned, and the rest fail as deleted.
// Jobs that each hold the script lock back to back keep the deleting message thread, which
// tries the lock once a millisecond, waiting until the queue is empty. So the message thread
// takes the lock in the pause after the first jobs, queues the rest and deletes the processor
// while it holds it: the pool's thread has taken the next job by then and waits for the lock.
TEST (ScriptProcessorConcurrency, AProcessorDeletedWhileItsJobsRunIsNotTouchedAfterwards)
{
    ScriptProcessorInstrument s;
    auto* other = new JavascriptMidiProcessor (&s.instrument, "Other");
    other->setOwnerSynth (s.sine);
    s.sine->getMidiProcessorChain()->getHandler()->add (other, nullptr);
    other->compileScript();

    auto* pool = JavascriptThreadPool::getOrCreate (&s.instrument);
    ASSERT_NE (pool, nullptr);

    constexpr int numJobs = 1000;
    constexpr int jobsBeforeDelete = 30;
    std::atomic<bool> deleted { false };
    std::atomic<int> runs { 0 }, runsAfterDelete { 0 }, queued { 0 };

    const auto queueJobs = [&] (int first, int last)
    {
        std::thread producer ([&, first, last]
        {
            for (int i = first; i < last; ++i)
            {
                const auto ok = pool->pushToQueue (i % 2 == 0 ? Task::HiPriorityCallbackExecution : Task::LowPriorityCallbackExecution,
                                                   other, [&] (JavascriptProcessor* p)
                {
                    if (deleted.load())
                        runsAfterDelete.fetch_add (1);

                    if (auto* engine = p->getScriptEngine())
                        engine->evaluate ("1 + 1");

                    juce::Thread::sleep (1);
                    runs.fetch_add (1);
                    return juce::Result::ok();
                });

                queued.fetch_add (ok ? 1 : 0);
            }
        });

        producer.join();
    };

    queueJobs (0, jobsBeforeDelete);
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return runs.load() == jobsBeforeDelete; }, 5000)) << runs.load();

    {
        const LockHelpers::ScopedTypeLock sl (&s.instrument, LockHelpers::ScriptLock);
        ASSERT_TRUE (sl.holdsLock());

        queueJobs (jobsBeforeDelete, numJobs);
        ASSERT_EQ (queued.load(), numJobs);

        // Time for the pool's thread to take a job and come to the lock.
        juce::Thread::sleep (20);

        s.sine->getMidiProcessorChain()->getHandler()->remove (other, true);
        deleted.store (true);
    }

    const auto runsAtDelete = runs.load();

    testing::runMessageLoopFor (300);

    EXPECT_EQ (runsAtDelete, jobsBeforeDelete);
    EXPECT_EQ (runsAfterDelete.load(), 0);
    EXPECT_EQ (runs.load(), runsAtDelete);
}

} // namespace orvo

namespace orvo
{

// Host automation arrives while the script thread is busy and its queue is full: the
// control change waits for room instead of vanishing, so "onControl" still sees it.
TEST (ScriptProcessorConcurrency, AControlChangeFromTheAudioThreadWaitsForAFullScriptQueue)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var last = 0;", {}, {}, {}, {}, "last = value;")).r.wasOk());

    auto* content = s.script->getScriptingContent();
    content->addComponent (new TestComponent (content, "Knob"));

    auto* pool = JavascriptThreadPool::getOrCreate (&s.instrument);
    ASSERT_NE (pool, nullptr);

    {
        // The script thread waits for the script lock while the queue is full.
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));

        std::thread audio ([&]
        {
            s.instrument.getKillStateHandler().handleKillState();

            // the audio thread uses the queue alone (other threads' jobs wait beside a full one)
            for (int i = 0; i < 4 * JavascriptThreadPool::highPriorityQueueSize; ++i)
                if (! pool->pushToQueue (Task::HiPriorityCallbackExecution, s.script, [] (JavascriptProcessor*) { return juce::Result::ok(); }))
                    break;

            s.script->setAttribute (0, 0.75f, dispatch::DispatchType::ignore);
        });

        audio.join();
        testing::runMessageLoopFor (200);
    }

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (double) s.evaluateLocked ("last") == 0.75; }, 5000))
        << (double) s.evaluateLocked ("last");
}

// A script callback called on the audio thread while the script thread is held up for so long
// that its queue and the audio thread's part of the overflow are full: the calls wait for the
// message thread, which queues them where a full queue never refuses, and every one of them,
// the newest last, runs once there is room, also when the holder that called has gone meanwhile.
TEST (ScriptProcessorConcurrency, CallbackCallsBeyondAFullScriptQueueRunInTheirOrderOnceThereIsRoom)
{
    struct Case { bool highPriority; int queueSize; bool holderGoes; };

    const Case cases[] = {
        { true, JavascriptThreadPool::highPriorityQueueSize, false },
        { false, JavascriptThreadPool::lowPriorityQueueSize, false },
        { true, JavascriptThreadPool::highPriorityQueueSize, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.highPriority ? "high" : "low") + " priority" + (c.holderGoes ? ", the holder goes" : ""));
        ScriptProcessorInstrument s;
        ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var heard = []; function f(x) { heard.push(x); }")).r.wasOk());

        auto holder = std::make_unique<WeakCallbackHolder> (s.script, s.script->getScriptEngine(), s.evaluateLocked ("f"), 1);
        ASSERT_TRUE (holder->isCallable());

        if (c.highPriority)
            holder->setHighPriority();

        auto* pool = JavascriptThreadPool::getOrCreate (&s.instrument);
        ASSERT_NE (pool, nullptr);
        const auto type = c.highPriority ? Task::HiPriorityCallbackExecution : Task::LowPriorityCallbackExecution;
        bool refused = false;

        {
            // The script thread waits for the script lock while the queue fills.
            const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));

            std::thread audio ([&]
            {
                s.instrument.getKillStateHandler().handleKillState();

                for (int i = 0; i < 4 * c.queueSize && ! refused; ++i)
                    refused = ! pool->pushToQueue (type, s.script, [] (JavascriptProcessor*) { return juce::Result::ok(); });

                for (int i = 1; i <= 3; ++i)
                    holder->callWithOneArgument (i);
            });

            audio.join();

            if (c.holderGoes)
                holder.reset();
        }

        ASSERT_TRUE (refused) << "the pool had room";
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return s.evaluateLocked ("heard.length").toString() == "3"; }, 10000))
            << s.evaluateLocked ("heard.length").toString();
        testing::runMessageLoopFor (50);
        EXPECT_EQ (s.evaluateLocked ("heard.join(\",\")").toString(), "1,2,3");
    }
}

// The audio thread calls a callback while the full pool refuses, then again once the script
// thread has made room, before the message thread came to the first call: the second call must
// not overtake the first, or the callback would hear the older value last.
TEST (ScriptProcessorConcurrency, AnAudioThreadCallbackCallNeverOvertakesAnEarlierOneThatWaits)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var heard = []; function f(x) { heard.push(x); }")).r.wasOk());
    WeakCallbackHolder holder (s.script, s.script->getScriptEngine(), s.evaluateLocked ("f"), 1);
    holder.setHighPriority();

    auto* pool = JavascriptThreadPool::getOrCreate (&s.instrument);
    ASSERT_NE (pool, nullptr);
    std::atomic<int> numFillersRun { 0 };
    int numFillers = 0;
    bool refused = false;

    const auto onAudioThread = [&] (std::function<void()> f)
    {
        std::thread audio ([&]
        {
            s.instrument.getKillStateHandler().addThreadIdToAudioThreadList();
            f();
            s.instrument.getKillStateHandler().removeThreadIdFromAudioThreadList();
        });

        audio.join();
    };

    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));

        onAudioThread ([&]
        {
            for (int i = 0; i < 4 * JavascriptThreadPool::highPriorityQueueSize && ! refused; ++i)
            {
                refused = ! pool->pushToQueue (Task::HiPriorityCallbackExecution, s.script, [&numFillersRun] (JavascriptProcessor*)
                {
                    numFillersRun.fetch_add (1);
                    return juce::Result::ok();
                });

                numFillers += refused ? 0 : 1;
            }

            holder.callWithOneArgument (1);
        });
    }

    ASSERT_TRUE (refused) << "the pool had room";

    // the message thread does not run meanwhile
    for (int i = 0; i < 1000 && numFillersRun.load() < numFillers; ++i)
        juce::Thread::sleep (5);

    ASSERT_EQ (numFillersRun.load(), numFillers);
    onAudioThread ([&] { holder.callWithOneArgument (2); });

    for (int i = 0; i < 40 && (int) s.evaluateLocked ("heard.length") == 0; ++i)
        juce::Thread::sleep (5);

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("heard.length") == 2; }, 10000))
        << s.evaluateLocked ("heard.length").toString();
    testing::runMessageLoopFor (50);
    EXPECT_EQ (s.evaluateLocked ("heard.join(\",\")").toString(), "1,2");
}

// Calls from the audio thread wait for the message thread when the processor goes, and the
// holder outlives it: the waiting calls go with the processor without running, and the holder
// goes later without reaching it (run under AddressSanitizer).
TEST (ScriptProcessorConcurrency, CallsWaitingWhenTheirProcessorGoesAreDroppedAndTheHolderGoesAfter)
{
    auto s = std::make_unique<ScriptProcessorInstrument>();
    ASSERT_TRUE (s->compile (ScriptProcessorInstrument::makeScript ("var heard = []; function f(x) { heard.push(x); }")).r.wasOk());
    auto holder = std::make_unique<WeakCallbackHolder> (s->script, s->script->getScriptEngine(), s->evaluateLocked ("f"), 1);

    std::thread audio ([&]
    {
        s->instrument.getKillStateHandler().addThreadIdToAudioThreadList();

        for (int i = 0; i < 2 * PendingCallbackCall::numSlots; ++i)
            holder->callWithOneArgument (juce::String ("text ") + juce::String (i));

        s->instrument.getKillStateHandler().removeThreadIdFromAudioThreadList();
    });

    audio.join();
    s.reset();
    testing::runMessageLoopFor (50);

    EXPECT_FALSE (holder->isCallable());
    holder->callWithOneArgument (1);
    holder.reset();
}

// The audio thread keeps calling a callback that the full pool refuses while the message thread
// queues the refused calls again: calls run in their order, none twice, and the last one runs.
TEST (ScriptProcessorConcurrency, RefusedCallbackCallsQueuedAgainWhileTheAudioThreadCallsRunInOrderUpToTheLast)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var heard = []; function f(x) { heard.push(x); }")).r.wasOk());
    WeakCallbackHolder holder (s.script, s.script->getScriptEngine(), s.evaluateLocked ("f"), 1);
    holder.setHighPriority();

    auto* pool = JavascriptThreadPool::getOrCreate (&s.instrument);
    ASSERT_NE (pool, nullptr);
    constexpr int numCalls = 2000;
    std::atomic<bool> refused { false }, done { false };

    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));

        std::thread audio ([&]
        {
            s.instrument.getKillStateHandler().handleKillState();

            for (int i = 0; i < 4 * JavascriptThreadPool::highPriorityQueueSize && ! refused.load(); ++i)
                refused = ! pool->pushToQueue (Task::HiPriorityCallbackExecution, s.script, [] (JavascriptProcessor*) { return juce::Result::ok(); });

            for (int i = 1; i <= numCalls; ++i)
                holder.callWithOneArgument (i);

            done = true;
        });

        // the message thread takes the refused calls while more come
        while (! done.load())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        audio.join();
    }

    ASSERT_TRUE (refused.load());
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("heard.length > 0 ? heard[heard.length - 1] : 0") == numCalls; }, 10000))
        << s.evaluateLocked ("heard.length").toString();

    const auto heard = s.evaluateLocked ("heard");
    ASSERT_TRUE (heard.isArray());

    for (int i = 1; i < heard.size(); ++i)
        ASSERT_LT ((int) heard[i - 1], (int) heard[i]) << "at " << i;
}

// The user clicks a button of one script while another script's compile waits: the click's
// "onControl" still runs. A compile that emptied both callback queues lost the click.
TEST (ScriptProcessorConcurrency, ACompileOfOneScriptKeepsAClickWaitingInAnotherScript)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var x = 0;")).r.wasOk());

    auto* other = new JavascriptMidiProcessor (&s.instrument, "Other");
    other->setOwnerSynth (s.sine);
    s.sine->getMidiProcessorChain()->getHandler()->add (other, nullptr);
    ASSERT_TRUE (other->parseSnippetsFromString (ScriptProcessorInstrument::makeScript ("var last = 0;", {}, {}, {}, {}, "last = value;")));

    bool compiled = false;
    other->compileScript ([&compiled] (const JavascriptProcessor::SnippetResult& r) { compiled = r.r.wasOk(); });
    testing::runMessageLoopFor (50);
    ASSERT_TRUE (compiled);

    auto* content = other->getScriptingContent();
    content->addComponent (new TestComponent (content, "Button"));

    auto* pool = JavascriptThreadPool::getOrCreate (&s.instrument);
    ASSERT_NE (pool, nullptr);

    // The audio runs, so the message thread queues the click rather than running it.
    std::thread audio ([&] { s.instrument.getKillStateHandler().handleKillState(); });
    audio.join();
    ASSERT_TRUE (s.instrument.getKillStateHandler().isAudioRunning());

    // The script thread is busy with a job of its own meanwhile.
    std::atomic<bool> busy { false }, release { false };
    std::atomic<int> compiles { 0 };

    ASSERT_TRUE (pool->pushToQueue (Task::LowPriorityCallbackExecution, s.script, [&] (JavascriptProcessor*)
    {
        busy = true;

        while (! release)
            juce::Thread::sleep (1);

        return juce::Result::ok();
    }));

    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return busy.load(); }, 5000));

    other->setAttribute (0, 1.0f, dispatch::DispatchType::ignore);
    testing::runMessageLoopFor (50);
    ASSERT_TRUE (pool->pushToQueue (Task::Compilation, s.script, [&compiles] (JavascriptProcessor*) { ++compiles; return juce::Result::ok(); }));
    release = true;

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return compiles.load() == 1 && (double) evaluateIn (*other, "last") == 1.0; }, 5000))
        << compiles.load() << " " << evaluateIn (*other, "last").toString();
}

// Changes of a knob on the message thread while the script thread is busy and its queue is
// full: they wait for room, in their order, instead of vanishing.
TEST (ScriptProcessorConcurrency, ControlChangesFromTheMessageThreadWaitInOrderForAFullScriptQueue)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var seen = [];", {}, {}, {}, {}, "seen.push(value);")).r.wasOk());

    auto* content = s.script->getScriptingContent();
    content->addComponent (new TestComponent (content, "Knob"));

    auto* pool = JavascriptThreadPool::getOrCreate (&s.instrument);
    ASSERT_NE (pool, nullptr);

    // The audio runs, so the message thread queues the callbacks rather than running them.
    std::thread audio ([&] { s.instrument.getKillStateHandler().handleKillState(); });
    audio.join();
    ASSERT_TRUE (s.instrument.getKillStateHandler().isAudioRunning());

    {
        // The script thread waits for the script lock while the queue is full.
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));

        // the audio thread uses the queue alone (other threads' jobs wait beside a full one)
        std::thread filler ([&]
        {
            s.instrument.getKillStateHandler().handleKillState();

            for (int i = 0; i < 4 * JavascriptThreadPool::highPriorityQueueSize; ++i)
                if (! pool->pushToQueue (Task::HiPriorityCallbackExecution, s.script, [] (JavascriptProcessor*) { return juce::Result::ok(); }))
                    break;
        });
        filler.join();

        for (const auto v : { 0.25f, 0.5f, 0.75f })
            s.script->setAttribute (0, v, dispatch::DispatchType::ignore);

        testing::runMessageLoopFor (200);
    }

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return s.evaluateLocked ("seen.length").toString() == "3"; }, 5000))
        << s.evaluateLocked ("seen.length").toString();
    EXPECT_EQ (s.evaluateLocked ("seen.join(\",\")").toString(), "0.25,0.5,0.75");
}

// A compile asked for while the compilation queue is full (the pool's thread held up by a
// script that holds the script lock) is not lost: it runs once the queued jobs have, and the
// console reports no lost compilation.
TEST (ScriptProcessorConcurrency, ACompileIntoAFullCompilationQueueRunsAfterTheQueuedJobs)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var x = 1;")).r.wasOk());

    auto* pool = JavascriptThreadPool::getOrCreate (&s.instrument);
    ASSERT_NE (pool, nullptr);
    auto& handler = s.instrument.getKillStateHandler();

    // The callbacks come on: the queued jobs' tickets suspend the audio, and the jobs then
    // find it suspended instead of waiting for it one after the other.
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

    constexpr int numJobs = 2 * JavascriptThreadPool::compilationQueueSize;
    int numRun = 0;                     // written by the jobs under the script lock
    std::atomic<int> runBeforeTheCompile { -1 };
    std::atomic<bool> compiled { false };

    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));

        // The pool's thread takes the first job and waits for the lock in it: the queue is full
        // well before the last.
        for (int i = 0; i < numJobs; ++i)
            EXPECT_TRUE (pool->pushToQueue (Task::Compilation, s.script, [&numRun] (JavascriptProcessor*)
            {
                ++numRun;
                return juce::Result::ok();
            }));

        s.script->compileScript ([&] (const JavascriptProcessor::SnippetResult&)
        {
            compiled.store (true);
        });

        // The compile's job itself runs under the lock as well; it looks at the count first.
        EXPECT_TRUE (pool->pushToQueue (Task::Compilation, s.script, [&] (JavascriptProcessor*)
        {
            runBeforeTheCompile.store (numRun);
            return juce::Result::ok();
        }));
    }

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return compiled.load(); }, 30000));
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return runBeforeTheCompile.load() >= 0; }, 5000));

    stop.store (true);
    audio.join();

    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        EXPECT_EQ (numRun, numJobs);
    }

    EXPECT_EQ (runBeforeTheCompile.load(), numJobs);

    bool reported = false;

    s.instrument.getCodeHandler().getMessageQueue().callForEveryElementInQueue ([&] (MainController::CodeHandler::ConsoleMessage& m)
    {
        reported = reported || m.message.contains ("The compilation queue is full");
        return MultithreadedQueueHelpers::ReturnStatus::Continue;
    });

    EXPECT_FALSE (reported);
}

// The end of a shutdown asks for the queues to be emptied from the audio thread while other
// threads queue jobs and the pool thread runs them: the request races neither, and once the
// pool has served a job queued after the last request, nothing queued before it runs.
TEST (ScriptProcessorConcurrency, RequestsToEmptyTheQueuesRaceProducersAndThePoolThreadSafely)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var x = 1;")).r.wasOk());

    auto* pool = JavascriptThreadPool::getOrCreate (&s.instrument);
    ASSERT_NE (pool, nullptr);
    auto* queue = static_cast<ScriptJobQueue*> (pool);

    // Shared with the jobs, which may stay queued past this scope.
    auto numRun = std::make_shared<std::atomic<int>> (0);
    std::atomic<bool> producing { true };
    std::vector<std::thread> producers;

    for (int t = 0; t < 2; ++t)
    {
        producers.emplace_back ([&, t]
        {
            for (int i = 0; producing.load(); ++i)
            {
                pool->pushToQueue ((i + t) % 2 == 0 ? Task::HiPriorityCallbackExecution : Task::LowPriorityCallbackExecution,
                                   s.script, [numRun] (JavascriptProcessor*)
                {
                    numRun->fetch_add (1);
                    return juce::Result::ok();
                });

                std::this_thread::yield();
            }
        });
    }

    std::thread audio ([&]
    {
        for (int i = 0; i < 200; ++i)
        {
            queue->clearQueues();
            juce::Thread::sleep (1);
        }
    });

    audio.join();
    producing.store (false);

    for (auto& p : producers)
        p.join();

    queue->clearQueues();

    auto served = std::make_shared<std::atomic<bool>> (false);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&]
    {
        pool->pushToQueue (Task::LowPriorityCallbackExecution, s.script, [served] (JavascriptProcessor*)
        {
            served->store (true);
            return juce::Result::ok();
        });

        return served->load();
    }, 10000));

    const auto runAfterServed = numRun->load();
    juce::Thread::sleep (200);
    EXPECT_EQ (numRun->load(), runAfterServed);
}

// An engine that goes clears the values of its content's components on one thread while the
// interface reads them on another: the reader sees a whole value each time.
TEST (ScriptProcessorConcurrency, AnEngineThatGoesClearsTheValuesWhileTheInterfaceReadsThem)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var x = 1;")).r.wasOk());

    auto* content = s.script->getScriptingContent();
    auto* knob = new TestComponent (content, "Knob");
    content->addComponent (knob);
    ScriptingApi::Content::ScriptComponent::Ptr keep (knob);
    keep->setValue (juce::var::undefined());

    std::atomic<bool> reading { true };
    std::atomic<int> torn { 0 };

    std::thread reader ([&]
    {
        while (reading.load())
        {
            const auto v = keep->getValue();

            if (! (v.isUndefined() || v.isObject()))
                torn.fetch_add (1);
        }
    });

    for (int i = 0; i < 200; ++i)
    {
        juce::DynamicObject::Ptr o (new juce::DynamicObject());
        o->setProperty ("i", i);
        keep->setValue (juce::var (o.get()));

        OrvoJavascriptEngine engine (s.script);
        engine.registerNativeObject (ScriptingApi::Content::contentId, content);
    }

    reading.store (false);
    reader.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_TRUE (keep->getValue().isUndefined());
}

} // namespace orvo

namespace orvo
{

// Knob changes held for a full script queue, and the callback jobs queued before them, belong
// to a processor that is then deleted: nothing of it runs later, and what they hold is freed.
TEST (ScriptProcessorConcurrency, AProcessorDeletedWhileItsControlChangesAreHeldRunsNoneOfThem)
{
    testing::ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (testing::ScriptProcessorInstrument::makeScript ("var seen = [];", {}, {}, {}, {}, "seen.push(value);")).r.wasOk());

    auto* content = s.script->getScriptingContent();
    auto* knob = new testing::TestComponent (content, "Knob");
    content->addComponent (knob);
    juce::WeakReference<ScriptingApi::Content::ScriptComponent> knobRef (knob);

    auto* pool = JavascriptThreadPool::getOrCreate (&s.instrument);
    ASSERT_NE (pool, nullptr);

    std::thread audio ([&] { s.instrument.getKillStateHandler().handleKillState(); });
    audio.join();
    ASSERT_TRUE (s.instrument.getKillStateHandler().isAudioRunning());

    auto numRun = std::make_shared<std::atomic<int>> (0);

    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));

        // the audio thread uses the queue alone (other threads' jobs wait beside a full one)
        std::thread filler ([&]
        {
            s.instrument.getKillStateHandler().handleKillState();

            for (int i = 0; i < 4 * JavascriptThreadPool::highPriorityQueueSize; ++i)
                if (! pool->pushToQueue (JavascriptThreadPool::Task::HiPriorityCallbackExecution, s.script, [numRun] (JavascriptProcessor*)
                    {
                        numRun->fetch_add (1);
                        return juce::Result::ok();
                    }))
                    break;
        });
        filler.join();

        for (const auto v : { 0.25f, 0.5f, 0.75f })
            s.script->setAttribute (0, v, dispatch::DispatchType::ignore);

        // A request to empty the queues may be pending too when the processor goes.
        static_cast<ScriptJobQueue*> (pool)->clearQueues();

        s.sine->getMidiProcessorChain()->getHandler()->remove (s.script, true);
        s.script = nullptr;
    }

    testing::runMessageLoopFor (300);

    EXPECT_EQ (numRun->load(), 0);
    EXPECT_EQ (knobRef.get(), nullptr) << "a held change keeps the knob alive";
}

} // namespace orvo

namespace orvo
{

// A pool goes away with a request to empty its queues still pending, its thread never having
// come to it: the jobs do not run, and what they hold is freed with the pool.
TEST (ScriptProcessorConcurrency, APoolDestroyedWithARequestPendingRunsAndLeaksNoneOfItsJobs)
{
    testing::ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (testing::ScriptProcessorInstrument::makeScript ("var x = 1;")).r.wasOk());

    auto payload = std::make_shared<int> (0);
    auto numRun = std::make_shared<std::atomic<int>> (0);

    {
        // Not the controller's pool: its thread is not started, so nothing serves the queues.
        JavascriptThreadPool pool (&s.instrument);

        for (int i = 0; i < 32; ++i)
            pool.pushToQueue (i % 2 == 0 ? JavascriptThreadPool::Task::HiPriorityCallbackExecution
                                         : JavascriptThreadPool::Task::LowPriorityCallbackExecution,
                              s.script, [payload, numRun] (JavascriptProcessor*)
            {
                numRun->fetch_add (1);
                return juce::Result::ok();
            });

        static_cast<ScriptJobQueue&> (pool).clearQueues();
        EXPECT_EQ (payload.use_count(), 33);
    }

    EXPECT_EQ (numRun->load(), 0);
    EXPECT_EQ (payload.use_count(), 1);
}

} // namespace orvo

namespace orvo
{

// The engine that a compile replaces clears the component values, and the compile puts the
// values back only at its end: a host or a preset saving the processor's state meanwhile, on
// the message thread, still stores the knob's value, not undefined (which reads back as 0).
TEST (ScriptProcessorConcurrency, AStateSavedWhileTheScriptRecompilesKeepsTheKnobValue)
{
    testing::ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (testing::ScriptProcessorInstrument::makeScript ("const var A = Content.addKnob(\"A\", 0, 0);")).r.wasOk());

    // The recompiles leave the knob's properties alone (a save reads them, unlocked): the
    // knob stays in the content without being made again.
    const juce::String init ("var x = 0;\n"
                             "for (i = 0; i < 100000; i++) { x = x + 1; }\n");

    auto* content = s.script->getScriptingContent();
    ASSERT_EQ (content->getNumComponents(), 1);
    content->getComponentByIndex (0)->setValue (0.7);

    // A compile that succeeds, and one whose init callback fails after its long part.
    for (const auto* tail : { "", "var n = 5; n();\n" })
    {
        SCOPED_TRACE (tail);
        ASSERT_TRUE (s.script->parseSnippetsFromString (testing::ScriptProcessorInstrument::makeScript (init + tail)));

        std::atomic<bool> compiling { true };

        std::thread compiler ([&]
        {
            s.script->compileScript (JavascriptProcessor::ResultFunction());
            compiling.store (false);
        });

        int numSaves = 0, numLost = 0;
        juce::String lost;

        while (compiling.load())
        {
            const auto saved = s.script->exportState().getChildWithName ("Content").getChildWithProperty ("id", "A");
            ++numSaves;

            if (std::abs ((double) saved.getProperty ("value") - 0.7) > 1.0e-6)
            {
                ++numLost;
                lost = saved.isValid() ? saved.getProperty ("value").toString() : juce::String ("no entry");
            }
        }

        compiler.join();
        testing::runMessageLoopFor (50);

        EXPECT_GT (numSaves, 0);
        EXPECT_EQ (numLost, 0) << numLost << " of " << numSaves << " saves lost the value: " << lost;
        EXPECT_NEAR ((double) content->getComponentByIndex (0)->getValue(), 0.7, 1.0e-6);
    }
}

} // namespace orvo

namespace orvo
{

// A host thread runs a control callback while the script thread holds the script lock: the
// waiting thread does not mark the script as inside a callback before it runs one, and when
// it is done the mark is what it was before.
TEST (ScriptProcessorConcurrency, AControlCallbackWaitingForTheScriptLockLeavesTheInsideMarkAlone)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var inside = [];", {}, {}, {}, {}, "inside.push (1);")).r.wasOk());

    auto* content = s.script->getScriptingContent();
    auto* knob = new TestComponent (content, "Knob");
    content->addComponent (knob);
    ASSERT_FALSE (s.script->isInsideCallback());

    std::atomic<bool> started { false };
    std::thread host;

    {
        // The script thread's hold of the lock, outside any callback.
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));

        host = std::thread ([&]
        {
            started.store (true);
            auto r = juce::Result::ok();
            s.script->defaultControlCallbackIdle (knob, 0.5, r);
        });

        while (! started.load())
            juce::Thread::yield();

        int markedAfterMs = 0;

        for (int i = 1; i <= 20 && markedAfterMs == 0; ++i)
        {
            juce::Thread::sleep (5);
            markedAfterMs = s.script->isInsideCallback() ? i * 5 : 0;
        }

        EXPECT_EQ (markedAfterMs, 0) << "marked while waiting for the lock";
    }

    host.join();
    EXPECT_FALSE (s.script->isInsideCallback());
    EXPECT_EQ ((int) s.evaluateLocked ("inside.length"), 1);
}

} // namespace orvo

namespace orvo
{

// The audio thread plays notes whose callback loops with for...in over an array and sums it
// through an inline helper that calls another inline function, while a timer object on the
// script thread runs the same loop and helpers with other arguments: each run keeps its own
// loop position and its own arguments, so no note and no tick sees a wrong sum or stops with
// an error.
TEST (ScriptProcessorConcurrency, ANoteCallbackAndATimerObjectRunTheSameLoopAndInlineHelpersAtOnce)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (R"(
        const var data = [1, 2, 3, 4, 5, 6, 7, 8];
        inline function scale (x, k) { return x * k; }
        inline function helper (a, b) { local t = scale (a, 2) + scale (b, 3); return t; }
        inline function sumAll (k) { local sum = 0; for (x in data) sum += helper (x, k); return sum; }
        reg notes = 0;
        reg noteWrong = 0;
        reg ticks = 0;
        reg tickWrong = 0;
        const var t = Engine.createTimerObject();
        t.setTimerCallback (function()
        {
            for (i = 0; i < 20; i++)
                if (sumAll (5) != 36 * 2 + 8 * 15)
                    tickWrong++;
            ticks++;
        });
    )", R"(
        for (n = 0; n < 20; n++)
            if (sumAll (1) != 36 * 2 + 8 * 3)
                noteWrong++;
        notes++;
    )")).r.wasOk());

    // Four notes in each of eight blocks, played again until the timer has ticked often.
    constexpr int blocksPerChunk = 8, notesPerBlock = 4, minTicks = 15;
    juce::MidiBuffer midi;

    for (int b = 0; b < blocksPerChunk; ++b)
        for (int i = 0; i < notesPerBlock; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + (b + i) % 40, 0.8f), b * ScriptProcessorInstrument::blockSize + i * 100);

    s.evaluateLocked ("t.startTimer (30)");
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("ticks") > 0; }, 10000))
        << s.script->getLastCallbackError();
    s.prepare();

    std::atomic<int> ticksSeen { 0 };
    std::atomic<bool> rendered { false };
    int numChunks = 0;

    std::thread audio ([&]
    {
        const auto start = (int) juce::Time::getMillisecondCounter();

        while (ticksSeen.load() < minTicks && (int) juce::Time::getMillisecondCounter() - start < 20000)
        {
            s.instrument.renderInBlocks (midi, blocksPerChunk * ScriptProcessorInstrument::blockSize, ScriptProcessorInstrument::blockSize);
            ++numChunks;
        }

        rendered.store (true);
    });

    const auto ticksBefore = (int) s.evaluateLocked ("ticks");

    while (! rendered.load())
    {
        testing::runMessageLoopFor (5);
        ticksSeen.store ((int) s.evaluateLocked ("ticks") - ticksBefore);
    }

    audio.join();
    s.evaluateLocked ("t.stopTimer()");
    testing::runMessageLoopFor (50);

    EXPECT_EQ (s.script->getLastCallbackError(), juce::String());
    EXPECT_GE (ticksSeen.load(), minTicks);
    EXPECT_EQ ((int) s.evaluateLocked ("notes"), numChunks * blocksPerChunk * notesPerBlock);
    EXPECT_EQ ((int) s.evaluateLocked ("noteWrong"), 0);
    EXPECT_EQ ((int) s.evaluateLocked ("tickWrong"), 0);
}

} // namespace orvo
