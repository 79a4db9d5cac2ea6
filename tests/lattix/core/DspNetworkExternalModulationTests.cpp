/*
 * Checks how a network splits its blocks into smaller chunks while an externally modulated root
 * parameter has a connection. One helper builds such a network, and the holder records the start
 * offset it is given before each chunk. The tests compare these offsets, the processed samples and
 * the block size in the root's specs. Each test sets the channel count before it prepares the
 * network with 512 samples.
 */
#include "engine/foundation/variant/VariantBuffer.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>
#include <thread>

using namespace lattix;
using nettest::makeNetwork;
using nettest::makeNode;

namespace
{
/** A holder that notes where each chunk of its blocks starts. */
struct ModulatingHolder  : public nettest::TestNetworkHolder
{
    // Reserved up front so that noting an offset doesn't allocate during processing. Clearing the
    // vector between blocks keeps the capacity.
    ModulatingHolder()   { offsets.reserve (64); }

    void applyExternalModulation (DspNetwork&, int startOffset) noexcept override
    {
        // Once the reserved space is full, further offsets are dropped instead of growing the
        // vector inside a noexcept callback.
        if (offsets.size() < offsets.capacity())
            offsets.push_back (startOffset);
    }

    std::vector<int> offsets;
};

/** A root with a "Volume" parameter in the given mode, with or without a connection. */
juce::ValueTree makeModulatedNetwork (const char* mode, bool connected, int modulationBlockSize)
{
    auto root = makeNode ("container.chain", "net", { makeNode ("core.gain", "g") });

    juce::ValueTree volume ("Parameter");
    volume.setProperty ("ID", "Volume", nullptr);
    volume.setProperty ("MinValue", -100.0, nullptr);
    volume.setProperty ("MaxValue", 0.0, nullptr);
    volume.setProperty ("Value", -6.0, nullptr);
    volume.setProperty ("ExternalModulation", mode, nullptr);

    juce::ValueTree connections ("Connections");

    if (connected)
    {
        juce::ValueTree c ("Connection");
        c.setProperty ("NodeId", "g", nullptr);
        c.setProperty ("ParameterId", "Gain", nullptr);
        connections.addChild (c, -1, nullptr);
    }

    // Added even when it is empty, so the two variants differ only in the Connection inside.
    volume.addChild (connections, -1, nullptr);
    juce::ValueTree parameters ("Parameters");
    parameters.addChild (volume, -1, nullptr);
    root.addChild (parameters, 0, nullptr);

    auto network = makeNetwork ("net", root);
    // The chunk size belongs to the network's tree, not to the root node or the parameter.
    network.setProperty ("ModulationBlockSize", modulationBlockSize, nullptr);
    return network;
}
} // namespace

