// The grit distortion network: its knob laws into both amp models and the two compensation
// gains, its output against the amp class run by hand per channel with the network's gains at
// every block size, its separate channels, its frames, silence, and its creation by id.
#include "lattix/faust/_GritAmp.h"
#include "lattix/nodes/project/networks/ShredDistortion.h"
#include "tests/lattix/nodes/project/networks/support/NetworkRig.h"
#include "tests/lattix/faust/FaustControls.h"
#include "tests/lattix/nodes/project/networks/StepLaw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

// a named namespace: the suite's sources are compiled together
namespace shred_distortion_network_tests
{
using Shred = ShredDistortion_impl::instance<1>;
using network_rig::sampleRate;
using network_rig::makeSpecs;
using network_rig::renderInPlace;
// 882 samples are 20 ms at 44.1 kHz. Ramp relies on this matching the network's own gain
// smoothing, so a change of the test rate or of the smoothing time needs a new count here.
constexpr int rampSteps = 882;     // 20 ms

// Each channel has its own amp. The indices follow the amp's parameter list: 0 depth, 1 gritz, 2
// tone, 3 tone frequency, 4 volume.
float control (Shred& s, int channel, int index)
{
    return *s.getAmp (channel).ui.parameters[(size_t) index]->zones[0];
}

// -100 dB and below count as silence, an exact zero instead of 0.00001.
float dbToFactor (double db)   { return db > -100.0 ? (float) std::pow (10.0, db * 0.05) : 0.0f; }

// Maps a fade position from 0 to 1 onto -100 to 0 dB along a skewed curve, then to a factor. Half
// power, 0.7071, gives 100 * 0.938 - 100, about -6.2 dB or a factor of 0.49. The test for zero
// keeps the logarithm away from it.
float fadeGain (double f)
{
    return f > 0.0 ? dbToFactor (100.0 * std::exp (std::log (f) / 5.42227) - 100.0) : 0.0f;
}

/** The settings the four knobs give, written out from their laws. */
struct Laws
{
    // Takes the knob values in their own units, clamping the mix, the tone frequency and the tone
    // gain as the network is expected to.
    Laws (double dryWet, double drive, double toneFrequency, double toneGain)
    {
        const auto v = dryWet / 100.0;
        dry = fadeGain (std::sqrt (juce::jlimit (0.0, 1.0, 1.0 - v)));
        wet = fadeGain (std::sqrt (juce::jlimit (0.0, 1.0, v)));

        const auto d = drive / 100.0;
        const auto a = juce::jlimit (0.0, 1.0, 1.0 - d);
        // Drive moves the two channels' depths in opposite directions, and the first alone is
        // stepped. At a drive of 73 the first is about 0.73 and the second 0.27.
        depth[0] = (float) network_laws::stepped (1.0 - a, 0.001);
        depth[1] = (float) a;
        gritz = (float) (100.0 * d);
        // The compensation rises from -6 dB at no drive to 0 dB at full drive, cut to tenths
        // toward zero: at 73 it is -1.62 dB, which becomes -1.6.
        gritCompensation = dbToFactor (network_laws::stepped (6.0 * d - 6.0, 0.1));

        // The skew is applied here and undone on the next line, so a frequency in range comes back
        // apart from rounding, while 6000 is clamped to 5000. At 100 Hz the position is zero, and
        // the check below avoids its logarithm.
        const auto nf = std::pow ((juce::jlimit (100.0, 5000.0, toneFrequency) - 100.0) / 4900.0, 0.409034);
        frequency = (float) (100.0 + 4900.0 * (nf > 0.0 ? std::exp (std::log (nf) / 0.409034) : 0.0));

        // Unlike the frequency, the tone gain keeps its skew: -6 dB is position 0.6, and 0.6 to
        // the power 1.35692 is 0.5, so the amp gets -7.5 dB.
        const auto n = std::pow ((juce::jlimit (-15.0, 0.0, toneGain) + 15.0) / 15.0, 1.35692);
        tone = (float) (-15.0 + 15.0 * n);
        // The further the tone is turned down, the more is added back, up to 3 dB before stepping;
        // the position 0.5 gives 1.5 dB.
        toneCompensation = dbToFactor (network_laws::stepped (3.0 * (1.0 - n), 0.1));
    }

