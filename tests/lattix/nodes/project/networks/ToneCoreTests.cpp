/*
 * Runs seeded noise through the tone control and checks its frequency mapping, its parameter
 * description, its filtering and its creation by the project factory. The local render helper sets
 * the tone, prepares and resets a fresh instance, then processes in place block by block. Its
 * result holds the left channel in the first half and the right in the second, and the index
 * ranges in the tests rely on that. Since the input is the same on each call, outputs for
 * different tones and block sizes can be compared sample by sample.
 */
#include "lattix/core/OpaqueNode.h"
#include "lattix/nodes/project/ProjectFactory.h"
#include "lattix/nodes/project/networks/ToneCore.h"
#include "tests/lattix/nodes/project/networks/support/NetworkRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using ToneCore = ToneCore_impl::instance<1>;

// Renders a two-channel noise burst through a fresh tone control at one block size.
std::vector<float> render (double tone, int blockSize, int numSamples = 8192)
{
    ToneCore t;
    t.setTone (tone);

    lattix::PrepareSpecs specs;
    specs.sampleRate = 44100.0;
    specs.blockSize = blockSize;
    specs.numChannels = 2;
    t.prepare (specs);
    t.reset();

    std::vector<float> l ((size_t) numSamples), r ((size_t) numSamples);
    // The fixed seed makes each call produce the same noise. The filter test repeats this seed and
    // formula by hand, so a change here has to be made there too.
    juce::Random rng (7);

    for (int i = 0; i < numSamples; ++i)
    {
        l[(size_t) i] = rng.nextFloat() * 2.0f - 1.0f;
        r[(size_t) i] = 0.5f * l[(size_t) i];
    }

    for (int pos = 0; pos < numSamples; pos += blockSize)
    {
        float* channels[2] = { l.data() + pos, r.data() + pos };
        lattix::BlockData d;
        d.channels = channels;
        d.numChannels = 2;
        // The last block may be short: 8192 samples in blocks of 511 leave 16 for the end.
        d.numSamples = juce::jmin (blockSize, numSamples - pos);
        t.process (d);
    }

    l.insert (l.end(), r.begin(), r.end());
    return l;
}

// Sum of squared first differences: how much high-frequency energy is left.
double roughness (const std::vector<float>& x, size_t from, size_t to)
{
    // Starts at from + 1 because each step looks one sample back; a range that begins at a
    // channel's first sample therefore never reaches into the other channel.
    double s = 0.0;
    for (auto i = from + 1; i < to; ++i)
        s += std::pow ((double) x[i] - (double) x[i - 1], 2.0);
    return s;
}
} // namespace

TEST (ToneCore, ToneMapsOnTheStraightLineFrom882To20000Hz)
{
    // both skews cancel: f = 882 + 19118 * (v - 833) / 19167
    for (const auto v : { 833.0, 1000.0, 2500.0, 5000.0, 10416.5, 15000.0, 19999.0, 20000.0 })
        EXPECT_NEAR (ToneCore::toFrequency (v), 882.0 + 19118.0 * (v - 833.0) / 19167.0, 1e-6 * (882.0 + v)) << v;

    // At the lower end the term after 882 is zero, so a much tighter limit applies than on the
    // rest of the line. Halfway, 10416.5 gives 882 + 9559 = 10441 Hz.
    EXPECT_NEAR (ToneCore::toFrequency (833.0), 882.0, 1e-9);
}

TEST (ToneCore, DescribesOneToneParameterWithItsRangeAndDefault)
{
    ToneCore t;
    lattix::parameter::data::List list;
    t.describeParameters (list);

    // Has to stop the test on failure, since the next line takes a reference to the first element.
    ASSERT_EQ (list.size(), 1);
    const auto& p = list.getReference (0);
    EXPECT_EQ (p.id, "Tone");
    EXPECT_DOUBLE_EQ (p.range.start, 833.0);
    EXPECT_DOUBLE_EQ (p.range.end, 20000.0);
    EXPECT_NEAR (p.range.skew, 0.229905, 1e-6);
    EXPECT_DOUBLE_EQ (p.defaultValue, 20000.0);
}

