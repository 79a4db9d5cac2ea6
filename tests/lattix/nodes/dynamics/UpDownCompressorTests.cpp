/*
 * Drives the compressor with constant levels and compares the settled output, the reported gain
 * and some internal state with values worked out by hand. Most tests set parameters through the
 * callbacks, prepare the node and run frames; the knee test writes the ramps of a bare node
 * directly, and the last one builds the node inside a network and restores it from a copied tree.
 */
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/dynamics/UpDownCompressor.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using lattix::dynamics::updown_comp;

namespace
{
struct Rig
{
    Rig()
    {
        node = std::make_unique<updown_comp>();
        node->createParameters (parameters);

        // Pushes the defaults into the node, so a test only has to set the values it depends on.
        for (auto& p : parameters)
            p.callback.call (p.defaultValue);
    }

    void set (int index, double v)      { parameters.getReference (index).callback.call (v); }
    void prepare()                      { node->prepare ({ 44100.0, 512, 2, nullptr }); node->reset(); }

    /** Runs a constant level through stereo frames; returns the last output. */
    float run (float level, int numFrames)
    {
        float l = 0.0f;

        for (int i = 0; i < numFrames; ++i)
        {
            // The frame is processed in place, so the level is loaded again each time; otherwise
            // the output would become the next input.
            l = level;
            float r = level;
            node->processStereoFrame (l, r);
        }

        return l;
    }

    // Declared before the parameters so that it is destroyed after them, as their callbacks act on
    // it.
    std::unique_ptr<updown_comp> node;
    lattix::parameter::data::List parameters;
};
}

TEST (UpDownCompressor, RatiosOfOneWithoutKneePassEveryLevel)
{
    Rig rig;
    rig.set (updown_comp::Knee, 0.0);
    rig.set (updown_comp::LowThreshold, -20.0);
    rig.set (updown_comp::HighThreshold, -6.0);
    rig.set (updown_comp::RMS, 0.0);
    rig.prepare();

    // The levels lie on both sides of the thresholds: about -60 and -26 dB are below -20, -10.5 is
    // between, and -1.9 is above -6. The node keeps its state between runs, so each run must be
    // long enough to settle from the previous level.
    for (float level : { 0.001f, 0.05f, 0.3f, 0.8f })
        EXPECT_NEAR (rig.run (level, 20000), level, 1e-5f) << level;
}

TEST (UpDownCompressor, AFullScaleInputSettlesOnTheDownwardCurve)
{
    Rig rig;
    rig.set (updown_comp::HighThreshold, -6.0);
    rig.set (updown_comp::HighRatio, 4.0);
    rig.set (updown_comp::Knee, 0.0);
    rig.set (updown_comp::LowThreshold, -100.0);
    rig.set (updown_comp::RMS, 0.0);
    rig.prepare();

    const auto threshold = std::pow (10.0, -6.0 / 20.0);
    // The threshold is about 0.501, so the output settles near 0.501 + 0.499 / 4 = 0.626. With an
    // input of 1.0 the gain equals the output.
    EXPECT_NEAR (rig.run (1.0f, 44100), threshold + (1.0 - threshold) / 4.0, 1e-4);

    double gain = 0.0;
    EXPECT_TRUE (rig.node->handleModulation (gain));
    EXPECT_NEAR (gain, threshold + (1.0 - threshold) / 4.0, 1e-4);
    // Reading the gain consumes the change, so a second read without new frames reports nothing.
    EXPECT_FALSE (rig.node->handleModulation (gain));
}