    float dry, wet, depth[2], gritz, frequency, tone, gritCompensation, toneCompensation;
};

/** A linear gain ramp from unity, as the network's gains step after a reset. */
struct Ramp
{
    // The step is a product with the reciprocal of the length, in float, since the model is
    // compared with the network sample by sample.
    explicit Ramp (float to) : target (to), step ((to - 1.0f) * (1.0f / (float) rampSteps)) {}

    // Returns the gain before moving it, so the first sample gets unity and the 883rd the target.
    // The last step assigns the target itself, which drops the rounding gathered by the additions.
    float next()
    {
        const auto v = value;

        if (left > 0)
            value = --left == 0 ? target : value + step;

        return v;
    }

    float value = 1.0f, target, step;
    int left = rampSteps;
};

/** The network written out: a dry gain, and per channel the wet gain, one amp class and the two
    compensation gains.
*/
struct ShredModel
{
    // The amps are initialised first, because a Faust class's init puts its controls back to their
    // defaults and would undo the settings.
    explicit ShredModel (const Laws& laws)
        : dry (laws.dry), wet (laws.wet), toneComp (laws.toneCompensation), gritComp (laws.gritCompensation)
    {
        for (int c = 0; c < 2; ++c)
        {
            amps[c].init ((int) sampleRate);
            orvo::testing::FaustControls controls (amps[c]);
            controls.set ("Depth", laws.depth[c]);
            controls.set ("Gritz", laws.gritz);
            controls.set ("Tone", laws.tone);
            controls.set ("Tone Frequency", laws.frequency);
            controls.set ("Volume", 1.0f);
        }
    }

    // Each ramp advances once per frame and both channels share the value; advancing inside the
    // channel loop would run the ramps at double speed.
    void tick (float& l, float& r)
    {
        const auto gd = dry.next(), gw = wet.next(), gt = toneComp.next(), gg = gritComp.next();
        float* ch[2] = { &l, &r };

        for (int c = 0; c < 2; ++c)
        {
            // The wet gain sits before the amp, so it changes how hard the distortion is driven
            // and not just how loud it is. The input sample stays untouched until the dry part has
            // been taken from it.
            float in = gw * *ch[c], out = 0.0f;
            float* ins[1] = { &in };
            float* outs[1] = { &out };
            amps[c].compute (1, ins, outs);
            *ch[c] = gd * *ch[c] + gg * (gt * out);
        }
    }

