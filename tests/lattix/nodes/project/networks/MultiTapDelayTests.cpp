#include "engine/foundation/tempo/TempoSyncer.h"
#include "lattix/nodes/project/networks/MultiTapDelay.h"
#include "tests/lattix/nodes/project/networks/support/NetworkRig.h"
#include "tests/lattix/nodes/project/networks/StepLaw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// a named namespace: the suite's sources are compiled together
namespace multi_tap_delay_network_tests
{
using MultiTap = MultiTapDelay_impl::instance<1>;
using network_rig::sampleRate;
using network_rig::Host;
using network_rig::makeSpecs;

/** An impulse on both channels through a fresh network, by blocks (or frames for size 1). */
std::vector<float> renderImpulse (MultiTap& n, int blockSize, int length, bool frames = false, int at = 0)
{
    n.prepare (makeSpecs (frames ? 1 : blockSize));
    n.reset();

    std::vector<float> l ((size_t) length, 0.0f), r ((size_t) length, 0.0f);
    l[(size_t) at] = r[(size_t) at] = 1.0f;

    if (frames)
    {
        for (size_t i = 0; i < l.size(); ++i)
            n.processStereoFrame (l[i], r[i]);
    }
    else
    {
        for (int pos = 0; pos < length; pos += blockSize)
        {
            float* ch[2] = { l.data() + pos, r.data() + pos };
            lattix::BlockData d;
            d.channels = ch;
            d.numChannels = 2;
            d.numSamples = juce::jmin (blockSize, length - pos);
            n.process (d);
        }
    }

    l.insert (l.end(), r.begin(), r.end());
    return l;
}

double energy (const std::vector<float>& x, int from, int to)
{
    double e = 0.0;

    for (int i = from; i < to; ++i)
        e += (double) x[(size_t) i] * x[(size_t) i];

    return e;
}

constexpr int tapSamples = 6615;    // 150 ms at 44.1 kHz

// all four taps of a channel at the base time, so the echoes sit on one known sample
void setEqualTaps (MultiTap& n, double feedback)
{
    n.setParameter (MultiTap::KnbTimeSpread, 0.0);
    n.setParameter (MultiTap::KnbFeedback, feedback);
}

TEST (MultiTapDelayNetwork, RefusesAnyChannelCountButTwo)
{
    MultiTap n;
    EXPECT_THROW (n.prepare (makeSpecs (512, 1)), lattix::Error);
    EXPECT_NO_THROW (n.prepare (makeSpecs (512, 2)));
}

template <int C, int T>
void expectTap (MultiTap& n, double delaySamples, double frequency)
{
    EXPECT_NEAR ((n.getTapDelay<C, T>().getDelayInSamples()), delaySamples, 0.02) << C << " " << T;
    EXPECT_NEAR ((n.getTapFilter<C, T>().getFilters().getFirst().getFrequency()), frequency, frequency * 1.0e-4) << C << " " << T;
}

// The tap times are the base time times 1, 1 + b, 1 + 2b, 1 + 3b and the filter frequencies the
// base frequency times 1 + b, 1 + 3b, 1 + 7b, 1 + 15b (b a quarter of the spread), both
// channels alike; a delay is held at its 1000 ms limit.
TEST (MultiTapDelayNetwork, SpreadsTheTapTimesAndFilterFrequenciesFromTheirBaseValues)
{
    struct Case { double time, timeSpread, filter, freqSpread; };

    for (const auto& c : { Case { 150.0, 3.0, 200.0, 3.0 }, Case { 2000.0, 0.0, 20.0, 0.0 }, Case { 600.0, 4.0, 1000.0, 1.234 },
                           Case { 37.5, 0.5, 555.0, 4.0 } })
    {
        MultiTap n;
        n.setParameter (MultiTap::KnbTime, c.time);
        n.setParameter (MultiTap::KnbTimeSpread, c.timeSpread);
        n.setParameter (MultiTap::KnbFilter, c.filter);
        n.setParameter (MultiTap::KnbFreqSpread, c.freqSpread);
        n.prepare (makeSpecs (512));
        n.reset();

        // the spreads' 0.01 step reduces as v - fmod (v, step), so exact multiples lose a step
        const auto tb = network_laws::stepped (c.timeSpread, 0.01) * 0.25;
        const auto fb = network_laws::stepped (c.freqSpread, 0.01) * 0.25;
        const auto value = std::pow (std::pow ((c.filter - 20.0) / 980.0, 0.409034), 1.0 / 0.430677);
        const auto base = 20.0 + 980.0 * value;

        const auto samples = [&] (double k) { return std::min (44100.0, c.time * (1.0 + k * tb) * 0.001 * sampleRate); };
        const auto hz = [&] (double m) { return juce::jlimit (20.0, 20000.0, base * (1.0 + m * fb)); };

        expectTap<0, 0> (n, samples (0), hz (1));
        expectTap<0, 1> (n, samples (1), hz (3));
        expectTap<0, 2> (n, samples (2), hz (7));
        expectTap<0, 3> (n, samples (3), hz (15));
        expectTap<1, 0> (n, samples (0), hz (1));
        expectTap<1, 1> (n, samples (1), hz (3));
        expectTap<1, 2> (n, samples (2), hz (7));
        expectTap<1, 3> (n, samples (3), hz (15));
    }
}

TEST (MultiTapDelayNetwork, AllDryPassesTheInputUnchangedAndSendsNothingIntoTheTaps)
{
    MultiTap n;
    n.setParameter (MultiTap::KnbDryWet, 0.0);

    // after the reset the wet gain glides from 0 dB to silence over 20 ms: the impulse comes later
    const int at = 1000;
    const int length = 3 * tapSamples;
    const auto out = renderImpulse (n, 512, length, false, at);

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_FLOAT_EQ (out[(size_t) (c * length + at)], 1.0f);
        EXPECT_EQ (energy (out, c * length + at + 1, (c + 1) * length), 0.0);
    }
}

