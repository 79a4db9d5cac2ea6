/*
 * Checks the nodes that read modulation chains of a host through runtime connections: the extra
 * and pitch modulation nodes, and a gate that follows the end of a voice. Each test prepares a
 * host, connects a node to a chain or to the host's extra source, writes control values or voice
 * states into the chain and then processes a block. A chain delivers one control value per 8
 * samples, and the nodes are expected to ramp linearly between them and to continue from the last
 * value in the next block. Disconnecting must leave no connection behind in the chain.
 */
#include "engine/processors/modulator_chain/ExtraModulatorRuntimeTargetSource.h"
#include "lattix/core/hosts/HardcodedSynthesiser.h"
#include "lattix/nodes/core/ModulationSourceNodes.h"
#include "lattix/nodes/envelope/ExtraModGateNode.h"
#include "lattix/nodes/modulation/ChainConnectionReader.h"
#include "tests/engine/processors/support/ModchainTestModules.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

// A named namespace: the area's test sources are compiled together.
namespace chain_connection_reader_tests
{
using namespace lattix;
using orvo::ModulatorChain;

constexpr double rate = 44100.0;
constexpr int blockSize = 64;
// One control value for every 8 samples, so 8 per block.
constexpr int numControlValues = blockSize / 8;

/** A host module with one gain chain and two extra chains, offered as its extra source. */
struct ExtraHost
{
    ExtraHost()
    {
        // Room for more than the three slots added, so that adding one does not move those already
        // there.
        owner.slots.reserve (4);
        owner.addSlot ("Gain", orvo::Modulation::GainMode);
        owner.addSlot ("Extra1", orvo::Modulation::CombinedMode);
        owner.addSlot ("Extra2", orvo::Modulation::CombinedMode);

        for (auto& s : owner.slots)
            s.prepareToPlay (rate, blockSize);

        // The extra chains start at slot 1, after the gain chain, and are initialised once all
        // slots are prepared.
        source.initialise (owner.slots, 1);
    }

    ModulatorChain::RuntimeTargetSource& chain (int extraIndex)
    {
        // Extra index 0 is slot 1, as slot 0 holds the gain chain.
        return owner.slots[(size_t) extraIndex + 1].getChain()->getRuntimeTargetSource();
    }

    // The order of these members matters: the owner takes the controller's address, and the
    // source, which refers to the owner's slots, is destroyed first.
    orvo::testing::ModchainTestController mc { blockSize };
    orvo::testing::ModchainOwner owner { &mc, 8 };
    ModulatorChain::ExtraModulatorRuntimeTargetSource source;
};

/** Control values that differ from block to block. */
std::vector<float> controlValues (int block)
{
    std::vector<float> v;

    for (int k = 0; k < numControlValues; ++k)
        v.push_back (0.05f * (float) (k + 1) + 0.01f * (float) block);

    return v;
}

/** Channel 0 of a block after the node, for a silent input. */
template <typename Node>
std::vector<float> processBlock (Node& node)
{
    // With silent input, whatever the left channel holds afterwards came from the node.
    std::vector<float> l ((size_t) blockSize, 0.0f), r ((size_t) blockSize, 0.0f);
    float* ch[] = { l.data(), r.data() };
    BlockData d { ch, nullptr, blockSize, 0, 2 };
    node.process (d);
    return l;
}

/** The 8-sample ramps from the last value through each control value. */
void expectRamps (const std::vector<float>& out, const std::vector<float>& values, float& last, const char* what)
{
    for (int i = 0; i < blockSize; ++i)
    {
        // Each group of 8 samples starts at the previous control value and stops one step short of
        // its own. From 0 to 0.05, sample 4 is 0.025 and sample 7 is 0.04375; 0.05 itself appears
        // at sample 8.
        const auto k = i / 8;
        const auto fraction = (float) (i % 8) * 0.125f;
        const auto from = k == 0 ? last : values[(size_t) k - 1];
        ASSERT_NEAR (out[(size_t) i], from * (1.0f - fraction) + values[(size_t) k] * fraction, 1e-6f) << what << ", sample " << i;
    }

    // Handed back so that the next block's first ramp starts where this one ended. A failed
    // assertion leaves only this helper, before the update.
    last = values.back();
}

template <typename Node>
void initialiseParameters (Node& node, parameter::data::List& list)
{
    node.createParameters (list);

    // ProcessSignal is switched on so that the modulation appears in the audio channels, where
    // processBlock can read it. Other parameters get their defaults.
    for (auto& p : list)
        p.callback.call (p.id == "ProcessSignal" ? 1.0 : p.defaultValue);
}
} // namespace chain_connection_reader_tests

using namespace chain_connection_reader_tests;

TEST (ExtraModNode, ReadsTheHostsExtraChainThatItsIndexNamesThroughTheConnection)
{
    for (int index : { 0, 1 })
    {
        ExtraHost host;
        core::extra_mod<1> node;
        parameter::data::List parameters;
        initialiseParameters (node, parameters);
        // The first parameter is the index. It is set before connecting, so the node looks for the
        // right chain at once.
        parameters.getReference (0).callback.call ((double) index);
        node.prepare ({ rate, blockSize, 2, nullptr });

        node.connectToRuntimeTarget (true, host.source.createConnection());
        ASSERT_TRUE (node.isConnected());
        EXPECT_EQ (node.rateMode, (int) core::extra_mod<1>::ControlRate);

        // A new node ramps up from zero, and the value then carries through all four blocks.
        float last = 0.0f;

        for (int block = 0; block < 4; ++block)
        {
            // both chains write; the node must read only its own
            const auto mine = controlValues (block);
            // At most 0.43 is expected from the node's own chain, so 0.9 from the other one would
            // stand out clearly.
            const auto other = std::vector<float> ((size_t) numControlValues, 0.9f);
            host.chain (index).writeToConnection (mine.data(), 0.0f, 0, numControlValues);
            host.chain (1 - index).writeToConnection (other.data(), 0.0f, 0, numControlValues);

            expectRamps (processBlock (node), mine, last, "extra chain");
        }

        // the source goes: the node falls inactive and leaves the audio alone
        node.connectToRuntimeTarget (false, host.source.createConnection());
        EXPECT_FALSE (node.isConnected());
        EXPECT_EQ (node.active, 0);
        EXPECT_EQ (host.chain (index).getNumConnections(), 0);

        // Control values are still in the chains, but a disconnected node must not add them to the
        // silent input.
        for (auto v : processBlock (node))
            ASSERT_EQ (v, 0.0f);
    }
}

