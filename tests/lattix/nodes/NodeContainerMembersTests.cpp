/*
 * Builds small node networks from value trees and checks what the live nodes then report: lock
 * area, child block size and sample rate, drag sources, descriptions, colours and canvas sizes.
 * The tests share one path: register the factories, keep a TestNetworkHolder in scope, describe
 * the nodes with makeNode, let the holder create the network, then find nodes by ID. Several tests
 * change a tree, a lock or a bypass state between expectations, so their statements depend on
 * order. Tests driven by a table create a new network for each row, which lets the rows reuse the
 * same node IDs.
 */
#include "lattix/core/ModulationSourceNode.h"
#include "lattix/core/NodeContainer.h"
#include "lattix/core/Parameter.h"
#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

namespace lattix
{

using nettest::makeNetwork;
using nettest::makeNode;

namespace
{
// The cast gives null for a node of another type and passes a null lookup through, so null alone
// doesn't tell a missing node from one that isn't a container.
NodeContainer* containerOf (DspNetwork* network, const juce::String& id)
{
    return dynamic_cast<NodeContainer*> (network->findNodeById (id));
}
}

// Walks one container through unlocked, locked, overridden and unlocked again, with a second one
// that also holds a locked modulation node. The area is empty whenever the container isn't locked,
// and its size while locked depends on whether such a node is inside.
TEST (NodeContainerMembers, ALockedContainerReportsTheAreaOfItsLockedEditor)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
        makeNode ("container.chain", "c", { makeNode ("core.gain", "g") }),
        makeNode ("container.chain", "d", { makeNode ("core.gain", "g2"), makeNode ("control.locked_mod", "dragger") }) })));

    auto* node = network->findNodeById ("c");
    auto* c = containerOf (network, "c");
    ASSERT_NE (c, nullptr);

    EXPECT_FALSE (c->isLocked()) << "a tree without \"Locked\" is not locked";
    EXPECT_EQ (node->getTemporaryData(), juce::Rectangle<int>());

    // Set directly on the live tree without an undo manager. The container has to answer from the
    // property at once, as nothing is rebuilt or prepared in between.
    node->getValueTree().setProperty ("Locked", true, nullptr);
    EXPECT_TRUE (c->isLocked());
    EXPECT_EQ (c->getLockedModulationNode(), nullptr);
    // With no locked modulation node inside, the area is 128 by 32. Container "d" below has one
    // and reports 256 by 70.
    EXPECT_EQ (node->getTemporaryData(), juce::Rectangle<int> (0, 0, 128, 32));

    auto* withDragger = containerOf (network, "d");
    network->findNodeById ("d")->getValueTree().setProperty ("Locked", true, nullptr);
    // Has to stop the test on null: if the lookup of "dragger" failed too, the comparison below
    // would be between two nulls and pass.
    ASSERT_NE (withDragger->getLockedModulationNode(), nullptr);
    EXPECT_EQ (withDragger->getLockedModulationNode(), dynamic_cast<ModulationSourceNode*> (network->findNodeById ("dragger")));
    EXPECT_EQ (network->findNodeById ("d")->getTemporaryData(), juce::Rectangle<int> (0, 0, 256, 70));

    // The override wins over the tree: "Locked" is still true here, yet the container counts as
    // unlocked and its area is empty.
    c->setLockOverride (true);
    EXPECT_FALSE (c->isLocked());
    EXPECT_EQ (node->getTemporaryData(), juce::Rectangle<int>());

    // The override is lifted before the property is cleared, so the empty area that follows comes
    // from "Locked" being false and not from the override.
    c->setLockOverride (false);
    node->getValueTree().setProperty ("Locked", false, nullptr);
    EXPECT_EQ (node->getTemporaryData(), juce::Rectangle<int>());

    EXPECT_EQ (network->findNodeById ("g")->getTemporaryData(), juce::Rectangle<int>()) << "not a container";
}

