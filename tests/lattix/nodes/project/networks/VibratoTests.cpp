#include "engine/foundation/tempo/TempoSyncer.h"
#include "lattix/nodes/project/networks/Vibrato.h"
#include "tests/lattix/nodes/project/networks/support/NetworkRig.h"
#include "tests/lattix/nodes/project/networks/StepLaw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

// a named namespace: the suite's sources are compiled together
namespace vibrato_network_tests
{
using Vibrato = Vibrato_impl::instance<1>;
using network_rig::sampleRate;
using network_rig::Host;

/** The gain a crossfade or depth value gives: -100..0 dB with a skew of 5.42227. */
float gainFactor (double n)
{
    const auto db = -100.0 + 100.0 * std::exp (std::log (n) / 5.42227);
    return db > -100.0 ? (float) std::pow (10.0, db * 0.05) : 0.0f;
}

float rmsFade (int k, double v)     { return gainFactor (std::sqrt (juce::jlimit (0.0, 1.0, 1.0 - std::abs (v - (double) k)))); }

struct Settings
{
    double dryWet = 100.0, rate = 2.0, tempo = 5.0, sync = 0.0, amount = 25.0, waveshape = 0.0, spread = 50.0;

    void applyTo (Vibrato& v) const
    {
        v.setParameter (Vibrato::KnbDryWet, dryWet);
        v.setParameter (Vibrato::KnbRate, rate);
        v.setParameter (Vibrato::KnbTempo, tempo);
        v.setParameter (Vibrato::BtnSync, sync);
        v.setParameter (Vibrato::KnbAmount, amount);
        v.setParameter (Vibrato::KnbWaveshape, waveshape);
        v.setParameter (Vibrato::KnbSpread, spread);
    }
};

/** A linear ramp of a float over a number of steps, reporting the value before each step. */
struct Ramp
{
    float current = 0.0f, target = 0.0f, step = 0.0f;
    int numSteps = 0, stepsLeft = 0;

    void setTarget (float t)
    {
        target = t;
        step = (t - current) * (1.0f / (float) numSteps);
        stepsLeft = t == current ? 0 : numSteps;
    }

    float advance()
    {
        const auto v = current;

        if (stepsLeft > 0)
            current = --stepsLeft == 0 ? target : current + step;

        return v;
    }
};

/** The vibrato as its description has it, settings taken before the start (so no gain glides
    at first): a sine LFO m = depth x (sine x (gA + gB) x 0.5 + 0.5) sweeps two linear delay
    lines to 40 sin (f0 pi / 2) and 40 sin (f1 pi / 2) ms, the two branches are panned to -w
    and w by a spread that glides over 100 ms, and dry and wet mix at equal power.
*/
struct Model
{
    Model (const Settings& s, double bpmToUse) : settings (s), bpm (bpmToUse)
    {
        dry = rmsFade (0, network_laws::stepped (s.dryWet, 0.1) / 100.0);
        wet = rmsFade (1, network_laws::stepped (s.dryWet, 0.1) / 100.0);
        gainA = rmsFade (0, network_laws::stepped (s.waveshape, 0.1) / 100.0);
        gainB = rmsFade (1, network_laws::stepped (s.waveshape, 0.1) / 100.0);
        depth.current = depth.target = gainFactor (network_laws::stepped (s.amount, 0.1) / 100.0);
        depth.numSteps = (int) std::nearbyint (59.7 * sampleRate / 1000.0);
        spreadCurrent = spreadTarget = s.spread / 100.0;

        for (auto* d : { &delayP, &delayQ })
        {
            d->setMaximumDelayInSamples ((int) sampleRate);
            d->prepare ({ sampleRate, 1, 2 });
        }

        for (auto* p : { &panP, &panQ })
        {
            p->setRule (juce::dsp::PannerRule::balanced);
            p->prepare ({ sampleRate, 1, 2 });
        }
    }

