/*
 * Checks nodes that keep their data slot inside their own object, in mono and poly networks. One
 * table pairs node paths with the ComplexData text a new node has to store, another pairs them
 * with the C++ class its object must have. The tests build nodes from these tables through a
 * shared rig and compare trees, types and addresses. The last test damages the stored trees and
 * checks that nodes still build and, in mono networks, give finite samples. A row added to the
 * first table is therefore covered by both the round trip and the damaged data.
 */
#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "lattix/core/DataWrapper.h"
#include "lattix/core/IllegalPolyNode.h"
#include "lattix/core/InterpretedCableNode.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/analysis/AnalyserNode.h"
#include "lattix/nodes/control/CloneNodes.h"
#include "lattix/nodes/control/FileAnalyser.h"
#include "lattix/nodes/control/SliderPackNodes.h"
#include "lattix/nodes/core/ClockRampNode.h"
#include "lattix/nodes/core/FilePlayerNode.h"
#include "lattix/nodes/core/GranulatorNode.h"
#include "lattix/nodes/core/MatrixModNode.h"
#include "lattix/nodes/core/ModulationSourceNodes.h"
#include "lattix/nodes/core/OscillatorNode.h"
#include "lattix/nodes/core/PeakNode.h"
#include "lattix/nodes/core/RampNode.h"
#include "lattix/nodes/core/RecorderNode.h"
#include "lattix/nodes/core/StretchPlayerNode.h"
#include "lattix/nodes/core/TableNode.h"
#include "lattix/nodes/dynamics/DynamicsWrapper.h"
#include "lattix/nodes/dynamics/EnvelopeFollower.h"
#include "lattix/nodes/dynamics/UpDownCompressor.h"
#include "lattix/nodes/envelope/AhdsrNode.h"
#include "lattix/nodes/envelope/FlexAhdsrNode.h"
#include "lattix/nodes/envelope/ParameterHandler.h"
#include "lattix/nodes/envelope/SimpleArNode.h"
#include "lattix/nodes/filters/ConvolutionNode.h"
#include "lattix/nodes/filters/FilterNodes.h"
#include "lattix/nodes/jdsp/JCompressor.h"
#include "lattix/nodes/jdsp/JLinkwitzRiley.h"
#include "lattix/nodes/math/ComplexDataLutNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

using namespace lattix;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace data_wrapped_nodes_tests
{
// Keeps together what a node needs to live: the JUCE initialiser, the network holder and the
// network. Nodes come back as plain pointers obtained from that network, so a test uses them while
// its rig is in scope.
struct DataNodeRig
{
    // The voice mode is fixed when the holder is constructed, and create reads it back from there.
    // One rig therefore builds either mono or poly nodes, and a test that needs both makes two
    // rigs.
    explicit DataNodeRig (bool poly = false) : holder (poly)
    {
        // Registration has to come before the network is made, because the network's tree already
        // names container.chain as its root node, and that path has to be known by then.
        NodeLibrary::registerFactories();
        network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
    }

    // Trees made by makeNode and copies of stored trees take this same route, so a loaded node is
    // built just as a new one is and the two can be compared.
    NodeBase* create (const juce::ValueTree& tree)
    {
        return network->createFromValueTree (holder.polyphonic, tree, true);
    }

    // Turns the ComplexData child into one line of XML without a header, so that it can be
    // compared as plain text with a row of storedTrees. A node without that child gives a
    // placeholder that equals no row, so the comparison fails with a readable message instead of
    // an empty string.
    static juce::String complexDataOf (NodeBase* n)
    {
        auto c = n->getValueTree().getChildWithName ("ComplexData");
        return c.isValid() ? c.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) : juce::String ("<none>");
    }

    // Declared ahead of the holder so that it is constructed first and destroyed last: members are
    // built in the order of their declaration and torn down in reverse. JUCE is thus running for
    // the whole life of the network and its nodes.
    const juce::ScopedJuceInitialiser_GUI gui;
    nettest::TestNetworkHolder holder;
    // Null until the constructor body runs, because the factories are registered between the
    // construction of the holder and the creation of the network.
    DspNetwork* network = nullptr;
};

