/*
 * Checks the reverb network from the outside: knob values against the effect's control zones, and
 * rendered sound against the bare effect set up by hand. Knob tests call setParameter and read the
 * controls straight away, with no prepare or render in between. Sound tests set the knobs first,
 * then prepare, then render, and compare with a model or with the input itself. Block processing
 * is expected to carry the reverb, while frame processing is expected to give the input scaled by
 * the two gains.
 */
#include "lattix/nodes/project/networks/GlistenReverb.h"
#include "tests/lattix/nodes/project/networks/support/NetworkRig.h"
#include "tests/lattix/nodes/project/networks/StepLaw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

// a named namespace: the suite's sources are compiled together
namespace glisten_reverb_network_tests
{
using Glisten = GlistenReverb_impl::instance<1>;
using network_rig::sampleRate;
using network_rig::makeSpecs;
using network_rig::render;

// The order is the index into the effect's ui.parameters, and callNodeSetter in the wet path test
// uses the same numbers, so an entry can't be moved on its own.
enum Control { krtDecay, drySound, reverbIn, freeze, shimmer, frequency, fineTune };

// Reads the zone the effect computes from, so a knob's result is visible without rendering a
// sample.
float control (Glisten& g, int index)
{
    return *g.getReverb().ui.parameters[(size_t) index]->zones[0];
}

using network_rig::crossfadeFactor;

using network_laws::stepped;

// Maps -100 .. 100 to 0 .. 1 and back to -1 .. 1, with a step at each end of the path. A knob at
// 50 gives n = 0.75 and then 0.5, which the table below expects to leave the last step as 0.499.
double fineTuneLaw (double v)
{
    const auto n = (stepped (v, 0.01) + 100.0) / 200.0;
    return stepped (2.0 * n - 1.0, 0.001);
}

TEST (GlistenReverb, EachKnobReachesItsControlAtOnceThroughItsLaw)
{
    auto g = std::make_unique<Glisten>();

    // the defaults and the fixed controls
    EXPECT_NEAR (control (*g, krtDecay), 0.75f * 0.58f, 1e-6f);
    // The knob's default of 14 percent is scaled by 0.75, giving 0.105.
    EXPECT_NEAR (control (*g, shimmer), 0.75f * 0.14f, 1e-6f);
    EXPECT_NEAR (control (*g, frequency), 12.0f, 1e-5f);
    EXPECT_EQ (control (*g, fineTune), 0.0f);
    EXPECT_EQ (control (*g, freeze), 0.0f);
    EXPECT_FLOAT_EQ (control (*g, drySound), 0.1f);
    EXPECT_EQ (control (*g, reverbIn), 1.0f);

    struct Case { int parameter; double value; int control; double expected; };

    // All rows run in order on one instance, so the freeze button is first switched on and then
    // off again.
    const Case cases[] = {
        { Glisten::KnbDecay, 100.0, krtDecay, 0.75 },
        { Glisten::KnbShimmer, 100.0, shimmer, 0.75 },
        { Glisten::KnbDecay, 0.0, krtDecay, 0.0 },
        { Glisten::KnbPitch, -24.0, frequency, -24.0 },
        { Glisten::KnbPitch, 0.0, frequency, 0.0 },
        { Glisten::KnbPitch, 24.0, frequency, 24.0 },
        { Glisten::KnbFineTune, 0.0, fineTune, 0.0 },
        { Glisten::KnbFineTune, 100.0, fineTune, 0.999 },
        { Glisten::KnbFineTune, -100.0, fineTune, -0.999 },
        { Glisten::KnbFineTune, 50.0, fineTune, 0.499 },
        { Glisten::KnbFineTune, -37.25, fineTune, fineTuneLaw (-37.25) },
        { Glisten::BtnFreeze, 1.0, freeze, 1.0 },
        { Glisten::BtnFreeze, 0.0, freeze, 0.0 },
    };

    for (const auto& c : cases)
    {
        g->setParameter (c.parameter, c.value);
        EXPECT_NEAR (control (*g, c.control), (float) c.expected, 1e-5f) << c.parameter << " " << c.value;
    }

    // Ties the helper to a plain number, because the -37.25 row takes its expected value from the
    // helper itself.
    EXPECT_NEAR (fineTuneLaw (100.0), 0.999, 1e-9);

    // Equal-power mix: at 50 both gains get the square root of 0.5, and at 0 or 100 one of them
    // gets 1 and the other 0.
    for (const auto x : { 0.0, 50.0, 100.0 })
    {
        g->setParameter (Glisten::KnbDryWet, x);
        EXPECT_NEAR (g->getDryGain().getTargetFactor(), crossfadeFactor (std::sqrt (1.0 - x / 100.0)), 1e-6f) << x;
        EXPECT_NEAR (g->getWetGain().getTargetFactor(), crossfadeFactor (std::sqrt (x / 100.0)), 1e-6f) << x;
    }

    // The loop ended at 100, so the wet gain must now be unity, checked without the crossfade
    // helper.
    EXPECT_NEAR (g->getWetGain().getTargetFactor(), 1.0f, 1e-6f);
}

TEST (GlistenReverb, ItsWetPathIsTheEffectOnTheLeftInputAtEveryBlockSize)
{
    const auto length = (size_t) sampleRate;
    // The input is silent up to this index and the comparison starts here, so nothing before the
    // sound counts as an error.
    const auto at = (size_t) sampleRate / 4;
    std::vector<float> l (length), r (length);

    for (size_t i = at; i < at + 2000; ++i)
        l[i] = 0.5f * std::sin ((float) i * 0.05f);

    // the model: the effect alone with the default knobs' controls
    auto rev = std::make_unique<GlistenReverb_impl::Reverb>();
    // The arguments are what the default knobs give, for example decay 58 as 0.75 * 0.58 = 0.435.
    lattix::parameter::callNodeSetter<0> (*rev, 0.75 * 0.58);
    lattix::parameter::callNodeSetter<1> (*rev, 0.1);
    lattix::parameter::callNodeSetter<2> (*rev, 1.0);
    lattix::parameter::callNodeSetter<3> (*rev, 0.0);
    lattix::parameter::callNodeSetter<4> (*rev, 0.75 * 0.14);
    lattix::parameter::callNodeSetter<5> (*rev, 12.0);
    lattix::parameter::callNodeSetter<6> (*rev, 0.0);
    rev->prepare (makeSpecs (512));
    rev->reset();
    // The result holds the whole left channel followed by the whole right one, hence the index
    // length + i further down.
    const auto model = render (*rev, l, std::vector<float> (length), 512);

    double energy = 0.0;

    for (size_t i = at; i < length; ++i)
        energy += (double) model[i] * model[i] + (double) model[length + i] * model[length + i];

    // The error limit below is a fraction of this energy, so a nearly silent model would make it
    // meaningless.
    ASSERT_GT (energy, 1e-3);

    for (const auto blockSize : { 1, 17, 512, 4096 })
    {
        auto g = std::make_unique<Glisten>();
        // Fully wet takes the dry gain to zero, which lets the output be compared with the effect
        // alone.
        g->setParameter (Glisten::KnbDryWet, 100.0);
        g->prepare (makeSpecs (blockSize));
        g->reset();

        // a signal on the right input alone changes nothing: the effect reads the left channel
        std::vector<float> noisyRight (length);
        // Seeded anew in each pass, so every block size gets the same noise.
        juce::Random rng (7);

        for (auto& x : noisyRight)
            x = rng.nextFloat() - 0.5f;

        const auto out = render (*g, l, noisyRight, blockSize);
        double error = 0.0;

        for (size_t i = at; i < length; ++i)
        {
            const auto dl = (double) out[i] - model[i], dr = (double) out[length + i] - model[length + i];
            error += dl * dl + dr * dr;
        }

        // The limit is one millionth of the model's energy, that is an error 60 dB below it.
        EXPECT_LT (error, 1e-6 * energy) << "block " << blockSize;
    }
}

TEST (GlistenReverb, DryOnlyPassesTheInputAndFramesCarryNoReverberation)
{
    auto g = std::make_unique<Glisten>();
    g->setParameter (Glisten::KnbDryWet, 0.0);
    g->prepare (makeSpecs (64));

    std::vector<float> l (4096), r (4096);
    juce::Random rng (3);

    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = rng.nextFloat() - 0.5f;
        r[i] = rng.nextFloat() - 0.5f;
    }

