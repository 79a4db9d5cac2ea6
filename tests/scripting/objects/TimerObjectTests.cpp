#include "scripting/objects/ScriptBackgroundTask.h"
#include "scripting/objects/TimerObject.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{
namespace timer_object_tests
{

using ScriptingObjects::TimerObject;
using testing::ScriptProcessorInstrument;

/** An instrument whose script made the timer "t"; the script's values are read under the
    script lock, as the ticks' calls may run meanwhile.
*/
struct TimerScript
{
    explicit TimerScript (const juce::String& onInit)
    {
        const auto r = s.compile (ScriptProcessorInstrument::makeScript ("const var t = Engine.createTimerObject();\n" + onInit));
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    juce::var get (const juce::String& expression)      { return s.evaluateLocked (expression); }

    /** The error text of a statement, empty when it ran. */
    juce::String run (const juce::String& statement)
    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        juce::Result r = juce::Result::ok();
        s.script->getScriptEngine()->evaluate (statement, &r);
        return r.failed() ? r.getErrorMessage() : juce::String();
    }

    ScriptProcessorInstrument s;
};

TEST (TimerObject, EngineCreatesATimerThatScriptsSeeAsTimer)
{
    TimerScript f ("");
    auto t = f.get ("t");
    auto* timer = dynamic_cast<TimerObject*> (t.getObject());

    ASSERT_NE (timer, nullptr);
    EXPECT_EQ (timer->getObjectName().toString(), "Timer");
    EXPECT_FALSE ((bool) f.get ("t.isTimerRunning()"));
}

TEST (TimerObject, StartTimerRefusesTenMillisecondsOrLessAndChangesNothing)
{
    struct Case { const char* interval; bool refused; };
    const Case cases[] = { { "10", true }, { "0", true }, { "-50", true }, { "\"fast\"", true }, { "undefined", true }, { "[]", true }, { "11", false }, { "250", false } };

    for (const auto& c : cases)
    {
        TimerScript f ("");
        const auto error = f.run (juce::String ("t.startTimer(") + c.interval + ");");

        if (c.refused)
            EXPECT_TRUE (error.contains ("Go easy on the timer")) << c.interval << ": " << error;
        else
            EXPECT_TRUE (error.isEmpty()) << c.interval << ": " << error;

        EXPECT_EQ ((bool) f.get ("t.isTimerRunning()"), ! c.refused) << c.interval;
    }
}

TEST (TimerObject, TicksCallTheFunctionWithTheTimerAsThisUntilItStopsItself)
{
    TimerScript f (R"(
        reg count = 0;
        reg sawTimer = false;
        t.setTimerCallback(function()
        {
            count = count + 1;
            sawTimer = this.isTimerRunning();

            if (count == 3)
                this.stopTimer();
        });
    )");

    f.run ("t.startTimer(20);");
    EXPECT_TRUE ((bool) f.get ("t.isTimerRunning()"));
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) f.get ("count") >= 3; }, 10000));

    testing::runMessageLoopFor (150);
    EXPECT_EQ ((int) f.get ("count"), 3);
    EXPECT_TRUE ((bool) f.get ("sawTimer"));
    EXPECT_FALSE ((bool) f.get ("t.isTimerRunning()"));
}

TEST (TimerObject, ATimerWithoutACallableFunctionStopsAtItsFirstTick)
{
    const char* setups[] = { "", "t.setTimerCallback(5);", "t.setTimerCallback(\"onTimer\");" };

    for (auto* setup : setups)
    {
        TimerScript f (setup);
        f.run ("t.startTimer(15);");
        EXPECT_TRUE ((bool) f.get ("t.isTimerRunning()")) << setup;
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return ! (bool) f.get ("t.isTimerRunning()"); }, 5000)) << setup;
    }
}

TEST (TimerObject, SettingTheCallbackNeitherStartsNorStopsTheTimer)
{
    TimerScript f ("reg count = 0;");
    f.run ("t.setTimerCallback(function() { count = count + 1; });");
    EXPECT_FALSE ((bool) f.get ("t.isTimerRunning()"));

    f.run ("t.startTimer(20);");
    f.run ("t.setTimerCallback(function() { count = count + 100; });");
    EXPECT_TRUE ((bool) f.get ("t.isTimerRunning()"));

    // Only the second function runs.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) f.get ("count") >= 100; }, 10000));
    EXPECT_EQ ((int) f.get ("count") % 100, 0);
    f.run ("t.stopTimer();");
}

