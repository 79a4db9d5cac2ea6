/*
 * Checks the auto-panner network by rendering it next to a frame-by-frame model and by reading its
 * pan ramp directly. The model is written from the network's description, so the two share
 * formulas but no signal code. Signals for the model tests are planar, with the left channel in
 * the first half of a vector and the right in the second, and are processed in place from two
 * copies of the same input. Settings go to the network before prepare, and a change during a
 * render has to reach network and model between the same two frames. Further tests cover tempo
 * sync, silence, the registry, note events and repeatable output from fresh instances.
 */
#include "engine/foundation/tempo/TempoSyncer.h"
#include "lattix/nodes/project/networks/AutoPanner.h"
#include "tests/lattix/nodes/project/networks/support/NetworkRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// a named namespace: the suite's sources are compiled together
namespace auto_panner_network_tests
{
using AutoPanner = AutoPanner_impl::instance<1>;
using network_rig::sampleRate;
using network_rig::Host;

// Maps 0 .. 1 to a gain along a curve in decibels. An input of 1 gives 0 dB, 0.5 about -12 dB or
// 0.25. At 0 the logarithm is minus infinity and the exponential 0, which leaves exactly -100 dB
// and so returns true silence.
float gainFactor (double n)
{
    const auto db = -100.0 + 100.0 * std::exp (std::log (n) / 5.42227);
    return db > -100.0 ? (float) std::pow (10.0, db * 0.05) : 0.0f;
}

// k is the position at which a signal is at full level: 0 for dry, 1 for wet. At v = 0.5 both get
// gainFactor (0.707), about 0.49, and at either end one is 1 and the other 0.
float rmsFade (int k, double v)     { return gainFactor (std::sqrt (juce::jlimit (0.0, 1.0, 1.0 - std::abs (v - (double) k)))); }

// The defaults equal those the node registers, so an untouched Settings describes a fresh node.
// The waveform is absent because the model knows the sine alone. Times are in milliseconds, depth
// and mix in percent.
struct Settings
{
    double dryWet = 50.0, time = 2500.0, tempo = 9.0, sync = 0.0, depth = 50.0;

    void applyTo (AutoPanner& a) const
    {
        a.setParameter (AutoPanner::KnbDryWet, dryWet);
        a.setParameter (AutoPanner::KnbTime, time);
        a.setParameter (AutoPanner::KnbTempo, tempo);
        a.setParameter (AutoPanner::BtnSync, sync);
        a.setParameter (AutoPanner::KnbDepth, depth);
    }
};

/** The auto-panner as its description has it, with a sine: m = 0.5 depth sine + 0.5 is written
    to a 20 ms linear ramp on every frame (each write restarting it), the ramp's value w before
    its step pans a linear panner to 2 w - 1, and dry and wet mix at equal power.
*/
struct Model
{
    Model (const Settings& s, double bpmToUse) : settings (s), bpm (bpmToUse)
    {
        // Both gains are fixed here. A later change to settings.dryWet would not reach the model,
        // unlike depth, time and bpm, which are read on each frame.
        dry = rmsFade (0, s.dryWet / 100.0);
        wet = rmsFade (1, s.dryWet / 100.0);
        // the pan of a ramp at 0, before the prepare that settles JUCE's gain glides on it
        panner.setRule (juce::dsp::PannerRule::linear);
        panner.setPan (-1.0f);
        panner.prepare ({ sampleRate, 1, 2 });
    }

    double frequency() const
    {
        const auto period = settings.sync > 0.5 ? 2.0 * (double) orvo::TempoSyncer::getTempoInMilliseconds (bpm, (int) settings.tempo)
                                                : settings.time;
        // A period of 0 stands for an LFO at rest instead of a division by zero. The default of
        // 2500 ms gives 0.4 Hz.
        return period == 0.0 ? 0.0 : 1000.0 / period;
    }

    void processFrame (float& l, float& r)
    {
        // The sine is read before the phase advances, so the first frame sees phase 0 and m = 0.5.
        // The phase counts whole periods.
        const auto sine = (float) std::sin (2.0 * juce::MathConstants<double>::pi * phase);
        phase += frequency() / sampleRate;

        // Depth 50 keeps m within 0.25 .. 0.75, depth 100 lets it use the full 0 .. 1.
        const auto m = 0.5f * (sine * (float) (settings.depth / 100.0)) + 0.5f;

        // every frame restarts the ramp towards m
        delta = ((double) m - current) / (double) numSteps;
        // Since the count starts again on each frame, the ramp covers 1/882 of the distance that
        // is left and never runs linearly to its end. The result is a one-pole lag with a time
        // constant of 882 samples.
        stepsLeft = numSteps;

        const auto w = (float) current;
        current = --stepsLeft == 0 ? (double) m : current + delta;

        // sentW starts at 0, which matches the pan of -1 set in the constructor, so the first
        // frame sends nothing. A pan is sent only when the ramp's value has moved.
        if (w != sentW)
        {
            sentW = w;
            panner.setPan ((float) juce::jlimit (-1.0, 1.0, -1.0 + 2.0 * (double) w));
        }

        // The panner works on these wet copies in place, which leaves l and r intact as the dry
        // signal for the mix below.
        auto pl = l * wet, pr = r * wet;
        float* ch[2] = { &pl, &pr };
        juce::dsp::AudioBlock<float> block (ch, 2, 1);
        panner.process (juce::dsp::ProcessContextReplacing<float> (block));
        l = l * dry + pl;
        r = r * dry + pr;
    }

