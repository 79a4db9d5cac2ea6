// The second share of the node library under the real-time watch: the math operators, the
// effects, the analysers, the range mapper, the gain, the smoother, the oscillators, the
// dynamics, the multi-input logic nodes, the file player, the clock, timer and tempo nodes,
// the local cables, the envelopes and the voice and gate nodes, each in the root chain and in
// a two-channel frame container, rendered at every block size and with every parameter swept.
#include "engine/modules/routing/GlobalRoutingManager.h"
#include "lattix/core/InterpretedCableNode.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/core/NodeCatalogue.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/routing/LocalCable.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"

#include <gtest/gtest.h>

#include <functional>

// A named namespace: the guard's sources are compiled together, and their file-local names meet.
namespace node_library2_guard
{
using orvo::testing::RealtimeCounts;
using orvo::testing::RealtimeWatch;
using orvo::testing::RenderThread;
using nettest::makeNetwork;
using nettest::makeNode;

constexpr int numChannels = 2;
constexpr int maxBlockSize = 4096;
constexpr int totalLength = 3 * maxBlockSize;
constexpr double sampleRate = 44100.0;

// each path once; the values keep the signal finite (no sqrt of negative samples, no pow of them)
const char* const nodePaths[] = { "math.add", "math.tanh", "math.fmod", "math.mul", "math.sub", "math.div", "math.clip",
                                  "math.sin", "math.pi", "math.sig2mod", "math.mod2sig", "math.mod_inv", "math.inv",
                                  "math.abs", "math.square", "math.sqrt", "math.pow", "math.intensity", "math.map",
                                  "math.rect", "math.fill1", "math.clear", "math.pack", "math.table", "math.neural",
                                  "core.gain", "core.smoother", "core.oscillator", "core.fm", "core.phasor", "core.phasor_fm", "core.ramp", "core.clock_ramp", "core.mono2stereo", "core.matrix_mod", "core.peak", "core.peak_unscaled", "core.table", "core.recorder", "core.file_player", "core.stretch_player", "core.granulator", "core.global_mod", "core.pitch_mod",
                                  "dynamics.gate", "dynamics.comp", "dynamics.limiter", "dynamics.envelope_follower",
                                  "control.bipolar", "control.blend", "control.intensity", "control.pma", "control.pma_unscaled",
                                  "control.minmax", "control.logic_op", "control.bang", "control.compare", "control.change",
                                  "control.delay_cable", "control.branch_cable", "control.xfader", "control.xy", "control.smoothed_parameter", "control.smoothed_parameter_unscaled",
                                  "control.normaliser", "control.unscaler", "control.locked_mod", "control.locked_mod_unscaled", "control.random",
                                  "control.input_toggle", "control.converter", "control.resetter",
                                  "control.pack_resizer", "control.pack2_writer", "control.pack8_writer", "control.sliderbank", "control.cable_pack", "control.cable_table", "control.file_analyser",
                                  "control.midi", "control.midi_cc", "control.clone_cable", "control.clone_forward", "control.clone_pack",
                                  "control.timer", "control.tempo_sync", "control.transport", "control.ppq",
                                  "routing.matrix", "routing.send", "routing.receive", "routing.ms_encode", "routing.ms_decode", "routing.public_mod", "routing.selector", "routing.event_data_reader", "routing.event_data_writer",
                                  "routing.local_cable", "routing.local_cable_unscaled",
                                  "jdsp.jdelay", "jdsp.jdelay_cubic", "jdsp.jdelay_thiran", "jdsp.jpanner",
                                  "envelope.voice_manager", "envelope.silent_killer", "envelope.extra_mod_gate", "envelope.global_mod_gate",
                                  "envelope.flex_ahdsr", "envelope.ahdsr", "envelope.simple_ar",
                                  "fx.sampleandhold", "fx.bitcrush", "fx.haas", "fx.pitch_shift", "fx.phase_delay",
                                  "analyse.fft", "analyse.oscilloscope", "analyse.goniometer", "analyse.specs" };

/** Whether a network of that polyphony can run the type: a polyphonic one only shows the types
    without per-voice state and refuses to prepare them.
*/
bool runsIn (const char* path, bool polyphonic)
{
    // the event-data and midi nodes need a MIDI context, which only the polyphonic root gives here
    if (! polyphonic && (juce::String (path).startsWith ("routing.event_data") || juce::String (path) == "control.midi"))
        return false;

    const auto* entry = lattix::NodeCatalogue::find (path);
    return ! polyphonic || entry == nullptr || entry->voices != lattix::NodeCatalogue::Voices::polyNotAvailable;
}

int numRunnable (bool polyphonic)
{
    int n = 0;

    for (auto path : nodePaths)
        n += runsIn (path, polyphonic) ? 1 : 0;

    return n;
}

/** Every node of the list twice (those the network can run), in the root chain and in a frame container, each after a
    "clear" that gives it a fresh known signal: the oscillator and the fill make one. A
    polyphonic network makes the 256-voice forms.
*/
struct NodeLibraryNetwork
{
    explicit NodeLibraryNetwork (bool polyphonic)
        : holder (polyphonic)
    {
        lattix::NodeLibrary::registerFactories();

        network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
            makeNode ("container.frame2_block", "frame") })));

        auto* root = dynamic_cast<lattix::NodeContainer*> (network->getRootNode());
        auto* frame = dynamic_cast<lattix::NodeContainer*> (network->findNodeById ("frame"));
        int index = 0;

        for (auto* parent : { root, frame })
        {
            for (auto path : nodePaths)
            {
                if (! runsIn (path, polyphonic))
                    continue;

                auto add = [&] (const juce::String& p)
                {
                    auto tree = makeNode (p, "n" + juce::String (index++));
                    auto* n = network->createFromValueTree (polyphonic, tree, true);
                    parent->getNodeTree().addChild (tree, -1, nullptr);
                    return n;
                };

                // a fresh signal before each node: a 300 Hz saw of gain 0.5 on silence
                add ("math.clear");
                auto* osc = add ("core.oscillator");
                osc->getParameterFromName ("Mode")->setValueSync (1.0);
                osc->getParameterFromName ("Frequency")->setValueSync (300.0);
                osc->getParameterFromName ("Gain")->setValueSync (0.5);

                if (juce::String (path).endsWith ("sqrt") || juce::String (path).endsWith ("pow"))
                    add ("math.abs");

                nodes.add (add (path));
            }
        }

        // a short stereo file in every file player's slot, so that it plays
        juce::AudioBuffer<float> file (2, 777);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < file.getNumSamples(); ++i)
                file.setSample (c, i, 0.3f * std::sin (0.05f * (float) (i * (c + 1))));

        for (auto* n : nodes)
        {
            if (n->getValueTree()[lattix::PropertyIds::FactoryPath].toString() == "core.file_player"
                || n->getValueTree()[lattix::PropertyIds::FactoryPath].toString() == "core.stretch_player"
                || n->getValueTree()[lattix::PropertyIds::FactoryPath].toString() == "core.granulator")
            {
                auto* slot = dynamic_cast<lattix::InterpretedNode*> (n)->getDataSlot (kurn::ExternalData::DataType::AudioFile, 0);
                slot->getAudioFile (0)->loadBuffer (file, 48000.0, { 100, 600 });
                slot->updateData();

                // a held note, so that grains play
                orvo::OrvoEvent on (orvo::OrvoEvent::Type::NoteOn, 64, 100, 1);
                on.setEventId (1);
                n->handleOrvoEvent (on);
            }
        }

        // every local cable under one id, so that a value set into one reaches the others
        for (auto* n : nodes)
            if (n->getValueTree()[lattix::PropertyIds::FactoryPath].toString().startsWith ("routing.local_cable"))
                n->getPropertyTree().getChildWithProperty (lattix::PropertyIds::ID, "LocalId").setProperty (lattix::PropertyIds::Value, "shared", nullptr);

        // a playing host, so that the tempo-synced nodes run
        network->getTempoSyncer().onTempoChange (120.0);
        network->getTempoSyncer().onTransportChange (true, 0.0);
        network->getTempoSyncer().setModValue (&modValue);
        network->getTempoSyncer().setRoutingManager (routingManager.get());

        network->setChannelCount (numChannels);
        network->prepareToPlay (sampleRate, maxBlockSize);

        // open envelopes (a reset closes them), so they shape the signal rather than silence it
        for (auto* n : nodes)
            if (n->getValueTree()[lattix::PropertyIds::FactoryPath].toString().startsWith ("envelope."))
                if (auto* gate = n->getParameterFromName ("Gate"))
                    gate->setValueSync (1.0);
    }

    void render (juce::AudioBuffer<float>& out, int blockSize, const std::function<void (int)>& beforeBlock = {})
    {
        out.setSize (numChannels, totalLength, false, false, true);
        out.clear();

        float* pointers[numChannels];
        int blockIndex = 0;

        for (int pos = 0; pos < totalLength; pos += blockSize, ++blockIndex)
        {
            if (beforeBlock)
                beforeBlock (blockIndex);

            const int length = juce::jmin (blockSize, totalLength - pos);

            for (int c = 0; c < numChannels; ++c)
                pointers[c] = out.getWritePointer (c, pos);

            lattix::BlockData d { pointers, nullptr, length, 0, numChannels };
            network->process (d);
        }
    }

    lattix::routing::GlobalRoutingManager::Ptr routingManager { new lattix::routing::GlobalRoutingManager() };   // the event-data table
    kurn::Types::DllBoundaryTempoSyncer::ModValue modValue;     // the owner's record that "public_mod" writes
    nettest::TestNetworkHolder holder;
    lattix::DspNetwork* network = nullptr;
    juce::Array<lattix::NodeBase*> nodes;
};

