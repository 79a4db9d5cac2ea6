/*
 * Runs the envelope node over constant ones, so that each output sample is the envelope value
 * itself, and compares it with ramps worked out by hand. The helpers set up a one-voice node and
 * render it in frames or blocks; the tests drive its gate directly or by note events and read the
 * audio or the voice states. The last test creates the node through a network, checks which form
 * it gets, and then looks at the modulation outputs of a node made directly.
 */
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/envelope/SimpleArNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace lattix;

namespace
{
void setUp (envelope::simple_ar<1>& env, double attackMs, double releaseMs, double curve)
{
    env.setAttack (attackMs);
    env.setRelease (releaseMs);
    env.setAttackCurve (curve);
    // Three channels are prepared, one more than the envelope scales, so a test can see that the
    // third stays as it was. The one-voice form works with a null voice handler.
    env.prepare ({ 44100.0, 4096, 3, nullptr });
}

/** Three channels of ones through the envelope in blocks of the given length (0: frames). */
std::vector<std::vector<float>> render (envelope::simple_ar<1>& env, int n, int blockLength)
{
    std::vector<std::vector<float>> out (3, std::vector<float> ((size_t) n, 1.0f));

    // With a block length of 0, jmax keeps the step at 1, so the frame loop still advances.
    for (int start = 0; start < n; start += juce::jmax (1, blockLength))
    {
        if (blockLength == 0)
        {
            env.processStereoFrame (out[0][(size_t) start], out[1][(size_t) start]);
            continue;
        }

        // The last block may be shorter: 600 samples in blocks of 512 give 512 and then 88.
        const auto len = juce::jmin (blockLength, n - start);
        float* ch[3] = { out[0].data() + start, out[1].data() + start, out[2].data() + start };
        BlockData d { ch, nullptr, len, 0, 3 };
        env.process (d);
    }

    return out;
}
}

TEST (SimpleArNode, TheLinearCurveRisesAndFallsAtItsRatesAtEveryBlockSize)
{
    // 10 ms attack: 441 samples to 1; 20 ms release falls by 0.9 / 882 per sample
    const double rise = 1.0 / 441.0, fall = 0.9 / 882.0;

    for (auto blockLength : { 0, 1, 5, 64, 512, 4096 })
    {
        // A new envelope for each block size, so every rise starts from 0.
        envelope::simple_ar<1> env;
        setUp (env, 10.0, 20.0, 0.5);
        env.setGate (1.0);
        // The rise takes 441 samples and the other 159 hold at 1, so the release below starts from
        // the top.
        const auto up = render (env, 600, blockLength);

        for (int n = 0; n < 600; ++n)
        {
            const auto expected = juce::jmin (1.0, (n + 1) * rise);
            ASSERT_NEAR (up[0][(size_t) n], expected, 1.0e-5) << blockLength << " sample " << n;
            ASSERT_NEAR (up[1][(size_t) n], expected, 1.0e-5) << blockLength << " sample " << n;
            ASSERT_EQ (up[2][(size_t) n], 1.0f) << "a third channel is left alone";
        }

        env.setGate (0.0);
        // The fall needs 882 / 0.9 = 980 samples; the last 220 check that the output stays at 0.
        const auto down = render (env, 1200, blockLength);

        for (int n = 0; n < 1200; ++n)
            ASSERT_NEAR (down[0][(size_t) n], juce::jmax (0.0, 1.0 - (n + 1) * fall), 1.0e-4) << blockLength << " sample " << n;
    }
}

TEST (SimpleArNode, AZeroAttackJumpsAndTheCurveIsHeldToItsRange)
{
    envelope::simple_ar<1> env;
    setUp (env, 0.0, 10.0, 0.5);
    env.setGate (1.0);
    EXPECT_FLOAT_EQ (render (env, 1, 1)[0][0], 1.0f);

    for (auto [in, held] : { std::pair { -3.0, 0.0f }, std::pair { 7.0, 1.0f }, std::pair { 0.25, 0.25f } })
    {
        env.setAttackCurve (in);
        // The voice and the display both get the limited value, so the drawn curve matches the one
        // in use: -3 becomes 0 and 7 becomes 1.
        EXPECT_EQ (env.getStates().getFirst().curve, held);
        EXPECT_EQ (env.getCore().displayValues[2], (double) held);
    }
}

