/*
 * Checks a delay node by driving it the way a host would: defaults go in through the parameter
 * callbacks, prepare supplies the rate and channel count, and audio is then processed in place.
 * Impulses show where the delayed signal lands, while the node's own lines are read directly for
 * lengths and fades. The last test also builds the node by its factory id inside a network.
 */
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/core/FixDelayNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

using namespace lattix;

namespace
{
struct DelayRig
{
    DelayRig()
    {
        node.createParameters (parameters);

        // The defaults arrive before prepare, which each test calls itself, so a test can also set
        // a time while no rate is known.
        for (auto& p : parameters)
            p.callback.call (p.defaultValue);
    }

    // Declared before the parameters so that it is destroyed after them; their callbacks act on
    // this node.
    core::fix_delay node;
    parameter::data::List parameters;
};
}

TEST (FixDelayNode, DelaysEachChannelByItsTimeAtEveryBlockSize)
{
    // 4096 exceeds the 2048-sample buffer and gives one block of 2048; 0 selects the
    // frame-by-frame path.
    for (int blockSize : { 1, 7, 64, 4096, 0 })
    {
        DelayRig rig;
        rig.parameters[0].callback.call (10.0);     // 441 samples at 44100 Hz
        rig.node.prepare ({ 44100.0, 4096, 2, nullptr });

        juce::AudioBuffer<float> b (2, 2048);
        b.clear();
        // Different positions and levels per channel, so swapped or shared delay lines would show
        // up.
        b.setSample (0, 5, 1.0f);
        b.setSample (1, 9, 0.5f);

        if (blockSize == 0)
        {
            for (int i = 0; i < b.getNumSamples(); ++i)
                rig.node.processStereoFrame (*b.getWritePointer (0, i), *b.getWritePointer (1, i));
        }
        else
        {
            for (int pos = 0; pos < b.getNumSamples(); pos += blockSize)
            {
                float* ch[2] = { b.getWritePointer (0, pos), b.getWritePointer (1, pos) };
                // 2048 is not a multiple of 7, so the last block is cut to the 4 samples left.
                BlockData d { ch, nullptr, juce::jmin (blockSize, b.getNumSamples() - pos), 0, 2 };
                rig.node.process (d);
            }
        }

        EXPECT_EQ (b.getSample (0, 5 + 441), 1.0f) << blockSize;
        EXPECT_EQ (b.getSample (1, 9 + 441), 0.5f) << blockSize;
        EXPECT_EQ (b.getMagnitude (0, 0, 2048), 1.0f) << blockSize;
    }
}

TEST (FixDelayNode, LongTimesStopAtTheRingAndFadeTimesAreTruncated)
{
    DelayRig rig;
    rig.node.prepare ({ 48000.0, 512, 2, nullptr });

    rig.parameters[1].callback.call (0.0);          // no fade: the time applies at once
    // 2000 ms at 48000 Hz would be 96000 samples, so the expected 65535 is the limit and not the
    // requested time.
    rig.node.setDelayTimeMilliseconds (2000.0);
    EXPECT_EQ (rig.node.lines[0]->getDelayInSamples(), 65535);

    rig.parameters[1].callback.call (10.9);
    EXPECT_EQ (rig.node.lines[1]->getFadeLength(), 10);
}

TEST (FixDelayNode, PreparingForMoreChannelsMakesNewLinesWithTheStoredTime)
{
    DelayRig rig;
    // No rate is known yet, so only the milliseconds can be kept; at 44100 Hz they become 882
    // samples.
    rig.node.setDelayTimeMilliseconds (20.0);
    rig.node.prepare ({ 44100.0, 512, 1, nullptr });
    ASSERT_EQ (rig.node.lines.size(), 1);

    rig.node.prepare ({ 44100.0, 512, 2, nullptr });
    ASSERT_EQ (rig.node.lines.size(), 2);
    EXPECT_EQ (rig.node.lines[1]->getDelayInSamples(), 882);

    // The factories must be registered before the network can create nodes from their ids.
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
        nettest::makeNode ("core.fix_delay", "d"), nettest::makeNode ("core.gain", "g") })));
    ASSERT_NE (network->findNodeById ("d"), nullptr);
    ASSERT_NE (network->findNodeById ("g"), nullptr);
    EXPECT_EQ (network->findNodeById ("d")->getParameterFromName ("DelayTime")->getTreeData()["TextToValueConverter"].toString(), "Time");
}