struct StoredData
{
    // The tests replace the dot by an underscore to form the node's ID, so core.table becomes
    // core_table.
    const char* path;
    // Each row holds one group with one entry, and its Index is -1. Such an entry names no outside
    // object, so the slot works on its own one.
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
    // Each mode gets a new rig. Within a rig the rows share one network, so the IDs are derived
    // from the paths, which are distinct.
    for (bool poly : { false, true })
    {
        DataNodeRig rig (poly);

        for (const auto& row : storedTrees)
        {
            const auto id = juce::String (row.path).replaceCharacter ('.', '_');
            auto* fresh = rig.create (nettest::makeNode (row.path, id));
            ASSERT_NE (fresh, nullptr) << row.path;
            // A mismatch is recorded and the loop goes on, so one run reports each row whose text
            // differs. A null node ends the test, because the lines below would dereference it.
            EXPECT_EQ (DataNodeRig::complexDataOf (fresh), juce::String (row.complexData)) << row.path << (poly ? " (poly)" : "");

            // Copies of a ValueTree share their data, so createCopy is needed to get an
            // independent tree. Without it the new ID would be written into the first node's tree,
            // and both nodes would then hold the same one.
            auto stored = fresh->getValueTree().createCopy();
            // For core.table the second node becomes core_table_loaded, apart from core_table. The
            // ID is changed before the text is captured, so that it does not count as a difference
            // later.
            stored.setProperty ("ID", id + "_loaded", nullptr);
            // The text has to be captured before create, since the new node may write into the
            // very tree it is given. Captured afterwards, it would be compared with itself and a
            // change made during loading would go unnoticed.
            const auto before = stored.toXmlString (juce::XmlElement::TextFormat().singleLine());
            auto* loaded = rig.create (stored);
            ASSERT_NE (loaded, nullptr) << row.path;
            // The whole node tree is compared here, not just ComplexData, so a property or child
            // that loading adds anywhere in the node shows up too.
            EXPECT_EQ (loaded->getValueTree().toXmlString (juce::XmlElement::TextFormat().singleLine()), before) << row.path << (poly ? " (poly)" : "");
        }
    }
}

// "core.peak": the object is the peak inside a display-buffer wrapper; there is no separate
// slot holder, the wrapper's slot is the node's slot, and what the node measures reaches the
// ring buffer the slot uses.
TEST (DataWrappedNodes, ThePeakNodesDisplayBufferSlotLivesInItsObjectAndShowsItsValues)
{
    // The rig is mono by default. The cast in the next statement is part of the test: if core.peak
    // were built as another node class, it would give null and the test would stop there.
    DataNodeRig rig;
    auto* n = dynamic_cast<InterpretedModNode*> (rig.create (nettest::makeNode ("core.peak", "p")));
    ASSERT_NE (n, nullptr);

    using Object = wrap::data<core::peak, data::dynamic::displaybuffer>;
    // This static_cast checks nothing. It relies on the object being exactly this wrapper class,
    // which the catalogue test further down establishes for core.peak by its dynamic type.
    auto* object = static_cast<Object*> (n->getObjectPtr());
    EXPECT_EQ (n->getDataHolder(), nullptr);
    ASSERT_NE (n->getDataSlot (0), nullptr);
    // The node's own getter, the wrapper's getter and the pointer handed to the editor have to
    // give one address. If they named different slots, an edit could go to one while the node
    // wrote to another.
    EXPECT_EQ (n->getDataSlot (0), object->getDataSlot());
    EXPECT_EQ (n->getEditedDataSlot(), static_cast<void*> (object->getDataSlot()));
    // Adds the byte offset to the address of the edited object and has to land exactly on the
    // slot. With the object at address 1000 and an offset of 64, the slot would have to be at
    // 1064. A change to the object's layout must therefore be followed by the offset.
    EXPECT_EQ (static_cast<char*> (n->getEditedObjectPtr()) + n->editorDataOffset, n->getEditedDataSlot());

    auto* rb = orvo::SimpleRingBuffer::fromComplexData (n->getDataSlot (0)->getCurrentlyUsedData());
    ASSERT_NE (rb, nullptr);
    // The writer is the peak inside the wrapper, not the wrapper itself. It is cast to WriterBase
    // because a base part can have another address than the object it belongs to, so both sides
    // have to be compared as the same base type.
    EXPECT_EQ (rb->getCurrentWriter(), static_cast<orvo::SimpleRingBuffer::WriterBase*> (&object->getWrappedObject()));

    // Has to come before the ring buffer is measured and read, as preparing may change its size.
    // The block size of 16 and the single channel match the block that is processed below.
    n->prepare ({ 44100.0, 16, 1 });
    juce::AudioSampleBuffer shown (rb->getReadBuffer().getNumChannels(), rb->getReadBuffer().getNumSamples());
    // This first read takes what the ring buffer already holds, so that the second read returns
    // the number of samples written by process alone.
    rb->read (shown);

    float x[16] = {};
    // One negative sample among zeros. The largest magnitude in the block is 0.75, so the value
    // expected at the end also shows that the sign is dropped: a plain maximum of the samples
    // would give 0.
    x[3] = -0.75f;
    float* channels[] = { x };
    BlockData d { channels, nullptr, 16, 0, 1 };
    n->process (d);

    // The block has 16 samples and the earlier read emptied the buffer, so exactly 16 new values
    // are due. One value per block would give 1 here.
    EXPECT_EQ (rb->read (shown), 16) << "one value per sample of the block";
    EXPECT_FLOAT_EQ ((float) object->getWrappedObject().getValue(), 0.75f);
}

