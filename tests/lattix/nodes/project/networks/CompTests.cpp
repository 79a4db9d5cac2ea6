/*
 * Checks the compressor network by reading its effect's controls and gain targets directly, and by
 * comparing levels before and after rendering. Knob tests need no prepare, since values reach the
 * controls and targets as soon as they are set. The rendering tests prepare first, then measure
 * blocks or a single frame. The last test goes through the registry and covers the channel and
 * voice rules that prepare enforces.
 */
#include "lattix/nodes/project/networks/Comp.h"
#include "tests/lattix/nodes/project/networks/support/NetworkRig.h"
#include "tests/lattix/nodes/project/networks/StepLaw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

// a named namespace: the suite's sources are compiled together
namespace comp_network_tests
{
using Comp = Comp_impl::instance<1>;
using network_rig::sampleRate;
using network_rig::makeSpecs;
using network_rig::render;

// Reads the effect's live control by its position in the interface list, so the value is what the
// compressor itself will use, after any conversion by the network.
float control (Comp& c, int index)
{
    return *c.getCompressor().ui.parameters[(size_t) index]->zones[0];
}

std::vector<float> sine (float amplitude, size_t length)
{
    std::vector<float> x (length);

    for (size_t i = 0; i < length; ++i)
        x[i] = amplitude * std::sin ((float) i * 0.05f);

    return x;
}

// Covers the half-open range from..to, which must not be empty because its length is the divisor.
double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double s = 0.0;
    for (auto i = from; i < to; ++i)
        s += (double) x[i] * x[i];
    return std::sqrt (s / (double) (to - from));
}

using network_rig::crossfadeFactor;

TEST (Comp, TheDefaultsReachTheCompressorsControls)
{
    auto c = std::make_unique<Comp>();
    EXPECT_FLOAT_EQ (control (*c, 0), 8.0f);      // knee
    EXPECT_FLOAT_EQ (control (*c, 1), 4.0f);      // ratio
    EXPECT_FLOAT_EQ (control (*c, 2), 1.0f);      // threshold
    EXPECT_FLOAT_EQ (control (*c, 3), 3.0f);      // attack
    EXPECT_FLOAT_EQ (control (*c, 4), 10.0f);     // release
    EXPECT_FLOAT_EQ (control (*c, 5), 1.78814e-07f);

    // a ratio of 0 reaches the effect unchanged; the effect holds it at 1 itself
    c->setParameter (Comp::KnbRatio, 0.0);
    EXPECT_EQ (control (*c, 1), 0.0f);
}

TEST (Comp, TheDryWetKnobMixesTheDryAndCompressedPathsAtEqualPower)
{
    auto c = std::make_unique<Comp>();

    // the input range snaps to 0.1 before the crossfade: 33.33 is 33.3
    for (const auto x : { 0.0, 33.33, 50.0, 100.0 })
    {
        // At 0 and 100 one position is exactly 0 and the other 1. At 33.3 the dry position is sqrt
        // (0.667), about 0.817, and the wet one sqrt (0.333), about 0.577.
        c->setParameter (Comp::KnbDryWet, x);
        const auto n = network_laws::stepped (x, 0.1) / 100.0;
        EXPECT_NEAR (c->getDryGain().getTargetFactor(), crossfadeFactor (std::sqrt (1.0 - n)), 1e-6f) << x;
        EXPECT_NEAR (c->getWetGain().getTargetFactor(), crossfadeFactor (std::sqrt (n)), 1e-6f) << x;
    }
}

TEST (Comp, ALoudSignalIsCompressedAndAQuietOnePassesAtItsLevel)
{
    const auto length = (size_t) sampleRate;

    // An amplitude of 0.01 peaks at -40 dB, far below a threshold of 1, while 0.9 peaks near -0.9
    // dB, some 29 dB above a threshold of -30.
    for (const auto& [amplitude, threshold, expectReduction] : { std::tuple { 0.01f, 1.0, false }, std::tuple { 0.9f, -30.0, true } })
    {
        auto c = std::make_unique<Comp>();
        c->setParameter (Comp::KnbThreshold, threshold);
        c->setParameter (Comp::KnbRatio, 10.0);
        c->prepare (makeSpecs (512));

        const auto in = sine (amplitude, length);
        const auto out = render (*c, in, in, 512);
        // Comparing just the second half second leaves the attack and the start of the gains out
        // of the measurement.
        const auto ratio = rms (out, length / 2, length) / rms (in, length / 2, length);

        if (expectReduction)
            EXPECT_LT (ratio, 0.3) << amplitude;        // far above the threshold at a ratio of 10
        else
            EXPECT_NEAR (ratio, 1.0, 0.02) << amplitude;
    }

    // silence in, silence out
    auto c = std::make_unique<Comp>();
    c->prepare (makeSpecs (64));
    c->reset();
    const auto out = render (*c, std::vector<float> (8192), std::vector<float> (8192), 64);

    for (auto s : out)
        ASSERT_EQ (s, 0.0f);
}

TEST (Comp, FramesPassTheMixUncompressed)
{
    auto c = std::make_unique<Comp>();
    // A threshold this low would reduce 0.9 heavily, so any compression of the frame would show in
    // the result.
    c->setParameter (Comp::KnbThreshold, -60.0);
    c->setParameter (Comp::KnbDryWet, 50.0);
    c->prepare (makeSpecs (1));

    // both gains at sqrt (0.5) through the decibel range; the compressor passes frames
    const auto g = crossfadeFactor (std::sqrt (0.5));
    // Both paths carry the same sample, so their sum is 2 * g times the input. It is expected on
    // the first frame, so the gains must already stand at their targets after prepare.
    float l = 0.9f, r = -0.5f;
    c->processStereoFrame (l, r);
    EXPECT_NEAR (l, 0.9f * 2.0f * g, 1e-6f);
    EXPECT_NEAR (r, -0.5f * 2.0f * g, 1e-6f);
}

TEST (Comp, TheRegistryCreatesItByIdAndItNeedsTwoChannels)
{
    const auto f = project::createProjectFactory();
    // The nodes below are created by index, so the test stops here if another entry sits at 21.
    ASSERT_EQ (f->getId (21), "Comp");

    lattix::OpaqueNode mono, poly;
    ASSERT_TRUE (f->initOpaqueNode (&mono, 21, false));
    ASSERT_TRUE (f->initOpaqueNode (&poly, 21, true));
    EXPECT_EQ (mono.createParameters().size(), 7);
    EXPECT_EQ (poly.createParameters().size(), 7);

    // The voice version can be created and lists its parameters; it is prepare that refuses it.
    // The mono node refuses one channel, and the same node must still accept two afterwards.
    EXPECT_THROW (mono.prepare (makeSpecs (64, 1)), lattix::Error);
    EXPECT_NO_THROW (mono.prepare (makeSpecs (64)));
    EXPECT_THROW (poly.prepare (makeSpecs (64)), lattix::Error);
}

} // namespace comp_network_tests
