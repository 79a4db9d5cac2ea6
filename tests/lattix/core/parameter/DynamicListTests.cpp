/*
 * Tests a multi-output node whose output list mirrors the children of its "SwitchTargets" tree.
 * The "NumParameters" property adds or removes those children, and the "Connections" inside each
 * one name the parameters that its output drives. The tests edit the count or the tree, send
 * normalised values with outputs.call and read the gains' "Gain" parameters back. The expected
 * numbers come from the linear gains' range of -100 to 0: a sent v lands at -100 + 100 * v, so
 * 0.25 gives -75.
 */
#include "lattix/core/parameter/dynamic_chain.h"
#include "tests/lattix/core/support/TestModulationNodes.h"

#include <gtest/gtest.h>

using namespace lattix;
using nettest::makeNetwork;
using nettest::makeNode;
using nettest::makeLinearGain;
using nettest::TestMultiOutputNode;

namespace
{
/** A root chain with gains g1..g3 and undo enabled, for a multi-output node added by the test. */
struct OutputListFixture  : public ::testing::Test
{
    OutputListFixture()
    {
        network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
            makeLinearGain ("g1"), makeLinearGain ("g2"), makeLinearGain ("g3") })));
        root = dynamic_cast<NodeContainer*> (network->getRootNode());
        // Undo has to be on before a test edits anything, as the undo test takes a count change
        // back through the network.
        network->setUndoEnabled (true);
    }

    // The passed tree is a shared handle to the node's own data, so a caller can keep it and see
    // what binding the outputs did to it.
    TestMultiOutputNode* addOutputs (juce::ValueTree tree = makeNode ("test.multi", "multi"))
    {
        return nettest::addNode<TestMultiOutputNode> (*network, *root, tree);
    }

    static void setCount (TestMultiOutputNode& n, int count)
    {
        n.setNodePropertyValue ("NumParameters", count);
    }

    // Makes a new tree on each call, because a ValueTree can have only one parent. The nullptr
    // undo managers keep this setup out of the undo history.
    static juce::ValueTree connection (const juce::String& nodeId)
    {
        juce::ValueTree c ("Connection");
        c.setProperty ("NodeId", nodeId, nullptr);
        c.setProperty ("ParameterId", "Gain", nullptr);
        return c;
    }

    /** A stored "SwitchTargets" with one output per list of target gains. */
    static juce::ValueTree storedOutputs (std::initializer_list<std::initializer_list<const char*>> targets)
    {
        juce::ValueTree outputs ("SwitchTargets");

        for (auto& list : targets)
        {
            juce::ValueTree st ("SwitchTarget");
            // The "Connections" child is added even for an empty list, so { {}, { "g1" } } gives
            // two outputs, the first without a target.
            juce::ValueTree connections ("Connections");

            for (auto* id : list)
                connections.addChild (connection (id), -1, nullptr);

            st.addChild (connections, -1, nullptr);
            outputs.addChild (st, -1, nullptr);
        }

        return outputs;
    }

    // There is no check for a missing node here: the id must name one that is already in the
    // network.
    Parameter* gainOf (const char* id) const    { return network->findNodeById (id)->getParameterFromName ("Gain"); }

    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
    NodeContainer* root = nullptr;
};
} // namespace

TEST_F (OutputListFixture, CountOfOutputsFollowsNumParameters)
{
    auto* n = addOutputs();
    // This handle is taken while the list is still empty and sees all later changes, so the
    // "SwitchTargets" tree must be edited in place and not replaced.
    auto outputs = n->getValueTree().getChildWithName ("SwitchTargets");
    ASSERT_TRUE (outputs.isValid());
    EXPECT_EQ (n->outputs.getNumOutputs(), 0);

    struct Step { int count; int expected; };

    // Each step starts from the count before it, so the list grows, shrinks and empties. The last
    // two go past the limits: 100000 is held at maxNumOutputs and -3 at 0.
    for (auto step : { Step { 2, 2 }, Step { 4, 4 }, Step { 1, 1 }, Step { 0, 0 },
                       Step { 100000, parameter::dynamic_list::maxNumOutputs }, Step { -3, 0 } })
    {
        setCount (*n, step.count);
        EXPECT_EQ (outputs.getNumChildren(), step.expected) << step.count;
        EXPECT_EQ (n->outputs.getNumOutputs(), step.expected) << step.count;

        for (auto st : outputs)
        {
            EXPECT_TRUE (st.hasType ("SwitchTarget"));
            EXPECT_TRUE (st.getChildWithName ("Connections").isValid());
        }
    }
}