TEST (SimpleArNode, TheOneVoiceFormOpensWithTheFirstKeyAndClosesWithTheLast)
{
    envelope::simple_ar<1> env;
    setUp (env, 10.0, 10.0, 0.5);
    // A reference, so the checks below see the state as it changes.
    auto& state = env.getStates().getFirst();

    orvo::OrvoEvent on1 (orvo::OrvoEvent::Type::NoteOn, 60, 100, 1), on2 (orvo::OrvoEvent::Type::NoteOn, 64, 100, 1);
    orvo::OrvoEvent off1 (orvo::OrvoEvent::Type::NoteOff, 60, 0, 1), off2 (orvo::OrvoEvent::Type::NoteOff, 64, 0, 1);

    env.handleOrvoEvent (on1);
    EXPECT_EQ (state.targetValue, 1.0f);
    render (env, 200, 64);
    const auto before = state.linearRamp;

    // The 200 rendered samples of a 441 sample attack leave the ramp at about 0.45, so starting
    // over from 0 would show in the comparison.
    env.handleOrvoEvent (on2);      // no retrigger
    EXPECT_EQ (state.linearRamp, before);
    // The first key goes up while the second is down, so the gate has to follow the held keys and
    // not the latest event.
    env.handleOrvoEvent (off1);
    EXPECT_EQ (state.targetValue, 1.0f) << "a key is still held";
    env.handleOrvoEvent (off2);
    EXPECT_EQ (state.targetValue, 0.0f);
}

TEST (SimpleArNode, EachVoiceFollowsItsOwnNotes)
{
    VoiceIndexHandler handler (true);
    envelope::simple_ar<256> env;
    env.prepare ({ 44100.0, 64, 1, &handler });

    // The voice index selects which of the states the event changes, so it is set before the event
    // is handled.
    handler.setVoiceIndex (4);
    orvo::OrvoEvent on (orvo::OrvoEvent::Type::NoteOn, 60, 100, 1);
    env.handleOrvoEvent (on);
    EXPECT_EQ (env.getStates().getAll()[4].targetValue, 1.0f);
    EXPECT_EQ (env.getStates().getAll()[5].targetValue, 0.0f);
    handler.setVoiceIndex (-1);
}

TEST (SimpleArNode, IsCreatedByItsFactoryPathAndItsPrepareClosesBothOutputs)
{
    NodeLibrary::registerFactories();

    for (bool poly : { false, true })
    {
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
        // A polyphonic node is asked for in both rounds, yet the mono network yields a mono node:
        // the network's own setting decides.
        auto* n = dynamic_cast<InterpretedModNode*> (network->createFromValueTree (true, nettest::makeNode ("envelope.simple_ar", "env"), true));

        ASSERT_NE (n, nullptr);
        EXPECT_EQ (n->isPolyphonic(), poly);
        EXPECT_EQ (n->getNodeDescription(), "A simple attack / release envelope");
        EXPECT_TRUE (n->isProcessingOrvoEvent());
        EXPECT_EQ (n->getNumParameters(), 4);
        ASSERT_NE (n->getDataSlot (0), nullptr);

        // each form is the envelope over the dynamic output list
        auto* m = static_cast<mothernode*> (n->getEditedObjectPtr());
        using Poly = envelope::simple_ar<256, parameter::dynamic_list>;
        using Mono = envelope::simple_ar<1, parameter::dynamic_list>;
        // A dynamic_cast to the wrong form gives null, so a different voice count or output list
        // fails here. The void pointers give both branches of the conditional one type.
        EXPECT_NE (poly ? (void*) dynamic_cast<Poly*> (m) : (void*) dynamic_cast<Mono*> (m), nullptr);
    }

    envelope::simple_ar<1> env;
    env.getOutputs();
    setUp (env, 10.0, 10.0, 0.5);
    env.setGate (1.0);
    render (env, 100, 100);
    EXPECT_GT (env.getOutputs().getLastValue (0), 0.0);

    // The gate is still open and the attack is 100 of 441 samples in, so the zeros below can only
    // come from prepare.
    env.prepare ({ 44100.0, 64, 1, nullptr });
    EXPECT_EQ (env.getOutputs().getLastValue (0), 0.0);
    EXPECT_EQ (env.getOutputs().getLastValue (1), 0.0);
}
