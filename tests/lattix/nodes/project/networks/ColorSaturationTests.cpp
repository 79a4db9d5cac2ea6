// The diode and tube colour networks: their knobs into the saturators' controls, their output
// against JUCE's oversampler run by hand around the saturator class at four times the rate with
// the equal-power gains, at every block size; unprepared blocks, frames, silence, and their
// creation by id.
#include "lattix/faust/_VarnoColorDiode.h"
#include "lattix/faust/_VarnoColorTube.h"
#include "lattix/nodes/project/networks/ColorDiode.h"
#include "lattix/nodes/project/networks/ColorTube.h"
#include "tests/lattix/nodes/project/networks/support/NetworkRig.h"
#include "tests/lattix/faust/FaustControls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

// a named namespace: the suite's sources are compiled together
namespace color_saturation_network_tests
{
using Diode = ColorDiode_impl::instance<1>;
using Tube = ColorTube_impl::instance<1>;
using network_rig::sampleRate;
using network_rig::makeSpecs;
using network_rig::renderInPlace;
constexpr int rampSteps = 3528;     // 20 ms at four times the rate

// Maps a crossfade position to a gain through decibels: 100 * f^(1 / 5.42227) - 100. A position of
// 1 gives 0 dB and a gain of 1; sqrt (0.5) gives about -6.19 dB and a gain of 0.49. Zero returns
// early because its logarithm is minus infinity.
float fadeGain (double f)
{
    if (f <= 0.0)
        return 0.0f;

    const auto db = 100.0 * std::exp (std::log (f) / 5.42227) - 100.0;
    return db > -100.0 ? (float) std::pow (10.0, db * 0.05) : 0.0f;
}

// Linear glide from 1 to the target, counted in oversampled frames. Both gains start at 1 whatever
// the mix, so the comparison covers the first 20 ms of a run as well as the settled part.
struct Ramp
{
    explicit Ramp (float to) : target (to), step ((to - 1.0f) * (1.0f / (float) rampSteps)) {}

    float next()
    {
        // Returns the value before the step, so the first frame gets exactly 1 and the target is
        // first returned on call 3529. Returning the stepped value would put the model one
        // oversampled frame ahead.
        const auto v = value;

        if (left > 0)
            value = --left == 0 ? target : value + step;

        return v;
    }

    float value = 1.0f, target, step;
    int left = rampSteps;
};

/** What differs between the two: the saturator class and the labels of the four knobs. */
struct DiodeKind
{
    using Network = Diode;
    using Dsp = project::_VarnoColorDiode;
    // The order has to follow the network's knobs from KnbDrive upwards, since the same index
    // picks the label here and the knob there.
    static constexpr const char* labels[4] = { "Drive", "Tone", "Bias", "Output" };
};

struct TubeKind
{
    using Network = Tube;
    using Dsp = project::_VarnoColorTube;
    // The third knob is still KnbBias on the network, but the tube's control carries the label
    // Warmth.
    static constexpr const char* labels[4] = { "Drive", "Tone", "Warmth", "Output" };
};

/** JUCE's oversampler around the saturator class at four times the rate, with the two gains. */
template <typename Kind>
struct ColorModel
{
    // The second argument of the oversampler is an exponent: two stages of doubling give four
    // times the rate. At a mix of 25 the wet position is sqrt (0.25) = 0.5 and the dry one sqrt
    // (0.75), about 0.87, before fadeGain turns them into gains.
    ColorModel (double dryWet, const std::array<float, 4>& knobs, int blockSize)
        : dry (fadeGain (std::sqrt (juce::jlimit (0.0, 1.0, 1.0 - dryWet / 100.0)))),
          wet (fadeGain (std::sqrt (juce::jlimit (0.0, 1.0, dryWet / 100.0)))),
          oversampler (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false)
    {
        oversampler.initProcessing ((size_t) blockSize);
        // Initialising a Faust class puts its controls back to their defaults, so the knobs have
        // to be set after this call.
        dsp.init ((int) sampleRate * 4);
        orvo::testing::FaustControls controls (dsp);

        for (int i = 0; i < 4; ++i)
            controls.set (Kind::labels[i], knobs[(size_t) i]);

        wetBuffer[0].resize ((size_t) blockSize * 4);
        wetBuffer[1].resize ((size_t) blockSize * 4);
    }

