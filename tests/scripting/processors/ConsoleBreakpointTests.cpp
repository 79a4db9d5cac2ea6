#include "scripting/api/Console.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>

namespace orvo
{
namespace
{

/** The script thread pool: Console.stop() halts in its breakpoint sleep. */
using HaltingPool = JavascriptThreadPool;

struct SleepRecorder  : public JavascriptSleepListener
{
    void sleepStateChanged (const juce::Identifier& id, int, bool isSleeping) override
    {
        states.add (id.toString() + (isSleeping ? " sleeps" : " wakes"));
    }

    juce::StringArray states;
};

/** An instrument whose script thread pool is a HaltingPool, with a script MIDI processor whose
    jobs the pool runs.
*/
struct HaltingPoolInstrument
{
    HaltingPoolInstrument()
    {
        instrument.installScriptJobQueue ([this] (MainController& mc) -> std::unique_ptr<ScriptJobQueue>
        {
            auto p = std::make_unique<HaltingPool> (&mc);
            p->startThread (juce::Thread::Priority::high);
            mc.getKillStateHandler().setScriptingThreadId (p->getThreadId());
            pool = p.get();
            return p;
        });

        registerModuleTypes();
        installScriptProcessors (instrument);

        sine = new SineSynth (&instrument, "Sine", 8);
        instrument.getMainSynthChain()->getHandler()->add (sine, nullptr);

        script = new JavascriptMidiProcessor (&instrument, "Script");
        script->setOwnerSynth (sine);
        sine->getMidiProcessorChain()->getHandler()->add (script, nullptr);
    }

    testing::TestInstrumentProcessor instrument;
    HaltingPool* pool = nullptr;
    SineSynth* sine = nullptr;
    JavascriptMidiProcessor* script = nullptr;
};

} // namespace

// A job of the script thread that calls Console.stop (true) sleeps at a breakpoint named after
// its script, with the sleep listeners told, and goes on with the next statement once resumed.
TEST (ConsoleBreakpoint, StopHaltsTheScriptThreadUntilItIsResumedConcurrency)
{
    HaltingPoolInstrument s;
    ASSERT_NE (s.pool, nullptr);
    ASSERT_EQ (JavascriptThreadPool::getOrCreate (&s.instrument), s.pool);

    SleepRecorder recorder;
    s.pool->addSleepListener (&recorder);

    OrvoJavascriptEngine engine (s.script);
    engine.setKeepsConsoleCalls (true);
    engine.registerApiClass (new ScriptingApi::Console (s.script));

    std::atomic<bool> started { false }, done { false };
    juce::Result result = juce::Result::fail ("not run");

    s.pool->pushToQueue (JavascriptThreadPool::Task::LowPriorityCallbackExecution, s.script, [&] (JavascriptProcessor*)
    {
        started.store (true);
        result = engine.execute ("var after = 0; Console.stop (false); var between = 1; Console.stop (true); after = 1;");
        done.store (true);
        return juce::Result::ok();
    });

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return recorder.states.contains ("Script sleeps"); }, 5000));
    EXPECT_TRUE (started.load());
    EXPECT_TRUE (s.pool->isSleeping());

    // A while later it still sleeps: nothing but a resume wakes it.
    testing::runMessageLoopFor (200);
    EXPECT_FALSE (done.load());
    EXPECT_TRUE (s.pool->isSleeping());

    s.pool->resume();

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return done.load() && recorder.states.contains ("Script wakes"); }, 5000));
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_FALSE (s.pool->isSleeping());
    EXPECT_EQ ((int) engine.evaluate ("after"), 1);
    EXPECT_EQ (recorder.states[0], "Script sleeps");

    s.pool->removeSleepListener (&recorder);
}

} // namespace orvo

namespace orvo
{

// onInit runs under the engine's deadline: a halt longer than it, once resumed, goes on with
// the script rather than ending it as timed out.
TEST (ConsoleBreakpoint, AHaltInOnInitDoesNotCountAgainstTheDeadlineConcurrency)
{
    HaltingPoolInstrument s;
    OrvoJavascriptEngine engine (s.script);
    engine.setKeepsConsoleCalls (true);
    engine.registerApiClass (new ScriptingApi::Console (s.script, &engine));
    engine.maximumExecutionTime = juce::RelativeTime::milliseconds (300);

    std::atomic<bool> done { false };
    juce::Result result = juce::Result::fail ("not run");

    s.pool->pushToQueue (JavascriptThreadPool::Task::LowPriorityCallbackExecution, s.script, [&] (JavascriptProcessor*)
    {
        result = engine.execute ("var after = 0; Console.stop (true); for (i = 0; i < 1000; i++) after = after + 1;", true);
        done.store (true);
        return juce::Result::ok();
    });

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return s.pool->isSleeping(); }, 5000));
    testing::runMessageLoopFor (700);    // past the deadline of 300 ms
    s.pool->resume();
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return done.load(); }, 5000));
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ ((int) engine.evaluate ("after"), 1000);
}

} // namespace orvo