TEST (TimerObject, StartingARunningTimerResetsTheCounterAndStoppingKeepsIt)
{
    TimerScript f ("t.setTimerCallback(function() {});");
    f.run ("t.startTimer(500);");
    testing::runMessageLoopFor (120);

    const auto beforeRestart = (juce::int64) f.get ("t.getMilliSecondsSinceCounterReset()");
    EXPECT_GE (beforeRestart, 100);

    f.run ("t.startTimer(200);");
    EXPECT_LT ((juce::int64) f.get ("t.getMilliSecondsSinceCounterReset()"), beforeRestart);
    EXPECT_TRUE ((bool) f.get ("t.isTimerRunning()"));

    testing::runMessageLoopFor (60);
    f.run ("t.stopTimer();");
    const auto atStop = (juce::int64) f.get ("t.getMilliSecondsSinceCounterReset()");
    testing::runMessageLoopFor (60);
    EXPECT_GE ((juce::int64) f.get ("t.getMilliSecondsSinceCounterReset()"), atStop + 50);

    f.run ("t.resetCounter();");
    EXPECT_LT ((juce::int64) f.get ("t.getMilliSecondsSinceCounterReset()"), atStop + 50);
}

TEST (TimerObject, ElapsedTimeSurvivesAWrapOfTheMillisecondCounter)
{
    struct Case { juce::uint32 start, now; juce::int64 elapsed; };
    const Case cases[] = {
        { 100u, 150u, 50 },
        { 5u, 5u, 0 },
        { 0xfffffff0u, 0x10u, 32 },
        { 0xffffffffu, 0u, 1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TimerObject::getElapsedMilliseconds (c.start, c.now), c.elapsed) << c.start << " -> " << c.now;
}

TEST (TimerObject, ARecompiledOrDeletedScriptLeavesItsTimerStoppedAtTheNextTick)
{
    for (const bool deleteProcessor : { false, true })
    {
        TimerScript f ("reg count = 0; t.setTimerCallback(function() { count = count + 1; }); t.startTimer(15);");

        // The test keeps the timer object, which the script's end would otherwise delete.
        auto keptTimer = f.get ("t");
        auto* timer = dynamic_cast<TimerObject*> (keptTimer.getObject());
        ASSERT_NE (timer, nullptr);
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) f.get ("count") >= 1; }, 10000));

        if (deleteProcessor)
            f.s.sine->getMidiProcessorChain()->getHandler()->remove (f.s.script);
        else
            EXPECT_TRUE (f.s.compile (ScriptProcessorInstrument::makeScript ("reg other = 1;")).r.wasOk());

        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return ! timer->isTimerRunning(); }, 5000))
            << (deleteProcessor ? "deleted" : "recompiled");
    }
}

TEST (TimerObject, DebugChildrenShowTheDurationAndTheCallbackAndZeroOnceTheTimerIsGone)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("function tick() {}")).r.wasOk());

    auto* engine = s.script->getScriptEngine();
    juce::ReferenceCountedObjectPtr<TimerObject> timer (new TimerObject (s.script, engine));

    ASSERT_EQ (timer->getNumChildElements(), 2);
    EXPECT_EQ (timer->getDebugName(), "Timer");

    auto duration = timer->getChildElement (0);
    ASSERT_NE (duration, nullptr);
    EXPECT_EQ (duration->getTextForName(), "%PARENT%.durationSinceReset");

    // No function yet: the callback's entry is the empty one.
    auto emptyCallback = timer->getChildElement (1);
    ASSERT_NE (emptyCallback, nullptr);
    EXPECT_NE (emptyCallback->getTextForName(), "%PARENT%.timerCallback");

    timer->setTimerCallback (engine->evaluate ("tick"));
    auto callback = timer->getChildElement (1);
    ASSERT_NE (callback, nullptr);
    EXPECT_EQ (callback->getTextForName(), "%PARENT%.timerCallback");

    juce::Thread::sleep (30);
    EXPECT_GE (duration->getTextForValue().getLargeIntValue(), 20);

    timer = nullptr;
    EXPECT_EQ (duration->getTextForValue(), "0");
}

