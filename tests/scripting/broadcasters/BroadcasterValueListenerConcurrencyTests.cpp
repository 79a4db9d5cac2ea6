#include "scripting/broadcasters/ScriptBroadcaster.h"
#include "scripting/components/ScriptComponent.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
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

} // namespace
} // namespace orvo
