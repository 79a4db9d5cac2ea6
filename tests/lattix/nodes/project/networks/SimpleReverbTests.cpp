/*
 * Checks the reverb network against a reference built by hand: a juce::Reverb with the same
 * settings, mixed by a dry and a wet factor. stepped turns a knob position into the value the
 * network should arrive at, and model derives a whole expected output from it. An instance is
 * prepared and reset before audio runs through it. Expected and rendered audio share one layout,
 * the left channel followed by the right in a single vector, so right samples are read at the
 * channel length plus i.
 */
#include "lattix/nodes/project/networks/SimpleReverb.h"
#include "tests/lattix/nodes/project/networks/support/NetworkRig.h"
#include "tests/lattix/nodes/project/networks/StepLaw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

// a named namespace: the suite's sources are compiled together
namespace simple_reverb_network_tests
{
using Simple = SimpleReverb_impl::instance<1>;
using network_rig::sampleRate;
using network_rig::makeSpecs;
using network_rig::render;

// Knob position to 0..1: 12.34 loses its remainder of 0.04, becomes 12.3 and then 0.123. A knob at
// 100 ends at 0.999, so an expectation must not assume a full 1.
double stepped (double x)               { return network_laws::stepped (x, 0.1) / 100.0; }

using network_rig::crossfadeFactor;

// Reads what the wrapped juce::Reverb holds at this moment, not the knob position, so a test can
// watch a setting glide.
juce::Reverb::Parameters reverbState (Simple& n)     { return n.getReverb().r.getParameters(); }

// Raw knob positions from 0 to 100; model does the stepping. The tests fill this by position, so
// the field order matters.
struct Knobs { double dryWet, damp, width, size; };

/** The model: JUCE's reverb alone, wet only at the library node's level, behind the wet
    factor, plus the input at the dry factor.
*/
std::vector<float> model (const Knobs& k, const std::vector<float>& l, const std::vector<float>& r)
{
    juce::Reverb rev;
    juce::Reverb::Parameters p;
    p.roomSize = (float) stepped (k.size);
    p.damping = (float) stepped (k.damp);
    p.width = (float) stepped (k.width);
    p.wetLevel = 0.33f;
    p.dryLevel = 0.0f;
    // Parameters go in before the sample rate: setSampleRate puts JUCE's internal smoothers on
    // their targets, so the model runs at its final settings from the first sample instead of
    // ramping towards them.
    rev.setParameters (p);
    rev.setSampleRate (sampleRate);

    const auto c = stepped (k.dryWet);
    // The squares of the two roots add up to 1. A knob at 50 steps to 49.9, so dry gets sqrt
    // (0.501) and wet sqrt (0.499).
    const auto dry = crossfadeFactor (std::sqrt (1.0 - c)), wet = crossfadeFactor (std::sqrt (c));
    auto wl = l, wr = r;

    for (size_t i = 0; i < l.size(); ++i)
    {
        // The wet factor scales what enters the reverb, not what leaves it, so it has no hold on a
        // tail that is already inside.
        wl[i] *= wet;
        wr[i] *= wet;
    }

    // Works in place, and with dryLevel at 0 only the reverb's output is left in the buffers; the
    // dry part below has to come from the untouched l and r.
    rev.processStereo (wl.data(), wr.data(), (int) l.size());

    std::vector<float> out (2 * l.size());

    for (size_t i = 0; i < l.size(); ++i)
    {
        out[i] = dry * l[i] + wl[i];
        out[l.size() + i] = dry * r[i] + wr[i];
    }

    return out;
}

TEST (SimpleReverb, EachKnobReachesItsTargetThroughItsLaw)
{
    auto n = std::make_unique<Simple>();

    for (const auto x : { 0.0, 0.05, 32.0, 50.0, 58.0, 100.0 })
    {
        // Targets are compared, so no audio has to run first. 0.05 is less than one step and must
        // act like 0.
        n->setParameter (Simple::KnbDryWet, x);
        const auto c = stepped (x);
        EXPECT_NEAR (n->getDryGain().getTargetFactor(), crossfadeFactor (std::sqrt (1.0 - c)), 1e-6f) << x;
        EXPECT_NEAR (n->getWetGain().getTargetFactor(), crossfadeFactor (std::sqrt (c)), 1e-6f) << x;
    }

    n->setParameter (Simple::KnbDryWet, 50.0);
    EXPECT_NEAR (20.0 * std::log10 (n->getWetGain().getTargetFactor()), -6.19, 0.02);
    EXPECT_NEAR (20.0 * std::log10 (n->getDryGain().getTargetFactor()), -6.19, 0.02);

    // the smoothers send their targets on reset: truncated to the step, then divided
    n->setParameter (Simple::KnbDamp, 49.97);
    n->setParameter (Simple::KnbWidth, 100.0);
    n->setParameter (Simple::KnbSize, 12.34);
    n->prepare (makeSpecs (64));
    n->reset();
    EXPECT_EQ (reverbState (*n).damping, 0.499f);
    EXPECT_EQ (reverbState (*n).width, (float) stepped (100.0));
    EXPECT_EQ (reverbState (*n).roomSize, (float) stepped (12.34));
    EXPECT_NEAR (stepped (12.34), 0.123, 1e-12);
    EXPECT_EQ (reverbState (*n).dryLevel, 0.0f);
}

TEST (SimpleReverb, ASizeJumpArrivesOverOneHundredMillisecondsAtAnyBlockSize)
{
    for (const auto blockSize : { 64, 441 })
    {
        auto n = std::make_unique<Simple>();
        n->setParameter (Simple::KnbSize, 0.0);
        n->prepare (makeSpecs (blockSize));
        n->reset();
        ASSERT_EQ (reverbState (*n).roomSize, 0.0f);

        n->setParameter (Simple::KnbSize, 100.0);
        std::vector<float> l ((size_t) blockSize), r ((size_t) blockSize);
        int samples = 0;
        // -1 cannot be a room size, so it marks the halfway value as not taken yet.
        float atHalf = -1.0f;

        // The limit of 44100 samples ends the loop if the size never arrives; the upper time limit
        // below then fails.
        while (reverbState (*n).roomSize < (float) stepped (100.0) && samples < 44100)
        {
            render (*n, l, r, blockSize);
            samples += blockSize;

            // Taken once, at the first block end from 2205 samples on (50 ms at 44.1 kHz): 2240
            // with blocks of 64, exactly 2205 with 441.
            if (atHalf < 0.0f && samples >= 2205)
                atHalf = reverbState (*n).roomSize;
        }

        const auto ms = 1000.0 * samples / sampleRate;
        EXPECT_GE (ms, 95.0) << blockSize;
        // Arrival is seen only at block ends, hence two blocks of slack: 120 ms for blocks of 441,
        // about 103 ms for 64.
        EXPECT_LE (ms, 100.0 + 2000.0 * blockSize / sampleRate) << blockSize;
        EXPECT_NEAR (atHalf, 0.5f, 0.15f) << blockSize;
    }
}

TEST (SimpleReverb, ItIsTheLibraryReverbMixedAtEqualPowerAtEveryBlockSize)
{
    const auto length = (size_t) sampleRate;
    const auto at = (size_t) sampleRate / 4;
    std::vector<float> l (length), r (length);
    juce::Random rng (11);

    // A sine on the left and noise on the right, so swapped channels cannot match. After these
    // 3000 samples the input is silent and the comparison covers the tail.
    for (size_t i = at; i < at + 3000; ++i)
    {
        l[i] = 0.5f * std::sin ((float) i * 0.05f);
        r[i] = rng.nextFloat() - 0.5f;
    }

    // Equal knobs would hide two settings that are mixed up; the second set has four different
    // values.
    for (const auto& k : { Knobs { 50, 50, 50, 50 }, Knobs { 80, 20, 100, 90 } })
    {
        const auto expected = model (k, l, r);
        double energy = 0.0;

        for (auto x : expected)
            energy += (double) x * x;

        // from the signal on: the settings' glides after the reset are over by then
        network_rig::expectEveryBlockSizeGivesTheModel<Simple> ({ { Simple::KnbDryWet, k.dryWet }, { Simple::KnbDamp, k.damp }, { Simple::KnbWidth, k.width }, { Simple::KnbSize, k.size } },
                                                                l, r, expected, at, 1e-9 * energy, "mix " + juce::String (k.dryWet));
    }
}

TEST (SimpleReverb, DryOnlyLeavesTheTailThatIsAlreadyInside)
{
    // from the start: the wet gain's glide to silence passes nothing once it is over
    {
        auto n = std::make_unique<Simple>();
        n->setParameter (Simple::KnbDryWet, 0.0);
        n->prepare (makeSpecs (64));
        n->reset();
        std::vector<float> l (4096), r (4096);
        // Silence first, with its output dropped, so that the gains have settled before the noise
        // arrives.
        render (*n, l, r, 64);

        juce::Random rng (3);

        for (size_t i = 0; i < l.size(); ++i)
        {
            l[i] = rng.nextFloat() - 0.5f;
            r[i] = rng.nextFloat() - 0.5f;
        }

        const auto out = render (*n, l, r, 64);

        for (size_t i = 0; i < l.size(); ++i)
        {
            ASSERT_FLOAT_EQ (out[i], l[i]) << i;
            ASSERT_FLOAT_EQ (out[l.size() + i], r[i]) << i;
        }
    }

    // after a sound: the tail keeps sounding under the dry signal, and dies away
    auto n = std::make_unique<Simple>();
    n->prepare (makeSpecs (512));
    n->reset();
    juce::Random rng (4);
    std::vector<float> l (22050), r (22050);

    for (size_t i = 0; i < l.size(); ++i)
        l[i] = r[i] = rng.nextFloat() - 0.5f;

    render (*n, l, r, 512);
    // No reset between the two renders: what the noise left in the reverb must outlive the knob
    // change.
    n->setParameter (Simple::KnbDryWet, 0.0);

    const auto seconds = (size_t) sampleRate * 4;
    l.assign (seconds, 0.25f);
    r.assign (seconds, -0.25f);
    const auto out = render (*n, l, r, 512);

    // Energy of output minus input over both channels. With the dry path at unity, what remains is
    // the reverb's share.
    const auto residue = [&] (size_t from, size_t to)
    {
        double e = 0.0;

        for (auto i = from; i < to; ++i)
            e += std::pow (out[i] - l[i], 2.0) + std::pow (out[seconds + i] - r[i], 2.0);

        return e;
    };

    // Both windows are 4410 samples long, so their energies compare directly. The first starts 50
    // ms in, past the start of the knob change; the last must lie 90 dB below it.
    EXPECT_GT (residue (2205, 6615), 1.0);
    EXPECT_LT (residue (seconds - 4410, seconds), 1e-9 * residue (2205, 6615));
}

TEST (SimpleReverb, FramesReverberateAsBlocksDo)
{
    const auto length = (size_t) sampleRate / 2;
    std::vector<float> l (length), r (length);
    l[100] = 1.0f;
    r[300] = -0.5f;

    auto blocks = std::make_unique<Simple>();
    blocks->setParameter (Simple::KnbDryWet, 70.0);
    blocks->prepare (makeSpecs (1));
    blocks->reset();
    const auto expected = render (*blocks, l, r, 1);

    auto frames = std::make_unique<Simple>();
    frames->setParameter (Simple::KnbDryWet, 70.0);
    frames->prepare (makeSpecs (1));
    frames->reset();

    double tail = 0.0;

    for (size_t i = 0; i < length; ++i)
    {
        float fl = l[i], fr = r[i];
        // The frame call overwrites its arguments, so it gets copies and the input stays as it
        // was.
        frames->processStereoFrame (fl, fr);
        ASSERT_NEAR (fl, expected[i], 1e-6f) << i;
        ASSERT_NEAR (fr, expected[length + i], 1e-6f) << i;

        // Both impulses, at 100 and 300, are over by now, so this sums reverb alone. Without it,
        // two paths that both lost the tail would still agree.
        if (i > 1000)
            tail += (double) fl * fl + (double) fr * fr;
    }

    EXPECT_GT (tail, 1e-3);
}

TEST (SimpleReverb, TheRegistryCreatesItByIdAndRefusesAVoiceAndOneChannel)
{
    network_rig::expectTheRegistryCreatesIt ({ "SimpleReverb",
                                               { { "KnbDryWet", 50 }, { "KnbDamp", 50 }, { "KnbWidth", 50 }, { "KnbSize", 50 } },
                                               true });
}

TEST (SimpleReverb, AMinuteOfSilenceAfterALoudSoundEndsSilentAndNoSlower)
{
    // Largest room and no damping give the slowest decay these knobs allow, the hard case for a
    // feedback reverb that has to fall silent.
    network_rig::expectAMinuteOfSilenceEndsSilentAndNoSlower<Simple> ({ { Simple::KnbDryWet, 100.0 }, { Simple::KnbSize, 100.0 }, { Simple::KnbDamp, 0.0 } });
}

TEST (SimpleReverb, ANetworkAndTheMasterEffectHostCreateIt)
{
    network_rig::expectANetworkAndTheMasterEffectHostCreateIt ({ "project.SimpleReverb", "simple", "KnbSize", "Simple", "SimpleReverb", 4 });
}
} // namespace simple_reverb_network_tests
