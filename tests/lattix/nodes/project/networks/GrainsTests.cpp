/*
 * Checks the granular network's knobs, its mix and its sound against a granulator driven by hand.
 * Knob tests read the effect's control zones directly after setParameter. The sound test renders
 * the bare granulator once per setting, mixes it with the input using the expected gains, and asks
 * the network for the same result at several block sizes. Frame processing is checked separately,
 * since it is expected to give the input times the sum of both gains.
 */
#include "lattix/nodes/project/networks/Grains.h"
#include "tests/lattix/nodes/project/networks/support/NetworkRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

// a named namespace: the suite's sources are compiled together
namespace grains_network_tests
{
using Grains = Grains_impl::instance<1>;
using network_rig::sampleRate;
using network_rig::makeSpecs;
using network_rig::render;

// These are indices into the effect's ui.parameters, and the controls array in the sound test
// lists its values in the same order.
enum Control { size, position, pitch, scatter, density, width };

float control (Grains& n, int index)
{
    return *n.getGranulator().ui.parameters[(size_t) index]->zones[0];
}

using network_rig::crossfadeFactor;

// Exact equality is used because the value should arrive as it was set, apart from the conversion
// to float.
TEST (Grains, EachKnobReachesItsControlUnchanged)
{
    auto n = std::make_unique<Grains>();

    // the defaults: the two oddly named knobs are the pitch and the width
    EXPECT_EQ (control (*n, position), 280.0f);
    EXPECT_EQ (control (*n, size), 31.0f);
    EXPECT_EQ (control (*n, scatter), 25.0f);
    EXPECT_EQ (control (*n, pitch), 0.0f);
    EXPECT_EQ (control (*n, width), 75.0f);
    EXPECT_EQ (control (*n, density), 75.0f);

    struct Case { int parameter; double value; int control; };

    // no conversion and no clamping before the effect computes
    const Case cases[] = {
        { Grains::KnbTimeFree, 20.0, position }, { Grains::KnbTimeFree, 2000.0, position },
        { Grains::KnbSize, 64.5, size }, { Grains::KnbProbability, 3.0, scatter },
        { Grains::KnbTimeSync, -12.0, pitch }, { Grains::KnbTimeSync, 7.0, pitch },
        { Grains::BtnTempoSync, 10.0, width }, { Grains::KnbDensity, 99.0, density },
    };

    for (const auto& c : cases)
    {
        n->setParameter (c.parameter, c.value);
        EXPECT_EQ (control (*n, c.control), (float) c.value) << c.parameter;
    }

    // the mix takes no step
    for (const auto x : { 0.0, 32.0, 58.0, 99.99, 100.0 })
    {
        n->setParameter (Grains::KnbDryWet, x);
        EXPECT_NEAR (n->getDryGain().getTargetFactor(), crossfadeFactor (std::sqrt (1.0 - x / 100.0)), 1e-6f) << x;
        EXPECT_NEAR (n->getWetGain().getTargetFactor(), crossfadeFactor (std::sqrt (x / 100.0)), 1e-6f) << x;
    }

    // Fixed decibel figures check the crossfade law apart from the helper: at 32 the dry fraction
    // is sqrt (0.68) = 0.825, which lands at -3.49 dB, whereas using it directly as a gain would
    // give -1.67 dB.
    n->setParameter (Grains::KnbDryWet, 32.0);
    EXPECT_NEAR (20.0 * std::log10 (n->getDryGain().getTargetFactor()), -3.49, 0.01);
    EXPECT_NEAR (20.0 * std::log10 (n->getWetGain().getTargetFactor()), -9.97, 0.01);
}

TEST (Grains, ItIsTheGranulatorMixedAtEqualPowerAtEveryBlockSize)
{
    const auto length = (size_t) sampleRate;
    const auto at = (size_t) sampleRate / 4;
    std::vector<float> l (length), r (length);
    juce::Random rng (11);

    // The channels carry unrelated signals, a sine and noise, so swapped or merged channels would
    // show up as an error.
    for (size_t i = at; i < at + 20000; ++i)
    {
        l[i] = 0.5f * std::sin ((float) i * 0.05f);
        r[i] = rng.nextFloat() - 0.5f;
    }

    struct Setting { double dryWet, position, pitch; };

    // The first setting uses the default mix, position and pitch, the second moves all three away
    // from them.
    for (const auto& s : { Setting { 32.0, 280.0, 0.0 }, Setting { 80.0, 20.0, 7.0 } })
    {
        // the model: the effect alone, the wet factor after it, plus the dry
        auto fx = std::make_unique<Grains_impl::Granulator>();
        // In the order of Control: size, position, pitch, scatter, density, width. The four
        // constants must stay equal to the network's defaults, since the network below is given no
        // value for those knobs.
        const double controls[] = { 31.0, s.position, s.pitch, 25.0, 75.0, 75.0 };

        for (size_t i = 0; i < 6; ++i)
            fx->ui.parameters[i]->setValue (controls[i]);

        fx->prepare (makeSpecs (512));
        fx->reset();
        auto expected = render (*fx, l, r, 512);

        const auto c = s.dryWet / 100.0;
        const auto dry = crossfadeFactor (std::sqrt (1.0 - c)), wet = crossfadeFactor (std::sqrt (c));
        double energy = 0.0;

        for (size_t i = 0; i < length; ++i)
        {
            // The energy is that of the effect alone, so it has to be added up before the next two
            // lines overwrite the buffer with the mix.
            energy += (double) expected[i] * expected[i] + (double) expected[length + i] * expected[length + i];
            expected[i] = dry * l[i] + wet * expected[i];
            expected[length + i] = dry * r[i] + wet * expected[length + i];
        }

        // Proves that grains were really produced; otherwise the dry signal alone could satisfy
        // the comparison.
        ASSERT_GT (energy, 1.0);

        network_rig::expectEveryBlockSizeGivesTheModel<Grains> ({ { Grains::KnbDryWet, s.dryWet }, { Grains::KnbTimeFree, s.position }, { Grains::KnbTimeSync, s.pitch } },
                                                                l, r, expected, at, 1e-9 * energy, "mix " + juce::String (s.dryWet));
    }
}

TEST (Grains, FullyWetSilencesTheDryAndFramesCarryNoGrains)
{
    auto n = std::make_unique<Grains>();
    n->setParameter (Grains::KnbDryWet, 100.0);
    // Exact zero and one, with no tolerance: at the end of the range no trace of the dry signal
    // may remain.
    EXPECT_EQ (n->getDryGain().getTargetFactor(), 0.0f);
    EXPECT_EQ (n->getWetGain().getTargetFactor(), 1.0f);

    auto q = std::make_unique<Grains>();
    q->prepare (makeSpecs (1));
    q->reset();

    // Silence first, because the loop below expects the settled gains from its first frame.
    for (int i = 0; i < 2000; ++i)
    {
        float fl = 0.0f, fr = 0.0f;
        q->processStereoFrame (fl, fr);
    }

    // The default mix of 32 gives -3.49 dB and -9.97 dB, or about 0.669 + 0.317 = 0.986. The gains
    // add up here because both paths carry the same input.
    const auto sum = crossfadeFactor (std::sqrt (0.68)) + crossfadeFactor (std::sqrt (0.32));
    EXPECT_NEAR (sum, 0.986f, 1e-3f);

    for (int i = 0; i < 20000; ++i)
    {
        float fl = 0.5f * std::sin ((float) i * 0.01f), fr = -0.25f;
        // The frame call overwrites its arguments, so the input is kept for the comparison.
        const auto inL = fl, inR = fr;
        q->processStereoFrame (fl, fr);
        // Each output depends on the current input alone; a delayed or repeated grain would break
        // this at some frame.
        ASSERT_NEAR (fl, inL * sum, 1e-6f) << i;
        ASSERT_NEAR (fr, inR * sum, 1e-6f) << i;
    }
}

TEST (Grains, TheRegistryCreatesItByIdAndRefusesAVoiceAndOneChannel)
{
    // The defaults here are the values the first test reads back from the effect, for example 280
    // as position and 75 as width.
    network_rig::expectTheRegistryCreatesIt ({ "Grains",
                                               { { "KnbDryWet", 32 }, { "KnbTimeFree", 280 }, { "KnbSize", 31 }, { "KnbProbability", 25 }, { "KnbTimeSync", 0 }, { "BtnTempoSync", 75 }, { "KnbDensity", 75 } },
                                               true });
}

TEST (Grains, AMinuteOfSilenceAfterALoudSoundEndsSilentAndNoSlower)
{
    // Full wet leaves the granulator's output alone to be judged, here with the density raised
    // from its default 75 to 100.
    network_rig::expectAMinuteOfSilenceEndsSilentAndNoSlower<Grains> ({ { Grains::KnbDryWet, 100.0 }, { Grains::KnbDensity, 100.0 } });
}

TEST (Grains, ANetworkAndTheMasterEffectHostCreateIt)
{
    // The final 7 agrees with the seven parameters in the registry test.
    network_rig::expectANetworkAndTheMasterEffectHostCreateIt ({ "project.Grains", "grains", "KnbDensity", "Grains", "Grains", 7 });
}
} // namespace grains_network_tests