    // The comparison with the input begins at sample 0, so the unity dry gain has to hold from the
    // very first block.
    const auto out = render (*g, l, r, 64);

    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_FLOAT_EQ (out[i], l[i]) << i;
        ASSERT_FLOAT_EQ (out[l.size() + i], r[i]) << i;
    }

    // frames: the input times the sum of both gains, the right channel included
    auto q = std::make_unique<Glisten>();
    // Freeze is on so that a reverb running in the frame path would have every chance to leave a
    // tail.
    q->setParameter (Glisten::BtnFreeze, 1.0);
    q->prepare (makeSpecs (1));
    q->reset();

    // Silent frames come first because the check below expects the full gain sum on its very first
    // frame.
    for (int i = 0; i < 2000; ++i)
    {
        float fl = 0.0f, fr = 0.0f;
        q->processStereoFrame (fl, fr);
    }

    const auto sum = 2.0f * crossfadeFactor (std::sqrt (0.5));

    for (int i = 0; i < 1000; ++i)
    {
        // A single impulse with different values left and right: any output after frame 0 would be
        // reverberation, and a right channel fed from the left would have the wrong sign.
        float fl = i == 0 ? 0.5f : 0.0f, fr = i == 0 ? -0.25f : 0.0f;
        q->processStereoFrame (fl, fr);
        ASSERT_NEAR (fl, i == 0 ? 0.5f * sum : 0.0f, 1e-5f) << i;
        ASSERT_NEAR (fr, i == 0 ? -0.25f * sum : 0.0f, 1e-5f) << i;
    }
}

TEST (GlistenReverb, TheRegistryCreatesItByIdAndRefusesAVoice)
{
    // The ids come with their default values, the same 58, 14 and 12 that the control test sees as
    // 0.435, 0.105 and 12.
    network_rig::expectTheRegistryCreatesIt ({ "GlistenReverb",
                                               { { "KnbDryWet", 50 }, { "KnbDecay", 58 }, { "KnbShimmer", 14 }, { "KnbPitch", 12 }, { "KnbFineTune", 0 }, { "BtnFreeze", 0 } },
                                               false });
}

TEST (GlistenReverb, AMinuteOfSilenceAfterALoudSoundEndsSilentAndNoSlower)
{
    network_rig::expectAMinuteOfSilenceEndsSilentAndNoSlower<Glisten> ({ { Glisten::KnbDryWet, 100.0 } });
}

TEST (GlistenReverb, ANetworkAndTheMasterEffectHostCreateIt)
{
    // The final 6 agrees with the six parameters listed in the registry test.
    network_rig::expectANetworkAndTheMasterEffectHostCreateIt ({ "project.GlistenReverb", "glisten", "BtnFreeze", "Glisten", "GlistenReverb", 6 });
}
} // namespace glisten_reverb_network_tests
