#include "scripting/broadcasters/ScriptBroadcaster.h"
#include "scripting/components/ScriptComponent.h"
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

} // namespace
} // namespace orvo
