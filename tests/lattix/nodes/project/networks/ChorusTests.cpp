/*
 * Renders the chorus network and a frame-by-frame reference model on the same input and requires
 * both to agree within 2e-5 per sample. Settings carries one set of knob positions to both sides,
 * and renderBoth applies a change to the two at the same block boundary, so parameter changes are
 * compared as closely as steady state. The model must be built with the settings the network holds
 * when it starts. Other tests check the dry and wet extremes, the decay into silence and the
 * parameters the registry reports.
 */
#include "engine/foundation/tempo/TempoSyncer.h"
#include "lattix/nodes/project/networks/Chorus.h"
#include "tests/lattix/nodes/project/networks/support/NetworkRig.h"
#include "tests/lattix/nodes/project/networks/StepLaw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

// a named namespace: the suite's sources are compiled together
namespace chorus_network_tests
{
using Chorus = Chorus_impl::instance<1>;
using network_rig::sampleRate;
using network_rig::Host;

/** The knob positions of one run. */
struct Settings
{
    // These match the defaults the registry test expects. The block size test relies on that: it
    // builds its model from a plain Settings and sends the network nothing before the first
    // change.
    double dryWet = 50.0, rate = 0.5, tempo = 0.0, sync = 0.0, feedback = 50.0, depth = 50.0, delay = 30.0, inverse = 0.0;

    // Sends all eight values, changed or not. Tests call it before prepare as well as between two
    // blocks, so the network has to accept parameters in both states.
    void applyTo (Chorus& c) const
    {
        c.setParameter (Chorus::KnbDryWet, dryWet);
        c.setParameter (Chorus::KnbRate, rate);
        c.setParameter (Chorus::KnbTempo, tempo);
        c.setParameter (Chorus::BtnSync, sync);
        c.setParameter (Chorus::KnbFeedback, feedback);
        c.setParameter (Chorus::KnbDepth, depth);
        c.setParameter (Chorus::KnbDelay, delay);
        c.setParameter (Chorus::BtnInverse, inverse);
    }
};

/** JUCE's chorus driven one frame at a time by the network's laws as the description gives
    them, written out here again: snapped mix and depth, the feedback's polarity switch, the
    rate through a period in ms (or the host tempo) and the 100 ms linear glide of the delay.
*/
struct Model
{
    Model (const Settings& s, double bpmToUse) : bpm (bpmToUse)
    {
        apply (s);
        chorus.prepare ({ sampleRate, 1, 2 });

        // the first sends: the period and the centre delay, then the chorus starts afresh
        sendRate();
        // apply starts a glide from 30 ms when the settings ask for another delay. Dropping it
        // here makes the run begin at the target, so a delay of 150 set before the start is in
        // force from the first frame.
        current = target;
        stepsLeft = 0;
        sentDelay = (float) current;
        chorus.setCentreDelay ((float) juce::jmin (99.9, (double) sentDelay));
        chorus.reset();
    }

    // Sends mix, depth and feedback at once, but starts a glide for the delay and leaves the
    // period to the next sendRate, which reads the stored settings.
    void apply (const Settings& s)
    {
        settings = s;
        chorus.setMix ((float) (network_laws::stepped (s.dryWet, 0.1) / 100.0));
        chorus.setDepth ((float) (network_laws::stepped (s.depth, 1.0) / 100.0));

        const auto v = network_laws::stepped (s.feedback, 0.1) / 100.0;
        double fb;

        // The middle branch needs inverse at exactly 0.5. With feedback 20 it gives -0.99 * (1 -
        // 0.2) = -0.792, where full inversion gives -0.198 and no inversion 0.198.
        if (s.inverse < 0.5)        fb = 0.99 * v;
        else if (s.inverse > 0.5)   fb = -0.99 * v;
        else                        fb = -0.99 * (1.0 - v);      // both ranges switched, the polarity not yet

        chorus.setFeedback ((float) fb);

        // The comparison is with the target, not the current value, so applying the same delay
        // again leaves a running glide alone. A new target restarts the full 4410 steps from
        // wherever the glide stands: 30 to 150 ms moves by 120 / 4410, about 0.027 ms a frame.
        if (s.delay != target)
        {
            target = s.delay;
            delta = (target - current) / (double) numSteps;
            stepsLeft = numSteps;
        }
    }

