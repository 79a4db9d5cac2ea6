#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "lattix/core/DataWrapper.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/core/PeakNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

using namespace lattix;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace data_wrapped_nodes_tests
{
struct DataNodeRig
{
    explicit DataNodeRig (bool poly = false) : holder (poly)
    {
        NodeLibrary::registerFactories();
        network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
    }

    NodeBase* create (const juce::ValueTree& tree)
    {
        return network->createFromValueTree (holder.polyphonic, tree, true);
    }

    static juce::String complexDataOf (NodeBase* n)
    {
        auto c = n->getValueTree().getChildWithName ("ComplexData");
        return c.isValid() ? c.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) : juce::String ("<none>");
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
};

struct StoredData
{
    const char* path;
    const char* complexData;
};

// What every data node wrote into a new node's tree while its slots lived beside the object.
const StoredData storedTrees[] = {
        { "core.table", R"(<ComplexData><Tables><Table Index="-1" EmbeddedData="-1"/></Tables></ComplexData>)" },
        { "core.file_player", R"(<ComplexData><AudioFiles><AudioFile Index="-1" EmbeddedData="-1"/></AudioFiles></ComplexData>)" },
        { "core.stretch_player", R"(<ComplexData><AudioFiles><AudioFile Index="-1" EmbeddedData="-1"/></AudioFiles></ComplexData>)" },
        { "core.recorder", R"(<ComplexData><AudioFiles><AudioFile Index="-1" EmbeddedData="-1"/></AudioFiles></ComplexData>)" },
        { "core.global_mod", R"(<ComplexData><DisplayBuffers><DisplayBuffer Index="-1" EmbeddedData="-1" BufferLength="4096" NumChannels="1"/></DisplayBuffers></ComplexData>)" },
        { "core.pitch_mod", R"(<ComplexData><DisplayBuffers><DisplayBuffer Index="-1" EmbeddedData="-1" BufferLength="4096" NumChannels="1"/></DisplayBuffers></ComplexData>)" },
        { "core.extra_mod", R"(<ComplexData><DisplayBuffers><DisplayBuffer Index="-1" EmbeddedData="-1" BufferLength="4096" NumChannels="1"/></DisplayBuffers></ComplexData>)" },
        { "core.matrix_mod", R"(<ComplexData><DisplayBuffers><DisplayBuffer Index="-1" EmbeddedData="-1" BufferLength="65536" NumChannels="1"/></DisplayBuffers></ComplexData>)" },
        { "core.peak", R"(<ComplexData><DisplayBuffers><DisplayBuffer Index="-1" EmbeddedData="-1" BufferLength="65536" NumChannels="1"/></DisplayBuffers></ComplexData>)" },
        { "core.peak_unscaled", R"(<ComplexData><DisplayBuffers><DisplayBuffer Index="-1" EmbeddedData="-1" BufferLength="65536" NumChannels="1"/></DisplayBuffers></ComplexData>)" },
        { "core.ramp", R"(<ComplexData><DisplayBuffers><DisplayBuffer Index="-1" EmbeddedData="-1" BufferLength="65536" NumChannels="1"/></DisplayBuffers></ComplexData>)" },
        { "core.clock_ramp", R"(<ComplexData><DisplayBuffers><DisplayBuffer Index="-1" EmbeddedData="-1" BufferLength="65536" NumChannels="1"/></DisplayBuffers></ComplexData>)" },
        { "core.oscillator", R"(<ComplexData><DisplayBuffers><DisplayBuffer Index="-1" EmbeddedData="-1"/></DisplayBuffers></ComplexData>)" },
        { "core.granulator", R"(<ComplexData><AudioFiles><AudioFile Index="-1" EmbeddedData="-1"/></AudioFiles></ComplexData>)" },
        { "math.table", R"(<ComplexData><Tables><Table Index="-1" EmbeddedData="-1"/></Tables></ComplexData>)" },
        { "math.pack", R"(<ComplexData><SliderPacks><SliderPack Index="-1" EmbeddedData="-1"/></SliderPacks></ComplexData>)" },
        { "envelope.simple_ar", R"(<ComplexData><DisplayBuffers><DisplayBuffer Index="-1" EmbeddedData="-1"/></DisplayBuffers></ComplexData>)" },
        { "envelope.ahdsr", R"(<ComplexData><DisplayBuffers><DisplayBuffer Index="-1" EmbeddedData="-1"/></DisplayBuffers></ComplexData>)" },
        { "envelope.flex_ahdsr", R"(<ComplexData><DisplayBuffers><DisplayBuffer Index="-1" EmbeddedData="-1"/></DisplayBuffers></ComplexData>)" },
        { "analyse.fft", R"(<ComplexData><DisplayBuffers><DisplayBuffer Index="-1" EmbeddedData="-1" BufferLength="8192" WindowType="Blackman Harris" Overlap="0.0" DecibelRange="[Array]" UsePeakDecay="0" UseDecibelScale="1" YGamma="1.0" Decay="0.699999988079071" UseLogarithmicFreqAxis="1"/></DisplayBuffers></ComplexData>)" },
        { "analyse.oscilloscope", R"(<ComplexData><DisplayBuffers><DisplayBuffer Index="-1" EmbeddedData="-1" BufferLength="8192" NumChannels="1"/></DisplayBuffers></ComplexData>)" },
        { "analyse.goniometer", R"(<ComplexData><DisplayBuffers><DisplayBuffer Index="-1" EmbeddedData="-1"/></DisplayBuffers></ComplexData>)" },
        { "control.pack_resizer", R"(<ComplexData><SliderPacks><SliderPack Index="-1" EmbeddedData="-1"/></SliderPacks></ComplexData>)" },
        { "control.pack2_writer", R"(<ComplexData><SliderPacks><SliderPack Index="-1" EmbeddedData="8....f+....9C"/></SliderPacks></ComplexData>)" },
        { "control.pack3_writer", R"(<ComplexData><SliderPacks><SliderPack Index="-1" EmbeddedData="12....f+....9C...3O"/></SliderPacks></ComplexData>)" },
        { "control.pack4_writer", R"(<ComplexData><SliderPacks><SliderPack Index="-1" EmbeddedData="16....f+....9C...3O...f+."/></SliderPacks></ComplexData>)" },
        { "control.pack5_writer", R"(<ComplexData><SliderPacks><SliderPack Index="-1" EmbeddedData="20....f+....9C...3O...f+....9C"/></SliderPacks></ComplexData>)" },
        { "control.pack6_writer", R"(<ComplexData><SliderPacks><SliderPack Index="-1" EmbeddedData="24....f+....9C...3O...f+....9C...3O"/></SliderPacks></ComplexData>)" },
        { "control.pack7_writer", R"(<ComplexData><SliderPacks><SliderPack Index="-1" EmbeddedData="28....f+....9C...3O...f+....9C...3O...f+."/></SliderPacks></ComplexData>)" },
        { "control.pack8_writer", R"(<ComplexData><SliderPacks><SliderPack Index="-1" EmbeddedData="32....f+....9C...3O...f+....9C...3O...f+....9C"/></SliderPacks></ComplexData>)" },
        { "control.sliderbank", R"(<ComplexData><SliderPacks><SliderPack Index="-1" EmbeddedData="8....f+....9C"/></SliderPacks></ComplexData>)" },
        { "control.cable_pack", R"(<ComplexData><SliderPacks><SliderPack Index="-1" EmbeddedData="-1"/></SliderPacks></ComplexData>)" },
        { "control.cable_table", R"(<ComplexData><Tables><Table Index="-1" EmbeddedData="-1"/></Tables></ComplexData>)" },
        { "control.clone_pack", R"(<ComplexData><SliderPacks><SliderPack Index="-1" EmbeddedData="-1"/></SliderPacks></ComplexData>)" },
        { "control.file_analyser", R"(<ComplexData><AudioFiles><AudioFile Index="-1" EmbeddedData="-1"/></AudioFiles></ComplexData>)" },
        { "dynamics.gate", R"(<ComplexData><DisplayBuffers><DisplayBuffer Index="-1" EmbeddedData="-1" BufferLength="65536" NumChannels="1"/></DisplayBuffers></ComplexData>)" },
        { "dynamics.comp", R"(<ComplexData><DisplayBuffers><DisplayBuffer Index="-1" EmbeddedData="-1" BufferLength="65536" NumChannels="1"/></DisplayBuffers></ComplexData>)" },
        { "dynamics.limiter", R"(<ComplexData><DisplayBuffers><DisplayBuffer Index="-1" EmbeddedData="-1" BufferLength="65536" NumChannels="1"/></DisplayBuffers></ComplexData>)" },
        { "dynamics.updown_comp", R"(<ComplexData><DisplayBuffers><DisplayBuffer Index="-1" EmbeddedData="-1"/></DisplayBuffers></ComplexData>)" },
        { "dynamics.envelope_follower", R"(<ComplexData><DisplayBuffers><DisplayBuffer Index="-1" EmbeddedData="-1" BufferLength="65536" NumChannels="1"/></DisplayBuffers></ComplexData>)" },
        { "filters.one_pole", R"(<ComplexData><Filters><Filter Index="-1" EmbeddedData="-1"/></Filters></ComplexData>)" },
        { "filters.svf", R"(<ComplexData><Filters><Filter Index="-1" EmbeddedData="-1"/></Filters></ComplexData>)" },
        { "filters.svf_eq", R"(<ComplexData><Filters><Filter Index="-1" EmbeddedData="-1"/></Filters></ComplexData>)" },
        { "filters.biquad", R"(<ComplexData><Filters><Filter Index="-1" EmbeddedData="-1"/></Filters></ComplexData>)" },
        { "filters.ladder", R"(<ComplexData><Filters><Filter Index="-1" EmbeddedData="-1"/></Filters></ComplexData>)" },
        { "filters.ring_mod", R"(<ComplexData><Filters><Filter Index="-1" EmbeddedData="-1"/></Filters></ComplexData>)" },
        { "filters.moog", R"(<ComplexData><Filters><Filter Index="-1" EmbeddedData="-1"/></Filters></ComplexData>)" },
        { "filters.allpass", R"(<ComplexData><Filters><Filter Index="-1" EmbeddedData="-1"/></Filters></ComplexData>)" },
        { "filters.linkwitzriley", R"(<ComplexData><Filters><Filter Index="-1" EmbeddedData="-1"/></Filters></ComplexData>)" },
        { "filters.convolution", R"(<ComplexData><AudioFiles><AudioFile Index="-1" EmbeddedData="-1"/></AudioFiles></ComplexData>)" },
        { "jdsp.jlinkwitzriley", R"(<ComplexData><Filters><Filter Index="-1" EmbeddedData="-1"/></Filters></ComplexData>)" },
        { "jdsp.jcompressor", R"(<ComplexData><DisplayBuffers><DisplayBuffer Index="-1" EmbeddedData="-1" BufferLength="65536" NumChannels="1"/></DisplayBuffers></ComplexData>)" },
};
} // namespace data_wrapped_nodes_tests