    double frequency() const
    {
        if (settings.sync > 0.5)
            return 1000.0 / (double) orvo::TempoSyncer::getTempoInMilliseconds (bpm, (int) settings.tempo);

        return settings.rate;
    }

    void setAmount (double amount)      { depth.setTarget (gainFactor (network_laws::stepped (amount, 0.1) / 100.0)); }

    void setSpread (double spread)
    {
        spreadTarget = spread / 100.0;
        spreadDelta = (spreadTarget - spreadCurrent) / 4410.0;
        spreadStepsLeft = 4410;
    }

    void processFrame (float& l, float& r)
    {
        const auto sine = (float) std::sin (2.0 * juce::MathConstants<double>::pi * phase);
        phase += frequency() / sampleRate;

        const auto m = (0.5f * (sine * gainA + sine * gainB) + 0.5f) * depth.advance();
        const auto f0 = juce::jlimit (0.0, 1.0, 1.0 - std::abs ((double) m));
        const auto f1 = juce::jlimit (0.0, 1.0, 1.0 - std::abs ((double) m - 1.0));
        delayP.setDelay ((float) (40.0 * std::sin (f0 * juce::MathConstants<double>::halfPi) * 0.001 * sampleRate));
        delayQ.setDelay ((float) (40.0 * std::sin (f1 * juce::MathConstants<double>::halfPi) * 0.001 * sampleRate));
        lastM = m;

        const auto w = spreadCurrent;

        if (spreadStepsLeft > 0)
            spreadCurrent = --spreadStepsLeft == 0 ? spreadTarget : spreadCurrent + spreadDelta;

        panP.setPan ((float) -(float) w);
        panQ.setPan ((float) w);

        const auto wl = l * wet, wr = r * wet;
        const auto branch = [] (auto& pan, auto& delay, float inL, float inR, float& outL, float& outR)
        {
            float* ch[2] = { &inL, &inR };
            juce::dsp::AudioBlock<float> block (ch, 2, 1);
            pan.process (juce::dsp::ProcessContextReplacing<float> (block));
            delay.pushSample (0, inL);
            outL = delay.popSample (0);
            delay.pushSample (1, inR);
            outR = delay.popSample (1);
        };

        float pl, pr, ql, qr;
        branch (panP, delayP, wl, wr, pl, pr);
        branch (panQ, delayQ, wl, wr, ql, qr);
        l = l * dry + (pl + ql);
        r = r * dry + (pr + qr);
    }

