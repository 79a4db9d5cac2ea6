// The clone control nodes in a network, filled from a clone container of four gains: the same
// samples at every block size, and no allocation or lock wait while their parameters and the
// container's clone count are swept from the audio thread.
#include "lattix/core/InterpretedCableNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/control/CloneNodes.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"

#include <gtest/gtest.h>

#include <functional>

// A named namespace: the guard's sources are compiled together, and their file-local names meet.
namespace clone_nodes_guard
{
using orvo::testing::RealtimeCounts;
using orvo::testing::RealtimeWatch;
using orvo::testing::RenderThread;
using nettest::makeNetwork;
using nettest::makeNode;

constexpr int numChannels = 2;
constexpr int maxBlockSize = 4096;
// 8192 samples, so that even the largest block size renders two blocks. The sweep below starts its
// watch at block index 1, which a length of one block would never reach.
constexpr int totalLength = 2 * maxBlockSize;

/** A clone node of the path whose one connection names the first clone's gain, beside a
    parallel clone container of four oscillator-and-gain chains.
*/
struct CloneNetwork
{
    // The value trees are complete before the network is made from them, since the parameters are
    // then looked up by node id. The values of the control node are set last, when its target and
    // all four clones exist and the network is prepared.
    explicit CloneNetwork (const juce::String& path)
    {
        lattix::NodeLibrary::registerFactories();

        auto cable = makeNode (path, "cc");
        juce::ValueTree connection ("Connection");
        connection.setProperty ("NodeId", "g0", nullptr);
        connection.setProperty ("ParameterId", "Gain", nullptr);
        cable.getOrCreateChildWithName ("ModulationTargets", nullptr).addChild (connection, -1, nullptr);

        auto clone = makeNode ("container.clone", "cl");
        auto nodes = clone.getOrCreateChildWithName ("Nodes", nullptr);

        for (int i = 0; i < 4; ++i)
            nodes.addChild (makeNode ("container.chain", "c" + juce::String (i), {
                makeNode ("core.oscillator", "o" + juce::String (i)), makeNode ("core.gain", "g" + juce::String (i)) }), -1, nullptr);

        network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { cable, clone })));

        // The oscillators get 200, 400, 600 and 800, so no two clones sound alike and a gain that
        // lands on the wrong clone changes the summed output.
        for (int i = 0; i < 4; ++i)
            network->findNodeById ("o" + juce::String (i))->getParameterFromName ("Frequency")->setValueSync (200.0 * (i + 1));

        network->findNodeById ("cl")->getParameterFromName ("SplitSignal")->setValueSync (1.0);
        network->setChannelCount (numChannels);
        network->prepareToPlay (44100.0, maxBlockSize);

        auto* cc = network->findNodeById ("cc");
        cc->getParameterFromName ("NumClones")->setValueSync (4.0);
        cc->getParameterFromName ("Value")->setValueSync (0.8);
    }

    // Renders totalLength samples from the network's present state, one process call per block.
    // beforeBlock runs on the calling thread right before each block, with an index that counts
    // from 0, so whatever it changes is in place for that block.
    void render (juce::AudioBuffer<float>& out, int blockSize, const std::function<void (int)>& beforeBlock = {})
    {
        out.setSize (numChannels, totalLength, false, false, true);
        // setSize is told neither to keep nor to clear the content, so the buffer has to be
        // cleared before the network gets it.
        out.clear();

        float* pointers[numChannels];
        int blockIndex = 0;

        for (int pos = 0; pos < totalLength; pos += blockSize, ++blockIndex)
        {
            if (beforeBlock)
                beforeBlock (blockIndex);

            // The last block is cut to what is left: at a block size of 7, 1170 blocks cover 8190
            // samples and the last one has 2.
            const int length = juce::jmin (blockSize, totalLength - pos);

            for (int c = 0; c < numChannels; ++c)
                pointers[c] = out.getWritePointer (c, pos);

            lattix::BlockData d { pointers, nullptr, length, 0, numChannels };
            network->process (d);
        }
    }

    nettest::TestNetworkHolder holder;
    lattix::DspNetwork* network = nullptr;
};

const char* const clonePaths[] = { "control.clone_cable", "control.clone_forward", "control.clone_pack" };

TEST (LattixCloneNodesRealtime, EveryBlockSizeGivesTheSameSamples)
{
    for (auto path : clonePaths)
    {
        CloneNetwork reference (path);
        juce::AudioBuffer<float> expected;
        reference.render (expected, maxBlockSize);
        // Without this check two silent renders would agree and the comparison below would prove
        // nothing.
        EXPECT_GT (expected.getMagnitude (0, 0, totalLength), 0.0f) << path;

        for (int blockSize : { 1, 7, 64, 512, 4096 })
        {
            // A new network for every block size, because a used one would go on from where its
            // oscillators had stopped. The size 4096 repeats the reference render and shows that
            // two new networks agree with each other.
            CloneNetwork rig (path);
            juce::AudioBuffer<float> out;
            rig.render (out, blockSize);

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < totalLength; ++i)
                    ASSERT_NEAR (out.getSample (c, i), expected.getSample (c, i), 1e-6f) << path << " block size " << blockSize << " sample " << i;
        }
    }
}