    Settings settings;
    double bpm;
    float dry, wet, sentW = 0.0f;
    const int numSteps = 882;      // 20 ms at 44.1 kHz
    double phase = 0.0, current = 0.0, delta = 0.0;
    int stepsLeft = 0;
    juce::dsp::Panner<float> panner;
};

// The channels differ in frequency and level, so swapped or merged channels would not match the
// model.
std::vector<float> testSignal (size_t length)
{
    std::vector<float> s (2 * length);

    for (size_t i = 0; i < length; ++i)
    {
        s[i] = 0.5f * std::sin ((float) i * 0.05f);
        s[length + i] = 0.4f * std::sin ((float) i * 0.031f);
    }

    return s;
}

// Runs the network in blocks and the model frame by frame over the same positions. The model does
// not depend on the block size, so agreement at several sizes shows that the network does not
// either.
template <typename Change>
void renderBoth (AutoPanner& a, Model& m, std::vector<float>& net, std::vector<float>& model, int blockSize,
                 size_t changeAt, Change&& change)
{
    const auto length = net.size() / 2;
    bool changed = false;

    for (size_t pos = 0; pos < length; pos += (size_t) blockSize)
    {
        // The change waits for the first block that starts at or after changeAt. For 13000 that is
        // 13056 in blocks of 64 and 16384 in blocks of 4096, and the model gets it at the same
        // frame.
        if (! changed && pos >= changeAt)
        {
            change();
            changed = true;
        }

        const auto n = (int) juce::jmin ((size_t) blockSize, length - pos);
        float* ch[2] = { net.data() + pos, net.data() + length + pos };
        lattix::BlockData d { ch, nullptr, n, 0, 2 };
        a.process (d);

        for (size_t i = pos; i < pos + (size_t) n; ++i)
            m.processFrame (model[i], model[length + i]);
    }
}

// the oscillator's sine comes from a table, the model's from std::sin
void expectSame (const std::vector<float>& net, const std::vector<float>& model, const juce::String& what)
{
    // A failed ASSERT leaves this function only, so the caller goes on with its remaining block
    // sizes and cases.
    for (size_t i = 0; i < net.size(); ++i)
        ASSERT_NEAR (net[i], model[i], 2e-5f) << what << " sample " << i;
}

TEST (AutoPanner, FollowsItsModelAtEveryBlockSize)
{
    struct Case { const char* what; Settings s; };
    const auto with = [] (auto f) { Settings s; f (s); return s; };

    // With period 0 the LFO stands still until the change at 13000 gives it a period of 400 ms, so
    // that case also covers the start from rest.
    const Case cases[] = {
        { "defaults", {} },
        { "full depth, fast, wet only", with ([] (Settings& s) { s.depth = 100.0; s.time = 150.0; s.dryWet = 100.0; }) },
        { "no depth", with ([] (Settings& s) { s.depth = 0.0; s.dryWet = 100.0; }) },
        { "dry only", with ([] (Settings& s) { s.dryWet = 0.0; s.depth = 100.0; }) },
        { "period 0", with ([] (Settings& s) { s.time = 0.0; s.depth = 100.0; s.dryWet = 70.0; }) },
    };

    constexpr size_t length = 22050;
    const auto input = testSignal (length);

    for (const auto& c : cases)
    {
        for (const auto blockSize : { 1, 2, 3, 4, 64, 333, 4096 })
        {
            auto net = std::make_unique<AutoPanner>();
            c.s.applyTo (*net);
            net->prepare ({ sampleRate, blockSize, 2, nullptr });
            // Sync is off in these cases, so the model does not read the 120 bpm.
            Model model (c.s, 120.0);

            auto a = input, b = input;
            renderBoth (*net, model, a, b, blockSize, 13000, [&]
            {
                net->setParameter (AutoPanner::KnbDepth, 80.0);
                net->setParameter (AutoPanner::KnbTime, 400.0);
                model.settings.depth = 80.0;
                model.settings.time = 400.0;
            });

            expectSame (a, b, juce::String (c.what) + " block size " + juce::String (blockSize));
        }
    }
}

TEST (AutoPanner, ASineAtFullDepthSweepsThePanOncePerPeriodAndNoDepthCentresIt)
{
    for (const auto depth : { 100.0, 0.0 })
    {
        auto net = std::make_unique<AutoPanner>();
        net->setParameter (AutoPanner::KnbDepth, depth);
        net->setParameter (AutoPanner::KnbTime, 500.0);
        net->prepare ({ sampleRate, 64, 2, nullptr });

        std::vector<float> l (64), r (64);
        float* ch[2] = { l.data(), r.data() };
        lattix::BlockData d { ch, nullptr, 64, 0, 2 };
        float lo = 1.0f, hi = 0.0f;
        int crossings = 0;
        float previous = 0.5f;

        // from 0.58 s, once the lag has caught up, to 2.6 s: four periods of 500 ms begin
        for (int b = 0; b < 26 * 4410 / 64; ++b)
        {
            net->process (d);
            // The ramp is sampled once per block, about every 1.5 ms, which is fine enough for a
            // period of 500 ms.
            const auto w = net->getPanRamp().getSmoother().getLastValue();

            // 401 blocks of 64 are 0.58 s. previous is kept up to date during the skipped blocks
            // too, so the first comparison has a real predecessor.
            if (b > 400)
            {
                lo = juce::jmin (lo, w);
                hi = juce::jmax (hi, w);

                if (previous < 0.5f && w >= 0.5f)
                    ++crossings;
            }

            previous = w;
        }

        SCOPED_TRACE (depth);

        if (depth > 0.0)
        {
            // the 20 ms lag takes a little off the ends of the 2 Hz sweep
            EXPECT_LT (lo, 0.03f);
            // A 20 ms lag scales a 2 Hz sine by 1 / sqrt (1 + (2 pi * 2 * 0.02)^2), about 0.97, so
            // the sweep should run from about 0.015 to 0.985.
            EXPECT_GT (hi, 0.97f);
            EXPECT_EQ (crossings, 4);
        }
        else
        {
            EXPECT_NEAR (lo, 0.5f, 1e-6f);
            EXPECT_NEAR (hi, 0.5f, 1e-6f);
        }
    }
}

TEST (AutoPanner, ASquareJumpIsFollowedThroughAOnePoleLag)
{
    auto net = std::make_unique<AutoPanner>();
    net->setParameter (AutoPanner::KnbWaveform, 3.0);
    net->setParameter (AutoPanner::KnbDepth, 100.0);
    net->setParameter (AutoPanner::KnbTime, 1000.0);
    // Blocks of one sample let the loop below record the ramp after each frame.
    net->prepare ({ sampleRate, 1, 2, nullptr });

    float l = 0.0f, r = 0.0f;
    float* ch[2] = { &l, &r };
    lattix::BlockData d { ch, nullptr, 1, 0, 2 };
    std::vector<float> w;

    for (int i = 0; i < 44100; ++i)
    {
        net->process (d);
        w.push_back (net->getPanRamp().getSmoother().getLastValue());
    }

    // the jump half a period in, from one end to the other
    const auto jump = (size_t) 22050;
    // 18000 samples are about 20 time constants, enough to settle, and still fall before the next
    // jump at 44100.
    const auto from = w[jump - 10], to = w[jump + 18000];
    ASSERT_GT (std::abs (to - from), 0.99f);

    // After 882 samples a one-pole lag has covered about 63 % of the jump, while a linear ramp of
    // 20 ms would already have arrived.
    const auto covered = (w[jump + 882] - from) / (to - from);
    EXPECT_NEAR (covered, 1.0f - std::exp (-1.0f), 0.02f);
}

TEST (AutoPanner, ASyncedPeriodIsTwiceTheTempoValue)
{
    constexpr size_t length = 30000;
    const auto input = testSignal (length);

    Host host (150.0);
    Settings s;
    s.sync = 1.0;
    s.tempo = 12.0;
    s.depth = 100.0;
    s.dryWet = 100.0;

    auto net = std::make_unique<AutoPanner>();
    s.applyTo (*net);
    net->prepare ({ sampleRate, 256, 2, &host.handler });
    Model model (s, 150.0);

    auto a = input, b = input;
    // The tempo reaches the network through the host's syncer and the model through its own field.
    // The change falls at sample 15104, the first block start from 15000 on.
    renderBoth (*net, model, a, b, 256, 15000, [&] { host.syncer.onTempoChange (95.0); model.bpm = 95.0; });
    expectSame (a, b, "synced");
    // Confirms that the model ended on the new tempo, so the comparison above covered the changed
    // period.
    EXPECT_NEAR (model.frequency(), 1000.0 / (2.0 * orvo::TempoSyncer::getTempoInMilliseconds (95.0, 12)), 1e-9);
}

TEST (AutoPanner, SilenceInGivesSilenceOut)
{
    auto net = std::make_unique<AutoPanner>();
    net->prepare ({ sampleRate, 512, 2, nullptr });
    net->reset();

    std::vector<float> l (512), r (512);
    float* ch[2] = { l.data(), r.data() };
    lattix::BlockData d { ch, nullptr, 512, 0, 2 };

    for (int b = 0; b < 20; ++b)
    {
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = r[i] = 0.9f * std::sin ((float) (b * 512 + (int) i) * 0.07f);

        net->process (d);
    }

    float peak = 0.0f;

    // 860 blocks of 512 are about 10 s. The peak counts from the first silent block, so not even a
    // short tail is allowed, although the LFO and the ramp still hold their state from before.
    for (int b = 0; b < 10 * 86; ++b)
    {
        std::fill (l.begin(), l.end(), 0.0f);
        std::fill (r.begin(), r.end(), 0.0f);
        net->process (d);

        for (size_t i = 0; i < l.size(); ++i)
            peak = juce::jmax (peak, std::abs (l[i]), std::abs (r[i]));
    }

    EXPECT_EQ (peak, 0.0f);
}

TEST (AutoPanner, TheRegistryCreatesItWithItsSixParameters)
{
    network_rig::RegistryNode node;
    ASSERT_NO_FATAL_FAILURE (node.create ("AutoPanner", false));

    const auto parameters = node.mono.createParameters();
    ASSERT_NO_FATAL_FAILURE (network_rig::expectParameters (parameters, { { "KnbDryWet", 50.0 }, { "KnbTime", 2500.0 }, { "KnbTempo", 9.0 }, { "BtnSync", 0.0 }, { "KnbWaveform", 0.0 }, { "KnbDepth", 50.0 } }));
}
// A note-on moves the LFO to the note's frequency, and a prepared oscillator's step with it
// (at the oscillator's own rate); the event flag is set, so the hosting node hands the network
// its events.
TEST (AutoPanner, ANoteOnSetsTheFrequencyOfItsLfoOscillators)
{
    // The lambda hands the shared check the oscillators to look at, which is a single one in this
    // network.
    network_rig::expectANoteOnSetsTheFrequencyOfTheLfoOscillators<AutoPanner> ([] (AutoPanner& n) { return std::vector { &n.getOscillator() }; });
}

// A fresh auto-panner renders the same bits every time, with every waveform: nothing it reads
// is left as the memory it is made in held it (two fill patterns, as reused memory gives), and
// its noise is no different sequence on each run.
TEST (AutoPanner, TwoFreshInstancesRenderTheSameBits)
{
    struct Case { const char* what; double sync, waveform; };
    const auto input = testSignal (8192);
    const std::vector<float> l (input.begin(), input.begin() + 8192), r (input.begin() + 8192, input.end());

    for (const auto& c : { Case { "sine", 0.0, 0.0 }, Case { "square, synced", 1.0, 3.0 }, Case { "noise", 0.0, 4.0 } })
    {
        std::vector<float> outputs[2];

        for (int k = 0; k < 2; ++k)
        {
            // Size and alignment have to be those of AutoPanner for the placement new below to be
            // valid.
            struct alignas (AutoPanner) Storage { unsigned char bytes[sizeof (AutoPanner)]; };
            auto storage = std::make_unique<Storage>();
            // Has to come before construction. A member the constructor leaves unset would then
            // hold different bytes in the two runs and could show up in the output.
            std::memset (storage->bytes, k == 0 ? 0x00 : 0xa5, sizeof (Storage));

            auto* net = new (storage->bytes) AutoPanner();
            net->setParameter (AutoPanner::BtnSync, c.sync);
            net->setParameter (AutoPanner::KnbWaveform, c.waveform);
            net->setParameter (AutoPanner::KnbDepth, 100.0);
            net->setParameter (AutoPanner::KnbTime, 300.0);
            Host host (120.0);
            net->prepare (network_rig::makeSpecs (64, 2, &host));
            outputs[k] = network_rig::render (*net, l, r, 64);
            // The unique_ptr frees the bytes but knows nothing of the object in them, so the
            // destructor is called by hand. It runs here while the host the network was prepared
            // with is still alive.
            net->~AutoPanner();
        }

        ASSERT_EQ (outputs[0].size(), outputs[1].size());
        // Compares bits, not values: 0.0 and -0.0 count as different, and identical NaNs as equal.
        EXPECT_EQ (std::memcmp (outputs[0].data(), outputs[1].data(), outputs[0].size() * sizeof (float)), 0) << c.what;
    }
}

} // namespace auto_panner_network_tests
