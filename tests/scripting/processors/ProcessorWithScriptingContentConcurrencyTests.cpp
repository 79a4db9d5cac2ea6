#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{

// A host thread sets a scripted parameter (its "onControl" runs on the host thread) while the
// script thread runs the callbacks that the message thread queued: the callbacks take turns,
// and once all have run no callback is said to be running.
TEST (ProcessorWithScriptingContentConcurrency, AHostThreadsCallbackBesideTheScriptThreadsLeavesNoCallbackRunning)
{
    testing::ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (testing::ScriptProcessorInstrument::makeScript ("var calls = 0;", {}, {}, {}, {},
                                                                            "for (i = 0; i < 50; i++) {} calls++;")).r.wasOk());

    auto* content = s.script->getScriptingContent();
    auto* knob = new testing::TestComponent (content, "Knob");
    content->addComponent (knob);

    constexpr int numHostChanges = 200;
    constexpr int numQueuedChanges = 200;
    std::atomic<bool> hostDone { false };

    std::thread host ([&]
    {
        for (int i = 0; i < numHostChanges; ++i)
            s.script->controlCallback (knob, (double) i / numHostChanges);

        hostDone = true;
    });

    for (int i = 0; i < numQueuedChanges; ++i)
    {
        s.script->controlCallback (knob, (double) i / numQueuedChanges);

        if (i % 10 == 0)
            testing::runMessageLoopFor (1);
    }

    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return hostDone.load(); }, 20000));
    host.join();

    // Queued callbacks may coalesce, but the host's all run.
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("calls") > numHostChanges; }, 10000));
    testing::runMessageLoopFor (100);

    const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
    EXPECT_FALSE (s.script->isInsideCallback());
}

} // namespace orvo