//==============================================================================
namespace data_wrapped_nodes_tests
{
namespace slot
{
using table = lattix::data::pimpl::dynamicT<orvo::SampleLookupTable>;
using sliderpack = lattix::data::dynamic::sliderpack;
using audiofile = lattix::data::dynamic::audiofile;
using filter = lattix::data::pimpl::dynamicT<orvo::FilterDataObject>;
using displaybuffer = lattix::data::dynamic::displaybuffer;
}

// These aliases leave the voice count open, so that the class table can name the mono form with 1
// and the poly form with 256. The first argument of the wrapper is the node class, the second the
// type of the slot that lives in the object.
template <int NV> using file_player_t = wrap::data<core::file_player<NV>, slot::audiofile>;
// The template arguments after the voice count are written out in full. A static_assert below ties
// this spelling to the defaults of core::global_mod, so a changed default stops the build instead
// of shifting the expected class unnoticed.
template <int NV> using global_mod_t = wrap::data<core::global_mod<NV, orvo::runtime_target::indexers::fix_hash<1>, modulation::config::dynamic_internal<1>>, slot::displaybuffer>;
// Tied to the defaults of core::pitch_mod in the same way, though through the form with 256
// voices.
template <int NV> using pitch_mod_t = wrap::data<core::pitch_mod<NV, orvo::runtime_target::indexers::fix_hash<90001>, modulation::config::pitch_config_internal<1>>, slot::displaybuffer>;
template <int NV> using extra_mod_t = wrap::data<core::extra_mod<NV, orvo::runtime_target::indexers::fix_hash<5000>, core::ec>, slot::displaybuffer>;
template <int NV> using matrix_mod_t = wrap::data<core::matrix_mod<NV>, slot::displaybuffer>;
// The second argument is the default of core::ramp written out, as the assertion on ramp_t shows;
// clock_ramp_t follows the same pattern.
template <int NV> using ramp_t = wrap::data<core::ramp<NV, 1>, slot::displaybuffer>;
template <int NV> using clock_ramp_t = wrap::data<core::clock_ramp<NV, 1>, slot::displaybuffer>;
template <int NV> using oscillator_t = wrap::data<core::oscillator<NV>, slot::displaybuffer>;
// For simple_ar and ahdsr the parameter list is the default argument, which the assertions below
// confirm. It is part of the class all the same, so another list type would give a different class
// and fail the dynamic type check.
template <int NV> using simple_ar_t = wrap::data<envelope::simple_ar<NV, parameter::dynamic_list>, slot::displaybuffer>;
template <int NV> using ahdsr_t = wrap::data<envelope::ahdsr<NV, parameter::dynamic_list>, slot::displaybuffer>;
// the flexible envelope keeps its node type's current name
template <int NV> using flex_ahdsr_t = wrap::data<envelope::flex_ahdsr<NV, parameter::dynamic_list, envelope::parameter_handler>, slot::displaybuffer>;
template <typename Core> using dynamics_t = wrap::data<dynamics::dynamics_wrapper<Core>, slot::displaybuffer>;
// The data wrapper stays outermost and illegal_poly sits between it and the dynamics node, so
// isBuiltAs takes its provider branch. The poly row of jdsp.jcompressor is nested the other way
// round, with illegal_poly outside, and needs the other branch.
template <typename Core> using dynamics_poly_t = wrap::data<wrap::illegal_poly<dynamics::dynamics_wrapper<Core>>, slot::displaybuffer>;
template <int NV> using envelope_follower_t = wrap::data<dynamics::envelope_follower<NV>, slot::displaybuffer>;
// The voice count belongs to FilterNodeBase and not to the MultiChannelFilter inside it. The mono
// and poly rows of a filter thus differ in the node class while they share the filter type.
template <typename SubType, int NV> using filter_t = wrap::data<filters::FilterNodeBase<orvo::MultiChannelFilter<SubType>, NV>, slot::filter>;
using jcompressor_t = wrap::data<jdsp::jcompressor, slot::displaybuffer>;

// The object-class column of the catalogue for the rows with a data slot, as the factories'
// node types name it.
static_assert (std::is_same_v<file_player_t<1>, wrap::data<core::file_player<1>, data::dynamic::audiofile>>);
// On the left stands the alias with its arguments written out, on the right the short name that
// relies on defaults. Both have to be one and the same type, so a difference is found while
// compiling, before a node is built.
static_assert (std::is_same_v<global_mod_t<1>, wrap::data<core::global_mod<1>, data::dynamic::displaybuffer>>);
static_assert (std::is_same_v<pitch_mod_t<256>, wrap::data<core::pitch_mod<256>, data::dynamic::displaybuffer>>);
static_assert (std::is_same_v<extra_mod_t<1>, wrap::data<core::extra_mod<1>, data::dynamic::displaybuffer>>);
static_assert (std::is_same_v<ramp_t<1>, wrap::data<core::ramp<1>, data::dynamic::displaybuffer>>);
static_assert (std::is_same_v<clock_ramp_t<256>, wrap::data<core::clock_ramp<256>, data::dynamic::displaybuffer>>);
static_assert (std::is_same_v<simple_ar_t<1>, wrap::data<envelope::simple_ar<1>, data::dynamic::displaybuffer>>);
static_assert (std::is_same_v<ahdsr_t<256>, wrap::data<envelope::ahdsr<256>, data::dynamic::displaybuffer>>);
// This and the next two lines show that comp, gate and limiter are names for dynamics_wrapper
// around a simple core, which is why one alias with the core as its argument serves the three of
// them.
static_assert (std::is_same_v<dynamics_t<chunkware_simple::SimpleComp>, wrap::data<dynamics::comp, data::dynamic::displaybuffer>>);
static_assert (std::is_same_v<dynamics_t<chunkware_simple::SimpleGate>, wrap::data<dynamics::gate, data::dynamic::displaybuffer>>);
static_assert (std::is_same_v<dynamics_t<chunkware_simple::SimpleLimit>, wrap::data<dynamics::limiter, data::dynamic::displaybuffer>>);
static_assert (std::is_same_v<filter_t<orvo::StateVariableFilterSubType, 1>, wrap::data<filters::svf, data::pimpl::dynamicT<orvo::FilterDataObject>>>);
// Just a base relation is asserted here, so the class table lists dynamic_dupli_pack itself and
// not the wrapper it derives from. isBuiltAs compares the full size, which has to be that of the
// class really built.
static_assert (std::is_base_of_v<wrap::data<control::clone_pack<parameter::clone_holder>, data::dynamic::sliderpack>, control::dynamic_dupli_pack>);
static_assert (std::is_same_v<control::dynamic_dupli_pack::WrappedType, control::clone_pack<parameter::clone_holder>>);

/** True when the node's object is of class Expected: a data wrapper begins with its provider
    part, whose dynamic type names the whole wrapper; the poly form that refuses to be prepared
    begins with its data receiver part, whose dynamic type names that form.
*/
template <typename Expected>
bool isBuiltAs (void* object, size_t size)
{
    // Comes before the casts because it does not touch the object at all. A different size rules
    // Expected out, but an equal size proves little, since two unrelated classes can be equally
    // large; the dynamic type has to decide.
    if (size != sizeof (Expected))
        return false;

    // A void pointer carries no type, so the static_cast holds only if the chosen base lies at the
    // very start of the object. From there dynamic_cast reads the real type and gives null for
    // another class: a filters.svf object tested against the class of filters.svf_eq yields null,
    // which differs from the object's address, so the result is false. A match also has to begin
    // at that same address.
    if constexpr (std::is_base_of_v<data::pimpl::provider_base, Expected>)
        return dynamic_cast<Expected*> (static_cast<data::pimpl::provider_base*> (object)) == object;
    else
        return dynamic_cast<Expected*> (static_cast<data::base*> (object)) == object;
}

// Ties a path and a voice count to one C++ class. A type cannot be stored as a value, so each row
// holds a pointer to the isBuiltAs instance made for its class.
struct ObjectClassRow
{
    const char* path;
    int voices;     // 1: the mono list's entry, 256: the poly list's
    // Takes the address of the object and its size in bytes, as the node's OpaqueNode reports
    // them.
    bool (*isBuiltAs) (void*, size_t);
};

// Variadic because a class with several template arguments contains commas, at which the
// preprocessor would split it into separate macro arguments. __VA_ARGS__ joins the pieces again,
// commas included.
#define ROW(path, voices, ...) { path, voices, &isBuiltAs<__VA_ARGS__> }

// A path with separate entries for the two modes has a row with 1 and a row with 256. A path with
// just a row for 1, such as core.table, is expected to have that same class in a poly network.
// When a node type gains a poly form, its second row has to be added here, or the poly pass goes
// on asking for the mono class.
const ObjectClassRow objectClassRows[] = {
    ROW ("core.table", 1, wrap::data<core::table, slot::table>),
    ROW ("core.file_player", 1, file_player_t<1>),
    ROW ("core.file_player", 256, file_player_t<256>),
    // one class for both lists, under the node type's current name
    ROW ("core.stretch_player", 1, wrap::data<core::stretch_player_node, slot::audiofile>),
    ROW ("core.stretch_player", 256, wrap::data<core::stretch_player_node, slot::audiofile>),
    ROW ("core.recorder", 1, wrap::data<core::recorder, slot::audiofile>),
    ROW ("core.global_mod", 1, global_mod_t<1>),
    ROW ("core.global_mod", 256, global_mod_t<256>),
    ROW ("core.pitch_mod", 1, pitch_mod_t<1>),
    ROW ("core.pitch_mod", 256, pitch_mod_t<256>),
    ROW ("core.extra_mod", 1, extra_mod_t<1>),
    ROW ("core.extra_mod", 256, extra_mod_t<256>),
    ROW ("core.matrix_mod", 1, matrix_mod_t<1>),
    ROW ("core.matrix_mod", 256, matrix_mod_t<256>),
    ROW ("core.peak", 1, wrap::data<core::peak, slot::displaybuffer>),
    ROW ("core.peak_unscaled", 1, wrap::data<core::peak_unscaled, slot::displaybuffer>),
    ROW ("core.ramp", 1, ramp_t<1>),
    ROW ("core.ramp", 256, ramp_t<256>),
    ROW ("core.clock_ramp", 1, clock_ramp_t<1>),
    ROW ("core.clock_ramp", 256, clock_ramp_t<256>),
    ROW ("core.oscillator", 1, oscillator_t<1>),
    ROW ("core.oscillator", 256, oscillator_t<256>),
    ROW ("core.granulator", 1, wrap::data<core::granulator, slot::audiofile>),
    ROW ("math.table", 1, wrap::data<math::complex_data_lut<512>, slot::table>),
    ROW ("math.pack", 1, wrap::data<math::complex_data_lut<0>, slot::sliderpack>),
    ROW ("envelope.simple_ar", 1, simple_ar_t<1>),
    ROW ("envelope.simple_ar", 256, simple_ar_t<256>),
    ROW ("envelope.ahdsr", 1, ahdsr_t<1>),
    ROW ("envelope.ahdsr", 256, ahdsr_t<256>),
    ROW ("envelope.flex_ahdsr", 1, flex_ahdsr_t<1>),
    ROW ("envelope.flex_ahdsr", 256, flex_ahdsr_t<256>),
    ROW ("analyse.fft", 1, wrap::data<analyse::analyse_base<analyse::Helpers::FFT>, slot::displaybuffer>),
    ROW ("analyse.oscilloscope", 1, wrap::data<analyse::analyse_base<analyse::Helpers::Oscilloscope>, slot::displaybuffer>),
    ROW ("analyse.goniometer", 1, wrap::data<analyse::analyse_base<analyse::Helpers::GonioMeter>, slot::displaybuffer>),
    ROW ("control.pack_resizer", 1, wrap::data<control::pack_resizer, slot::sliderpack>),
    ROW ("control.pack2_writer", 1, wrap::data<control::pack_writer<2>, slot::sliderpack>),
    ROW ("control.pack3_writer", 1, wrap::data<control::pack_writer<3>, slot::sliderpack>),
    ROW ("control.pack4_writer", 1, wrap::data<control::pack_writer<4>, slot::sliderpack>),
    ROW ("control.pack5_writer", 1, wrap::data<control::pack_writer<5>, slot::sliderpack>),
    ROW ("control.pack6_writer", 1, wrap::data<control::pack_writer<6>, slot::sliderpack>),
    ROW ("control.pack7_writer", 1, wrap::data<control::pack_writer<7>, slot::sliderpack>),
    ROW ("control.pack8_writer", 1, wrap::data<control::pack_writer<8>, slot::sliderpack>),
    ROW ("control.sliderbank", 1, wrap::data<control::sliderbank<parameter::dynamic_list>, control::sliderbank_pack>),
    ROW ("control.cable_pack", 1, wrap::data<control::cable_pack<parameter::dynamic_base_holder>, slot::sliderpack>),
    ROW ("control.cable_table", 1, wrap::data<control::cable_table<parameter::dynamic_base_holder>, slot::table>),
    ROW ("control.clone_pack", 1, control::dynamic_dupli_pack),
    ROW ("control.file_analyser", 1, wrap::data<control::file_analyser<parameter::dynamic_base_holder, file_analysers::dynamic>, slot::audiofile>),
    ROW ("dynamics.gate", 1, dynamics_t<chunkware_simple::SimpleGate>),
    ROW ("dynamics.gate", 256, dynamics_poly_t<chunkware_simple::SimpleGate>),
    ROW ("dynamics.comp", 1, dynamics_t<chunkware_simple::SimpleComp>),
    ROW ("dynamics.comp", 256, dynamics_poly_t<chunkware_simple::SimpleComp>),
    ROW ("dynamics.limiter", 1, dynamics_t<chunkware_simple::SimpleLimit>),
    ROW ("dynamics.limiter", 256, dynamics_poly_t<chunkware_simple::SimpleLimit>),
    ROW ("dynamics.updown_comp", 1, wrap::data<dynamics::updown_comp, slot::displaybuffer>),
    ROW ("dynamics.updown_comp", 256, wrap::data<wrap::illegal_poly<dynamics::updown_comp>, slot::displaybuffer>),
    ROW ("dynamics.envelope_follower", 1, envelope_follower_t<1>),
    ROW ("dynamics.envelope_follower", 256, envelope_follower_t<256>),
    ROW ("filters.one_pole", 1, filter_t<orvo::SimpleOnePoleSubType, 1>),
    ROW ("filters.one_pole", 256, filter_t<orvo::SimpleOnePoleSubType, 256>),
    ROW ("filters.svf", 1, filter_t<orvo::StateVariableFilterSubType, 1>),
    ROW ("filters.svf", 256, filter_t<orvo::StateVariableFilterSubType, 256>),
    ROW ("filters.svf_eq", 1, filter_t<orvo::StateVariableEqSubType, 1>),
    ROW ("filters.svf_eq", 256, filter_t<orvo::StateVariableEqSubType, 256>),
    ROW ("filters.biquad", 1, filter_t<orvo::StaticBiquadSubType, 1>),
    ROW ("filters.biquad", 256, filter_t<orvo::StaticBiquadSubType, 256>),
    ROW ("filters.ladder", 1, filter_t<orvo::LadderSubType, 1>),
    ROW ("filters.ladder", 256, filter_t<orvo::LadderSubType, 256>),
    ROW ("filters.ring_mod", 1, filter_t<orvo::RingmodFilterSubType, 1>),
    ROW ("filters.ring_mod", 256, filter_t<orvo::RingmodFilterSubType, 256>),
    ROW ("filters.moog", 1, filter_t<orvo::MoogFilterSubType, 1>),
    ROW ("filters.moog", 256, filter_t<orvo::MoogFilterSubType, 256>),
    ROW ("filters.allpass", 1, filter_t<orvo::PhaseAllpassSubType, 1>),
    ROW ("filters.allpass", 256, filter_t<orvo::PhaseAllpassSubType, 256>),
    ROW ("filters.linkwitzriley", 1, filter_t<orvo::LinkwitzRiley, 1>),
    ROW ("filters.linkwitzriley", 256, filter_t<orvo::LinkwitzRiley, 256>),
    ROW ("filters.convolution", 1, wrap::data<filters::convolution, slot::audiofile>),
    ROW ("jdsp.jlinkwitzriley", 1, wrap::data<jdsp::jlinkwitzriley, slot::filter>),
    ROW ("jdsp.jcompressor", 1, jcompressor_t),
    ROW ("jdsp.jcompressor", 256, wrap::illegal_poly<jcompressor_t>),
};

#undef ROW
} // namespace data_wrapped_nodes_tests