TEST_F (OutputListFixture, LoweringTheCountRemovesTheLastOutputsWithTheirConnections)
{
    auto* n = addOutputs();
    setCount (*n, 4);
    auto outputs = n->getValueTree().getChildWithName ("SwitchTargets");
    outputs.getChild (0).getChildWithName ("Connections").addChild (connection ("g1"), -1, nullptr);
    outputs.getChild (3).getChildWithName ("Connections").addChild (connection ("g2"), -1, nullptr);
    // Adding the connection tree is enough to mark g2 as automated; no value has been sent.
    EXPECT_TRUE ((bool) gainOf ("g2")->getTreeData()["Automated"]);

    setCount (*n, 1);
    ASSERT_EQ (outputs.getNumChildren(), 1);
    EXPECT_EQ (outputs.getChild (0).getChildWithName ("Connections").getNumChildren(), 1);
    // Output 3 went together with its connection, so g2 must be released as well, or it would stay
    // marked with nothing driving it.
    EXPECT_FALSE ((bool) gainOf ("g2")->getTreeData()["Automated"]);
}

TEST_F (OutputListFixture, UndoingACountChangeRestoresTreesAndOutputs)
{
    struct Case { int from; int to; };

    for (auto c : { Case { 2, 4 }, Case { 4, 1 } })
    {
        // Both rounds leave their node in the same network, so the ids differ: "multi2" and
        // "multi4".
        auto* n = addOutputs (makeNode ("test.multi", "multi" + juce::String (c.from)));
        setCount (*n, c.from);
        auto outputs = n->getValueTree().getChildWithName ("SwitchTargets");
        // The connection sits on the last output. In the 4 to 1 case that output is removed, so
        // the undo has to bring its connection back too.
        outputs.getChild (c.from - 1).getChildWithName ("Connections").addChild (connection ("g1"), -1, nullptr);
        const auto before = outputs.createCopy();

        // Starts a new transaction so that undo takes back the count change alone and not the
        // setup before it.
        network->getUndoManager (true)->beginNewTransaction();
        setCount (*n, c.to);
        ASSERT_EQ (n->outputs.getNumOutputs(), c.to);

        ASSERT_TRUE (network->undo());
        EXPECT_TRUE (outputs.isEquivalentTo (before)) << c.from << " -> " << c.to << "\n" << outputs.toXmlString();
        EXPECT_EQ (n->outputs.getNumOutputs(), c.from);
        EXPECT_EQ ((int) n->getNodePropertyValue ("NumParameters"), c.from);

        // Equal trees don't prove a working connection, so the restored output is driven too: 1.0
        // lands at 0, the top of the range.
        n->outputs.call (c.from - 1, 1.0);
        EXPECT_NEAR (gainOf ("g1")->getValue(), 0.0, 1e-9);
        // Moves g1 away from 0, or the next round could pass on the value this one left behind.
        gainOf ("g1")->setValueAsync (-20.0);
    }
}

TEST_F (OutputListFixture, EachOutputDrivesItsOwnConnectedParameters)
{
    auto tree = makeNode ("test.multi", "multi");
    // The outputs are in the tree before the node is made, so they come from the stored children
    // and no count is set.
    tree.addChild (storedOutputs ({ { "g1" }, { "g2", "g3" } }), -1, nullptr);
    auto* n = addOutputs (tree);
    ASSERT_EQ (n->outputs.getNumOutputs(), 2);

    n->outputs.call<0> (0.5);
    n->outputs.call<1> (0.25);

    EXPECT_NEAR (gainOf ("g1")->getValue(), -50.0, 1e-9);
    EXPECT_NEAR (gainOf ("g2")->getValue(), -75.0, 1e-9);
    EXPECT_NEAR (gainOf ("g3")->getValue(), -75.0, 1e-9);
    // The output keeps the normalised value it was sent, not the -75 it became at the parameter.
    EXPECT_DOUBLE_EQ (n->outputs.getLastValue (1), 0.25);

    // an output index beyond the list is ignored
    n->outputs.call (7, 1.0);
    n->outputs.call (-1, 1.0);
    // g1 still at -50 shows that neither index was wrapped or clamped to output 0.
    EXPECT_NEAR (gainOf ("g1")->getValue(), -50.0, 1e-9);
}