    // The tempo index is held to 0..18 before the lookup. Unsynced, a rate of 0.5 Hz gives 2000
    // ms; a rate of 0 gives a period of 0, which avoids the division and which sendRate turns back
    // into a rate of 0.
    double periodMs() const
    {
        if (settings.sync > 0.5)
            return (double) orvo::TempoSyncer::getTempoInMilliseconds (bpm, (int) juce::jlimit (0.0, 18.0, settings.tempo));

        return settings.rate == 0.0 ? 0.0 : 1000.0 / settings.rate;
    }

    void sendRate()
    {
        const auto p = (float) periodMs();

        // Periods are never negative here, so the initial -1 makes the first call send even a
        // period of 0. Starting at 0 would skip that send and leave the chorus at its own default
        // rate.
        if (p != sentPeriod)
        {
            sentPeriod = p;
            // The period goes back to Hz: 2000 ms becomes 1 / (2000 * 0.001) = 0.5. The limit of
            // 99.9 keeps the rate under the 100 Hz that JUCE's chorus accepts.
            chorus.setRate ((float) juce::jlimit (0.0, 99.9, p == 0.0f ? 0.0 : 1.0 / ((double) p * 0.001)));
        }
    }

    void processFrame (float& l, float& r)
    {
        sendRate();

        // The delay sent is the value before this frame's step. On the first frame after a change
        // it still equals sentDelay, so nothing is sent and the glide is first heard one frame
        // later.
        const auto before = current;

        // The last step lands on the target itself, because 4410 additions of delta may miss it by
        // a rounding error.
        if (stepsLeft > 0)
            current = --stepsLeft == 0 ? target : current + delta;

        if ((float) before != sentDelay)
        {
            sentDelay = (float) before;
            chorus.setCentreDelay ((float) juce::jlimit (0.0, 99.9, (double) sentDelay));
        }

        // The two references serve as the channels of a block of one frame, so the chorus writes
        // its output straight back into the caller's samples.
        float* ch[2] = { &l, &r };
        juce::dsp::AudioBlock<float> block (ch, 2, 1);
        chorus.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    juce::dsp::Chorus<float> chorus;
    Settings settings;
    double bpm;
    const int numSteps = 4410;      // 100 ms at 44.1 kHz
    double current = 30.0, target = 30.0, delta = 0.0;
    int stepsLeft = 0;
    float sentPeriod = -1.0f, sentDelay = 0.0f;
};

// Returns both channels in one vector, left in the first half and right in the second. The two
// sines differ in frequency so that swapped channels would show, and the fixed seed makes the
// noise repeatable.
std::vector<float> testSignal (size_t length, int seed)
{
    std::vector<float> s (2 * length);
    juce::Random rng (seed);

    for (size_t i = 0; i < length; ++i)
    {
        s[i] = 0.4f * std::sin ((float) i * 0.031f) + 0.1f * (rng.nextFloat() - 0.5f);
        s[length + i] = 0.4f * std::sin ((float) i * 0.047f) + 0.1f * (rng.nextFloat() - 0.5f);
    }

    return s;
}

lattix::PrepareSpecs makeSpecs (int blockSize, lattix::VoiceIndexHandler* handler = nullptr)
{
    return { sampleRate, blockSize, 2, handler };
}

/** Renders both, changing the settings at the first block boundary at or after changeAt; the
    model changes on the same sample.
*/
void renderBoth (Chorus& c, Model& m, std::vector<float>& net, std::vector<float>& model, int blockSize,
                 size_t changeAt, const Settings& change, const std::function<void()>& atChange = {})
{
    const auto length = net.size() / 2;
    bool changed = false;

    for (size_t pos = 0; pos < length; pos += (size_t) blockSize)
    {
        // Passing a changeAt equal to the length means no change at all, since pos stays below it.
        // With 4000 and blocks of 333 the change falls at 4329, with blocks of 64 at 4032.
        if (! changed && pos >= changeAt)
        {
            change.applyTo (c);
            m.apply (change);

            // Runs after both sides hold the new settings and before the block is rendered, so an
            // outside change such as a new tempo reaches both on the same frame.
            if (atChange)
                atChange();

            changed = true;
        }

        const auto n = (int) juce::jmin ((size_t) blockSize, length - pos);
        float* ch[2] = { net.data() + pos, net.data() + length + pos };
        lattix::BlockData d { ch, nullptr, n, 0, 2 };
        c.process (d);

        for (size_t i = pos; i < pos + (size_t) n; ++i)
            m.processFrame (model[i], model[length + i]);
    }
}

void expectSame (const std::vector<float>& net, const std::vector<float>& model, const juce::String& what)
{
    // The index runs over both halves, so in a signal of 22050 frames a failure at sample 22060 is
    // frame 10 of the right channel.
    for (size_t i = 0; i < net.size(); ++i)
        ASSERT_NEAR (net[i], model[i], 2e-5f) << what << " sample " << i;
}

TEST (Chorus, FollowsJucesChorusThroughItsParameterLawsAtEveryBlockSize)
{
    struct Case { const char* what; Settings s; };

    const auto with = [] (auto f) { Settings s; f (s); return s; };

    const Case cases[] = {
        { "defaults", {} },
        { "mix and depth truncated", with ([] (Settings& s) { s.dryWet = 12.37; s.depth = 49.9; }) },
        { "fully wet, deep, fast", with ([] (Settings& s) { s.dryWet = 100.0; s.depth = 100.0; s.rate = 7.3; }) },
        { "rate 0 stands still", with ([] (Settings& s) { s.rate = 0.0; s.dryWet = 100.0; }) },
        { "full feedback", with ([] (Settings& s) { s.feedback = 100.0; s.dryWet = 80.0; }) },
        { "inverted feedback", with ([] (Settings& s) { s.feedback = 73.45; s.inverse = 1.0; }) },
        { "inverse at one half", with ([] (Settings& s) { s.feedback = 20.0; s.inverse = 0.5; }) },
        { "delay beyond 99.9", with ([] (Settings& s) { s.delay = 150.0; s.dryWet = 100.0; }) },
        { "delay below 1 ms", with ([] (Settings& s) { s.delay = 0.3; s.dryWet = 100.0; }) },
    };

    constexpr size_t length = 22050;
    const auto input = testSignal (length, 5);

    for (const auto& c : cases)
    {
        // 22050 is no multiple of 4, 64, 333 or 4096, so those runs also end in a shorter block;
        // with 4096 the last one has 1570 frames.
        for (const auto blockSize : { 1, 2, 3, 4, 64, 333, 4096 })
        {
            auto net = std::make_unique<Chorus>();
            net->prepare (makeSpecs (blockSize));
            net->reset();
            Model model ({}, 120.0);

            auto a = input, b = input;
            renderBoth (*net, model, a, b, blockSize, 4000, c.s);
            expectSame (a, b, juce::String (c.what) + " block size " + juce::String (blockSize));
        }
    }
}

TEST (Chorus, ARateOfZeroFromTheStartStandsTheLfoStill)
{
    constexpr size_t length = 22050;
    const auto input = testSignal (length, 6);
    Settings s;
    s.rate = 0.0;
    s.dryWet = 100.0;
    s.depth = 100.0;

    // The settings arrive before prepare, and the network has to match the model whether or not a
    // reset follows.
    for (const auto withReset : { false, true })
    {
        auto net = std::make_unique<Chorus>();
        s.applyTo (*net);
        net->prepare (makeSpecs (512));

        if (withReset)
            net->reset();

        Model model (s, 120.0);
        auto a = input, b = input;
        renderBoth (*net, model, a, b, 512, length, s);
        expectSame (a, b, withReset ? "reset" : "no reset");
    }
}

TEST (Chorus, TheWetSignalIsModulatedAndTheDryOnlySettingPassesTheInput)
{
    constexpr size_t length = 22050;
    const auto input = testSignal (length, 9);

    Settings dry;
    dry.dryWet = 0.0;
    auto net = std::make_unique<Chorus>();
    dry.applyTo (*net);
    net->prepare (makeSpecs (256));
    net->reset();

    auto out = input;
    std::vector<float> copy (out.size());
    // renderBoth needs a model, but this test compares the output with the input, so what the
    // model writes into copy is not looked at.
    Model unused (dry, 120.0);
    renderBoth (*net, unused, out, copy, 256, length, dry);

    // JUCE's mixer glides its mix, so only the settled part is the input itself
    for (size_t i = 4410; i < length; ++i)
        ASSERT_NEAR (out[i], input[i], 1e-5f) << i;

    // fully wet, the chorus output differs from the input by far
    Settings wet;
    wet.dryWet = 100.0;
    wet.depth = 100.0;
    net = std::make_unique<Chorus>();
    wet.applyTo (*net);
    net->prepare (makeSpecs (256));
    net->reset();
    out = input;
    renderBoth (*net, unused, out, copy, 256, length, wet);

    double difference = 0.0;

    for (size_t i = 4410; i < length; ++i)
        difference = juce::jmax (difference, (double) std::abs (out[i] - input[i]));

    EXPECT_GT (difference, 0.05);
}

TEST (Chorus, ASyncedRateFollowsTheHostTempoAndAnUnsyncedOneIgnoresIt)
{
    constexpr size_t length = 30000;
    const auto input = testSignal (length, 2);

    for (const auto sync : { 1.0, 0.0 })
    {
        // Declared before the network so that it is destroyed after it; the network is prepared
        // with this host's handler.
        Host host (120.0);
        Settings s;
        s.dryWet = 100.0;
        s.depth = 100.0;
        s.tempo = 11.0;
        s.sync = sync;

        auto net = std::make_unique<Chorus>();
        s.applyTo (*net);
        net->prepare (makeSpecs (100, &host.handler));
        net->reset();
        Model model (s, 120.0);

        // the host slows down: a synced period grows at the next frame
        auto a = input, b = input;
        renderBoth (*net, model, a, b, 100, 12000, s, [&] { host.syncer.onTempoChange (87.0); model.bpm = 87.0; });
        expectSame (a, b, sync > 0.5 ? "synced" : "unsynced");

        // Confirms that the tempo change took effect in the model, so the synced comparison covers
        // two different periods. The unsynced period stays at 1000 / 0.5 = 2000 ms.
        if (sync > 0.5)
            EXPECT_NE (model.periodMs(), (double) orvo::TempoSyncer::getTempoInMilliseconds (120.0, 11));
        else
            EXPECT_EQ (model.periodMs(), 2000.0);
    }
}

TEST (Chorus, AMinuteOfSilenceAfterALoudSignalEndsInSilenceAtASteadyCost)
{
    auto net = std::make_unique<Chorus>();
    Settings s;
    // Full feedback is the slowest decay: a gain of 0.99 a pass. At a delay of about 30 ms a
    // minute holds some 2000 passes, and 0.99 to the power of 2000 is about 2e-9, well under the
    // bound of 1e-6.
    s.feedback = 100.0;
    s.applyTo (*net);
    net->prepare (makeSpecs (512));
    net->reset();

    const network_rig::LoudSound sine { [] (int b, std::vector<float>& l, std::vector<float>& r)
                                        {
                                            // The block number enters the phase, so the sine runs
                                            // on without a jump from one block of 512 to the next.
                                            for (size_t i = 0; i < l.size(); ++i)
                                                l[i] = r[i] = 0.9f * std::sin ((float) (b * 512 + (int) i) * 0.07f);
                                        },
                                        40 };

    network_rig::expectAMinuteOfSilenceEndsSilentAndNoSlower (*net, { 1e-6f, sine });
}

TEST (Chorus, TheRegistryCreatesItWithItsEightParametersAndTheirDefaults)
{
    network_rig::RegistryNode node;
    ASSERT_NO_FATAL_FAILURE (node.create ("Chorus", false));

    const auto parameters = node.mono.createParameters();
    ASSERT_NO_FATAL_FAILURE (network_rig::expectParameters (parameters, { { "KnbDryWet", 50.0 }, { "KnbRate", 0.5 }, { "KnbTempo", 0.0 }, { "BtnSync", 0.0 }, { "KnbFeedback", 50.0 }, { "KnbDepth", 50.0 }, { "KnbDelay", 30.0 }, { "BtnInverse", 0.0 } }));

    // The steps of 0.1 and 1.0 are the ones the model snaps mix and depth to. The inverse button
    // has no step, so values between off and on, such as 0.5, can reach the network.
    EXPECT_EQ (parameters[0].range.interval, 0.1);
    EXPECT_EQ (parameters[5].range.interval, 1.0);
    EXPECT_EQ (parameters[7].range.interval, 0.0);
}
} // namespace chorus_network_tests
