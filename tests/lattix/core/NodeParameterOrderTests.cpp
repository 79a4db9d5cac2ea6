/*
 * Checks the order in which a node keeps its parameters and the calls by which a script connects a
 * macro to a node. The fixture makes the macro "Volume" on the root through the script-facing
 * call, and the tests then call node functions by name, as a script does. Results are read back
 * mostly from the value trees, where connections are stored.
 */
#include "lattix/core/MacroParameter.h"
#include "lattix/core/NodeContainer.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

using namespace lattix;
using nettest::makeNetwork;
using nettest::makeNode;
using nettest::makeLinearGain;

namespace
{
/** A root chain with a macro "Volume", a gain and a soft bypass. */
struct ScriptConnectionFixture  : public ::testing::Test
{
    ScriptConnectionFixture()
    {
        network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
            makeLinearGain ("g1"), makeNode ("container.soft_bypass", "soft") })));

        root = network->getRootNode();
        // The var made from this object below shares its ownership by reference count, so it is
        // not deleted here.
        auto* obj = new juce::DynamicObject();
        obj->setProperty ("ID", "Volume");
        macro = dynamic_cast<NodeContainer::MacroParameter*> (root->getOrCreateParameter (juce::var (obj)).getObject());
    }

    // Looks the function up by name and calls it through its slot. An unknown name gives the text
    // "missing", which is neither void nor undefined, so it can't pass for the results the tests
    // expect.
    static juce::var call (NodeBase& node, const char* name, juce::Array<juce::var> args)
    {
        int slot = -1, numArgs = -1;

        if (! node.findFunction (name, slot, numArgs))
            return "missing";

        return node.callFunction (slot, args.getRawDataPointer(), args.size());
    }

    int numBypassConnections() const
    {
        int n = 0;

        for (auto c : macro->getConnectionTree())
            n += (c["NodeId"].toString() == "soft" && c["ParameterId"].toString() == "Bypassed") ? 1 : 0;

        return n;
    }

    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
    NodeBase* root = nullptr;
    NodeContainer::MacroParameter* macro = nullptr;
};
} // namespace

TEST_F (ScriptConnectionFixture, ParametersFollowTheOrderOfTheirTreesWhateverTheOrderOfAdding)
{
    auto* gain = network->findNodeById ("g1");
    // With a single parameter, no order of adding could be wrong.
    ASSERT_GE (gain->getNumParameters(), 2);

    juce::StringArray treeOrder;

    for (auto p : gain->getParameterTree())
        treeOrder.add (p["ID"].toString());

    // Keeps a counted reference to the parameters, so they outlive their removal from the node and
    // can be added again.
    juce::Array<Parameter::Ptr> taken;

    while (gain->getNumParameters() > 0)
    {
        // Index 0 is the next one every time, because removing it moves the others up.
        taken.add (gain->getParameterFromIndex (0));
        gain->removeParameter (0);
    }

    // Adds them back last to first. With two parameters p0 and p1, simple appending would end as
    // p1, p0, while the tree order asks for p0, p1.
    for (int i = taken.size(); --i >= 0;)
        gain->addParameter (taken[i].get());

    ASSERT_EQ (gain->getNumParameters(), treeOrder.size());

    for (int i = 0; i < treeOrder.size(); ++i)
        EXPECT_EQ (gain->getParameterFromIndex (i)->getId(), treeOrder[i]) << i;
}

TEST_F (ScriptConnectionFixture, ATreeWithoutAParentSortsFirst)
{
    auto* gain = network->findNodeById ("g1");
    auto* first = gain->getParameterFromIndex (0);

    // This tree is put under no parent, so it has no position among the gain's parameters to
    // compare.
    juce::ValueTree loose ("Parameter");
    loose.setProperty ("ID", "Loose", nullptr);
    Parameter::Ptr detached (new Parameter (gain, loose));

    EXPECT_EQ (NodeBase::compareParameterOrder (detached.get(), first), -1);
    // Swapping the arguments has to flip the sign, and a parameter equals itself; sorting needs
    // both to hold.
    EXPECT_EQ (NodeBase::compareParameterOrder (first, detached.get()), 1);
    EXPECT_EQ (NodeBase::compareParameterOrder (first, first), 0);
}

TEST_F (ScriptConnectionFixture, ConnectToWithANumberTargetConnectsNothing)
{
    auto* gain = network->findNodeById ("g1");
    // Compares the network's whole tree as text, so a connection written in any place would show,
    // not just one at the macro.
    const auto before = network->getValueTree().toXmlString();

    const auto result = call (*gain, "connectTo", { 1, "Volume" });

    EXPECT_TRUE (result.isVoid());
    EXPECT_EQ (network->getValueTree().toXmlString(), before);
}

TEST_F (ScriptConnectionFixture, ConnectToBypassAddsAConnectionToTheNamedMacroAndUndefinedRemovesIt)
{
    auto* soft = network->findNodeById ("soft");

    // The source is named as the node's id, a dot and the parameter's id: here the root "net" and
    // its macro "Volume".
    const auto result = call (*soft, "connectToBypass", { "net.Volume" });
    EXPECT_TRUE (result.isUndefined());
    EXPECT_EQ (numBypassConnections(), 1);
    EXPECT_EQ (soft->getDynamicBypassSource (true), "net.Volume");

    call (*soft, "connectToBypass", { juce::var::undefined() });
    EXPECT_EQ (numBypassConnections(), 0);
}

TEST_F (ScriptConnectionFixture, AskingTwiceForTheMacroConnectionsCreatesTheTreeOnce)
{
    macro->getConnectionTree();
    macro->getConnectionTree();

    int n = 0;

    // Counts in the parameter's stored tree, where a second "Connections" child would show up
    // beside the first.
    for (auto c : macro->getTreeData())
        n += c.hasType ("Connections") ? 1 : 0;

    EXPECT_EQ (n, 1);
}