TEST_F (OutputListFixture, OutputsConnectOnceTheNetworkHasCreatedTheirTargets)
{
    // the node is made before its tree (and so its targets' trees) joins the network
    auto tree = makeNode ("test.multi", "multi");
    tree.addChild (storedOutputs ({ { "later" } }), -1, nullptr);
    auto* n = new TestMultiOutputNode (network, tree);
    network->nodes.add (n);
    ASSERT_EQ (n->outputs.getNumOutputs(), 1);
    // The output exists although no node is called "later" yet; its holder just has no target.
    EXPECT_EQ (n->outputs.getOutput (0)->holder->getTarget(), nullptr);

    root->getNodeTree().addChild (tree, -1, nullptr);
    network->createAndAdd ("core.gain", "later", juce::var (network->getRootNode()));
    ASSERT_NE (network->findNodeById ("later"), nullptr);

    // Connections that found no target are made here, so this has to run after "later" has been
    // created.
    network->runLateInitialisers();
    ASSERT_NE (n->outputs.getOutput (0)->holder->getTarget(), nullptr);
    n->outputs.call (0, 0.5);

    // the node made here keeps its own skewed decibel range: the middle lands where that range says
    auto* later = network->findNodeById ("later")->getParameterFromName ("Gain");
    EXPECT_NEAR (later->getValue(), later->getDynamicParameter()->getRange().convertFrom0to1 (0.5), 1e-6);
    EXPECT_LT (later->getValue(), -11.0);
}

TEST_F (OutputListFixture, RebuildResendsEachOutputsLastValue)
{
    auto tree = makeNode ("test.multi", "multi");
    tree.addChild (storedOutputs ({ { "g1" }, { "g2" } }), -1, nullptr);
    auto* n = addOutputs (tree);
    n->outputs.call (1, 0.5);

    // the parameter is moved away; the rebuild of the outputs gives it back the output's value
    gainOf ("g2")->setValueAsync (-10.0);
    // Output 1 last sent 0.5, which is -50 in the range, so the resend overwrites the -10 set by
    // hand.
    ASSERT_TRUE (n->outputs.rebuild());
    EXPECT_NEAR (gainOf ("g2")->getValue(), -50.0, 1e-9);
}

TEST_F (OutputListFixture, BindingRemovesTheSingleOutputConnectionList)
{
    auto tree = makeNode ("test.multi", "multi");
    tree.addChild (juce::ValueTree ("ModulationTargets"), -1, nullptr);
    addOutputs (tree);

    EXPECT_FALSE (tree.getChildWithName ("ModulationTargets").isValid());
    EXPECT_TRUE (tree.getChildWithName ("SwitchTargets").isValid());
}

TEST_F (OutputListFixture, StoredOutputsSurviveAStoreAndRestore)
{
    auto* n = addOutputs();
    setCount (*n, 3);
    n->getValueTree().getChildWithName ("SwitchTargets").getChild (2).getChildWithName ("Connections").addChild (connection ("g3"), -1, nullptr);

    auto copy = n->getValueTree().createCopy();
    // The copy needs an ID of its own, since the original stays in the network.
    copy.setProperty ("ID", "multi2", nullptr);
    auto* restored = addOutputs (copy);

    EXPECT_EQ (restored->outputs.getNumOutputs(), 3);
    // Building outputs from a stored tree must leave that tree as it was, with no output or
    // connection added twice.
    EXPECT_TRUE (copy.getChildWithName ("SwitchTargets").isEquivalentTo (n->getValueTree().getChildWithName ("SwitchTargets")));
    restored->outputs.call (2, 0.5);
    EXPECT_NEAR (gainOf ("g3")->getValue(), -50.0, 1e-9);
}