TEST (ExtraModNode, ReadsAPlainChainOfItsHashInSlotZero)
{
    ExtraHost host;
    core::extra_mod<1> node;
    parameter::data::List parameters;
    initialiseParameters (node, parameters);
    node.prepare ({ rate, blockSize, 2, nullptr });

    auto& chain = host.chain (0);
    ASSERT_EQ (chain.getRuntimeHash(), 5000);
    // The connection comes from the chain itself, not from the host's extra source, so the node
    // must accept a single chain that is not part of a list. Its index stays at the default.
    node.connectToRuntimeTarget (true, chain.createConnection());
    ASSERT_TRUE (node.isConnected());
    EXPECT_EQ (chain.getNumConnections(), 1);

    const auto values = controlValues (3);
    chain.writeToConnection (values.data(), 0.0f, 0, numControlValues);

    float last = 0.0f;
    expectRamps (processBlock (node), values, last, "plain chain");
}

TEST (PitchModNode, ReadsTheSoundGeneratorsPitchChain)
{
    orvo::testing::TestMainController mc;
    orvo::HardcodedSynthesiser synth { &mc, "Synth", 8 };
    synth.prepareToPlay (rate, blockSize);

    auto& pitch = synth.getPitchChain()->getRuntimeTargetSource();
    // The pitch node matches connections by this hash, which is why the gain chain below is
    // refused.
    ASSERT_EQ (pitch.getRuntimeHash(), 90001);

    core::pitch_mod<1> node;
    parameter::data::List parameters;
    initialiseParameters (node, parameters);
    node.prepare ({ rate, blockSize, 2, nullptr });

    // a gain chain has the other hash: it is not taken
    node.connectToRuntimeTarget (true, synth.getGainChain()->getRuntimeTargetSource().createConnection());
    EXPECT_FALSE (node.isConnected());

    node.connectToRuntimeTarget (true, pitch.createConnection());
    ASSERT_TRUE (node.isConnected());
    EXPECT_EQ (node.active, 1);

    // pitch factors, passed unscaled
    std::vector<float> factors;

    for (int k = 0; k < numControlValues; ++k)
        factors.push_back (0.5f + 0.25f * (float) k);

    pitch.writeToConnection (factors.data(), 0.0f, 0, numControlValues);

    float last = 0.0f;
    expectRamps (processBlock (node), factors, last, "pitch chain");
    double v = 0.0;
    // Processing the block must also leave a value ready for the modulation output.
    ASSERT_TRUE (node.handleModulation (v));

    node.connectToRuntimeTarget (false, pitch.createConnection());
    EXPECT_EQ (pitch.getNumConnections(), 0);
    EXPECT_EQ (node.active, 0);
}

TEST (ExtraModGateNode, SendsZeroOnceTheExtraChainEndsTheVoicesEvent)
{
    ExtraHost host;
    envelope::extra_mod_gate<256> gate;
    parameter::data::List parameters;
    gate.createParameters (parameters);
    parameters.getReference (0).callback.call (1.0);     // the second extra chain

    VoiceIndexHandler handler (true);
    gate.prepare ({ rate, blockSize, 2, &handler });
    gate.connectToRuntimeTarget (true, host.source.createConnection());
    ASSERT_TRUE (gate.isConnected());

    // An empty result means that the gate has nothing new to send, which must be told apart from a
    // sent 0.
    auto pull = [&]() -> std::optional<double>
    {
        double v = 0.0;
        return gate.handleModulation (v) ? std::optional<double> (v) : std::nullopt;
    };

    auto& chain = host.chain (1);
    // 0x105 & 0xff is 5. An id above 255 makes sure that the gate and the chain agree on the slot
    // and not just on a small id.
    const auto voice = 3, eventId = 0x105;      // the low 8 bits name the event slot

    {
        handler.setVoiceIndex (voice);
        VoiceIndexHandler::ScopedRenderingThread rt (&handler);
        chain.setLastNoteOnEventSlot (eventId & 0xff);
        chain.startVoice (voice);

        auto e = orvo::testing::makeModchainNoteOn (eventId);
        gate.handleOrvoEvent (e);
        // The note-on opens the gate, and the value is sent once: the next pull finds nothing.
        EXPECT_EQ (pull(), 1.0);

        processBlock (gate);
        EXPECT_EQ (pull(), std::nullopt) << "the voice still plays";

        // the other extra chain ending its voice changes nothing
        host.chain (0).setLastNoteOnEventSlot (eventId & 0xff);
        host.chain (0).startVoice (voice);
        host.chain (0).markVoiceEnded (voice);
        processBlock (gate);
        EXPECT_EQ (pull(), std::nullopt);

        // Now the chain the gate watches ends the voice, and the block that follows must produce
        // the single 0.
        chain.markVoiceEnded (voice);
        processBlock (gate);
        EXPECT_EQ (pull(), 0.0);
    }
}