// The host always prepares with 44100 Hz and 512 samples, so each row shows what the container
// makes of these for its children. A bypassed container hands on the specs it was given.
TEST (NodeContainerMembers, ChildSpecsFollowTheContainersTypeAndBypassState)
{
    // inFrame puts the container inside a frame container, and the last two fields are the specs
    // its children should get.
    struct Case { const char* path; bool inFrame; bool bypassed; int blockSize; double sampleRate; };

    // Worked from 512 samples at 44100 Hz: oversample4x gives 512 * 4 = 2048 samples at 44100 * 4
    // = 176400 Hz, and both fall back to the host's values when bypassed. fix32_block cuts 512 to
    // 32, but inside a frame it already receives single samples, so its children get 1 whether it
    // is bypassed or not.
    const Case cases[] = {
        { "container.fix32_block", false, true, 512, 44100.0 },
        { "container.fix32_block", false, false, 32, 44100.0 },
        { "container.fix32_block", true, true, 1, 44100.0 },
        { "container.fix32_block", true, false, 1, 44100.0 },
        { "container.oversample4x", false, true, 512, 44100.0 },
        { "container.oversample4x", false, false, 2048, 176400.0 },
        { "container.frame2_block", false, false, 1, 44100.0 },
        { "container.frame2_block", false, true, 512, 44100.0 },
        { "container.chain", false, false, 512, 44100.0 },
    };

    NodeLibrary::registerFactories();

    for (const auto& c : cases)
    {
        nettest::TestNetworkHolder holder;
        auto inner = makeNode (c.path, "c", { makeNode ("core.gain", "g") });
        // The container under test has the ID "c" in both layouts, so the lookup below doesn't
        // depend on the nesting.
        auto root = c.inFrame ? makeNode ("container.chain", "net", { makeNode ("container.frame2_block", "f", { inner }) })
                              : makeNode ("container.chain", "net", { inner });

        auto* network = holder.getOrCreate (makeNetwork ("net", root));
        network->setChannelCount (2);
        network->prepareToPlay (44100.0, 512);

        auto* container = containerOf (network, "c");
        ASSERT_NE (container, nullptr) << c.path;
        // Bypass changes after prepareToPlay, and the test doesn't prepare again, so the child
        // specs have to follow the bypass state by themselves.
        network->findNodeById ("c")->setBypassed (c.bypassed);

        EXPECT_EQ (container->getChildBlockSize(), c.blockSize) << c.path << " bypassed " << (int) c.bypassed;
        EXPECT_DOUBLE_EQ (container->getChildSampleRate(), c.sampleRate) << c.path << " bypassed " << (int) c.bypassed;
    }
}

// A drag source comes as a "node.parameter" string or as an object with the same two names. Both
// forms have to lead to the same parameter tree, and anything that can't be resolved gives an
// invalid tree.
TEST (NodeContainerMembers, ADraggedSourceNamesAContainerParameterOrAnOutput)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;

    // The macro parameter goes into the description before the network is created from it. An
    // index of -1 appends the child.
    auto macro = juce::ValueTree ("Parameter");
    macro.setProperty ("ID", "Macro", nullptr);
    auto c = makeNode ("container.chain", "c", { makeNode ("core.gain", "g") });
    c.getOrCreateChildWithName ("Parameters", nullptr).addChild (macro, -1, nullptr);

    auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { c })));
    auto* gain = network->findNodeById ("g");
    ASSERT_NE (gain, nullptr);

    // A ValueTree is a handle to shared data, so children added through "outputs" appear in the
    // gain node's own tree. Two are added so that picking index 1 can't be confused with taking
    // the first.
    auto outputs = gain->getValueTree().getOrCreateChildWithName ("SwitchTargets", nullptr);
    outputs.addChild (juce::ValueTree ("SwitchTarget"), -1, nullptr);
    outputs.addChild (juce::ValueTree ("SwitchTarget"), -1, nullptr);

    // The returned var holds a reference to the new DynamicObject and deletes it with the last
    // one. "SwitchTarget" is left out, not set to false, when it doesn't apply.
    auto object = [] (const char* id, const char* parameterId, bool switchTarget)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("ID", id);
        o->setProperty ("ParameterId", parameterId);
        if (switchTarget)
            o->setProperty ("SwitchTarget", true);
        return juce::var (o);
    };

    // Read back from the network's node, because == on value trees asks whether both refer to the
    // same data, not whether their contents match. Two invalid trees compare equal as well, hence
    // the validity check before it is used as the expected value.
    const auto expectedMacro = network->findNodeById ("c")->getValueTree().getChildWithName ("Parameters").getChildWithProperty ("ID", "Macro");
    ASSERT_TRUE (expectedMacro.isValid());

    EXPECT_EQ (NodeBase::getDragSourceTree (gain, "c.Macro"), expectedMacro);
    EXPECT_EQ (NodeBase::getDragSourceTree (gain, object ("c", "Macro", false)), expectedMacro);
    // For a switch target the ParameterId is a zero-based index in text form: "1" is the second of
    // the two outputs added above.
    EXPECT_EQ (NodeBase::getDragSourceTree (gain, object ("g", "1", true)), outputs.getChild (1));

    // Four ways to miss: a node that isn't a container, a container without that parameter, an
    // unknown node, and an empty var.
    EXPECT_FALSE (NodeBase::getDragSourceTree (gain, "g.Gain").isValid()) << "not a container";
    EXPECT_FALSE (NodeBase::getDragSourceTree (gain, "c.Missing").isValid());
    EXPECT_FALSE (NodeBase::getDragSourceTree (gain, "nobody.Macro").isValid());
    EXPECT_FALSE (NodeBase::getDragSourceTree (gain, juce::var()).isValid());
}

