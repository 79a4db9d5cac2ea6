/*
 * Checks that a builder can put together a node tree outside a network while taking ids and
 * defaults from that network. Nodes are addressed by index: 0 is the root tree handed to the
 * builder, and addNode returns the index of the node it adds. The tests pass these indices to
 * later calls and read the result from the trees. A node's default parameters have to be ensured
 * before a test reads them or connects to one by index.
 */
#include "lattix/core/NodeTreeBuilder.h"
#include "lattix/core/PropertyIds.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

using namespace lattix;
using nettest::makeNetwork;
using nettest::makeNode;

namespace
{
/** A network with the gain g, and a builder on a new chain tree "tpl" outside it. */
struct Builder  : public ::testing::Test
{
    // The members are initialised in the order of their declaration, so the network and the root
    // tree exist before the builder receives them. A value tree shares its data when copied, which
    // is why the builder's changes can be read from rootTree.
    Builder()
        : network (holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { makeNode ("core.gain", "g") })))),
          rootTree (makeNode ("container.chain", "tpl")),
          builder (network, rootTree)
    {
    }

    nettest::TestNetworkHolder holder;
    DspNetwork* network;
    juce::ValueTree rootTree;
    NodeTreeBuilder builder;
};
} // namespace

TEST_F (Builder, NewNodesGetIdsUnusedByTheNetworkAndByEachOther)
{
    // "g" is taken by the network, so the first node becomes "g1". That id is then taken by the
    // builder's own tree, so the second becomes "g2".
    const auto first = builder.addNode (0, "core.gain", "g");
    const auto second = builder.addNode (0, "core.gain", "g");
    // The last argument is the position among the children: "x" is added third but stands first.
    const auto third = builder.addNode (0, "core.gain", "x", 0);

    EXPECT_EQ (builder.getTree (first)["ID"].toString(), "g1");
    EXPECT_EQ (builder.getTree (second)["ID"].toString(), "g2");
    EXPECT_EQ (rootTree.getChildWithName ("Nodes").getChild (0)["ID"].toString(), "x") << third;
    // The root has index 0 and the three nodes above have 1 to 3, so this one gets 4 although
    // parent 99 does not exist.
    EXPECT_EQ (builder.addNode (99, "core.gain", "y"), 4) << "an unknown parent gets a tree without a place";
}

TEST_F (Builder, EnsuringANodeWritesItsDefaultChildrenAndLeavesNoNode)
{
    const auto gain = builder.addNode (0, "core.gain", "gain");
    // Counted before the call, so a node left in the network by ensureNode would show as a higher
    // number.
    const auto numNodes = network->nodes.size();

    builder.ensureNode (gain);

    const auto parameters = builder.getTree (gain).getChildWithName ("Parameters");
    EXPECT_TRUE (parameters.getChildWithProperty ("ID", "Gain").isValid()) << builder.getTree (gain).toXmlString();
    EXPECT_EQ (network->nodes.size(), numNodes);
}

TEST_F (Builder, ConnectionsGoToAParameterOrToTheBypass)
{
    builder.addParameter (0, "Macro", ParameterRange (0.0, 10.0));
    const auto gain = builder.addNode (0, "core.gain", "gain");
    // Writes the gain's parameters into its tree; the loop below needs the one at index 0.
    builder.ensureNode (gain);

    struct Case { int parameterIndex; const char* parameterId; bool marksAutomated; };
    // Index 0 is looked up as the target's first parameter, "Gain", and marks it as automated.
    // Index -1 stands for the bypass, which must leave that mark off.
    const Case cases[] = { { 0, "Gain", true }, { -1, "Bypassed", false } };

    for (const auto& c : cases)
    {
        auto gainParameter = builder.getTree (gain).getChildWithName ("Parameters").getChild (0);
        ASSERT_TRUE (gainParameter.isValid());
        // Clears the mark left by the case before; otherwise the bypass case would find it set.
        gainParameter.removeProperty ("Automated", nullptr);

        EXPECT_TRUE (builder.connect (0, PropertyIds::Parameters, 0, gain, c.parameterIndex));

        auto connections = rootTree.getChildWithName ("Parameters").getChild (0).getChildWithName ("Connections");
        // The connections pile up over the cases, so the newest is the last child.
        auto last = connections.getChild (connections.getNumChildren() - 1);
        EXPECT_EQ (last["NodeId"].toString(), "gain");
        EXPECT_EQ (last["ParameterId"].toString(), c.parameterId);
        EXPECT_EQ ((bool) gainParameter["Automated"], c.marksAutomated) << c.parameterId;
    }

    EXPECT_TRUE ((bool) rootTree["ShowParameters"]);
}

TEST_F (Builder, ParameterValuesPastTheGivenValuesAreZeroAndPropertiesAreWrittenOrAdded)
{
    builder.addParameter (0, "A", ParameterRange (0.0, 10.0));
    builder.addParameter (0, "B", ParameterRange (0.0, 10.0));
    builder.addParameter (0, "C", ParameterRange (10.0, 0.0));

    // Four names meet two values: "A" gets 3 and "B" gets 4, while "C" is past the end and gets 0.
    // "Missing" names no parameter and must do no harm.
    builder.setParameterValues ({ 0 }, { "A", "B", "C", "Missing" }, { 3.0, 4.0 });

    const auto parameters = rootTree.getChildWithName ("Parameters");
    EXPECT_EQ ((double) parameters.getChild (0)["Value"], 3.0);
    EXPECT_EQ ((double) parameters.getChild (1)["Value"], 4.0);
    EXPECT_EQ ((double) parameters.getChild (2)["Value"], 0.0);
    EXPECT_GT ((double) parameters.getChild (2)["MinValue"], (double) parameters.getChild (2)["MaxValue"]) << "an inverted range";

    // The same property comes twice: the first entry adds it and the second overwrites it, which
    // leaves one child holding true.
    builder.setNodeProperties ({ 0 }, { { "IsVertical", false }, { "IsVertical", true } });
    const auto properties = rootTree.getChildWithName ("Properties");
    EXPECT_EQ (properties.getNumChildren(), 1);
    EXPECT_TRUE ((bool) properties.getChild (0)["Value"]);

    // the gain has no "Connection" property: nothing is written
    const auto gain = builder.addNode (0, "core.gain", "gain");
    EXPECT_TRUE (builder.setConnectionProperty (gain, { 0 }));
    EXPECT_FALSE (builder.getTree (gain).getChildWithName ("Properties").getChildWithProperty ("ID", "Connection").isValid());

    builder.setNodeColour ({ 0, gain }, juce::Colours::red);
    builder.setComment ({ gain }, "level");
    // No node has index 77; it has to be passed over while the gain is still folded.
    builder.setFolded ({ gain, 77 });
    // Opaque red is 0xffff0000, or 4294901760, which does not fit a signed 32-bit integer, so both
    // sides are compared as 64-bit values.
    EXPECT_EQ ((juce::int64) builder.getTree (gain)["NodeColour"], (juce::int64) juce::Colours::red.getARGB());
    EXPECT_EQ (builder.getTree (gain)["Comment"].toString(), "level");
    EXPECT_TRUE ((bool) builder.getTree (gain)["Folded"]);
}