// Every catalogue row with a data slot is built as its object class: the data wrapper around the
// row's node class, with no slot holder beside it, and the node's slot is the wrapper's.
TEST (DataWrappedNodes, EachDataRowIsBuiltAsTheObjectClassOfTheCatalogue)
{
    // Both passes walk the whole table and skip the rows that do not apply to their mode.
    for (bool poly : { false, true })
    {
        DataNodeRig rig (poly);

        for (const auto& row : objectClassRows)
        {
            // a poly network takes the poly list's entry, and the mono class of a type that has none
            bool hasPolyRow = false;

            // Searches the whole table, so the order of the rows does not matter. One path is
            // turned into a juce::String because comparing two char pointers would compare
            // addresses and not text.
            for (const auto& other : objectClassRows)
                hasPolyRow = hasPolyRow || (other.voices == 256 && juce::String (other.path) == row.path);

            // In the mono pass core.ramp uses its row with 1 and skips the one with 256, and in
            // the poly pass it is the reverse. For core.table no row with 256 exists, so
            // hasPolyRow stays false and its single row is used in both passes.
            if (poly ? (row.voices == 1 && hasPolyRow) : row.voices == 256)
                continue;

            const auto id = juce::String (row.path).replaceCharacter ('.', '_') + (poly ? "_p" : "_m");
            auto* node = dynamic_cast<WrapperNode*> (rig.create (nettest::makeNode (row.path, id)));
            ASSERT_NE (node, nullptr) << row.path;

            // The starting values are failing ones. A node that is none of the three classes below
            // leaves opaque null and hasHolder true, so the checks that follow fail instead of
            // passing on a node that was never looked at.
            OpaqueNode* opaque = nullptr;
            data::pimpl::dynamic_base* slotOfNode = nullptr;
            bool hasHolder = true;

            // The three node classes are tried in turn, and the first that fits supplies the
            // object, the slot at index 0 and whether a separate holder exists. A fourth node
            // class with data slots would need its own branch here.
            if (auto* i = dynamic_cast<InterpretedNode*> (node))            { opaque = &i->getOpaqueNode(); slotOfNode = i->getDataSlot (0); hasHolder = i->getDataHolder() != nullptr; }
            else if (auto* m = dynamic_cast<InterpretedModNode*> (node))    { opaque = &m->getOpaqueNode(); slotOfNode = m->getDataSlot (0); hasHolder = m->getDataHolder() != nullptr; }
            else if (auto* c = dynamic_cast<InterpretedCableNode*> (node))  { opaque = &c->getOpaqueNode(); slotOfNode = c->getDataSlot (0); hasHolder = c->getDataHolder() != nullptr; }

            ASSERT_NE (opaque, nullptr) << row.path;
            EXPECT_FALSE (hasHolder) << row.path << ": no slot holder beside the object";
            ASSERT_NE (slotOfNode, nullptr) << row.path;
            EXPECT_TRUE (row.isBuiltAs (opaque->getObjectPtr(), opaque->getObjectSize())) << row.path << (poly ? " (poly)" : "");

            // Compares plain byte addresses. With storage at 1000 and a size of 200, slots at 1001
            // to 1199 pass, while 1200 is outside. The start itself is refused as well, because
            // the object begins with its provider or receiver part and not with the slot.
            auto* inside = reinterpret_cast<char*> (slotOfNode);
            auto* storage = static_cast<char*> (opaque->getObjectPtr());
            EXPECT_TRUE (inside > storage && inside < storage + opaque->getObjectSize()) << row.path << ": the slot lives in the object";
        }
    }
}

