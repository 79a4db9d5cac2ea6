/*
 * Checks the pitch-shifting network: the laws between its knobs and the shifter's controls, its
 * tempo sync, its fade glide and its audio. Tests set knobs, call prepare and reset, then read the
 * shifter's live values through control() or render sound and compare it with a bare shifter
 * behind the same gains. The window control is in samples, so it depends on the prepared rate as
 * well as on the time knob. A new window arrives with the next rendered chunk, while the fade
 * glides, and a reset makes both jump.
 */
#include "lattix/nodes/project/networks/PitchReflections.h"
#include "tests/lattix/nodes/project/networks/support/NetworkRig.h"
#include "tests/lattix/nodes/project/networks/StepLaw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

// a named namespace: the suite's sources are compiled together
namespace pitch_reflections_network_tests
{
using Pitch = PitchReflections_impl::instance<1>;
using network_rig::sampleRate;
using network_rig::Host;
using network_rig::makeSpecs;
using network_rig::render;

// These are indices into the shifter's parameters and must keep their order. Both window and xfade
// are held in samples, not milliseconds.
enum Control { shift, window, xfade };

// Returns what the shifter holds now, which lags behind the knob until a chunk is rendered or the
// network is reset.
float control (Pitch& n, int index)
{
    return *n.getShifter().ui.parameters[(size_t) index]->zones[0];
}

using network_laws::stepped;

// the time knob's law: two slightly different skews on the way
double timeLaw (double x)
{
    // The two skews nearly cancel, leaving an exponent of about 1.001, so 350 becomes 350.17. At 0
    // the logarithm is minus infinity and its exponential 0, which leaves the minimum of 1 ms;
    // 2000 gives exactly 2000.
    const auto n = std::pow (x / 2000.0, 0.5);
    return 1.0 + 1999.0 * std::exp (std::log (n) / 0.499459);
}

// the fade knob's law in samples, before the effect's clamp to 100..1000
double fadeLaw (double x)
{
    // Zero works as in timeLaw and gives 30, while 100 gives 1000. The default 50 lands near 550
    // samples.
    return 30.0 + 970.0 * std::exp (std::log (x / 100.0) / 1.11176);
}

using network_rig::crossfadeFactor;

// the tempo table's note length at a host tempo
double noteMs (double bpm, int index)
{
    // The result is in milliseconds and the window is in samples, so callers multiply by 44.1:
    // index 5 at 120 bpm is 500 ms, or 22050 samples. The index must lie within 0 to 18.
    const double factors[] = { 4, 3, 2, 1.3333334, 1.5, 1, 0.6666667, 0.75, 0.5, 0.33333334, 0.375, 0.25, 0.16666667,
                               0.1875, 0.125, 0.083333336, 0.09375, 0.0625, 0.041666668 };
    return 60.0 / bpm * factors[index] * 1000.0;
}

TEST (PitchReflections, EachKnobReachesItsControlThroughItsLaw)
{
    auto n = std::make_unique<Pitch>();
    n->prepare (makeSpecs (64));
    n->reset();

    // the defaults
    EXPECT_NEAR (control (*n, shift), 11.9865f, 1e-4f);
    EXPECT_NEAR (timeLaw (350.0), 350.17, 0.01);
    EXPECT_FLOAT_EQ (control (*n, window), (float) (timeLaw (350.0) * 0.001 * sampleRate));
    EXPECT_NEAR (control (*n, xfade), (float) fadeLaw (50.0), 1e-3f);

    // this thread renders, as the audio thread would: the mix gains it sets arrive at once
    render (*n, std::vector<float> (64), std::vector<float> (64), 64);

    for (const auto x : { 0.0, 50.0, 100.0 })
    {
        n->setParameter (Pitch::KnbDryWet, x);
        const auto c = stepped (x, 0.1) / 100.0;
        EXPECT_NEAR (n->getDryGain().getTargetFactor(), crossfadeFactor (std::sqrt (1.0 - c)), 1e-6f) << x;
        EXPECT_NEAR (n->getWetGain().getTargetFactor(), crossfadeFactor (std::sqrt (c)), 1e-6f) << x;
    }

    struct Case { int parameter; double value; int control; double expected; };

    // The cases take in both ends of each range. Time 0 still gives a window of 1 ms, or 44.1
    // samples, and fade 0 reads as 30 because the control holds the value before the effect's
    // clamp.
    const Case cases[] = {
        { Pitch::KnbShift, 0.0, shift, 0.0 }, { Pitch::KnbShift, -48.0, shift, -48.0 },
        { Pitch::KnbShift, 48.0, shift, 48.0 }, { Pitch::KnbShift, -7.25, shift, -7.25 },
        { Pitch::KnbTime, 0.0, window, 1.0 * 0.001 * sampleRate },
        { Pitch::KnbTime, 2000.0, window, 2000.0 * 0.001 * sampleRate },
        { Pitch::KnbTime, 777.0, window, timeLaw (777.0) * 0.001 * sampleRate },
        { Pitch::KnbFade, 100.0, xfade, 1000.0 },
        { Pitch::KnbFade, 0.0, xfade, 30.0 },
        { Pitch::KnbFade, 80.0, xfade, fadeLaw (80.0) },
    };

    // the window follows at the next chunk, the fade after its glide: a reset jumps both
    for (const auto& c : cases)
    {
        n->setParameter (c.parameter, c.value);
        n->reset();
        // The tolerance is 0.2 percent of the expected value plus a small constant, without which
        // the case expecting 0 would allow no error at all.
        EXPECT_NEAR (control (*n, c.control), (float) c.expected, 2e-3f * (float) std::abs (c.expected) + 1e-4f) << c.parameter << " " << c.value;
    }

    // 2000 ms at 48 kHz is the effect's longest window
    auto m = std::make_unique<Pitch>();
    m->setParameter (Pitch::KnbTime, 2000.0);
    // The knob is set before the rate is known, so prepare has to work out the window from the
    // stored time.
    m->prepare (makeSpecs (64, 2, nullptr, 48000.0));
    m->reset();
    EXPECT_FLOAT_EQ (control (*m, window), 96000.0f);
}

TEST (PitchReflections, ASyncedWindowFollowsTheHostTempoAtTheNextChunk)
{
    Host host (120.0);
    auto n = std::make_unique<Pitch>();
    n->setParameter (Pitch::BtnTempoSync, 1.0);
    n->prepare (makeSpecs (512, 2, &host));
    n->reset();
    EXPECT_NEAR (control (*n, window), (float) (noteMs (120.0, 5) * 44.1), 0.01f);

    std::vector<float> l (32), r (32);

    // Index 18 is reached with 25.0, beyond the table's end, and the others with 0.7 added, which
    // is cut off. At 90 bpm index 11 gives about 166.7 ms, or 7350 samples.
    for (const auto& [bpm, index] : { std::pair { 150.0, 5 }, std::pair { 90.0, 11 }, std::pair { 100.0, 18 } })
    {
        host.syncer.onTempoChange (bpm);
        n->setParameter (Pitch::KnbTempo, index == 18 ? 25.0 : (double) index + 0.7);
        // There is no reset here: one short block is enough to carry the new tempo and note length
        // to the window.
        render (*n, l, r, 32);
        EXPECT_NEAR (control (*n, window), (float) (noteMs (bpm, index) * 44.1), 0.01f) << bpm;
    }
}

TEST (PitchReflections, AFadeJumpGlidesOverFortyEightMilliseconds)
{
    auto n = std::make_unique<Pitch>();
    n->setParameter (Pitch::KnbFade, 0.0);
    n->prepare (makeSpecs (512));
    n->reset();
    ASSERT_NEAR (control (*n, xfade), 30.0f, 1e-3f) << "the effect holds it at 100 when it computes";

    n->setParameter (Pitch::KnbFade, 100.0);
    // Blocks of 32 samples last about 0.7 ms, fine enough to time a glide of 48 ms within the
    // bounds below.
    std::vector<float> l (32), r (32);
    int samples = 0;

    // The threshold sits just under 1000 so that float rounding at the end of the ramp cannot keep
    // the loop running, and the sample limit stops it after a second in any case.
    while (control (*n, xfade) < 999.99f && samples < 44100)
    {
        render (*n, l, r, 32);
        samples += 32;
    }

    const auto ms = 1000.0 * samples / sampleRate;
    EXPECT_GE (ms, 44.0);
    EXPECT_LE (ms, 52.0);
}

TEST (PitchReflections, ItIsTheShifterBehindTheWetGainAtEveryBlockSize)
{
    const auto length = (size_t) sampleRate;
    const auto at = (size_t) sampleRate / 4;
    std::vector<float> l (length), r (length);
    // The fixed seed gives the same noise on each run.
    juce::Random rng (11);

    for (size_t i = at; i < at + 8000; ++i)
    {
        l[i] = 0.5f * std::sin ((float) i * 0.05f);
        r[i] = rng.nextFloat() - 0.5f;
    }

    // the model: the effect alone with the default controls, behind the wet factor, plus the dry
    auto fx = std::make_unique<PitchReflections_impl::Shifter>();
    fx->ui.parameters[0]->setValue (11.9865);
    // The window is given in samples at the rate the model is prepared with. The casts round the
    // laws' results to float precision, the precision at which the first test compares them.
    fx->ui.parameters[1]->setValue ((double) (float) (timeLaw (350.0) * 0.001 * sampleRate));
    fx->ui.parameters[2]->setValue ((double) (float) fadeLaw (50.0));
    fx->prepare (makeSpecs (512));
    fx->reset();

    double energy = 0.0;
    const auto expected = network_rig::effectBehindTheWetGain (*fx, l, r, stepped (50.0, 0.1), energy);

    ASSERT_GT (energy, 1.0);

    // The empty list leaves the knobs at their defaults, which is what the model's three controls
    // were computed from.
    network_rig::expectEveryBlockSizeGivesTheModel<Pitch> ({}, l, r, expected, at, 1e-9 * energy);
}

TEST (PitchReflections, FramesPassBothGainsAtTheInputsPitch)
{
    auto n = std::make_unique<Pitch>();
    // With a shift this large, a frame that went through the shifter would clearly differ from its
    // input.
    n->setParameter (Pitch::KnbShift, 24.0);
    n->prepare (makeSpecs (1));
    n->reset();

    for (int i = 0; i < 2000; ++i)
    {
        float fl = 0.0f, fr = 0.0f;
        n->processStereoFrame (fl, fr);
    }

    const auto c = stepped (50.0, 0.1) / 100.0;
    const auto sum = crossfadeFactor (std::sqrt (1.0 - c)) + crossfadeFactor (std::sqrt (c));

    for (int i = 0; i < 20000; ++i)
    {
        float fl = 0.5f * std::sin ((float) i * 0.01f), fr = -0.25f;
        // processStereoFrame overwrites its arguments, so the inputs are copied first for the
        // comparison.
        const auto inL = fl, inR = fr;
        n->processStereoFrame (fl, fr);
        ASSERT_NEAR (fl, inL * sum, 1e-6f) << i;
        ASSERT_NEAR (fr, inR * sum, 1e-6f) << i;
    }
}

TEST (PitchReflections, TheRegistryCreatesItByIdAndRefusesAVoiceAndOneChannel)
{
    network_rig::expectTheRegistryCreatesIt ({ "PitchReflections",
                                               { { "KnbDryWet", 50 }, { "KnbTime", 350 }, { "KnbTempo", 5 }, { "BtnTempoSync", 0 }, { "KnbShift", 11.9865 }, { "KnbFade", 50 } },
                                               true });
}

TEST (PitchReflections, AMinuteOfSilenceAfterALoudSoundEndsSilentAndNoSlower)
{
    // The longest time setting gives a window of two seconds at this rate, so the loud sound stays
    // in the shifter as long as the knob allows.
    network_rig::expectAMinuteOfSilenceEndsSilentAndNoSlower<Pitch> ({ { Pitch::KnbDryWet, 100.0 }, { Pitch::KnbTime, 2000.0 } });
}

TEST (PitchReflections, ANetworkAndTheMasterEffectHostCreateIt)
{
    network_rig::expectANetworkAndTheMasterEffectHostCreateIt ({ "project.PitchReflections", "pitch", "KnbFade", "Pitch", "PitchReflections", 6 });
}
} // namespace pitch_reflections_network_tests
