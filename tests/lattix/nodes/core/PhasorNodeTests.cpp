/*
 * Compares phasor output with the closed form x - floor(x) and then tests FM, gate, note-on and
 * creation by path. The render() helper feeds every signal test, either in blocks or frame by
 * frame, and also checks that the second channel stays untouched. Phases are compared on a circle,
 * because a rounding error next to a wrap turns a value near 0 into one near 1. The tests prepare
 * and reset the node before rendering, so that sample 0 carries the start phase.
 */
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/core/PhasorNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace lattix;

namespace
{
/** Renders a phasor over n samples in blocks of the given length (0: frame by frame). */
template <typename T>
std::vector<float> render (T& p, int n, int blockLength, float input = 0.5f)
{
    std::vector<float> first ((size_t) n, input), second ((size_t) n, 0.25f);

    // A block length of 0 selects the frame path, and jmax keeps the loop advancing by one sample
    // in that case.
    for (int start = 0; start < n; start += juce::jmax (1, blockLength))
    {
        if (blockLength == 0)
        {
            p.processStereoFrame (first[(size_t) start], second[(size_t) start]);
            continue;
        }

        const auto len = juce::jmin (blockLength, n - start);
        float* ch[2] = { first.data() + start, second.data() + start };
        BlockData d { ch, nullptr, len, 0, 2 };
        p.process (d);
    }

    for (auto s : second)
        EXPECT_EQ (s, 0.25f) << "only the first channel is written";

    return first;
}

/** The distance of two phases on the cycle: the running sum may land a hair before a wrap. */
double cycleDistance (double a, double b)
{
    // For a = 0.9999999 and b = 0 the plain difference is almost 1, while 1 - d gives the true
    // distance of 1e-7.
    const auto d = std::abs (a - b);
    return juce::jmin (d, std::abs (1.0 - d));
}
}

TEST (PhasorNode, RisesByTheFrequencyOverTheRateFromThePhaseAndWrapsAtEveryBlockSize)
{
    struct Case { double frequency, ratio, phase; };

    // The first case moves by 441 / 44100 = 0.01 per sample and wraps every 100 samples; the ratio
    // multiplies the frequency, so the third moves like 3000 Hz.
    for (auto c : { Case { 441.0, 1.0, 0.0 }, Case { 441.0, 1.0, 0.3 }, Case { 1000.0, 3.0, 0.0 }, Case { 20.0, 16.0, 0.75 } })
    {
        // 5000 is no multiple of 3, 64, 512 or 4096, so those runs end in a shorter block, and the
        // phase has to carry over between blocks.
        for (auto blockLength : { 0, 1, 3, 64, 512, 4096 })
        {
            core::phasor<1> p;
            p.setFrequency (c.frequency);
            p.setFreqRatio (c.ratio);
            p.setPhase (c.phase);
            p.prepare ({ 44100.0, 4096, 2, nullptr });
            p.reset();

            const auto out = render (p, 5000, blockLength);

            for (int n = 0; n < 5000; ++n)
            {
                const auto x = c.phase + n * c.frequency * c.ratio / 44100.0;
                ASSERT_LT (cycleDistance (out[(size_t) n], x - std::floor (x)), 1.0e-6) << c.frequency << " block " << blockLength << " sample " << n;
            }
        }
    }
}

TEST (PhasorNode, FmScalesEachStepByOnePlusTheInput)
{
    // An input of -1 makes the step 0, so the ramp stands still at 0; an input of 0.5 gives 0.015
    // per sample.
    for (auto input : { -1.0f, 0.0f, 0.5f })
    {
        core::phasor_fm<1> p;
        p.setFrequency (441.0);
        p.prepare ({ 44100.0, 512, 2, nullptr });
        p.reset();

        const auto out = render (p, 300, 64, input);

        for (int n = 0; n < 300; ++n)
        {
            const auto x = n * 0.01 * (1.0 + input);
            ASSERT_LT (cycleDistance (out[(size_t) n], x - std::floor (x)), 1.0e-6) << input << " sample " << n;
        }
    }
}

TEST (PhasorNode, TheGateHoldsTheSignalAndRestartsAtZero)
{
    core::phasor<1> p;
    p.setFrequency (441.0);
    p.prepare ({ 44100.0, 512, 2, nullptr });
    p.reset();
    // Leaves the phase at about 0.37, so a restart that merely resumed would be visible below.
    render (p, 37, 37);

    p.setGate (0.0);
    const auto held = render (p, 16, 16, 0.9f);

    for (auto s : held)
        EXPECT_EQ (s, 0.9f);

    p.setGate (1.0);
    const auto restarted = render (p, 3, 3);
    EXPECT_NEAR (restarted[0], 0.0f, 1.0e-7);
    EXPECT_NEAR (restarted[2], 0.02f, 1.0e-6);
}

TEST (PhasorNode, ANoteOnSetsThePitchOfItsVoiceOnly)
{
    VoiceIndexHandler handler (true);
    core::phasor<256> p;
    p.prepare ({ 44100.0, 512, 1, &handler });
    p.setFrequency (441.0);     // all voices

    handler.setVoiceIndex (2);
    orvo::OrvoEvent on (orvo::OrvoEvent::Type::NoteOn, 69, 100, 1);
    p.handleOrvoEvent (on);
    // Resetting after the note puts this voice at phase 0, so the second sample equals exactly one
    // step.
    p.reset();
    const auto a4 = render (p, 2, 2);
    EXPECT_NEAR (a4[1], (float) (on.getFrequency() / 44100.0), 1.0e-6);

    handler.setVoiceIndex (3);
    p.reset();
    const auto other = render (p, 2, 2);
    // Voice 3 keeps 441 / 44100 = 0.01. At 440 Hz the step would be about 0.009977, which the
    // tolerance of 1e-6 tells apart.
    EXPECT_NEAR (other[1], 0.01f, 1.0e-6);
    handler.setVoiceIndex (-1);
}

TEST (PhasorNode, BothFormsAreCreatedByTheirFactoryPaths)
{
    NodeLibrary::registerFactories();

    for (bool poly : { false, true })
    {
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));

        for (auto [path, text] : { std::pair { "core.phasor", "A oscillator that creates a naive ramp from 0...1" },
                                   std::pair { "core.phasor_fm", "A ramp oscillator with FM modulation from the input signal" } })
        {
            auto* n = dynamic_cast<InterpretedNode*> (network->createFromValueTree (true, nettest::makeNode (path, "p"), true));
            ASSERT_NE (n, nullptr) << path;
            EXPECT_EQ (n->isPolyphonic(), poly);
            EXPECT_EQ (n->getNodeDescription(), text);
            EXPECT_TRUE (n->isProcessingOrvoEvent());
            EXPECT_NEAR (n->getParameterFromName ("Frequency")->getValue(), 220.0, 1.0e-9);
        }
    }
}
