#include "lattix/core/InterpretedNode.h"
#include "lattix/core/PropertyIds.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/control/ClockNodes.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// A named namespace: the area's test sources are compiled together.
namespace clock_nodes_concurrency_tests
{
using namespace lattix;

// Before, the mode was a plain int the editing thread wrote while the audio thread chose each
// tick's value by it, and a change zeroed the toggle states there while the audio thread
// flipped them (ThreadSanitizer: data races in kurn_timer::getTimerValue and reset).
TEST (TimerNodeConcurrency, AModeChangedWhileTheTimerTicksWaitsForItsNextTick)
{
    struct Case { const char* from; const char* to; int blockSize; };
    const Case cases[] = { { "Ping", "Toggle", 64 }, { "Toggle", "Random", 64 }, { "Toggle", "Custom", 1 },
                           { "Random", "Toggle", 1 } };

    NodeLibrary::registerFactories();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " / " + c.to + " in blocks of " + juce::String (c.blockSize));

        nettest::TestNetworkHolder holder (true);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { nettest::makeNode ("control.timer", "t") })));
        network->setChannelCount (2);
        network->prepareToPlay (44100.0, 64);

        auto* n = network->findNodeById ("t");
        ASSERT_NE (n, nullptr);
        n->getParameterFromName ("Interval")->setValueSync (0.0);
        n->getParameterFromName ("Active")->setValueSync (1.0);

        auto modeTree = n->getPropertyTree().getChildWithProperty (PropertyIds::ID, "Mode");
        std::atomic<bool> stop { false };
        std::atomic<int> numBlocks { 0 };

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> b (2, c.blockSize);
            float* ch[] = { b.getWritePointer (0), b.getWritePointer (1) };

            for (int v = 0; ! stop.load(); v = (v + 7) % 16)
            {
                network->getVoiceIndexHandler().setVoiceIndex (v);
                BlockData d { ch, nullptr, c.blockSize, 0, 2 };
                n->process (d);
                network->getVoiceIndexHandler().setVoiceIndex (-1);
                numBlocks.fetch_add (1);
            }
        });

        while (numBlocks.load() == 0)
            std::this_thread::yield();

        for (int i = 0; i < 2000; ++i)
            modeTree.setProperty (PropertyIds::Value, (i % 2) == 0 ? c.from : c.to, nullptr);

        const auto setAt = numBlocks.load();

        while (numBlocks.load() < setAt + 2)
            std::this_thread::yield();

        stop = true;
        audio.join();

        auto& node = *static_cast<control::timer<256>*> (static_cast<InterpretedModNode*> (n)->getObjectPtr());
        EXPECT_EQ (node.getLogic().getMode(), control::kurn_timer::getModeNames().indexOf (c.to));
    }
}

// A change of mode restarts the toggle states at the first tick that sees it. Before, a tick
// read the restart request before the mode while a change wrote them the other way round, so a
// tick in between toggled in the new mode the states an earlier Toggle run had left (a run
// starting with 0, or a 1 twice), and the restart came one tick late.
TEST (TimerNodeConcurrency, ATickAfterAChangeToToggleStartsFromRestartedStates)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder (true);
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { nettest::makeNode ("control.timer", "t") })));
    network->setChannelCount (2);
    network->prepareToPlay (44100.0, 64);

    auto* n = network->findNodeById ("t");
    ASSERT_NE (n, nullptr);
    auto& logic = static_cast<control::timer<256>*> (static_cast<InterpretedModNode*> (n)->getObjectPtr())->getLogic();
    logic.getGenerator().setSeed (7);

    auto modeTree = n->getPropertyTree().getChildWithProperty (PropertyIds::ID, "Mode");
    modeTree.setProperty (PropertyIds::Value, "Random", nullptr);

    std::atomic<bool> stop { false };
    std::atomic<int> numTicks { 0 }, numWrong { 0 };

    std::thread audio ([&]
    {
        // Random sends values below 1 and (all but never) above 0, Toggle exactly 1 and 0: a
        // Toggle run starts with 1 and alternates
        network->getVoiceIndexHandler().setVoiceIndex (3);
        auto previous = 0.5;

        while (! stop.load())
        {
            const auto v = logic.getTimerValue();
            const auto isToggle = v == 0.0 || v == 1.0;
            const auto wasToggle = previous == 0.0 || previous == 1.0;

            if (isToggle && (wasToggle ? v == previous : v != 1.0))
                numWrong.fetch_add (1);

            previous = v;
            numTicks.fetch_add (1);
        }

        network->getVoiceIndexHandler().setVoiceIndex (-1);
    });

    for (int i = 0; i < 4000; ++i)
    {
        modeTree.setProperty (PropertyIds::Value, (i % 2) == 0 ? "Toggle" : "Random", nullptr);

        // a tick wholly after the change, so that no two changes fall between two ticks
        const auto at = numTicks.load();

        while (numTicks.load() < at + 2)
            std::this_thread::yield();
    }

    stop = true;
    audio.join();

    EXPECT_EQ (numWrong.load(), 0) << "ticks of " << numTicks.load() << " that toggled states no change had restarted";
}

} // namespace clock_nodes_concurrency_tests