    project::_GritAmp amps[2];
    Ramp dry, wet, toneComp, gritComp;
};

// Two sines whose frequencies are 3.7 apart in ratio; the step is in radians per sample. The peak
// can reach 1.5 times the amplitude.
std::vector<float> signal (size_t n, float amplitude, float step)
{
    std::vector<float> x (n);

    for (size_t i = 0; i < n; ++i)
        x[i] = amplitude * (std::sin ((float) i * step) + 0.5f * std::sin ((float) i * step * 3.7f));

    return x;
}

TEST (ShredDistortion, EachKnobReachesBothAmpsAndTheCompensationThroughItsLaw)
{
    struct Case { double dryWet, drive, toneFrequency, toneGain; };

    for (auto c : { Case { 1, 50, 1000, -6 }, Case { 100, 0, 6000, 0 }, Case { 30, 100, 100, -15 }, Case { 0, 73, 2500, -2.97 },
                    Case { 55, 12.5, 333, -10 } })
    {
        SCOPED_TRACE (juce::String (c.drive) + " " + juce::String (c.toneFrequency) + " " + juce::String (c.toneGain));
        // A new network for each case, so no setting is carried over from the case before.
        Shred s;
        s.setParameter (Shred::KnbDryWet, c.dryWet);
        s.setParameter (Shred::KnbDrive, c.drive);
        s.setParameter (Shred::KnbToneFrequency, c.toneFrequency);
        s.setParameter (Shred::KnbToneGain, c.toneGain);
        const Laws laws (c.dryWet, c.drive, c.toneFrequency, c.toneGain);

        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_NEAR (control (s, ch, 0), laws.depth[ch], 1e-6f);
            EXPECT_NEAR (control (s, ch, 1), laws.gritz, 1e-4f);
            EXPECT_NEAR (control (s, ch, 2), laws.tone, 1e-4f);
            EXPECT_NEAR (control (s, ch, 3), laws.frequency, 1e-2f);
            EXPECT_EQ (control (s, ch, 4), 1.0f);
        }

        EXPECT_NEAR (s.getDryGain().getTargetFactor(), laws.dry, 1e-6f);
        EXPECT_NEAR (s.getWetGain().getTargetFactor(), laws.wet, 1e-6f);
        EXPECT_NEAR (s.getToneCompensation().getTargetFactor(), laws.toneCompensation, 1e-6f);
        EXPECT_NEAR (s.getGritCompensation().getTargetFactor(), laws.gritCompensation, 1e-6f);
    }

    // the ends, each through its step reduction: an exact multiple of a step lands one step
    // nearer zero (6 dB as 5.9, a depth of 1 as 0.999, 3 dB as 2.9)
    Shred s;
    // These are the defaults, read before any knob is set.
    EXPECT_NEAR (control (s, 0, 2), -7.5f, 1e-4f);
    EXPECT_NEAR (s.getToneCompensation().getTargetFactor(), dbToFactor (1.5), 1e-6f);
    s.setParameter (Shred::KnbDrive, 0.0);
    EXPECT_EQ (control (s, 0, 0), 0.0f);
    EXPECT_EQ (control (s, 1, 0), 1.0f);
    EXPECT_EQ (control (s, 0, 1), 0.0f);
    EXPECT_NEAR (s.getGritCompensation().getTargetFactor(), dbToFactor (-5.9), 1e-6f);
    s.setParameter (Shred::KnbDrive, 100.0);
    EXPECT_FLOAT_EQ (control (s, 0, 0), 0.999f);
    EXPECT_EQ (control (s, 1, 0), 0.0f);
    EXPECT_EQ (control (s, 0, 1), 100.0f);
    EXPECT_EQ (s.getGritCompensation().getTargetFactor(), 1.0f);
    s.setParameter (Shred::KnbToneGain, -15.0);
    EXPECT_EQ (control (s, 1, 2), -15.0f);
    EXPECT_NEAR (s.getToneCompensation().getTargetFactor(), dbToFactor (2.9), 1e-6f);
    s.setParameter (Shred::KnbToneGain, 0.0);
    EXPECT_EQ (control (s, 1, 2), 0.0f);
    EXPECT_EQ (s.getToneCompensation().getTargetFactor(), 1.0f);
    s.setParameter (Shred::KnbToneFrequency, 6000.0);
    // A value above the range is held at its upper end, 5000 Hz.
    EXPECT_NEAR (control (s, 1, 3), 5000.0f, 1e-2f);
    s.setParameter (Shred::KnbToneFrequency, 100.0);
    EXPECT_NEAR (control (s, 0, 3), 100.0f, 1e-4f);

    // -2.97 dB of compensation is truncated toward zero, to -2.9 dB
    s.setParameter (Shred::KnbDrive, 50.5);
    EXPECT_NEAR (s.getGritCompensation().getTargetFactor(), dbToFactor (-2.9), 1e-6f);
}

