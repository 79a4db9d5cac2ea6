/*
 * Checks the stereo ping-pong delay network: how knob values turn into effect controls, how tempo
 * sync and time glides behave, and what audio comes out. A test builds the network, sets knobs,
 * calls prepare and then reset, and either reads the effect's live values through control() or
 * renders audio and compares it with a model or worked numbers. The order matters because delay
 * times pass through smoothers: a time set later shows up only after a reset or enough rendered
 * blocks. Rendered output is one vector, the left channel followed by the right, so right-channel
 * indices start at the input's length.
 */
#include "lattix/nodes/project/networks/PingPongDelay.h"
#include "tests/lattix/nodes/project/networks/support/NetworkRig.h"
#include "tests/lattix/nodes/project/networks/StepLaw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

// a named namespace: the suite's sources are compiled together
namespace ping_pong_delay_network_tests
{
using PingPong = PingPongDelay_impl::instance<1>;
using network_rig::sampleRate;
using network_rig::Host;
using network_rig::makeSpecs;
using network_rig::render;

// The order is the effect's own parameter order, since control() uses these values as indices. The
// model further down fills its controls array in the same order, so the two must change together.
enum Control { delayLeft, delayRight, feedback, lowpass, highpass, distortion, crossmix };

// Reads the value the effect holds at this moment, not the knob's target, so during a glide it
// returns a point along the way.
float control (PingPong& n, int index)
{
    return *n.getDelay().ui.parameters[(size_t) index]->zones[0];
}

using network_laws::stepped;

// a free time knob's law: whole units, then the target range's step of 0.1 ms (which takes
// most whole numbers one step lower: 275 arrives as 274.9)
double timeLaw (double x)
{
    // Dividing by 2000 mirrors the knob's normalised range. For 123.9 the first step gives 123,
    // and the second gives 122.9, because 0.1 as a double is slightly more than a tenth and 1230
    // steps no longer fit.
    const auto n = stepped (x, 1.0) / 2000.0;
    return stepped (2000.0 * n, 0.1);
}

using network_rig::crossfadeFactor;

// the tempo table's note length at a host tempo
double noteMs (double bpm, int index)
{
    // Factors count quarter notes, so index 5 at 120 bpm gives 60 / 120 * 1 * 1000 = 500 ms and
    // index 9 about 166.7 ms. There are 19 entries, and an index outside 0 to 18 would read past
    // the table.
    const double factors[] = { 4, 3, 2, 1.3333334, 1.5, 1, 0.6666667, 0.75, 0.5, 0.33333334, 0.375, 0.25, 0.16666667,
                               0.1875, 0.125, 0.083333336, 0.09375, 0.0625, 0.041666668 };
    return 60.0 / bpm * factors[index] * 1000.0;
}

TEST (PingPongDelay, EachKnobReachesItsControlThroughItsLaw)
{
    auto n = std::make_unique<PingPong>();
    n->prepare (makeSpecs (64));
    n->reset();

    // the defaults, and the fixed controls
    EXPECT_FLOAT_EQ (control (*n, delayLeft), (float) timeLaw (275.0));
    EXPECT_FLOAT_EQ (control (*n, delayRight), (float) timeLaw (335.0));
    EXPECT_NEAR (timeLaw (275.0), 274.9, 1e-9);
    // The feedback knob spans 0 to 95 rather than 100. The default 50 steps down to 49.9 and
    // arrives as 47.405.
    EXPECT_FLOAT_EQ (control (*n, feedback), (float) (95.0 * stepped (50.0, 0.1) / 100.0));
    EXPECT_EQ (control (*n, lowpass), 20000.0f);
    EXPECT_EQ (control (*n, highpass), 0.0f);
    EXPECT_FLOAT_EQ (control (*n, distortion), 0.1f);
    EXPECT_GE (control (*n, crossmix), 100.0f) << "the default 50 is full cross-mix";

    // this thread renders, as the audio thread would: the mix gains it sets arrive at once
    render (*n, std::vector<float> (64), std::vector<float> (64), 64);

    for (const auto x : { 0.0, 25.0, 50.0, 100.0 })
    {
        n->setParameter (PingPong::KnbDryWet, x);
        // The square root makes the two gains an equal-power pair. Knob value 100 steps down to
        // 99.9, so the dry side still gets the root of 0.001 instead of exactly zero.
        const auto c = stepped (x, 0.1) / 100.0;
        EXPECT_NEAR (n->getDryGain().getTargetFactor(), crossfadeFactor (std::sqrt (1.0 - c)), 1e-6f) << x;
        EXPECT_NEAR (n->getWetGain().getTargetFactor(), crossfadeFactor (std::sqrt (c)), 1e-6f) << x;
    }

    struct Case { int parameter; double value; int control; double expected; };

    // The cross-mix knob is scaled by 100 on its way in: 0.5 arrives near 50, and 0.1234 becomes
    // 12.34 and then steps down to 12.3. Feedback and cross-mix are read right after the knob is
    // set, with no reset in between.
    const Case cases[] = {
        { PingPong::KnbFeedback, 100.0, feedback, 95.0 * stepped (100.0, 0.1) / 100.0 },
        { PingPong::KnbFeedback, 0.0, feedback, 0.0 },
        { PingPong::KnbCrossmix, 0.5, crossmix, stepped (50.0, 0.1) },
        { PingPong::KnbCrossmix, 0.1234, crossmix, 12.3 },
        { PingPong::KnbCrossmix, 0.0, crossmix, 0.0 },
    };

    for (const auto& c : cases)
    {
        n->setParameter (c.parameter, c.value);
        EXPECT_NEAR (control (*n, c.control), (float) c.expected, 1e-4f) << c.parameter << " " << c.value;
    }

    // the free times take whole milliseconds; they reach the effect through the smoothers
    n->setParameter (PingPong::KnbTimeLeft, 123.9);
    n->setParameter (PingPong::KnbTimeRight, 2000.0);
    // The reset makes the smoothers jump to the new times. Without it the controls would still
    // hold a value from before or during the glide.
    n->reset();
    EXPECT_FLOAT_EQ (control (*n, delayLeft), (float) timeLaw (123.9));
    EXPECT_NEAR (timeLaw (123.9), 122.9, 1e-9);
    EXPECT_FLOAT_EQ (control (*n, delayRight), (float) timeLaw (2000.0));
}

TEST (PingPongDelay, SyncedTimesFollowTheHostTempoWithTheTempoKnobsCrossed)
{
    Host host (120.0);
    auto n = std::make_unique<PingPong>();
    n->setParameter (PingPong::BtnTempoSync, 1.0);
    // The host is passed in with the specs, which is how its tempo reaches the network. Sync is
    // already on here, so the reset that follows lands on synced times.
    n->prepare (makeSpecs (512, 2, &host));
    n->reset();

    // "KnbTempoLeft" 5 ("1/4") sets the right time, "KnbTempoRight" 9 ("1/8T") the left one
    EXPECT_NEAR (control (*n, delayRight), noteMs (120.0, 5), 1e-3);
    EXPECT_NEAR (control (*n, delayLeft), noteMs (120.0, 9), 1e-3);

    struct Case { double bpm, tempoLeft, tempoRight; int rightIndex, leftIndex; };

    // The table also covers the edges of the tempo knobs: 25.0 is held at the last index, 18, and
    // 3.7 is cut down to 3. In the second case the right time is 400 ms * 0.041666668, about 16.7
    // ms, and the left is 400 ms * 1.3333334, about 533.3 ms.
    for (const auto& c : { Case { 90.0, 0.0, 11.0, 0, 11 }, Case { 150.0, 25.0, 3.7, 18, 3 }, Case { 133.0, 8.0, 14.0, 8, 14 } })
    {
        host.syncer.onTempoChange (c.bpm);
        n->setParameter (PingPong::KnbTempoLeft, c.tempoLeft);
        n->setParameter (PingPong::KnbTempoRight, c.tempoRight);
        n->setParameter (PingPong::KnbTimeLeft, 1000.0);     // ignored while synced
        n->reset();
        EXPECT_NEAR (control (*n, delayRight), noteMs (c.bpm, c.rightIndex), 1e-3) << c.bpm;
        EXPECT_NEAR (control (*n, delayLeft), noteMs (c.bpm, c.leftIndex), 1e-3) << c.bpm;
    }

    // Leaving sync brings back the free times. The left one is the 1000 that was set while it had
    // no effect, so the knob's value was kept; the right one was never touched and returns to its
    // default.
    n->setParameter (PingPong::BtnTempoSync, 0.0);
    n->reset();
    EXPECT_FLOAT_EQ (control (*n, delayLeft), (float) timeLaw (1000.0));
    EXPECT_FLOAT_EQ (control (*n, delayRight), (float) timeLaw (335.0));
}

TEST (PingPongDelay, ATimeJumpGlidesOverAQuarterSecondInBlockSteps)
{
    // 441 samples are exactly 10 ms. Running two sizes shows that the glide's length depends on
    // time and not on the number of blocks.
    for (const auto blockSize : { 64, 441 })
    {
        auto n = std::make_unique<PingPong>();
        n->setParameter (PingPong::KnbTimeLeft, 100.0);
        n->prepare (makeSpecs (blockSize));
        n->reset();
        ASSERT_FLOAT_EQ (control (*n, delayLeft), (float) timeLaw (100.0));

        n->setParameter (PingPong::KnbTimeLeft, 2000.0);
        std::vector<float> l ((size_t) blockSize), r ((size_t) blockSize);
        int samples = 0;
        float atHalf = -1.0f;

        // The sample limit ends the loop after a second if the glide never lands. The upper bound
        // on the time below then fails, so the test reports it instead of hanging.
        while (control (*n, delayLeft) < (float) timeLaw (2000.0) && samples < 44100)
        {
            const auto before = control (*n, delayLeft);
            render (*n, l, r, blockSize);
            samples += blockSize;
            // The time must never step back while it glides upward.
            ASSERT_GE (control (*n, delayLeft), before);

            // 5512 samples are 125 ms, half of the glide, where a straight line from 100 to 2000
            // passes 1050. The starting value of -1 marks that no reading has been taken, so only
            // the first block past that point counts.
            if (atHalf < 0.0f && samples >= 5512)
                atHalf = control (*n, delayLeft);
        }

        const auto ms = 1000.0 * samples / sampleRate;
        EXPECT_GE (ms, 240.0) << blockSize;
        // The allowance is two blocks, because the value moves only at block steps: for 441
        // samples the limit is 270 ms.
        EXPECT_LE (ms, 250.0 + 2000.0 * blockSize / sampleRate) << blockSize;
        EXPECT_NEAR (atHalf, 1050.0f, 120.0f) << blockSize;
    }
}

TEST (PingPongDelay, AnImpulseRepeatsOnItsDelaySampleWithoutCrossMix)
{
    auto n = std::make_unique<PingPong>();
    n->setParameter (PingPong::KnbDryWet, 100.0);
    n->setParameter (PingPong::KnbFeedback, 0.0);
    n->setParameter (PingPong::KnbCrossmix, 0.0);
    n->setParameter (PingPong::KnbTimeLeft, 100.0);
    n->setParameter (PingPong::KnbTimeRight, 250.0);
    n->prepare (makeSpecs (256));
    n->reset();

    const auto at = (size_t) 4410;
    std::vector<float> l (44100), r (44100);
    l[at] = 1.0f;
    // The right impulse comes 1000 samples after the left one and uses another delay time, so a
    // swapped channel or time would miss its expected position.
    r[at + 1000] = 1.0f;
    const auto out = render (*n, l, r, 256);

    // Returns the index of the largest magnitude in the half-open range, and the first one on a
    // tie. Searches start just past the impulse so that leftover dry signal there cannot win.
    const auto peakOf = [&] (size_t from, size_t to)
    {
        auto best = from;

        for (auto i = from; i < to; ++i)
            if (std::abs (out[i]) > std::abs (out[best]))
                best = i;

        return best;
    };

    // 100 ms arrives as 99.9, which is about 4405.6 samples, so the peak belongs near 4410 +
    // 4405.6 = 8815.6.
    EXPECT_NEAR ((double) peakOf (at + 10, 44100), (double) at + timeLaw (100.0) * 44.1, 2.0);
    EXPECT_NEAR ((double) peakOf (44100 + at + 1010, 88200) - 44100, (double) at + 1000 + timeLaw (250.0) * 44.1, 2.0);

    // nothing crosses over without cross-mix
    EXPECT_LT (std::abs (out[44100 + peakOf (at + 10, 44100)]), 1e-6f);
}

TEST (PingPongDelay, ItIsTheEffectBehindTheWetGainAtEveryBlockSize)
{
    const auto length = (size_t) sampleRate;
    // A quarter second of silence comes first, so the gains have settled before the signal starts.
    const auto at = (size_t) sampleRate / 4;
    std::vector<float> l (length), r (length);
    juce::Random rng (11);

    for (size_t i = at; i < at + 3000; ++i)
    {
        l[i] = 0.5f * std::sin ((float) i * 0.05f);
        r[i] = rng.nextFloat() - 0.5f;
    }

    // the model: the effect alone with the default controls, behind the wet factor, plus the dry
    auto fx = std::make_unique<PingPongDelay_impl::Delay>();
    // The values follow the order of Control. The last one is 100 because the cross-mix knob's
    // default of 50 lands at full cross-mix.
    const double controls[] = { timeLaw (275.0), timeLaw (335.0), 95.0 * stepped (50.0, 0.1) / 100.0, 20000.0, 0.0, 0.1, 100.0 };

    for (size_t i = 0; i < 7; ++i)
        fx->ui.parameters[i]->setValue (controls[i]);

    fx->prepare (makeSpecs (512));
    fx->reset();

    double energy = 0.0;
    const auto expected = network_rig::effectBehindTheWetGain (*fx, l, r, stepped (50.0, 0.1), energy);

    // The tolerance below scales with this energy, so a nearly silent model would leave nothing
    // worth comparing.
    ASSERT_GT (energy, 1.0);

    network_rig::expectEveryBlockSizeGivesTheModel<PingPong> ({}, l, r, expected, at, 1e-9 * energy);
}

TEST (PingPongDelay, FramesPassBothGainsWithoutRepeats)
{
    auto n = std::make_unique<PingPong>();
    n->prepare (makeSpecs (1));
    n->reset();

    // 2000 frames are about 45 ms, time for the gains to finish moving before levels are compared.
    for (int i = 0; i < 2000; ++i)
    {
        float fl = 0.0f, fr = 0.0f;
        n->processStereoFrame (fl, fr);
    }

    const auto c = stepped (50.0, 0.1) / 100.0;
    const auto sum = crossfadeFactor (std::sqrt (1.0 - c)) + crossfadeFactor (std::sqrt (c));
    // At the middle position dry and wet each sit near -6.19 dB, so together they pass about 0.98
    // of the input.
    EXPECT_NEAR (sum, 2.0f * std::pow (10.0f, -6.19f * 0.05f), 2e-3f);

    // 20000 frames last about 453 ms, longer than both default delay times of 275 and 335 ms, so a
    // repeat would fall inside the loop and break the zero check.
    for (int i = 0; i < 20000; ++i)
    {
        float fl = i == 0 ? 0.5f : 0.0f, fr = i == 0 ? -0.25f : 0.0f;
        n->processStereoFrame (fl, fr);
        ASSERT_NEAR (fl, i == 0 ? 0.5f * sum : 0.0f, 1e-6f) << i;
        ASSERT_NEAR (fr, i == 0 ? -0.25f * sum : 0.0f, 1e-6f) << i;
    }
}

TEST (PingPongDelay, TheRegistryCreatesItByIdAndRefusesAVoiceAndOneChannel)
{
    network_rig::expectTheRegistryCreatesIt ({ "PingPongDelay",
                                               { { "KnbDryWet", 50 }, { "KnbTimeLeft", 275 }, { "KnbTimeRight", 335 }, { "KnbTempoLeft", 5 }, { "KnbTempoRight", 9 }, { "BtnTempoSync", 0 }, { "KnbFeedback", 50 }, { "KnbCrossmix", 50 } },
                                               true });
}

TEST (PingPongDelay, AMinuteOfSilenceAfterALoudSoundEndsSilentAndNoSlower)
{
    // Fully wet output with high feedback keeps the repeats going for long: 80 arrives as about 76
    // percent per pass.
    network_rig::expectAMinuteOfSilenceEndsSilentAndNoSlower<PingPong> ({ { PingPong::KnbDryWet, 100.0 }, { PingPong::KnbFeedback, 80.0 } });
}

TEST (PingPongDelay, ANetworkAndTheMasterEffectHostCreateIt)
{
    network_rig::expectANetworkAndTheMasterEffectHostCreateIt ({ "project.PingPongDelay", "pingpong", "KnbCrossmix", "PingPong", "PingPongDelay", 8 });
}
} // namespace ping_pong_delay_network_tests