//==============================================================================
/** An owner that runs every job at once under one lock, the lock under which the test's
    thread also drops its timers: the script lock's part in the instrument.
*/
struct LockedOwner  : public ScriptEngineOwner
{
    MainController* getMainControllerForScripts() override     { return &instrument; }

    bool addCallbackJob (std::function<juce::Result()> job, bool) override
    {
        const juce::ScopedLock sl (lock);
        job();
        return true;
    }

    testing::TestInstrumentProcessor instrument;
    juce::CriticalSection lock;
};

// Timers are made, given functions, started and dropped on a worker thread while the message
// thread ticks them: every tick either finds its timer or none, no call reaches a timer that
// was dropped, and the last timer's deletion leaves nothing behind.
TEST (TimerObjectConcurrency, TimersDroppedOffTheMessageThreadWhileTickingAreNeverCalledAfterwards)
{
    LockedOwner owner;
    OrvoJavascriptEngine engine (&owner);
    ASSERT_TRUE (engine.execute ("var calls = 0; function tick() { calls = calls + 1; }").wasOk());

    juce::var tick;

    {
        const juce::ScopedLock sl (owner.lock);
        tick = engine.evaluate ("tick");
    }

    std::atomic<bool> done { false };

    std::thread worker ([&]
    {
        juce::Random random (42);

        for (int i = 0; i < 60; ++i)
        {
            juce::var timer;

            {
                const juce::ScopedLock sl (owner.lock);
                timer = juce::var (new TimerObject (&owner, &engine));
            }

            // Scripts set functions under the script lock.
            auto* t = dynamic_cast<TimerObject*> (timer.getObject());

            {
                const juce::ScopedLock sl (owner.lock);
                t->setTimerCallback (tick);
            }

            t->startTimer (11 + random.nextInt (5));
            juce::Thread::sleep (random.nextInt (25));

            if (i % 3 == 0)
            {
                const juce::ScopedLock sl (owner.lock);
                t->setTimerCallback (juce::var());
            }

            if (i % 4 == 0)
                t->stopTimer();

            const juce::ScopedLock sl (owner.lock);
            timer = juce::var();
        }

        done.store (true);
    });

    while (! done.load())
        testing::runMessageLoopFor (3);

    worker.join();
    testing::runMessageLoopFor (100);

    const juce::ScopedLock sl (owner.lock);
    EXPECT_GE ((int) engine.evaluate ("calls"), 1);
}

// The engine goes on one thread while a timer or task it has already told ends on another,
// with nothing between the two threads but the engine's own list: the object's end must not
// read what the engine's call wrote, nor reach the engine, which may be gone by then.
TEST (TimerObjectConcurrency, AnObjectEndingOnAnotherThreadWhileItsEngineGoesNeverRacesTheEngine)
{
    using ScriptingObjects::ScriptBackgroundTask;

    /** Told after the object: keeps the engine going a while once the object was told. */
    struct SlowListener  : public OrvoJavascriptEngine::ShutdownListener
    {
        void scriptEngineShuttingDown() override
        {
            told.store (true, std::memory_order_relaxed);
            juce::Thread::sleep (100);
        }

        std::atomic<bool> told { false };
    };

    for (int kind = 0; kind < 2; ++kind)
    {
        LockedOwner owner;
        SlowListener slow;
        auto engine = std::make_unique<OrvoJavascriptEngine> (&owner);

        juce::var object (kind == 0 ? static_cast<juce::ReferenceCountedObject*> (new TimerObject (&owner, engine.get()))
                                    : static_cast<juce::ReferenceCountedObject*> (new ScriptBackgroundTask (&owner, engine.get(), "task")));
        engine->addShutdownListener (&slow);

        // A relaxed flag orders nothing: the threads meet only where the code makes them.
        std::thread dropper ([&]
        {
            while (! slow.told.load (std::memory_order_relaxed))
                std::this_thread::yield();

            object = juce::var();
        });

        engine.reset();
        dropper.join();
        EXPECT_TRUE (object.isVoid()) << kind;
    }
}

} // namespace timer_object_tests
} // namespace orvo