TEST (ShredDistortion, ItsOutputIsTheAmpClassPerChannelWithItsGainsAtEveryBlockSize)
{
    // The model does not depend on the block size, so each size, from single samples to 4096, must
    // give the same output within the tolerance.
    for (int blockSize : { 1, 2, 3, 4, 64, 441, 4096 })
    {
        SCOPED_TRACE (blockSize);
        Shred s;
        s.setParameter (Shred::KnbDryWet, 60.0);
        s.setParameter (Shred::KnbDrive, 80.0);
        s.setParameter (Shred::KnbToneFrequency, 1800.0);
        s.setParameter (Shred::KnbToneGain, -4.0);
        s.prepare (makeSpecs (blockSize));
        // The reset starts the gains at unity, which is where Ramp begins; without it the two
        // would differ during the first 20 ms.
        s.reset();

        ShredModel model (Laws (60.0, 80.0, 1800.0, -4.0));

        auto l = signal (12000, 0.6f, 0.02f), r = signal (12000, 0.4f, 0.05f);
        // The copies are taken before rendering, which overwrites l and r.
        auto ml = l, mr = r;
        renderInPlace (s, l, r, blockSize);

        for (size_t i = 0; i < ml.size(); ++i)
            model.tick (ml[i], mr[i]);

        for (size_t i = 0; i < l.size(); ++i)
        {
            ASSERT_NEAR (l[i], ml[i], 2e-5f) << i;
            ASSERT_NEAR (r[i], mr[i], 2e-5f) << i;
        }
    }
}

TEST (ShredDistortion, EachChannelHasItsOwnAmp)
{
    Shred s;
    s.setParameter (Shred::KnbDryWet, 100.0);
    s.prepare (makeSpecs (512));
    s.reset();

    auto l = signal (4096, 0.8f, 0.03f);
    std::vector<float> r (4096, 0.0f);
    renderInPlace (s, l, r, 512);

    // The check is for exact zeros: any leak from the loud left channel would show.
    for (auto x : r)
        ASSERT_EQ (x, 0.0f);

    // Makes sure the left channel did sound, so that the silence on the right means something.
    EXPECT_GT (*std::max_element (l.begin(), l.end()), 0.01f);
}

TEST (ShredDistortion, FramesPassTheInputScaledByTheGainsAlone)
{
    Shred s;
    s.setParameter (Shred::KnbDryWet, 40.0);
    // Full drive and a tone gain of 0 dB both give a compensation factor of exactly 1, which
    // leaves the dry and wet gains as the sole scaling.
    s.setParameter (Shred::KnbDrive, 100.0);
    s.setParameter (Shred::KnbToneGain, 0.0);
    s.prepare (makeSpecs (1));
    s.reset();

    const Laws laws (40.0, 100.0, 1000.0, 0.0);
    float a = 0.0f, b = 0.0f;

    // 2000 frames outlast the 882-step ramps, so the last frame is scaled by the final gains. The
    // inputs are set anew each time because the call overwrites them.
    for (int i = 0; i < 2000; ++i)
    {
        a = 0.9f, b = -0.6f;
        s.processStereoFrame (a, b);
    }

    EXPECT_FLOAT_EQ (a, 0.9f * (laws.dry + laws.wet));
    EXPECT_FLOAT_EQ (b, -0.6f * (laws.dry + laws.wet));
}

TEST (ShredDistortion, SilenceGivesSilenceAndAMinuteOfItAfterALoudSoundIsNoSlower)
{
    network_rig::expectAMinuteOfSilenceEndsSilentAndNoSlower<Shred> ({ { Shred::KnbDryWet, 100.0 }, { Shred::KnbDrive, 100.0 } }, { 1e-10f, network_rig::LoudSound::noise (13), true });
}

TEST (ShredDistortion, TheRegistryCreatesItByIdAndRefusesAVoice)
{
    network_rig::expectTheRegistryCreatesItAndItRefusesAVoice ("ShredDistortion", 4, false);
}

} // namespace shred_distortion_network_tests
