#include "engine/foundation/tempo/TempoSyncer.h"
#include "lattix/nodes/project/networks/Tremolo.h"
#include "tests/lattix/nodes/project/networks/support/NetworkRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

// a named namespace: the suite's sources are compiled together
namespace tremolo_network_tests
{
using Tremolo = Tremolo_impl::instance<1>;
using network_rig::sampleRate;
using network_rig::Host;

/** The gain an LFO value (or a linear fade) gives: -100..0 dB with a skew of 5.42227. */
float gainFactor (double n)
{
    const auto db = -100.0 + 100.0 * std::exp (std::log (n) / 5.42227);
    return db > -100.0 ? (float) std::pow (10.0, db * 0.05) : 0.0f;
}

/** Runs blocks of silence and records each channel gain's target after every block. */
struct Trace
{
    std::vector<float> left, right;
};

Trace run (Tremolo& t, int blockSize, int numSamples, float level = 0.0f)
{
    Trace trace;
    std::vector<float> l ((size_t) blockSize), r ((size_t) blockSize);
    float* ch[2] = { l.data(), r.data() };

    for (int pos = 0; pos < numSamples; pos += blockSize)
    {
        std::fill (l.begin(), l.end(), level);
        std::fill (r.begin(), r.end(), level);
        lattix::BlockData d { ch, nullptr, blockSize, 0, 2 };
        t.process (d);
        trace.left.push_back (t.getChannelGain (0).getTargetFactor());
        trace.right.push_back (t.getChannelGain (1).getTargetFactor());
    }

    return trace;
}

/** Upward crossings of the midpoint between the smallest and the largest value. */
int countCycles (const std::vector<float>& v)
{
    const auto [lo, hi] = std::minmax_element (v.begin(), v.end());
    const auto mid = 0.5f * (*lo + *hi);
    int n = 0;

    for (size_t i = 1; i < v.size(); ++i)
        if (v[i - 1] < mid && v[i] >= mid)
            ++n;

    return n;
}

std::unique_ptr<Tremolo> makeTremolo (int blockSize, double depth, double rate, double offset = 0.0)
{
    auto t = std::make_unique<Tremolo>();
    t->setParameter (Tremolo::KnbDepth, depth);
    t->setParameter (Tremolo::KnbRate, rate);
    t->setParameter (Tremolo::KnbOffset, offset);
    t->prepare ({ sampleRate, blockSize, 2, nullptr });
    return t;
}

TEST (Tremolo, NoDepthHoldsBothChannelGainsAtAQuarter)
{
    for (const auto blockSize : { 1, 64, 512 })
    {
        auto t = makeTremolo (blockSize, 0.0, 3.0);
        const auto trace = run (*t, blockSize, 8192);

        // m = 0.5 constant: 100 x 0.5^(1 / 5.42227) - 100, about -12 dB
        SCOPED_TRACE (blockSize);
        EXPECT_NEAR (trace.left.back(), gainFactor (0.5), 1e-6f);
        EXPECT_NEAR (trace.right.back(), gainFactor (0.5), 1e-6f);
        EXPECT_NEAR (gainFactor (0.5), 0.2519f, 0.001f);
    }
}

TEST (Tremolo, TheSweepRunsAtTheSetRateAtEveryBlockSize)
{
    // 5 Hz for ten seconds; blocks of 100 (not a multiple of 8) and of fewer than 8 samples
    // keep the rate, since the samples a block leaves over count towards the next one
    for (const auto blockSize : { 1, 4, 64, 100, 512 })
    {
        auto t = makeTremolo (blockSize, 100.0, 5.0);
        const auto trace = run (*t, blockSize, 10 * 44100);

        SCOPED_TRACE (blockSize);
        EXPECT_EQ (countCycles (trace.left), 50);

        const auto [lo, hi] = std::minmax_element (trace.left.begin(), trace.left.end());
        EXPECT_LT (*lo, 0.01f);         // down to silence
        EXPECT_GT (*hi, 0.99f);         // up to unity
    }
}

/** The correlation of a[i] and b[i + shift] from index from on. */
double correlate (const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t shift)
{
    const auto n = a.size() - shift - from;
    double ma = 0.0, mb = 0.0;

    for (size_t i = from; i < from + n; ++i)
    {
        ma += a[i];
        mb += b[i + shift];
    }

    ma /= (double) n;
    mb /= (double) n;
    double c = 0.0, aa = 0.0, bb = 0.0;

    for (size_t i = from; i < from + n; ++i)
    {
        c += (a[i] - ma) * (b[i + shift] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i + shift] - mb) * (b[i + shift] - mb);
    }

    return c / std::sqrt (aa * bb);
}

TEST (Tremolo, AnOffsetOfAHundredPutsTheRightChannelHalfACycleBehind)
{
    // 4 Hz in blocks of 64: half a cycle is 86 blocks; the phase ramp is done after 100 ms
    const size_t from = 200, halfCycle = 86;

    auto same = makeTremolo (64, 100.0, 4.0, 0.0);
    const auto a = run (*same, 64, 44100);
    EXPECT_GT (correlate (a.left, a.right, from, 0), 0.9999);

    auto alternating = makeTremolo (64, 100.0, 4.0, 100.0);
    const auto b = run (*alternating, 64, 44100);
    EXPECT_LT (correlate (b.left, b.right, from, 0), 0.0);
    EXPECT_GT (correlate (b.left, b.right, from, halfCycle), 0.99);
}