TEST (NodeContainerMembers, OnlyParametersTheNodeTypeSendsUnscaledAreUnnormalised)
{
    // the trait table lives while someone holds it
    juce::SharedResourcePointer<NodeTraitRegistry> traits;
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
        makeNode ("control.unscaler", "u"), makeNode ("control.normaliser", "n"), makeNode ("core.gain", "g") })));

    // A missing child or property gives an invalid tree instead of a crash, but the node ID must
    // exist because the node pointer is used unchecked.
    auto parameterTree = [&] (const char* node, const char* parameter)
    {
        return network->findNodeById (node)->getValueTree().getChildWithName ("Parameters").getChildWithProperty ("ID", parameter);
    };

    ASSERT_TRUE (parameterTree ("u", "Value").isValid());
    EXPECT_TRUE (Parameter::isUnnormalisedParameter (parameterTree ("u", "Value")));
    EXPECT_FALSE (Parameter::isUnnormalisedParameter (parameterTree ("n", "Value")));
    EXPECT_FALSE (Parameter::isUnnormalisedParameter (parameterTree ("g", "Gain")));
    // This tree has no parent, so there is no node whose type could carry the trait, and the
    // answer must still be false.
    EXPECT_FALSE (Parameter::isUnnormalisedParameter (juce::ValueTree ("Parameter")));
}

// The walk starts with the node it is called on and goes depth first, so the children of "c" come
// before its sibling.
TEST (NodeContainerMembers, ForEachStopsAtTheFirstNodeTheFunctionAccepts)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
        makeNode ("container.split", "s", {
            makeNode ("container.chain", "c", { makeNode ("core.gain", "grandchild"), makeNode ("core.gain", "after") }),
            makeNode ("core.gain", "sibling") }) })));

    auto* split = network->findNodeById ("s");
    ASSERT_NE (split, nullptr);

    struct Case { const char* stopAt; bool found; const char* visited; };

    // Stopping at "grandchild" leaves "after" and "sibling" unvisited. With "nobody" the function
    // accepts no node, so all five are visited and the result is false.
    for (auto c : { Case { "s", true, "s" },
                    Case { "grandchild", true, "s c grandchild" },
                    Case { "nobody", false, "s c grandchild after sibling" } })
    {
        juce::StringArray visited;
        const auto found = split->forEach ([&] (juce::WeakReference<NodeBase> n)
        {
            // Recorded before the comparison, so the node that ends the walk is in the list too.
            visited.add (n->getId());
            return n->getId() == c.stopAt;
        });

        EXPECT_EQ (found, c.found) << c.stopAt;
        EXPECT_EQ (visited.joinIntoString (" "), juce::String (c.visited)) << c.stopAt;
    }

    // The braces make an empty std::function, and calling one throws bad_function_call. The
    // exception has to reach the caller.
    EXPECT_THROW (split->forEach ({}), std::bad_function_call);
}