using namespace data_wrapped_nodes_tests;

// Moving a node's slot into its object must not change what a network stores: a new node of
// every data type writes the "ComplexData" it wrote before, in a mono and a poly network, and
// a node built from that stored tree leaves it as it was.
TEST (DataWrappedNodes, ANewNodeStoresTheSameComplexDataAndLoadsItBackUnchanged)
{
    for (bool poly : { false, true })
    {
        DataNodeRig rig (poly);

        for (const auto& row : storedTrees)
        {
            const auto id = juce::String (row.path).replaceCharacter ('.', '_');
            auto* fresh = rig.create (nettest::makeNode (row.path, id));
            ASSERT_NE (fresh, nullptr) << row.path;
            EXPECT_EQ (DataNodeRig::complexDataOf (fresh), juce::String (row.complexData)) << row.path << (poly ? " (poly)" : "");

            auto stored = fresh->getValueTree().createCopy();
            stored.setProperty ("ID", id + "_loaded", nullptr);
            const auto before = stored.toXmlString (juce::XmlElement::TextFormat().singleLine());
            auto* loaded = rig.create (stored);
            ASSERT_NE (loaded, nullptr) << row.path;
            EXPECT_EQ (loaded->getValueTree().toXmlString (juce::XmlElement::TextFormat().singleLine()), before) << row.path << (poly ? " (poly)" : "");
        }
    }
}