TEST (LattixCloneNodesRealtime, SweepingTheCloneNodesAndTheCloneCountNeitherAllocatesNorWaits)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    RenderThread thread;

    for (auto path : clonePaths)
    {
        for (int blockSize : { 1, 64, 4096 })
        {
            CloneNetwork rig (path);
            juce::AudioBuffer<float> out;
            RealtimeCounts counts;
            auto* cc = rig.network->findNodeById ("cc");
            auto* cloneCount = rig.network->findNodeById ("cl")->getParameterFromName ("NumClones");

            RealtimeWatch::forgetCallSites();

            // made before the watch starts, so that nothing of the test itself is counted
            std::unique_ptr<RealtimeWatch> watch;

            const std::function<void (int)> sweep = [&] (int blockIndex)
            {
                // Block 0 runs unwatched, so what happens once at the start is not counted. The
                // watch is made here, on the render thread, before the edits of block 1. At a
                // block size of 4096 that block is the only one watched.
                if (blockIndex == 1)
                    watch = std::make_unique<RealtimeWatch>();

                // With one-sample blocks the sweep runs at 0, 37, 74 and so on, 222 times instead
                // of 8192. The watch has to be made above this return: 1 is no multiple of 37, so
                // below it the watch would never start.
                if (blockSize == 1 && blockIndex % 37 != 0)
                    return;

                for (int i = 0; i < cc->getNumParameters(); ++i)
                {
                    auto* p = cc->getParameterFromIndex (i);
                    // The remainder over 9 runs from 0 to 1 with both ends included, and
                    // neighbouring parameters are one step apart: block 3 gives parameter 1 the
                    // position 4 / 9. The steps of 37 blocks still visit all ten positions, as 37
                    // and 10 share no factor.
                    p->setValueAsync (p->getDynamicParameter()->getRange().convertFrom0to1 ((double) ((blockIndex + i) % 10) / 9.0));
                }

                // the container's count reaches the clone node through its listener
                cloneCount->setValueAsync (1.0 + (double) (blockIndex % 4));
            };

            thread.run ([&]
            {
                rig.render (out, blockSize, sweep);

                if (watch != nullptr)
                    counts = watch->getCounts();

                // The watch ends on the thread that made it, after its counts were copied. Left to
                // the end of the scope, it would be destroyed on the test's thread.
                watch.reset();
            });

            EXPECT_TRUE (counts.isClean()) << path << " block size " << blockSize << ": " << counts.toString()
                                           << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        }
    }
}

TEST (LattixCloneNodesRealtime, NoteOnsRetuningACloneCableNeitherAllocateNorWait)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    RenderThread thread;

    for (const juce::String mode : { "Harmonics", "Random" })
    {
        CloneNetwork rig ("control.clone_cable");
        auto* cc = rig.network->findNodeById ("cc");
        cc->getPropertyTree().getChildWithProperty ("ID", "Mode").setProperty ("Value", mode, nullptr);

        juce::AudioBuffer<float> out;
        RealtimeCounts counts;
        RealtimeWatch::forgetCallSites();
        std::unique_ptr<RealtimeWatch> watch;

        // Each block is preceded by a note-on, with note numbers that climb from 40 to 79 and
        // start again. The event is handled on the render thread, so the retuning it causes falls
        // under the watch.
        const std::function<void (int)> noteOn = [&] (int blockIndex)
        {
            if (blockIndex == 1)
                watch = std::make_unique<RealtimeWatch>();

            orvo::OrvoEvent e (orvo::OrvoEvent::Type::NoteOn, 40 + blockIndex % 40, 100, 1);
            rig.network->handleOrvoEvent (e);
        };

        thread.run ([&]
        {
            rig.render (out, 64, noteOn);

            if (watch != nullptr)
                counts = watch->getCounts();

            watch.reset();
        });

        using Cable = lattix::control::clone_cable<lattix::parameter::clone_holder, lattix::duplilogic::dynamic>;
        // 8192 / 64 gives 128 blocks, the last with index 127, and 127 % 40 is 7, so the last note
        // is 47. That is about 123.47 Hz, or 0.00617 after the division by 20000.
        const auto lastNote = 40 + (totalLength / 64 - 1) % 40;
        const auto lastFrequency = juce::MidiMessage::getMidiNoteInHertz (lastNote) / 20000.0;
        // The expectation works both ways: in Harmonics mode the node's value must equal the last
        // note's frequency, in Random mode it must differ from it. The static_cast is unchecked,
        // so the alias above has to name the very type that control.clone_cable wraps.
        EXPECT_EQ (std::abs (static_cast<Cable*> (dynamic_cast<lattix::InterpretedCableNode*> (cc)->getObjectPtr())->value.load() - lastFrequency) < 1e-6, mode == "Harmonics") << mode;

        EXPECT_TRUE (counts.isClean()) << mode << ": " << counts.toString()
                                       << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    }
}

} // namespace clone_nodes_guard