    Settings settings;
    double bpm;
    float dry, wet, gainA, gainB, lastM = 0.0f;
    Ramp depth;
    double phase = 0.0, spreadCurrent, spreadTarget, spreadDelta = 0.0;
    int spreadStepsLeft = 0;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> delayP, delayQ;
    juce::dsp::Panner<float> panP, panQ;
};

std::vector<float> testSignal (size_t length, int seed)
{
    std::vector<float> s (2 * length);
    juce::Random rng (seed);

    for (size_t i = 0; i < length; ++i)
    {
        s[i] = 0.5f * std::sin ((float) i * 0.021f) + 0.1f * (rng.nextFloat() - 0.5f);
        s[length + i] = 0.3f * std::sin ((float) i * 0.057f) + 0.1f * (rng.nextFloat() - 0.5f);
    }

    return s;
}

/** Renders both; at the first block boundary at or after changeAt, change() runs on both. */
template <typename Change>
void renderBoth (Vibrato& v, Model& m, std::vector<float>& net, std::vector<float>& model, int blockSize,
                 size_t changeAt, Change&& change)
{
    const auto length = net.size() / 2;
    bool changed = false;

    for (size_t pos = 0; pos < length; pos += (size_t) blockSize)
    {
        if (! changed && pos >= changeAt)
        {
            change();
            changed = true;
        }

        const auto n = (int) juce::jmin ((size_t) blockSize, length - pos);
        float* ch[2] = { net.data() + pos, net.data() + length + pos };
        lattix::BlockData d { ch, nullptr, n, 0, 2 };
        v.process (d);

        for (size_t i = pos; i < pos + (size_t) n; ++i)
            m.processFrame (model[i], model[length + i]);
    }
}

/** The oscillator reads its sine from a table, the model computes it: at the full 40 ms sweep
    the table's 1e-6 moves a tap by a few thousandths of a sample, a few 1e-4 of a loud input.
*/
void expectSame (const std::vector<float>& net, const std::vector<float>& model, const juce::String& what)
{
    for (size_t i = 0; i < net.size(); ++i)
        ASSERT_NEAR (net[i], model[i], 4e-4f) << what << " sample " << i;
}

TEST (Vibrato, FollowsItsModelAtEveryBlockSize)
{
    struct Case { const char* what; Settings s; };
    const auto with = [] (auto f) { Settings s; f (s); return s; };

    const Case cases[] = {
        { "defaults", {} },
        { "deep and fast, fully spread", with ([] (Settings& s) { s.amount = 100.0; s.rate = 6.5; s.spread = 100.0; }) },
        { "half dry, blended shape", with ([] (Settings& s) { s.dryWet = 43.27; s.waveshape = 50.0; s.amount = 70.0; }) },
        { "no spread, rate 0", with ([] (Settings& s) { s.spread = 0.0; s.rate = 0.0; s.amount = 60.0; }) },
        { "amount 0", with ([] (Settings& s) { s.amount = 0.0; }) },
    };

    constexpr size_t length = 22050;
    const auto input = testSignal (length, 4);

    for (const auto& c : cases)
    {
        for (const auto blockSize : { 1, 2, 3, 4, 64, 333, 4096 })
        {
            auto net = std::make_unique<Vibrato>();
            c.s.applyTo (*net);
            net->prepare ({ sampleRate, blockSize, 2, nullptr });
            Model model (c.s, 120.0);

            // later the depth and the spread glide to new values
            auto a = input, b = input;
            renderBoth (*net, model, a, b, blockSize, 9000, [&]
            {
                net->setParameter (Vibrato::KnbAmount, 90.0);
                net->setParameter (Vibrato::KnbSpread, 10.0);
                model.setAmount (90.0);
                model.setSpread (10.0);
            });

            expectSame (a, b, juce::String (c.what) + " block size " + juce::String (blockSize));
        }
    }
}

TEST (Vibrato, TheSweepStaysWithinItsRangeForTheDepth)
{
    struct Case { double amount; float minP, maxP, minQ, maxQ; };

    // in samples at 44.1 kHz: 40 ms is 1764; the default depth keeps Q below 4.67 ms
    const Case cases[] = {
        { 0.0, 1764.0f, 1764.0f, 0.0f, 0.0f },
        { 25.0, 1700.0f, 1764.0f, 0.0f, 0.00467f * 44100.0f },
        { 100.0, 0.0f, 1764.0f, 0.0f, 1764.0f },
    };

    for (const auto& c : cases)
    {
        auto net = std::make_unique<Vibrato>();
        net->setParameter (Vibrato::KnbAmount, c.amount);
        net->prepare ({ sampleRate, 1, 2, nullptr });

        float lo[2] = { 1e9f, 1e9f }, hi[2] = { -1.0f, -1.0f };
        float l = 0.0f, r = 0.0f;
        float* ch[2] = { &l, &r };
        lattix::BlockData d { ch, nullptr, 1, 0, 2 };

        // two periods of the 2 Hz LFO
        for (int i = 0; i < 44100; ++i)
        {
            net->process (d);

            for (int k = 0; k < 2; ++k)
            {
                lo[k] = juce::jmin (lo[k], net->getDelay (k).getDelayInSamples());
                hi[k] = juce::jmax (hi[k], net->getDelay (k).getDelayInSamples());
            }
        }

        SCOPED_TRACE (c.amount);
        EXPECT_GE (lo[0], c.minP - 0.01f);
        EXPECT_LE (hi[0], c.maxP + 0.01f);
        EXPECT_GE (lo[1], c.minQ - 0.01f);
        EXPECT_LE (hi[1], c.maxQ + 0.01f);

        if (c.amount == 100.0)
        {
            // truncating 100 to the step 0.1 in doubles gives 99.9, so the depth is 0.9979, not 1
            EXPECT_LT (lo[0], 6.5f);
            EXPECT_GT (hi[1], 1763.0f);
        }
    }
}

TEST (Vibrato, ASyncedRateFollowsTheHostTempo)
{
    constexpr size_t length = 30000;
    const auto input = testSignal (length, 8);

    Host host (140.0);
    Settings s;
    s.sync = 1.0;
    s.tempo = 9.0;
    s.amount = 100.0;

    auto net = std::make_unique<Vibrato>();
    s.applyTo (*net);
    net->prepare ({ sampleRate, 128, 2, &host.handler });
    Model model (s, 140.0);

    auto a = input, b = input;
    renderBoth (*net, model, a, b, 128, 15000, [&] { host.syncer.onTempoChange (70.0); model.bpm = 70.0; });
    expectSame (a, b, "synced");
}

TEST (Vibrato, SilenceInGivesSilenceOut)
{
    auto net = std::make_unique<Vibrato>();
    Settings s;
    s.amount = 100.0;
    s.dryWet = 50.0;
    s.applyTo (*net);
    net->prepare ({ sampleRate, 512, 2, nullptr });
    net->reset();

    std::vector<float> l (512), r (512);
    float* ch[2] = { l.data(), r.data() };
    lattix::BlockData d { ch, nullptr, 512, 0, 2 };

    for (int b = 0; b < 40; ++b)
    {
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = r[i] = 0.9f * std::sin ((float) (b * 512 + (int) i) * 0.07f);

        net->process (d);
    }

    // the delay lines hold 40 ms at most: after that only zeros come out
    float peak = 0.0f;

    for (int b = 0; b < 20 * 86; ++b)
    {
        std::fill (l.begin(), l.end(), 0.0f);
        std::fill (r.begin(), r.end(), 0.0f);
        net->process (d);

        if (b > 10)
            for (size_t i = 0; i < l.size(); ++i)
                peak = juce::jmax (peak, std::abs (l[i]), std::abs (r[i]));
    }

    EXPECT_EQ (peak, 0.0f);
}

TEST (Vibrato, TheRegistryCreatesItWithItsSevenParameters)
{
    network_rig::RegistryNode node;
    ASSERT_NO_FATAL_FAILURE (node.create ("Vibrato", false));

    const auto parameters = node.mono.createParameters();
    ASSERT_NO_FATAL_FAILURE (network_rig::expectParameters (parameters, { { "KnbDryWet", 100.0 }, { "KnbRate", 2.0 }, { "KnbTempo", 5.0 }, { "BtnSync", 0.0 }, { "KnbAmount", 25.0 }, { "KnbWaveshape", 0.0 }, { "KnbSpread", 50.0 } }));

    EXPECT_EQ (parameters[6].range.interval, 0.0);
    EXPECT_EQ (parameters[4].range.interval, 0.1);
}
// A note-on moves the LFO to the note's frequency, and a prepared oscillator's step with it
// (at the oscillator's own rate); the event flag is set, so the hosting node hands the network
// its events.
TEST (Vibrato, ANoteOnSetsTheFrequencyOfItsLfoOscillators)
{
    network_rig::expectANoteOnSetsTheFrequencyOfTheLfoOscillators<Vibrato> ([] (Vibrato& n) { return std::vector { &n.getOscillator (0), &n.getOscillator (1) }; });
}

} // namespace vibrato_network_tests