// Frame by frame the receives and sends are idle: one echo per tap, whatever the feedback.
TEST (MultiTapDelayNetwork, DrivenByFramesAnImpulseGivesOneEchoPerTapWithoutFeedback)
{
    MultiTap n;
    setEqualTaps (n, 100.0);
    const int length = 4 * tapSamples;
    const auto out = renderImpulse (n, 1, length, true);

    for (int c = 0; c < 2; ++c)
    {
        const auto base = c * length;
        EXPECT_EQ (energy (out, base + 1, base + tapSamples - 2), 0.0) << c;

        const auto echo = energy (out, base + tapSamples - 2, base + 2 * tapSamples - 100);
        const auto second = energy (out, base + 2 * tapSamples - 100, base + 2 * tapSamples + 2000);
        EXPECT_GT (echo, 1.0e-4) << c;
        EXPECT_LT (second, echo * 1.0e-4) << c;
    }
}

// By blocks each loop closes over its 8-sample ring: the second echo comes a delay time plus
// eight samples after the first, and it is the same at every block size but 1.
TEST (MultiTapDelayNetwork, DrivenByBlocksEachTapFeedsBackAfterItsTimePlusEightSamples)
{
    const int length = 3 * tapSamples;
    std::vector<float> reference;

    for (const int blockSize : { 2, 3, 4, 8, 13, 64, 512, 4096 })
    {
        MultiTap n;
        setEqualTaps (n, 100.0);
        const auto out = renderImpulse (n, blockSize, length);

        for (int c = 0; c < 2; ++c)
        {
            const auto base = c * length;
            EXPECT_EQ (energy (out, base + 1, base + tapSamples - 2), 0.0);
            const auto secondStart = base + 2 * tapSamples + 8 - 2;
            EXPECT_LT (energy (out, base + 2 * tapSamples - 200, secondStart), energy (out, secondStart, secondStart + 200) * 1.0e-2)
                << blockSize;
            EXPECT_GT (energy (out, secondStart, secondStart + 2000), 1.0e-8) << blockSize;
        }

        if (reference.empty())
            reference = out;
        else
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_NEAR (out[i], reference[i], 1.0e-5f) << blockSize << " " << i;
    }
}

void runSilence (MultiTap& n, int numBlocks)
{
    std::vector<float> l (512, 0.0f), r (512, 0.0f);

    for (int b = 0; b < numBlocks; ++b)
    {
        float* ch[2] = { l.data(), r.data() };
        lattix::BlockData d;
        d.channels = ch;
        d.numChannels = 2;
        d.numSamples = 512;
        n.process (d);
    }
}

// Synced, the tempo index is truncated and held within 0..18; the taps follow the host tempo,
// all together, gliding there over 100 ms in once-per-block steps.
TEST (MultiTapDelayNetwork, SyncedTapsFollowTheHostTempoAndTheTempoIndexIsClamped)
{
    Host host (120.0);
    auto specs = makeSpecs (512);
    specs.voiceIndex = &host.handler;

    const auto tapTimes = [&] (double tempoIndex)
    {
        MultiTap n;
        n.setParameter (MultiTap::BtnTempoSync, 1.0);
        n.setParameter (MultiTap::KnbTempo, tempoIndex);
        n.prepare (specs);
        n.reset();
        return std::vector<float> { n.getTapDelay<0, 0>().getDelayInSamples(), n.getTapDelay<1, 1>().getDelayInSamples() };
    };

    EXPECT_EQ (tapTimes (25.0), tapTimes (18.0));
    EXPECT_EQ (tapTimes (6.9), tapTimes (6.0));
    EXPECT_NE (tapTimes (6.0), tapTimes (7.0));

    MultiTap n;
    n.setParameter (MultiTap::BtnTempoSync, 1.0);
    n.setParameter (MultiTap::KnbTempo, 6.0);
    n.prepare (specs);
    n.reset();
    const auto before = n.getTapDelay<0, 0>().getDelayInSamples();
    const auto before2 = n.getTapDelay<1, 1>().getDelayInSamples();
    ASSERT_GT (before, 0.0f);

    host.syncer.onTempoChange (240.0);
    runSilence (n, 2);      // a ramp step reports the value before it
    const auto oneStep = n.getTapDelay<0, 0>().getDelayInSamples();
    EXPECT_LT (oneStep, before);
    EXPECT_GT (oneStep, before * 0.5f + 1.0f);    // still gliding

    runSilence (n, 20);
    EXPECT_NEAR ((n.getTapDelay<0, 0>().getDelayInSamples()), before * 0.5f, 0.05f);
    EXPECT_NEAR ((n.getTapDelay<1, 1>().getDelayInSamples()), before2 * 0.5f, 0.05f);
}

} // namespace multi_tap_delay_network_tests