//==============================================================================
namespace data_wrapped_nodes_tests
{
/** A hostile change to a stored node's "ComplexData". */
struct HostileData
{
    // Joined with the node path in the failure text, so that a failure names the exact pairing.
    const char* what;
    // The lambdas in the table capture nothing and so convert to a plain function pointer. The
    // tree is passed by value, yet a ValueTree shares its data with its copies, so the change
    // reaches the caller's tree.
    void (*apply) (juce::ValueTree complexData);
};

// Gives the first entry of the first group, for example the Table inside Tables. It is called on
// trees in which a new node has just stored one group with one entry, so both exist; a change that
// clears the groups must not call it afterwards.
juce::ValueTree firstEntry (juce::ValueTree complexData)
{
    return complexData.getChild (0).getChild (0);
}

// Each change is applied to its own copy, so they do not add up. Some set properties that a node
// type does not store, such as BufferLength on a Table, and the node has to cope with those too.
// The Index rows use numbers and text that have no proper int value, among them NaN, an infinity
// and 1.0e300, beside a plain negative one.
const HostileData hostileData[] = {
    { "no groups", [] (juce::ValueTree c) { c.removeAllChildren (nullptr); } },
    { "only another kind's group", [] (juce::ValueTree c) { c.removeAllChildren (nullptr); c.appendChild (juce::ValueTree ("Bogus"), nullptr); } },
    { "an empty entry", [] (juce::ValueTree c) { firstEntry (c).removeAllProperties (nullptr); } },
    { "extra entries", [] (juce::ValueTree c)
        {
            // Adds three entries with Index 9999 behind the original, so the group ends up with
            // four. createCopy is essential: without it setProperty would overwrite the Index of
            // the original entry, which is meant to stay as it was.
            auto g = c.getChild (0);
            for (int i = 0; i < 3; ++i)
                g.appendChild (firstEntry (c).createCopy().setProperty ("Index", 9999, nullptr), nullptr);
            // Adds a further group with an entry that has no properties. For a table node it
            // repeats the name of the node's own group, and for the other kinds it is a foreign
            // one.
            juce::ValueTree tables ("Tables");
            tables.appendChild (juce::ValueTree ("Table"), nullptr);
            c.appendChild (tables, nullptr);
        } },
    { "Index NaN", [] (juce::ValueTree c) { firstEntry (c).setProperty ("Index", std::numeric_limits<double>::quiet_NaN(), nullptr); } },
    { "Index text nan", [] (juce::ValueTree c) { firstEntry (c).setProperty ("Index", "nan", nullptr); } },
    { "Index huge", [] (juce::ValueTree c) { firstEntry (c).setProperty ("Index", 1.0e300, nullptr); } },
    { "Index huge text", [] (juce::ValueTree c) { firstEntry (c).setProperty ("Index", "99999999999999999999999", nullptr); } },
    { "Index negative", [] (juce::ValueTree c) { firstEntry (c).setProperty ("Index", -7, nullptr); } },
    { "Index infinite", [] (juce::ValueTree c) { firstEntry (c).setProperty ("Index", -std::numeric_limits<double>::infinity(), nullptr); } },
    { "EmbeddedData garbage", [] (juce::ValueTree c) { firstEntry (c).setProperty ("EmbeddedData", "%%garbage!!\x01\x7f", nullptr); } },
    { "EmbeddedData claims a huge size", [] (juce::ValueTree c) { firstEntry (c).setProperty ("EmbeddedData", "999999999....f+....9C", nullptr); } },
    { "EmbeddedData a number", [] (juce::ValueTree c) { firstEntry (c).setProperty ("EmbeddedData", 1.0e300, nullptr); } },
    { "BufferLength absurd", [] (juce::ValueTree c) { firstEntry (c).setProperty ("BufferLength", 1.0e12, nullptr); } },
    { "BufferLength negative", [] (juce::ValueTree c) { firstEntry (c).setProperty ("BufferLength", -4096, nullptr); } },
    { "NumChannels absurd", [] (juce::ValueTree c) { firstEntry (c).setProperty ("NumChannels", 100000, nullptr); } },
    { "NumChannels NaN", [] (juce::ValueTree c) { firstEntry (c).setProperty ("NumChannels", std::numeric_limits<double>::quiet_NaN(), nullptr); } },
    { "NumParameters absurd", [] (juce::ValueTree c) { firstEntry (c).setProperty ("NumParameters", 1.0e12, nullptr); } },
    { "MinValue above MaxValue", [] (juce::ValueTree c) { firstEntry (c).setProperty ("MinValue", 1.0e12, nullptr).setProperty ("MaxValue", -5, nullptr); } },
};
} // namespace data_wrapped_nodes_tests