// "core.peak": the object is the peak inside a display-buffer wrapper; there is no separate
// slot holder, the wrapper's slot is the node's slot, and what the node measures reaches the
// ring buffer the slot uses.
TEST (DataWrappedNodes, ThePeakNodesDisplayBufferSlotLivesInItsObjectAndShowsItsValues)
{
    DataNodeRig rig;
    auto* n = dynamic_cast<InterpretedModNode*> (rig.create (nettest::makeNode ("core.peak", "p")));
    ASSERT_NE (n, nullptr);

    using Object = wrap::data<core::peak, data::dynamic::displaybuffer>;
    auto* object = static_cast<Object*> (n->getObjectPtr());
    EXPECT_EQ (n->getDataHolder(), nullptr);
    ASSERT_NE (n->getDataSlot (0), nullptr);
    EXPECT_EQ (n->getDataSlot (0), object->getDataSlot());
    EXPECT_EQ (n->getEditedDataSlot(), static_cast<void*> (object->getDataSlot()));
    EXPECT_EQ (static_cast<char*> (n->getEditedObjectPtr()) + n->editorDataOffset, n->getEditedDataSlot());

    auto* rb = orvo::SimpleRingBuffer::fromComplexData (n->getDataSlot (0)->getCurrentlyUsedData());
    ASSERT_NE (rb, nullptr);
    EXPECT_EQ (rb->getCurrentWriter(), static_cast<orvo::SimpleRingBuffer::WriterBase*> (&object->getWrappedObject()));

    n->prepare ({ 44100.0, 16, 1 });
    juce::AudioSampleBuffer shown (rb->getReadBuffer().getNumChannels(), rb->getReadBuffer().getNumSamples());
    rb->read (shown);

    float x[16] = {};
    x[3] = -0.75f;
    float* channels[] = { x };
    BlockData d { channels, nullptr, 16, 0, 1 };
    n->process (d);

    EXPECT_EQ (rb->read (shown), 16) << "one value per sample of the block";
    EXPECT_FLOAT_EQ ((float) object->getWrappedObject().getValue(), 0.75f);
}