    // Takes at most the blockSize given to the constructor, because the oversampler and wetBuffer
    // are sized for it.
    void process (float* l, float* r, int n)
    {
        float* ch[2] = { l, r };
        juce::dsp::AudioBlock<float> block (ch, 2, (size_t) n);
        auto up = oversampler.processSamplesUp (block);
        const auto m = (int) up.getNumSamples();
        // These point into the oversampler's own memory. The saturator writes to wetBuffer instead
        // of over them, since the mix below still needs the dry samples.
        float* ins[2] = { up.getChannelPointer (0), up.getChannelPointer (1) };
        float* outs[2] = { wetBuffer[0].data(), wetBuffer[1].data() };
        dsp.compute (m, ins, outs);

        for (int i = 0; i < m; ++i)
        {
            // The gains advance once per frame, outside the channel loop. Stepping them per
            // channel would halve the glide time and give left and right different gains.
            const auto gd = dry.next(), gw = wet.next();

            for (int c = 0; c < 2; ++c)
                ins[c][i] = gd * ins[c][i] + gw * outs[c][i];
        }

        // Reads the mix from the oversampler's memory and writes it to the caller's block. The dry
        // part passes both filters too, so it stays aligned with the wet part.
        oversampler.processSamplesDown (block);
    }

    Ramp dry, wet;
    juce::dsp::Oversampling<float> oversampler;
    typename Kind::Dsp dsp;
    std::vector<float> wetBuffer[2];
};

// The two sines together can reach 1.5 times the amplitude, so 0.7 drives the saturators slightly
// past full scale.
std::vector<float> signal (size_t n, float amplitude, float step)
{
    std::vector<float> x (n);

    for (size_t i = 0; i < n; ++i)
        x[i] = amplitude * (std::sin ((float) i * step) + 0.5f * std::sin ((float) i * step * 4.3f));

    return x;
}

template <typename Kind>
void expectLikeTheModel (double dryWet, std::array<float, 4> knobs)
{
    using Network = typename Kind::Network;

    // The network and the model are built anew for each size, so both start their gain glides at
    // sample 0. The 6000 frames outlast the glide of 882 frames at the base rate, and with blocks
    // of 441 the last one is 267 long.
    for (int blockSize : { 1, 2, 3, 4, 64, 441, 4096 })
    {
        SCOPED_TRACE (juce::String (blockSize) + " dry/wet " + juce::String (dryWet) + " drive " + juce::String (knobs[0]));
        Network n;
        n.setParameter (Network::KnbDryWet, dryWet);

        // Relies on the four knobs having consecutive indices starting at KnbDrive.
        for (int i = 0; i < 4; ++i)
            n.setParameter (Network::KnbDrive + i, knobs[(size_t) i]);

        n.prepare (makeSpecs (blockSize));
        n.reset();

        ColorModel<Kind> model (dryWet, knobs, blockSize);

        auto l = signal (6000, 0.7f, 0.02f), r = signal (6000, 0.2f, 0.09f);
        auto ml = l, mr = r;
        renderInPlace (n, l, r, blockSize);

        for (size_t pos = 0; pos < ml.size(); pos += (size_t) blockSize)
            model.process (ml.data() + pos, mr.data() + pos, (int) std::min ((size_t) blockSize, ml.size() - pos));

        for (size_t i = 0; i < l.size(); ++i)
        {
            ASSERT_NEAR (l[i], ml[i], 2e-5f) << i;
            ASSERT_NEAR (r[i], mr[i], 2e-5f) << i;
        }
    }
}

TEST (ColorSaturation, TheDiodeIsItsClipperAtFourTimesTheRateMixedAtEqualPower)
{
    // The three mixes cover equal gains of about 0.49, a silent dry path and a silent wet path. In
    // the last case the signal still passes the oversampling filters, so the output is not simply
    // the input.
    expectLikeTheModel<DiodeKind> (50.0, { 8.0f, 9000.0f, 62.0f, -3.0f });
    expectLikeTheModel<DiodeKind> (100.0, { 12.0f, 2500.0f, 10.0f, 3.0f });
    expectLikeTheModel<DiodeKind> (0.0, { 4.0f, 20000.0f, 100.0f, -18.0f });
}

TEST (ColorSaturation, TheTubeIsItsModelAtFourTimesTheRateMixedAtEqualPower)
{
    expectLikeTheModel<TubeKind> (50.0, { 7.0f, 11500.0f, 58.0f, -3.0f });
    expectLikeTheModel<TubeKind> (100.0, { 12.0f, 3000.0f, 90.0f, 6.0f });
    expectLikeTheModel<TubeKind> (25.0, { 0.0f, 1200.0f, 0.0f, 0.0f });
}

TEST (ColorSaturation, EachKnobReachesItsControlAndTheMixItsGains)
{
    Diode d;
    Tube t;
    // The controls are indexed in another order than the knobs: Bias, Drive, Output, Tone for the
    // diode and Drive, Output, Tone, Warmth for the tube. That is why KnbBias shows up at 0 in one
    // and at 3 in the other.
    auto zone = [] (auto& faust, int i) { return *faust.ui.parameters[(size_t) i]->zones[0]; };

    // the defaults, and the controls' own clamping left to the saturators
    EXPECT_EQ (zone (d.getSaturator(), 0), 62.0f);
    EXPECT_EQ (zone (d.getSaturator(), 1), 8.0f);
    EXPECT_EQ (zone (d.getSaturator(), 2), -3.0f);
    EXPECT_EQ (zone (d.getSaturator(), 3), 9000.0f);
    EXPECT_EQ (zone (t.getSaturator(), 0), 7.0f);
    EXPECT_EQ (zone (t.getSaturator(), 1), -3.0f);
    EXPECT_EQ (zone (t.getSaturator(), 2), 11500.0f);
    EXPECT_EQ (zone (t.getSaturator(), 3), 58.0f);

    d.setParameter (Diode::KnbBias, 17.5);
    t.setParameter (Tube::KnbBias, 33.0);
    EXPECT_EQ (zone (d.getSaturator(), 0), 17.5f);
    EXPECT_EQ (zone (t.getSaturator(), 3), 33.0f);

    // The gain at the even mix, sqrt (0.5) on the decibel curve, about 0.49. It is checked before
    // the mix knob is touched, so it also pins the default of 50. The targets are read without
    // rendering, as a knob moves the target at once.
    const auto half = (float) std::pow (10.0, -6.1917 / 20.0);
    EXPECT_NEAR (d.getDryGain().getTargetFactor(), half, 1e-4f);
    EXPECT_NEAR (t.getWetGain().getTargetFactor(), half, 1e-4f);
    d.setParameter (Diode::KnbDryWet, 0.0);
    EXPECT_EQ (d.getDryGain().getTargetFactor(), 1.0f);
    EXPECT_EQ (d.getWetGain().getTargetFactor(), 0.0f);
    d.setParameter (Diode::KnbDryWet, 100.0);
    EXPECT_EQ (d.getDryGain().getTargetFactor(), 0.0f);
    EXPECT_EQ (d.getWetGain().getTargetFactor(), 1.0f);
}

TEST (ColorSaturation, UnpreparedBlocksAndFramesPassUnchanged)
{
    Diode d;
    auto l = signal (256, 0.5f, 0.1f), r = signal (256, 0.5f, 0.2f);
    const auto l0 = l, r0 = r;
    renderInPlace (d, l, r, 256);
    EXPECT_EQ (l, l0);
    EXPECT_EQ (r, r0);

    d.prepare (makeSpecs (256));
    d.reset();

    // The mix is still at its even default, so two gains of 0.49 would turn 0.3 into about 0.294.
    // Exact equality shows that single frames bypass the gains as well as the saturator.
    for (int i = 0; i < 1000; ++i)
    {
        float a = 0.3f, b = -0.7f;
        d.processStereoFrame (a, b);
        ASSERT_EQ (a, 0.3f);
        ASSERT_EQ (b, -0.7f);
    }

    // a block longer than prepared passes as it is
    auto longL = signal (512, 0.5f, 0.1f), longR = longL;
    const auto longL0 = longL;
    float* ch[2] = { longL.data(), longR.data() };
    lattix::BlockData block { ch, nullptr, 512, 0, 2 };
    d.process (block);
    EXPECT_EQ (longL, longL0);
}

/** Silence from a cleared state, then a loud second and a minute of silence: the peak of the
    last second and the CPU time of the first and the last.
*/
template <typename Network>
void expectSilenceAfterALoudSecond (float lastSecondBound)
{
    // At a mix of 100 the dry gain settles at 0, so what remains after the loud sound comes from
    // the saturator path.
    network_rig::expectAMinuteOfSilenceEndsSilentAndNoSlower<Network> ({ { Network::KnbDryWet, 100.0 }, { Network::KnbDrive, 12.0 } }, { lastSecondBound, network_rig::LoudSound::noise (19), true });
}

TEST (ColorSaturation, SilenceGivesSilenceAndAMinuteOfItAfterALoudSoundIsNoSlower)
{
    expectSilenceAfterALoudSecond<Diode> (1e-10f);
    expectSilenceAfterALoudSecond<Tube> (1e-10f);
}

TEST (ColorSaturation, TheRegistryCreatesEachByIdAndRefusesAVoice)
{
    for (const auto* id : { "ColorDiode", "ColorTube" })
    {
        SCOPED_TRACE (id);
        ASSERT_NO_FATAL_FAILURE (network_rig::expectTheRegistryCreatesItAndItRefusesAVoice (id, 5, true));
    }
}

} // namespace color_saturation_network_tests