RealtimeCounts renderWatched (RenderThread& thread, NodeLibraryNetwork& rig, int blockSize, juce::AudioBuffer<float>& out,
                              const std::function<void (int)>& beforeBlock = {})
{
    RealtimeCounts counts;

    thread.run ([&]
    {
        std::unique_ptr<RealtimeWatch> watch;

        rig.render (out, blockSize, [&] (int blockIndex)
        {
            if (blockIndex == 1)
                watch = std::make_unique<RealtimeWatch>();

            if (beforeBlock)
                beforeBlock (blockIndex);
        });

        if (watch != nullptr)
            counts = watch->getCounts();
    });

    return counts;
}

TEST (LattixNodeLibrary2Realtime, EveryNodeIsCreatedAndEveryBlockSizeGivesTheSameSamples)
{
    for (bool poly : { false, true })
    {
        NodeLibraryNetwork reference (poly);
        ASSERT_EQ (reference.nodes.size(), 2 * numRunnable (poly));

        for (auto* n : reference.nodes)
            ASSERT_NE (n, nullptr);

        // the four local cables share one id, so a swept value travels between them
        for (auto* n : reference.nodes)
            if (n->getValueTree()[lattix::PropertyIds::FactoryPath].toString().startsWith ("routing.local_cable"))
            {
                EXPECT_EQ (static_cast<lattix::routing::local_cable_base*> (static_cast<lattix::routing::local_cable*> (
                               dynamic_cast<lattix::InterpretedCableNode*> (n)->getObjectPtr()))->getNumSameIdCables(), 3);
            }

        juce::AudioBuffer<float> expected;
        reference.render (expected, maxBlockSize);

        // the last node of the frame container is an open envelope over a saw: the output is a tone
        EXPECT_GT (expected.getMagnitude (0, 0, totalLength), 0.5f);

        for (int blockSize : { 1, 2, 7, 64, 333, 512 })
        {
            NodeLibraryNetwork rig (poly);
            juce::AudioBuffer<float> out;
            rig.render (out, blockSize);

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < totalLength; ++i)
                    ASSERT_NEAR (out.getSample (c, i), expected.getSample (c, i), 1e-6f)
                        << (poly ? "poly" : "mono") << " block size " << blockSize << " sample " << i;
        }
    }
}

