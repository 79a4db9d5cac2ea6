#include "scripting/broadcasters/ScriptBroadcaster.h"
#include "scripting/components/ScriptComponent.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace orvo
{
namespace
{

using testing::ScriptProcessorInstrument;

// A knob turned on the message thread while recompiles run on the script thread: each
// recompile deletes the broadcaster that listens to the knob's value (with the old engine) and
// makes a new one; the knob reaches only a living one.
TEST (BroadcasterValueListenerConcurrency, AKnobTurnedDuringRecompilesReachesOnlyLivingBroadcasters)
{
    ScriptProcessorInstrument s;
    const auto script = ScriptProcessorInstrument::makeScript (
        "const var k1 = Content.addKnob(\"K1\", 0, 0);\n"
        "const var b = Engine.createBroadcaster({ id: \"B\", args: [\"component\", \"value\"] });\n"
        "b.attachToComponentValue(\"K1\", \"knob\");\n");

    const auto first = s.compile (script);
    ASSERT_TRUE (first.r.wasOk()) << first.r.getErrorMessage();

    auto* knob = s.script->getScriptingContent()->getComponentById ("K1");
    ASSERT_NE (knob, nullptr);

    std::atomic<int> numCompiled { 0 };
    std::atomic<int> numFailed { 0 };
    std::atomic<bool> done { false };
    constexpr int numRecompiles = 12;

    std::thread scriptSide ([&]
    {
        for (int i = 0; i < numRecompiles; ++i)
        {
            s.script->compileScript ([&] (const JavascriptProcessor::SnippetResult& r)
            {
                if (! r.r.wasOk())
                    numFailed.fetch_add (1);

                numCompiled.fetch_add (1);
            });

            // The report comes on the message thread, which turns the knob meanwhile.
            while (numCompiled.load() <= i)
                juce::Thread::sleep (1);
        }

        done.store (true);
    });

    int numTurns = 0;

    while (! done.load())
    {
        knob->setValue ((double) (numTurns++ % 100) / 100.0);
        testing::runMessageLoopFor (0);
    }

    scriptSide.join();

    EXPECT_EQ (numCompiled.load(), numRecompiles);
    EXPECT_EQ (numFailed.load(), 0);
    EXPECT_GT (numTurns, numRecompiles);

    // The last compile's broadcaster hears the knob.
    knob->setValue (0.5);
    testing::runMessageLoopFor (50);
    const auto b = s.evaluateLocked ("b");
    ASSERT_NE (dynamic_cast<ScriptingObjects::ScriptBroadcaster*> (b.getObject()), nullptr);
    EXPECT_EQ (knob->getValueListener(), dynamic_cast<WeakCallbackHolder::CallableObject*> (b.getObject()));
    EXPECT_EQ (juce::JSON::toString (s.evaluateLocked ("b.value"), true), "0.5");
}

// A recompile replaces the broadcaster that listens to a knob, and the last reference to the
// old one goes on a thread that holds the audio lock (a module that kept it as its callback)
// while the knob sends values on the message thread and the script thread takes the audio lock
// under its own, as the lock order allows: the old broadcaster never waits for the script lock
// behind the audio lock, and the new one hears the knob.
TEST (BroadcasterValueListenerConcurrency, ABroadcasterReleasedUnderTheAudioLockKeepsTheLockOrder)
{
    ScriptProcessorInstrument s;
    const auto script = ScriptProcessorInstrument::makeScript (
        "const var k1 = Content.addKnob(\"K1\", 0, 0);\n"
        "const var b = Engine.createBroadcaster({ id: \"B\", args: [\"component\", \"value\"] });\n"
        "b.attachToComponentValue(\"K1\", \"knob\");\n");

    constexpr int numRounds = 6;
    int numTurns = 0;

    for (int round = 0; round < numRounds; ++round)
    {
        const auto compiled = s.compile (script);
        ASSERT_TRUE (compiled.r.wasOk()) << compiled.r.getErrorMessage();

        auto kept = s.evaluateLocked ("b");
        ASSERT_NE (dynamic_cast<ScriptingObjects::ScriptBroadcaster*> (kept.getObject()), nullptr);

        const auto recompiled = s.compile (script);
        ASSERT_TRUE (recompiled.r.wasOk()) << recompiled.r.getErrorMessage();

        auto* knob = s.script->getScriptingContent()->getComponentById ("K1");
        ASSERT_NE (knob, nullptr);

        std::atomic<bool> done { false };

        std::thread scriptSide ([&]
        {
            for (int i = 0; i < 20; ++i)
            {
                const LockHelpers::ScopedTypeLock sl (&s.instrument, LockHelpers::ScriptLock);
                const LockHelpers::ScopedTypeLock al (&s.instrument, LockHelpers::AudioLock);
            }
        });

        std::thread moduleSide ([&]
        {
            scriptSide.join();

            const LockHelpers::ScopedTypeLock al (&s.instrument, LockHelpers::AudioLock);
            kept = juce::var();
            done.store (true);
        });

        while (! done.load())
            knob->setValue ((double) (numTurns++ % 100) / 100.0);

        moduleSide.join();
        testing::runMessageLoopFor (0);
    }

    auto* knob = s.script->getScriptingContent()->getComponentById ("K1");
    knob->setValue (0.5);
    testing::runMessageLoopFor (50);
    EXPECT_GT (numTurns, 0);
    EXPECT_EQ (juce::JSON::toString (s.evaluateLocked ("b.value"), true), "0.5");
}

// The last reference to a broadcaster that still listens to a knob goes on a thread that holds
// the audio lock while the message thread turns the knob: the broadcaster is refused the script
// lock the knob's call holds (the lock order), yet it must neither go while the knob calls it
// nor take itself out of the knob unlocked.
TEST (BroadcasterValueListenerConcurrency, ABroadcasterReleasedUnderTheAudioLockIsNotCalledWhileItGoes)
{
    ScriptProcessorInstrument s;
    const auto script = ScriptProcessorInstrument::makeScript (
        "const var k1 = Content.addKnob(\"K1\", 0, 0);\n"
        "var b = 0;\n"
        "var numHeard = 0;\n"
        "function makeB()\n"
        "{\n"
        "    var nb = Engine.createBroadcaster({ id: \"B\", args: [\"component\", \"value\"] });\n"
        "    nb.attachToComponentValue(\"K1\", \"knob\");\n"
        "    nb.addListener(\"\", \"sink\", function(c, v) { numHeard++; });\n"
        "    return nb;\n"
        "}\n");

    const auto compiled = s.compile (script);
    ASSERT_TRUE (compiled.r.wasOk()) << compiled.r.getErrorMessage();

    auto* knob = s.script->getScriptingContent()->getComponentById ("K1");
    ASSERT_NE (knob, nullptr);

    constexpr int numRounds = 200;
    int numTurns = 0;

    for (int round = 0; round < numRounds; ++round)
    {
        // Only the test holds the broadcaster now; the knob still reports to it.
        auto kept = s.evaluateLocked ("b = makeB(); b");
        s.evaluateLocked ("b = 0");
        ASSERT_NE (dynamic_cast<ScriptingObjects::ScriptBroadcaster*> (kept.getObject()), nullptr);
        ASSERT_NE (knob->getValueListener(), nullptr);

        std::atomic<bool> started { false }, done { false };

        std::thread moduleSide ([&]
        {
            while (! started.load())
                std::this_thread::yield();

            juce::Thread::sleep (round % 3);
            const LockHelpers::ScopedTypeLock al (&s.instrument, LockHelpers::AudioLock);
            kept = juce::var();
            done.store (true);
        });

        started.store (true);

        while (! done.load())
            knob->setValue ((double) (numTurns++ % 100) / 100.0);

        moduleSide.join();
        testing::runMessageLoopFor (0);

        // Gone, it reaches the knob no more.
        knob->setValue (0.25);
        EXPECT_EQ (knob->getValueListener(), nullptr);
    }

    EXPECT_GT (numTurns, numRounds);
}

// The knob's call of a broadcaster runs script code, which may take the audio lock after the
// script lock (the lock order allows it). When the broadcaster's last reference goes on a thread
// that holds the audio lock meanwhile, the broadcaster may not wait for that call to end: the
// call waits for the audio lock the going thread holds.
TEST (BroadcasterValueListenerConcurrency, ABroadcasterReleasedUnderTheAudioLockDoesNotWaitForACallThatWantsIt)
{
    ScriptProcessorInstrument s;
    const auto script = ScriptProcessorInstrument::makeScript (
        "const var k1 = Content.addKnob(\"K1\", 0, 0);\n"
        "var b = 0;\n"
        "var numHeard = 0;\n"
        "function makeB()\n"
        "{\n"
        "    var nb = Engine.createBroadcaster({ id: \"B\", args: [\"component\", \"value\"] });\n"
        "    nb.attachToComponentValue(\"K1\", \"knob\");\n"
        "    nb.addListener(\"\", \"sink\", function(c, v) { { .lock(4); numHeard++; } });\n" // 4: the audio lock
        "    return nb;\n"
        "}\n");

    const auto compiled = s.compile (script);
    ASSERT_TRUE (compiled.r.wasOk()) << compiled.r.getErrorMessage();

    auto* knob = s.script->getScriptingContent()->getComponentById ("K1");
    ASSERT_NE (knob, nullptr);

    auto kept = s.evaluateLocked ("b = makeB(); b");
    s.evaluateLocked ("b = 0");
    ASSERT_NE (dynamic_cast<ScriptingObjects::ScriptBroadcaster*> (kept.getObject()), nullptr);

    // The value it starts with arrives first.
    testing::runMessageLoopFor (50);
    const auto numHeardBefore = (int) s.evaluateLocked ("numHeard");

    std::atomic<bool> audioLocked { false }, released { false }, turned { false };

    // A hang can't be undone from inside the test: it ends the run with the failure.
    std::thread watchdog ([&]
    {
        for (int i = 0; i < 1000 && ! (released.load() && turned.load()); ++i)
            juce::Thread::sleep (10);

        if (! (released.load() && turned.load()))
        {
            std::fprintf (stderr, "deadlock: the broadcaster waits under the audio lock for the knob's call, "
                                  "which waits for the audio lock\n");
            std::fflush (stderr);
            std::abort();
        }
    });

    std::thread moduleSide ([&]
    {
        const LockHelpers::ScopedTypeLock al (&s.instrument, LockHelpers::AudioLock);
        audioLocked.store (true);

        // The knob's call is inside the broadcaster by now, waiting for this lock.
        juce::Thread::sleep (50);
        kept = juce::var();
        released.store (true);
    });

    while (! audioLocked.load())
        std::this_thread::yield();

    knob->setValue (0.75);
    turned.store (true);

    moduleSide.join();
    watchdog.join();
    testing::runMessageLoopFor (0);

    EXPECT_TRUE (released.load());
    EXPECT_EQ (knob->getValueListener(), nullptr);
    // The call either gave its wait up or ran on after the lock went; then the broadcaster went.
    EXPECT_LE ((int) s.evaluateLocked ("numHeard"), numHeardBefore + 1);
}

// The same with the message thread letting the broadcaster go, while its message runs on the
// script thread and waits to lock the message thread: the broadcaster may not wait for that.
TEST (BroadcasterValueListenerConcurrency, ABroadcasterReleasedOnTheMessageThreadDoesNotWaitForACallThatLocksIt)
{
    ScriptProcessorInstrument s;
    const auto script = ScriptProcessorInstrument::makeScript (
        "var b = 0;\n"
        "var numHeard = 0;\n"
        "function makeB()\n"
        "{\n"
        "    var nb = Engine.createBroadcaster({ id: \"B\", args: [\"value\"] });\n"
        "    nb.addListener(\"\", \"sink\", function(v) { { .lock(0); numHeard++; } });\n" // 0: the message lock
        "    return nb;\n"
        "}\n");

    const auto compiled = s.compile (script);
    ASSERT_TRUE (compiled.r.wasOk()) << compiled.r.getErrorMessage();

    auto kept = s.evaluateLocked ("b = makeB(); b");
    s.evaluateLocked ("b = 0");
    ASSERT_NE (dynamic_cast<ScriptingObjects::ScriptBroadcaster*> (kept.getObject()), nullptr);

    std::atomic<bool> released { false };

    std::thread watchdog ([&]
    {
        for (int i = 0; i < 1000 && ! released.load(); ++i)
            juce::Thread::sleep (10);

        if (! released.load())
        {
            std::fprintf (stderr, "deadlock: the broadcaster waits on the message thread for its call, "
                                  "which waits to lock the message thread\n");
            std::fflush (stderr);
            std::abort();
        }
    });

    // The message runs on the script thread; the message thread doesn't answer meanwhile.
    s.evaluateLocked ("b = 0");
    auto* broadcaster = dynamic_cast<ScriptingObjects::ScriptBroadcaster*> (kept.getObject());

    ASSERT_TRUE (s.script->queueScriptThreadJob ([broadcaster]
    {
        broadcaster->sendAsyncMessage (juce::var (1));
        return juce::Result::ok();
    }));

    juce::Thread::sleep (100);
    kept = juce::var();
    released.store (true);
    watchdog.join();

    testing::runMessageLoopFor (20);
    EXPECT_LE ((int) s.evaluateLocked ("numHeard"), 1);
}

// A listener lets go of the broadcaster that calls it, in the message a knob sent: the
// broadcaster's last reference goes during its own delivery, which must not run on in it.
TEST (BroadcasterValueListenerConcurrency, ABroadcasterLetGoOfByItsOwnListenerEndsItsDeliveryFirst)
{
    ScriptProcessorInstrument s;
    const auto script = ScriptProcessorInstrument::makeScript (
        "const var k1 = Content.addKnob(\"K1\", 0, 0);\n"
        "var b = Engine.createBroadcaster({ id: \"B\", args: [\"component\", \"value\"] });\n"
        "var numHeard = 0;\n"
        "var lastV = -1;\n"
        "b.attachToComponentValue(\"K1\", \"knob\");\n"
        "b.addListener(\"\", \"drop\", function(c, v) { numHeard++; lastV = v; if (v > 0.5) b = 0; });\n"
        "b.addListener(\"\", \"after\", function(c, v) { numHeard++; });\n");

    const auto compiled = s.compile (script);
    ASSERT_TRUE (compiled.r.wasOk()) << compiled.r.getErrorMessage();
    testing::runMessageLoopFor (20);

    auto* knob = s.script->getScriptingContent()->getComponentById ("K1");
    ASSERT_NE (knob, nullptr);
    ASSERT_NE (knob->getValueListener(), nullptr);

    knob->setValue (0.75);
    testing::runMessageLoopFor (20);

    EXPECT_EQ (knob->getValueListener(), nullptr);
    EXPECT_EQ (s.evaluateLocked ("typeof b").toString(), "number") << "the listener let it go";
    EXPECT_EQ ((int) s.evaluateLocked ("numHeard"), 4) << "the next listener still heard the message";
}

} // namespace
} // namespace orvo