// A new container type needs its own row here, as the table is written by hand and not read from
// the factory.
TEST (NodeContainerMembers, EachContainerTypeDescribesAndColoursItself)
{
    // The colour is compared as ARGB with alpha in the top byte, so 0 is fully transparent and the
    // rows starting with 0xff are opaque.
    struct Case { const char* path; const char* description; juce::uint32 colour; bool fixedParameters; };

    // Some types put their size into the text, as fix8_block does with "8 samples", while the
    // adjustable fix_blockx names none. The oversampling variants share one text whatever their
    // factor.
    const Case cases[] = {
        { "container.chain", "A container for serial processing of nodes", 0, false },
        { "container.split", "Processes each node independently and sums up the output.", 0, false },
        { "container.multi", "Process every channel with a different child node", 0, false },
        { "container.modchain", "a serial chain optimized for modulation sources", 0xffbe952c, false },
        { "container.midichain", "Sends MIDI events to child nodes", 0xffc65638, false },
        { "container.frame1_block", "Per sample processing for 1 audio channels", 0, false },
        { "container.frame2_block", "Per sample processing for 2 audio channels", 0, false },
        { "container.framex_block", "Enables per sample processing for the child nodes.", 0, false },
        { "container.oversample2x", "Processes the child nodes with a higher samplerate", 0, true },
        { "container.oversample16x", "Processes the child nodes with a higher samplerate", 0, true },
        { "container.oversample", "Processes the child nodes with a higher samplerate", 0, true },
        { "container.fix8_block", "Split the audio signal into fixed length chunks of 8 samples.", 0, false },
        { "container.fix256_block", "Split the audio signal into fixed length chunks of 256 samples.", 0, false },
        { "container.fix_blockx", "Split the audio signal into adjustable fixed length chunks", 0, false },
        { "container.dynamic_blocksize", "A container that processes its childnode with a dynamic buffer size", 0, true },
        { "container.offline", "", 0, false },
        { "container.repitch", "Resamples the audio signal and processes its child nodes with a different sample rate", 0, true },
        { "container.clone", "An array of equal nodes with dynamic resizing", 0xff949494, true },
        { "container.no_midi", "Prevents child nodes from processing MIDI events", 0, false },
        { "container.soft_bypass", "Allows soft bypassing without clicks", 0, false },
        { "container.sidechain", "Creates a empty audio by duplicating the channel amount for sidechain routing.", 0, false },
        { "container.branch", "Processes a single child based on the branch index", 0, true },
    };

    NodeLibrary::registerFactories();

    for (const auto& c : cases)
    {
        nettest::TestNetworkHolder holder;
        auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { makeNode (c.path, "c") })));
        auto* node = network->findNodeById ("c");
        ASSERT_NE (node, nullptr) << c.path;
        // Checked apart from the node itself, so a failure shows whether the path made no node or
        // made one that isn't a container.
        auto* container = dynamic_cast<NodeContainer*> (node);
        ASSERT_NE (container, nullptr) << c.path;

        EXPECT_EQ (node->getNodeDescription(), juce::String (c.description)) << c.path;
        EXPECT_EQ (container->getContainerColour().getARGB(), c.colour) << c.path;
        EXPECT_EQ (container->hasFixedParameters(), c.fixedParameters) << c.path;
    }
}

// With two channels from the network, both the sidechain and the gain inside it have to report 2 *
// 2 = 4.
TEST (NodeContainerMembers, ASidechainProcessesTwiceItsChannels)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
        makeNode ("container.sidechain", "s", { makeNode ("core.gain", "g") }) })));
    network->setChannelCount (2);
    network->prepareToPlay (44100.0, 256);

    EXPECT_EQ (network->findNodeById ("s")->getNumChannelsToProcess(), 4);
    EXPECT_EQ (network->findNodeById ("g")->getNumChannelsToProcess(), 4) << "its child is prepared with the duplicated channels";
}

// The point passed in becomes the top left corner of the result, so each expected rectangle starts
// at 40, 30 and only width and height belong to the node type.
TEST (NodeContainerMembers, NodeTypesWithTheirOwnCanvasSizeAndDescription)
{
    struct Case { const char* path; juce::Rectangle<int> canvas; const char* description; };

    const Case cases[] = {
        { "math.neural", { 40, 30, 128, 100 }, "" },
        { "analyse.specs", { 40, 30, 256, 150 }, "" },
        { "routing.global_send", { 40, 30, 256, 250 }, "Send the signal anywhere in ORVO!" },
        { "routing.global_receive", { 40, 30, 256, 250 }, "Send the signal anywhere in ORVO!" },
    };

    NodeLibrary::registerFactories();

    for (const auto& c : cases)
    {
        nettest::TestNetworkHolder holder;
        auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { makeNode (c.path, "n") })));
        auto* node = network->findNodeById ("n");
        ASSERT_NE (node, nullptr) << c.path;

        EXPECT_EQ (node->getPositionInCanvas ({ 40, 30 }), c.canvas) << c.path;
        EXPECT_EQ (node->getNodeDescription(), juce::String (c.description)) << c.path;
    }
}

// The network ID differs from the class name here, so a debug value that returned the type instead
// of the ID would fail.
TEST (NodeContainerMembers, TheDebuggerNamesNetworksByIdAndDescribesTheNeuralNode)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (makeNetwork ("reverbNet", makeNode ("container.chain", "reverbNet", { makeNode ("math.neural", "n") })));

    EXPECT_EQ (network->getObjectName(), juce::Identifier ("DspNetwork"));
    EXPECT_EQ (network->getDebugName(), "DspNetwork");
    EXPECT_EQ (network->getDebugValue(), "reverbNet");

    // The description is an attributed string, so its layout is checked along with its text:
    // left-justified and wrapped at words.
    const auto d = network->findNodeById ("n")->getDescription();
    EXPECT_EQ (d.getText(), "Runs a per-sample inference on the first channel of the signal using a neural network");
    EXPECT_EQ (d.getJustification(), juce::Justification (juce::Justification::left));
    EXPECT_EQ (d.getWordWrap(), juce::AttributedString::byWord);
}

} // namespace lattix