TEST (LattixNodeLibrary2Realtime, ProcessingWithEveryParameterSweptNeitherAllocatesNorWaits)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    RenderThread thread;

    for (bool poly : { false, true })
    {
        for (int blockSize : { 1, 64, 4096 })
        {
            NodeLibraryNetwork rig (poly);
            juce::AudioBuffer<float> out;

            RealtimeWatch::forgetCallSites();
            const auto counts = renderWatched (thread, rig, blockSize, out, [&] (int blockIndex)
            {
                if (blockSize == 1 && blockIndex % 37 != 0)
                    return;

                for (auto* n : rig.nodes)
                {
                    for (int i = 0; i < n->getNumParameters(); ++i)
                    {
                        auto* p = n->getParameterFromIndex (i);
                        const auto range = p->getDynamicParameter()->getRange();
                        p->setValueAsync (range.convertFrom0to1 ((double) ((blockIndex + i) % 10) / 9.0));
                    }
                }
            });

            EXPECT_TRUE (counts.isClean()) << (poly ? "poly" : "mono") << " block size " << blockSize << ": " << counts.toString()
                                           << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        }
    }
}

// The stand-in Faust node refuses to be prepared: its network reports it and then renders
// blocks that neither allocate nor wait, leaving the signal as it came.
TEST (LattixNodeLibrary2Realtime, ANetworkWithTheDisabledFaustNodeRendersWithoutAllocating)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    lattix::NodeLibrary::registerFactories();
    RenderThread thread;

    for (bool poly : { false, true })
    {
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
            makeNode ("core.faust", "f") })));
        ASSERT_NE (network, nullptr);
        network->setChannelCount (numChannels);
        network->prepareToPlay (sampleRate, 512);
        EXPECT_TRUE (network->getErrorHandler().getErrorMessageForNode (network->findNodeById ("f")).contains ("Faust is disabled"));

        juce::AudioBuffer<float> out (numChannels, 512);
        RealtimeCounts counts;

        thread.run ([&]
        {
            float* pointers[numChannels];

            for (int c = 0; c < numChannels; ++c)
                pointers[c] = out.getWritePointer (c);

            std::unique_ptr<RealtimeWatch> watch;

            for (int block = 0; block < 8; ++block)
            {
                if (block == 1)
                    watch = std::make_unique<RealtimeWatch>();

                for (int c = 0; c < numChannels; ++c)
                    juce::FloatVectorOperations::fill (pointers[c], 0.25f, 512);

                lattix::BlockData d { pointers, nullptr, 512, 0, numChannels };
                network->process (d);
            }

            counts = watch->getCounts();
        });

        EXPECT_TRUE (counts.isClean()) << (poly ? "poly" : "mono") << ": " << counts.toString();
        EXPECT_EQ (out.getSample (0, 100), 0.25f);
        EXPECT_EQ (out.getSample (1, 511), 0.25f);
    }
}

} // namespace node_library2_guard