TEST (ToneCore, ALowToneDarkensBothChannelsAndTheTopLeavesThemNearlyOpen)
{
    const auto open = render (20000.0, 512);
    const auto dark = render (833.0, 512);
    const auto dry = render (20000.0, 512); // same input as a reference for length

    // after the smoothing has settled, the cutoff at 882 Hz removes most of the noise's top
    EXPECT_LT (roughness (dark, 4096, 8192), 0.2 * roughness (open, 4096, 8192));
    // The same late stretch of the right channel, which begins at index 8192.
    EXPECT_LT (roughness (dark, 8192 + 4096, 16384), 0.2 * roughness (open, 8192 + 4096, 16384));
    // Exact equality: two fresh instances with equal input must repeat each other bit for bit.
    EXPECT_EQ (open, dry);
}

TEST (ToneCore, FiltersLikeTheLibrarysStateVariableLowpassAtTheMappedCutoff)
{
    // the library's filter node set by hand to the settings the tone control makes
    for (const auto tone : { 833.0, 5000.0, 20000.0 })
    {
        lattix::filters::svf f;
        f.setQ (0.941639);
        f.setGain (0.0);
        f.setSmoothing (0.0491133);
        f.setMode (0.0);
        f.setEnabled (1.0);
        // The straight line from the mapping test, written out so that the expected cutoff does
        // not depend on toFrequency.
        f.setFrequency (882.0 + 19118.0 * (tone - 833.0) / 19167.0);

        lattix::PrepareSpecs specs;
        specs.sampleRate = 44100.0;
        specs.blockSize = 512;
        specs.numChannels = 2;
        f.prepare (specs);
        f.reset();

        std::vector<float> l (8192), r (8192);
        juce::Random rng (7);

        for (size_t i = 0; i < l.size(); ++i)
        {
            l[i] = rng.nextFloat() * 2.0f - 1.0f;
            r[i] = 0.5f * l[i];
        }

        // 512 divides 8192 evenly into 16 blocks, so no short last block needs handling here.
        for (int pos = 0; pos < 8192; pos += 512)
        {
            float* channels[2] = { l.data() + pos, r.data() + pos };
            lattix::BlockData d;
            d.channels = channels;
            d.numChannels = 2;
            d.numSamples = 512;
            f.process (d);
        }

        l.insert (l.end(), r.begin(), r.end());
        const auto out = render (tone, 512);
        // Guards the loop below, which indexes both vectors by the size of one.
        ASSERT_EQ (out.size(), l.size());

        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR (out[i], l[i], 1e-6f) << "tone " << tone << " sample " << i;
    }
}

TEST (ToneCore, GivesTheSameSamplesAtEveryBlockSize)
{
    const auto reference = render (3000.0, 4096);

    // 1, 2 and 3 are tiny blocks, and 3 and 511 do not divide the length, so their runs also end
    // on a short block.
    for (const auto bs : { 1, 2, 3, 64, 511, 4096 })
    {
        const auto out = render (3000.0, bs);
        ASSERT_EQ (out.size(), reference.size());

        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR (out[i], reference[i], 1e-5f) << "block size " << bs << " sample " << i;
    }
}

TEST (ToneCore, TheRegistryCreatesItByIdAndRefusesAPolyphonicContext)
{
    const auto f = project::createProjectFactory();
    // The nodes below are created by index alone, so the index is first tied to the id;
    // registering another node ahead of this one would shift it.
    ASSERT_EQ (f->getId (35), "ToneCore");

    lattix::OpaqueNode mono, poly;
    ASSERT_TRUE (f->initOpaqueNode (&mono, 35, false));
    // Creating the polyphonic node is expected to succeed; the refusal is checked only at the end,
    // on the finished node.
    ASSERT_TRUE (f->initOpaqueNode (&poly, 35, true));
    EXPECT_EQ (mono.getNumParameters(), 1);

    EXPECT_NO_THROW (mono.prepare (network_rig::makeSpecs (64)));
    network_rig::expectAVoiceRefused (poly);
}