TEST (Tremolo, TheWaveformKnobTruncatesBeforeItPicksAMode)
{
    struct Case { double value; int mode; };

    // 1 "Sine", 2 "Saw", 3 "Triangle", 4 "Square" are the oscillator's modes 0-3
    const Case cases[] = { { 1.0, 0 }, { 2.0, 1 }, { 3.0, 2 }, { 3.9, 2 }, { 4.0, 3 } };

    for (const auto& c : cases)
    {
        auto t = std::make_unique<Tremolo>();
        t->setParameter (Tremolo::KnbWaveform, c.value);
        t->prepare ({ sampleRate, 64, 2, nullptr });
        run (*t, 64, 64);

        EXPECT_EQ (t->getOscillator (0).getMode(), c.mode) << c.value;
        EXPECT_EQ (t->getOscillator (1).getMode(), c.mode) << c.value;
    }
}

TEST (Tremolo, TheLfoSplitDoublesTheSignalBeforeTheCentredAndTheSpreadPanners)
{
    struct Case { double spread; float left, right; };

    // constant 1, no depth, wet only: 2 x 0.2519 into the pan stage; the balanced panner C
    // passes it as it is, panner S at -v halves the right side at v = 0.5 and silences it at 1
    const auto g = 2.0f * gainFactor (0.5);
    const Case cases[] = {
        { 0.0, 2.0f * g, 2.0f * g },
        { 50.0, 2.0f * g, 1.5f * g },
        { 100.0, 2.0f * g, 1.0f * g },
    };

    for (const auto& c : cases)
    {
        auto t = std::make_unique<Tremolo>();
        t->setParameter (Tremolo::KnbDryWet, 100.0);
        t->setParameter (Tremolo::KnbDepth, 0.0);
        t->setParameter (Tremolo::KnbSpread, c.spread);
        t->prepare ({ sampleRate, 64, 2, nullptr });

        std::vector<float> l (64), r (64);
        float* ch[2] = { l.data(), r.data() };
        lattix::BlockData d { ch, nullptr, 64, 0, 2 };

        // long enough for the channel gains' 20 ms glide
        for (int b = 0; b < 100; ++b)
        {
            std::fill (l.begin(), l.end(), 1.0f);
            std::fill (r.begin(), r.end(), 1.0f);
            t->process (d);
        }

        // the dry/wet knob's 100 truncates to 99.9, which leaves the dry part at about -72 dB
        SCOPED_TRACE (c.spread);
        EXPECT_NEAR (l[63], c.left, 2e-3f);
        EXPECT_NEAR (r[63], c.right, 2e-3f);
    }
}

TEST (Tremolo, ASyncedRateFollowsTheHostTempo)
{
    for (const auto bpm : { 120.0, 60.0 })
    {
        Host host (bpm);
        auto t = std::make_unique<Tremolo>();
        t->setParameter (Tremolo::KnbDepth, 100.0);
        t->setParameter (Tremolo::BtnSync, 1.0);
        t->setParameter (Tremolo::KnbTempo, 11.0);
        t->prepare ({ sampleRate, 128, 2, &host.handler });

        const auto periodMs = (double) orvo::TempoSyncer::getTempoInMilliseconds (bpm, 11);
        const auto seconds = 4.0;
        const auto trace = run (*t, 128, (int) (seconds * sampleRate));

        SCOPED_TRACE (bpm);
        EXPECT_NEAR ((double) countCycles (trace.left), seconds * 1000.0 / periodMs, 1.0);
    }
}

TEST (Tremolo, SilenceInGivesSilenceOut)
{
    auto t = makeTremolo (512, 100.0, 3.0);
    t->reset();
    run (*t, 512, 40 * 512, 0.8f);

    std::vector<float> l (512), r (512);
    float* ch[2] = { l.data(), r.data() };
    lattix::BlockData d { ch, nullptr, 512, 0, 2 };

    for (int b = 0; b < 200; ++b)
    {
        std::fill (l.begin(), l.end(), 0.0f);
        std::fill (r.begin(), r.end(), 0.0f);
        t->process (d);

        for (size_t i = 0; i < l.size(); ++i)
            ASSERT_TRUE (l[i] == 0.0f && r[i] == 0.0f) << b;
    }
}

TEST (Tremolo, TheRegistryCreatesItWithItsEightParameters)
{
    network_rig::RegistryNode node;
    ASSERT_NO_FATAL_FAILURE (node.create ("Tremolo", false));

    const auto parameters = node.mono.createParameters();
    ASSERT_NO_FATAL_FAILURE (network_rig::expectParameters (parameters, { { "KnbDryWet", 50.0 }, { "KnbRate", 1.0 }, { "KnbTempo", 5.0 }, { "BtnSync", 0.0 }, { "KnbWaveform", 1.0 }, { "KnbOffset", 0.0 }, { "KnbSpread", 50.0 }, { "KnbDepth", 50.0 } }));

    EXPECT_EQ (parameters[4].range.start, 1.0);
    EXPECT_EQ (parameters[4].range.interval, 1.0);
}
// A note-on moves the LFO to the note's frequency, and a prepared oscillator's step with it
// (at the oscillator's own rate); the event flag is set, so the hosting node hands the network
// its events.
TEST (Tremolo, ANoteOnSetsTheFrequencyOfItsLfoOscillators)
{
    network_rig::expectANoteOnSetsTheFrequencyOfTheLfoOscillators<Tremolo> ([] (Tremolo& n) { return std::vector { &n.getOscillator (0), &n.getOscillator (1) }; });
}

} // namespace tremolo_network_tests