TEST (DspNetworkExternalModulation, NodesArePreparedForTheModulationBlockSizeOnlyWhileAModulatedParameterIsConnected)
{
    // The network is prepared with 512 samples, so an expected 512 means that blocks aren't split.
    // A size of 1024 can't raise the value above the holder's block.
    struct Case { const char* name; const char* mode; bool connected; int modulationBlockSize; int expected; };

    const Case cases[] = {
        { "connected, 100 rounds up to 128", "Gain",     true,  100,  128 },
        { "not connected",                   "Gain",     false, 100,  512 },
        { "not modulated",                   "Disabled", true,  100,  512 },
        { "no modulation block size",        "Combined", true,  0,    512 },
        { "larger than the block",           "Offset",   true,  1024, 512 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        ModulatingHolder holder;
        auto* n = holder.getOrCreate (makeModulatedNetwork (c.mode, c.connected, c.modulationBlockSize));
        ASSERT_NE (n, nullptr);
        n->setChannelCount (1);
        n->prepareToPlay (44100.0, 512);

        EXPECT_EQ (n->getRootNode()->getCurrentSpecs().blockSize, c.expected);
    }
}

TEST (DspNetworkExternalModulation, ChangingTheBlockSizeOrTheConnectionsPreparesTheNodesAgain)
{
    ModulatingHolder holder;
    auto* n = holder.getOrCreate (makeModulatedNetwork ("Gain", true, 128));
    n->setChannelCount (1);
    n->prepareToPlay (44100.0, 512);
    ASSERT_EQ (n->getRootNode()->getCurrentSpecs().blockSize, 128);

    // The property change alone has to prepare the nodes again, before setProperty returns:
    // prepareToPlay isn't called a second time.
    n->getValueTree().setProperty ("ModulationBlockSize", 32, nullptr);
    EXPECT_EQ (n->getRootNode()->getCurrentSpecs().blockSize, 32);

    auto connections = n->getRootNode()->getValueTree().getChildWithName ("Parameters").getChild (0).getChildWithName ("Connections");
    connections.removeAllChildren (nullptr);
    EXPECT_EQ (n->getRootNode()->getCurrentSpecs().blockSize, 512) << "no connection left";

    juce::ValueTree c ("Connection");
    c.setProperty ("NodeId", "g", nullptr);
    c.setProperty ("ParameterId", "Gain", nullptr);
    connections.addChild (c, -1, nullptr);
    // The size set last, 32, applies again, not the 128 the network was built with.
    EXPECT_EQ (n->getRootNode()->getCurrentSpecs().blockSize, 32);

    // a channel count change keeps the holder's block size, not the chunk size
    n->setChannelCount (2);
    // A size of 0 turns the splitting off and so reveals the stored block size. Had the channel
    // change stored the chunk size, this would give 32 instead of 512.
    n->getValueTree().setProperty ("ModulationBlockSize", 0, nullptr);
    EXPECT_EQ (n->getRootNode()->getCurrentSpecs().blockSize, 512);
}

// The table and the nodes change together: a block that the audio thread processes while the
// nodes are prepared again after a connection change never comes in chunks larger than the nodes
// are prepared for (here it is processed on another thread at the moment the preparation starts).
TEST (DspNetworkExternalModulation, NoBlockRunsInLargerChunksThanTheNodesArePreparedForWhileTheTableChanges)
{
    ModulatingHolder holder;
    auto* n = holder.getOrCreate (makeModulatedNetwork ("Gain", true, 128));
    n->setChannelCount (1);
    n->prepareToPlay (44100.0, 512);
    ASSERT_EQ (n->getRootNode()->getCurrentSpecs().blockSize, 128);

    juce::AudioBuffer<float> buffer (1, 512);
    bool armed = false, processedDuringPreparation = false;
    int preparedBlockSize = 0;
    size_t numChunks = 0;

    // Serves as a hook into the preparation. It stays idle until armed, so earlier calls don't
    // count, and it disarms itself first so that the block is processed just once.
    n->addLateInitialiser ([&]
    {
        if (armed)
        {
            armed = false;
            holder.offsets.clear();
            preparedBlockSize = n->getRootNode()->getCurrentSpecs().blockSize;
            // The thread is joined right away, so the preparation waits here for the block and the
            // plain local variables are never accessed by both threads at once.
            std::thread audio ([&] { n->process (buffer, nullptr, 0); });
            audio.join();
            numChunks = holder.offsets.size();
            processedDuringPreparation = numChunks > 0;
        }

        return false;
    });

    armed = true;
    n->getRootNode()->getValueTree().getChildWithName ("Parameters").getChild (0)
        .getChildWithName ("Connections").removeAllChildren (nullptr);

    ASSERT_FALSE (armed) << "the preparation ran";
    EXPECT_EQ (n->getRootNode()->getCurrentSpecs().blockSize, 512);

    // The block may also be turned away during the preparation; then there are no chunks to
    // compare and no division by zero below.
    if (processedDuringPreparation)
    {
        // Nodes prepared for 128 need at least four chunks, as 128 * 4 = 512. A single chunk would
        // give 128 and fail.
        EXPECT_GE ((size_t) preparedBlockSize * numChunks, (size_t) 512)
            << "a chunk of " << 512 / numChunks << " samples ran through nodes prepared for " << preparedBlockSize;
    }
}

// A block larger than the modulation block size is processed chunk by chunk, the holder setting
// the chain values before each chunk; every sample is processed once, also a script's block.
TEST (DspNetworkExternalModulation, ABlockIsProcessedInChunksWithTheHoldersValuesBeforeEach)
{
    const float half = juce::Decibels::decibelsToGain (-6.0f);

    ModulatingHolder holder;
    auto* n = holder.getOrCreate (makeModulatedNetwork ("Gain", true, 128));
    n->setChannelCount (1);
    n->prepareToPlay (44100.0, 512);
    // Without smoothing the gain applies in full from the first sample, so every processed sample
    // can be compared with half.
    n->findNodeById ("g")->getParameterFromName ("Smoothing")->setValueSync (0.0);
    n->findNodeById ("g")->getParameterFromName ("Gain")->setValueSync (-6.0);

    juce::AudioBuffer<float> buffer (1, 512);

    for (int length : { 512, 300, 128, 5 })
    {
        SCOPED_TRACE (length);
        holder.offsets.clear();

        // Refills the whole buffer, not just the range, so that the sample after a shorter block
        // is known to be 1.
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 1.0f, 512);
        // Refers to the buffer's own memory, so the results can be read from the buffer
        // afterwards.
        juce::AudioBuffer<float> range (buffer.getArrayOfWritePointers(), 1, length);
        n->process (range, nullptr, 0, 64);

        std::vector<int> expected;

        // The 64 passed to process() is added to each chunk's start. A length of 300 gives 64, 192
        // and 320, the last chunk being 44 samples long.
        for (int o = 0; o < length; o += 128)
            expected.push_back (64 + o);

        EXPECT_EQ (holder.offsets, expected);

        for (int i = 0; i < length; ++i)
            ASSERT_NEAR (buffer.getSample (0, i), half, 1.0e-4f) << "sample " << i;

        // The sample right after the block must be untouched. At 512 there is none, so the last
        // sample is compared with itself.
        EXPECT_EQ (buffer.getSample (0, length == 512 ? 511 : length), length == 512 ? buffer.getSample (0, 511) : 1.0f);
    }

    juce::VariantBuffer::Ptr b (new juce::VariantBuffer (512));
    *b << 1.0f;
    n->processScriptBuffers (juce::Array<juce::var> { juce::var (b.get()) });
    EXPECT_NEAR (b->getSample (511), half, 1.0e-4f) << "a script's block of the holder's size is processed";
}