// A stored network or preset may carry anything under "ComplexData": every data node type, in
// a mono and a poly network, still builds, binds its slot to a data object of a sane size
// (its own when the index names none) and prepares and processes.
TEST (DataWrappedNodes, HostileStoredComplexDataBindsTheSlotToASaneObjectForEveryDataNode)
{
    for (bool poly : { false, true })
    {
        DataNodeRig rig (poly);

        for (const auto& row : storedTrees)
        {
            for (const auto& h : hostileData)
            {
                const auto where = juce::String (row.path) + " / " + h.what + (poly ? " (poly)" : "");
                const auto id = juce::String (row.path).replaceCharacter ('.', '_') + "_hostile";
                // The starting tree comes from a newly built node, so it holds just what that type
                // stores by itself. The copy detaches it, and the damage does not reach the node
                // it came from.
                auto tree = rig.create (nettest::makeNode (row.path, id))->getValueTree().createCopy();
                tree.setProperty ("ID", id + "_loaded", nullptr);
                // Applied between the copy and the second create, so the node meets the damaged
                // data while it is being built, as it would when a stored network is loaded.
                h.apply (tree.getChildWithName ("ComplexData"));

                auto* n = dynamic_cast<WrapperNode*> (rig.create (tree));
                ASSERT_NE (n, nullptr) << where;

                auto* s = static_cast<data::pimpl::dynamic_base*> (n->getEditedDataSlot());

                // A node without an edited slot skips the binding checks, but it is still prepared
                // and processed below.
                if (s != nullptr)
                {
                    auto* used = s->getCurrentlyUsedData();
                    ASSERT_NE (used, nullptr) << where;
                    // Nothing is bound to the slot from outside, so an index that looks usable,
                    // such as 9999, has to fall back to the slot's own object just as -1 does.
                    EXPECT_EQ (used, s->getInternalData()) << where << ": no processor object has that index";
                    // Holds for the changes that remove the node's group as well: the slot has to
                    // end up with a valid tree even when it found none to read.
                    EXPECT_TRUE (s->getDataTree().isValid()) << where;

                    // The limits apply when the object is a display buffer. A BufferLength of
                    // 1.0e12 has to end up at no more than 131072 samples, twice the longest
                    // length in storedTrees, and a NumChannels of 100000 at no more than
                    // maxReadChannels.
                    if (auto* rb = orvo::SimpleRingBuffer::fromComplexData (used))
                    {
                        EXPECT_LE (rb->getReadBuffer().getNumChannels(), orvo::SimpleRingBuffer::maxReadChannels) << where;
                        EXPECT_LE (rb->getReadBuffer().getNumSamples(), 131072) << where;
                    }

                    // Covers embedded text that claims far more data than it carries: the claimed
                    // size must not become the number of sliders.
                    if (auto* sp = dynamic_cast<orvo::SliderPackData*> (used))
                    {
                        EXPECT_LE (sp->getNumSliders(), orvo::SliderPackData::maxNumSliders) << where;
                    }
                }

                if (poly)
                    continue; // the poly forms process per voice, under the network's voice setup

                // A node may refuse to be prepared by throwing Error, which counts as an
                // acceptable outcome here and moves on to the next change. Another type of
                // exception is not caught and fails the test.
                try
                {
                    n->prepare ({ 44100.0, 64, 2 });
                }
                catch (Error&)
                {
                    continue;
                }

                float l[64] = {}, r[64] = {};
                // Both channels get the same sine with a peak of 0.5: sample 0 is 0 and sample 5
                // is 0.5 * sin (1.5), about 0.499. The input is finite and not silent, so a value
                // that is not finite afterwards must come from the node.
                for (int i = 0; i < 64; ++i)
                    l[i] = r[i] = 0.5f * std::sin ((float) i * 0.3f);

                // The block points straight at l and r, so the node works in place and the same
                // arrays hold the output after process.
                float* channels[] = { l, r };
                BlockData d { channels, nullptr, 64, 0, 2 };
                n->process (d);

                // The output is not compared with an expected signal, as the nodes do different
                // things to it; it has to be free of NaN and infinities, which a damaged property
                // could bring into the arithmetic. ASSERT stops at the first bad sample, so one
                // broken pairing does not report up to 64 failures.
                for (int i = 0; i < 64; ++i)
                    ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << where << " sample " << i;
            }
        }
    }
}