TEST (UpDownCompressor, TheKneeIsNoWiderThanHalfTheThresholdDistance)
{
    updown_comp node;

    for (auto& r : node.ramps)
        r.setRampLength (0);

    node.ramps[0].setTargetValue (0.1f);   // low threshold
    node.ramps[1].setTargetValue (2.0f);   // low ratio
    // The high threshold, 0.1 above the low one, which limits the knee to 0.05.
    node.ramps[2].setTargetValue (0.2f);
    node.ramps[3].setTargetValue (1.0f);
    node.ramps[4].setTargetValue (0.3f);   // knee, used as 0.05

    const float k = 0.05f, h = 0.025f;

    for (float x : { 0.08f, 0.1f, 0.12f })
    {
        const auto d = x - 0.1f;
        // The knee spans 0.075 to 0.125. At x = 0.1, d is 0 and the curve gives 0.1 + 0.000625 *
        // 0.5 / 0.1 = 0.103125.
        EXPECT_NEAR (node.applyCurve (x), x - (d - h) * (d - h) * (1.0f / 2.0f - 1.0f) / (2.0f * k), 1e-6f) << x;
    }

    // just outside the knee the upward curve: lt + d / lr
    EXPECT_NEAR (node.applyCurve (0.05f), 0.1f + (0.05f - 0.1f) / 2.0f, 1e-6f);
}

TEST (UpDownCompressor, SilenceGivesGainZero)
{
    Rig rig;
    rig.prepare();
    EXPECT_EQ (rig.run (0.0f, 100), 0.0f);

    // Starts away from zero so that the check fails if the gain isn't written.
    double gain = 1.0;
    EXPECT_TRUE (rig.node->handleModulation (gain));
    EXPECT_EQ (gain, 0.0);
}

TEST (UpDownCompressor, PrepareSizesRampsAndTheRmsWindowAndRmsFindsAConstantLevel)
{
    Rig rig;
    rig.prepare();
    // At 44100 Hz these are 50 ms of ramp and 30 ms of RMS window.
    EXPECT_EQ (rig.node->ramps[0].rampLength, 2205);
    EXPECT_EQ (rig.node->rmsLength, 1323);

    // with RMS on, unity ratios and no knee, a constant level comes through once the window is full
    rig.set (updown_comp::Knee, 0.0);
    rig.set (updown_comp::Attack, 0.0);
    rig.set (updown_comp::LowThreshold, -100.0);
    rig.set (updown_comp::RMS, 1.0);
    rig.node->reset();
    EXPECT_NEAR (rig.run (0.25f, 1323 + 10), 0.25f, 1e-4f);
}

TEST (UpDownCompressor, ARisingLevelBelowTheLowThresholdIsFollowedAtOnce)
{
    Rig rig;
    rig.set (updown_comp::Attack, 1000.0);
    rig.set (updown_comp::LowThreshold, -20.0);    // 0.1
    rig.set (updown_comp::RMS, 0.0);
    rig.prepare();

    rig.run (0.05f, 1);
    // One frame is enough despite the long attack, since 0.05 is below the threshold of 0.1.
    EXPECT_NEAR (rig.node->follower.state, 0.05, 1e-9);
}

TEST (UpDownCompressor, NetworksMakeItByPathAndRestoreItsParameters)
{
    lattix::NodeLibrary::registerFactories();

    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
    network->createAndAdd ("dynamics.updown_comp", "comp", juce::var (network->getRootNode()));
    auto* node = network->findNodeById ("comp");
    ASSERT_NE (node, nullptr);
    EXPECT_EQ (node->getNumParameters(), 8);
    node->getParameterFromName ("HighRatio")->setValueSync (8.0);

    nettest::TestNetworkHolder otherHolder;
    // The copied tree and the second holder make sure the value comes from the stored state, not
    // from the first network's objects.
    auto* restored = otherHolder.getOrCreate (network->getValueTree().createCopy());
    ASSERT_NE (restored->findNodeById ("comp"), nullptr);
    EXPECT_EQ (restored->findNodeById ("comp")->getParameterFromName ("HighRatio")->getValue(), 8.0);
    EXPECT_EQ (restored->findNodeById ("comp")->getParameterFromName ("Attack")->getTreeData()["TextToValueConverter"].toString(), "Time");
}
