/*
 * Exercises a modulation source node inside a small network: how its stored parameters are matched
 * with its descriptions, how connections reach its output, and how large its box on the canvas is.
 * The fixture builds a root chain with two gains but leaves it unprepared, so a test adds the
 * source and picks the moment of prepare() itself. Connections enter through
 * addModulationConnection or by editing the value tree directly. Their effect is read back from
 * the target of the node's holder and from the gain parameter it drives.
 */
#include "lattix/core/ConnectionBase.h"
#include "lattix/core/parameter/dynamic_chain.h"
#include "tests/lattix/core/support/TestModulationNodes.h"

#include <gtest/gtest.h>

using namespace lattix;
using nettest::makeNetwork;
using nettest::makeNode;
using nettest::makeLinearGain;
using nettest::TestModSourceNode;

namespace
{
/** A root chain with gains g1 and g2, ready for a modulation source added by the test. */
struct ModSourceFixture  : public ::testing::Test
{
    ModSourceFixture()
    {
        network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
            makeLinearGain ("g1"), makeLinearGain ("g2") })));
        root = dynamic_cast<NodeContainer*> (network->getRootNode());
    }

    // The default tree is built anew for each call. A tree passed in is a shared handle, so the
    // test can go on reading it after the node has changed it.
    TestModSourceNode* addSource (juce::ValueTree tree = makeNode ("test.mod", "mod"))
    {
        return nettest::addNode<TestModSourceNode> (*network, *root, tree);
    }

    // The id has to name a node of the network, because the lookup result is dereferenced at once.
    Parameter* gainOf (const char* id) const    { return network->findNodeById (id)->getParameterFromName ("Gain"); }

    // Builds an entry for the connection list without asking the network, so it can also name a
    // node that does not exist.
    static juce::ValueTree connection (const char* nodeId, const char* parameterId)
    {
        juce::ValueTree c ("Connection");
        c.setProperty ("NodeId", nodeId, nullptr);
        c.setProperty ("ParameterId", parameterId, nullptr);
        return c;
    }

    void prepare()
    {
        network->setChannelCount (2);
        network->prepareToPlay (44100.0, 512);
    }

    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
    NodeContainer* root = nullptr;
};

// The 0..2 range covers both values set later, 0.75 and 2.0.
juce::ValueTree parameterTree (const char* id)
{
    juce::ValueTree p ("Parameter");
    p.setProperty ("ID", id, nullptr);
    p.setProperty ("MinValue", 0.0, nullptr);
    p.setProperty ("MaxValue", 2.0, nullptr);
    p.setProperty ("Value", 0.5, nullptr);
    return p;
}
} // namespace

TEST_F (ModSourceFixture, NodeWithoutStoredParametersGetsOneTreePerDescriptionInOrder)
{
    auto* mod = addSource();
    auto parameters = mod->getValueTree().getChildWithName ("Parameters");

    ASSERT_EQ (parameters.getNumChildren(), 2);
    EXPECT_EQ (parameters.getChild (0)["ID"].toString(), "Value");
    EXPECT_EQ (parameters.getChild (1)["ID"].toString(), "Depth");
    EXPECT_EQ ((double) parameters.getChild (1)["DefaultValue"], 1.0);
    EXPECT_EQ ((double) parameters.getChild (1)["MaxValue"], 2.0);
    EXPECT_EQ (mod->getParameterFromName ("Depth")->valueNames, juce::StringArray ({ "Off", "Half", "Full" }));
    // Filling in a list that was absent is no mismatch, so no error may be left behind.
    EXPECT_TRUE (network->getErrorHandler().getErrorMessageForNode (mod).isEmpty());
}

TEST_F (ModSourceFixture, StoredParametersInAnotherOrderAreReportedAndStillBoundById)
{
    auto tree = makeNode ("test.mod", "mod");
    juce::ValueTree parameters ("Parameters");
    // Same two ids as the node describes, but reversed: only the order differs.
    parameters.addChild (parameterTree ("Depth"), -1, nullptr);
    parameters.addChild (parameterTree ("Value"), -1, nullptr);
    tree.addChild (parameters, -1, nullptr);

    auto* mod = addSource (tree);

    EXPECT_EQ (network->getErrorHandler().getErrorForNode (mod).code, (uint32_t) Error::InitialisationError);
    EXPECT_TRUE (network->getErrorHandler().getErrorMessageForNode (mod).endsWith (
        "Error when loading mod: Wrong parameter list in XML data:  \n> `Depth`, `Value`,   \n"
        "Expected parameter list:  \n> `Value`, `Depth`, "));

    // The mismatch neither drops the stored entries nor appends the expected ones as duplicates.
    ASSERT_EQ (mod->getValueTree().getChildWithName ("Parameters").getNumChildren(), 2);

    // The two numbers differ on purpose: binding by position would send 0.75 to depth and 2.0 to
    // value.
    mod->getParameterFromName ("Value")->setValueSync (0.75);
    mod->getParameterFromName ("Depth")->setValueSync (2.0);
    EXPECT_DOUBLE_EQ (mod->value.load(), 0.75);
    EXPECT_DOUBLE_EQ (mod->depth.load(), 2.0);
}

TEST_F (ModSourceFixture, WrongParameterListMessageListsBothOrders)
{
    juce::ValueTree stored ("Parameters");
    stored.addChild (parameterTree ("B"), -1, nullptr);
    parameter::data::List expected { parameter::data ("A"), parameter::data ("B") };

    // The lists may differ in length, and each entry is followed by a comma, the last one too.
    EXPECT_EQ (WrapperNode::getWrongParameterListMessage ("x", stored, expected),
               "Error when loading x: Wrong parameter list in XML data:  \n> `B`,   \nExpected parameter list:  \n> `A`, `B`, ");
}

TEST_F (ModSourceFixture, ConnectionMadeBeforePrepareTakesEffectAtTheFirstPrepare)
{
    auto* mod = addSource();
    // The empty first argument chooses no particular output, so the connection goes into the
    // node's own ModulationTargets list.
    auto connection = mod->addModulationConnection ({}, gainOf ("g1"));

    EXPECT_NE (dynamic_cast<ConnectionBase*> (connection.getObject()), nullptr);
    EXPECT_EQ (mod->getValueTree().getChildWithName ("ModulationTargets").getNumChildren(), 1);
    // Before preparation the connection exists only in the tree; the holder has nothing to call
    // yet.
    EXPECT_EQ (mod->holder->getTarget(), nullptr);

    prepare();
    ASSERT_NE (mod->holder->getTarget(), nullptr);

    // the output is normalised: 0.5 lands in the middle of the gain's -100..0 dB
    mod->holder->call (0.5);
    EXPECT_NEAR (gainOf ("g1")->getValue(), -50.0, 1e-9);
}

TEST_F (ModSourceFixture, OutputFollowsEveryChangeOfTheConnectionListAfterPrepare)
{
    auto* mod = addSource();
    prepare();
    auto targets = mod->getModulationTargetTree();

    // No prepare() follows this edit: once the node is prepared, the change of the tree alone must
    // update the holder.
    targets.addChild (connection ("g1", "Gain"), -1, nullptr);
    ASSERT_NE (mod->holder->getTarget(), nullptr);
    mod->holder->call (1.0);
    EXPECT_NEAR (gainOf ("g1")->getValue(), 0.0, 1e-9);

    targets.addChild (connection ("g2", "Gain"), -1, nullptr);
    // The target is fetched again because a second connection replaces the single target by a
    // chain that calls both.
    auto* chain = dynamic_cast<parameter::dynamic_chain*> (mod->holder->getTarget());
    ASSERT_NE (chain, nullptr);
    EXPECT_EQ (chain->getNumTargets(), 2);

    targets.removeAllChildren (nullptr);
    EXPECT_EQ (mod->holder->getTarget(), nullptr);
}

TEST_F (ModSourceFixture, FirstTargetMissingFromTheNetworkKeepsThePreviousOutput)
{
    auto* mod = addSource();
    prepare();
    auto targets = mod->getModulationTargetTree();
    targets.addChild (connection ("g1", "Gain"), -1, nullptr);
    auto* before = mod->holder->getTarget();

    // Index 0 puts the unknown node ahead of g1. The list then starts with an entry that cannot be
    // resolved, and the whole update is dropped instead of leaving the holder empty.
    targets.addChild (connection ("nowhere", "Gain"), 0, nullptr);
    EXPECT_EQ (mod->holder->getTarget(), before);
}

TEST_F (ModSourceFixture, SourceWithAnOutputListConnectsThroughTheChosenOutput)
{
    auto tree = makeNode ("test.mod", "mod");
    juce::ValueTree outputs ("SwitchTargets");
    outputs.addChild (juce::ValueTree ("SwitchTarget"), -1, nullptr);
    outputs.addChild (juce::ValueTree ("SwitchTarget"), -1, nullptr);
    tree.addChild (outputs, -1, nullptr);
    auto* mod = addSource (tree);

    auto c = mod->addModulationConnection (1, gainOf ("g2"));
    ASSERT_NE (dynamic_cast<ConnectionBase*> (c.getObject()), nullptr);

    // The test's handle still refers to the node's data, so the Connections child made under the
    // second output is visible here.
    auto connections = outputs.getChild (1).getChildWithName ("Connections");
    ASSERT_EQ (connections.getNumChildren(), 1);
    EXPECT_EQ (connections.getChild (0)["NodeId"].toString(), "g2");
    EXPECT_EQ (connections.getChild (0)["ParameterId"].toString(), "Gain");
    // A connection through a chosen output must not appear in the node's own list as well.
    EXPECT_EQ (mod->getModulationTargetTree().getNumChildren(), 0);

    // asking again finds the same connection
    mod->addModulationConnection (1, gainOf ("g2"));
    EXPECT_EQ (connections.getNumChildren(), 1);
    // With two outputs the valid indices are 0 and 1; 5 yields a void result and no connection.
    EXPECT_TRUE (mod->addModulationConnection (5, gainOf ("g2")).isVoid());
}

TEST_F (ModSourceFixture, BoxWithoutAnEditorIsTheKnobGridOrThePageViewOfItsParameters)
{
    auto* mod = addSource();
    ASSERT_EQ (mod->getNumParameters(), 2);
    auto tree = mod->getValueTree();
    auto parameters = tree.getChildWithName ("Parameters");

    // A void pageIndex means that the property is absent. The box holds the position passed in,
    // followed by the expected size.
    struct Case { const char* valuePage; const char* depthPage; const char* depthGroup; juce::var pageIndex; juce::Rectangle<int> box; };

    // two knobs: two columns, one row; a page shows each group as a row, titled ones 116 high
    const Case cases[] = {
        { "", "", "", juce::var(), { 40, 30, 220, 110 } },
        { "A", "A", "", juce::var(), { 40, 30, 220, 110 } },    // no page index: every knob shown
        { "A", "A", "", -1, { 40, 30, 220, 110 } },
        { "A", "A", "", 0, { 40, 30, 220, 24 + 10 + 20 + 86 } },
        { "A", "B", "", 1, { 40, 30, 120, 24 + 10 + 20 + 86 } },
        { "A", "A", "X", 0, { 40, 30, 120, 24 + 10 + 20 + 86 + 116 } },
        { "", "", "X", 0, { 40, 30, 120, 24 + 10 + 20 + 86 + 116 } },   // a sub-group alone makes pages
    };

    // One node serves all cases, so each pass writes every property again; otherwise a page or
    // group would leak into the next case.
    for (const auto& c : cases)
    {
        parameters.getChild (0).setProperty ("Page", c.valuePage, nullptr);
        parameters.getChild (1).setProperty ("Page", c.depthPage, nullptr);
        parameters.getChild (1).setProperty ("SubGroup", c.depthGroup, nullptr);

        if (c.pageIndex.isVoid())
            tree.removeProperty ("CurrentPageIndex", nullptr);
        else
            tree.setProperty ("CurrentPageIndex", c.pageIndex, nullptr);

        // Width follows the longest row, 120 for one knob and 220 for two. A page is 24 + 10 + 20
        // + 86 = 140 high, and a titled group adds 116 to make 256.
        EXPECT_EQ (mod->getPositionInCanvas ({ 40, 30 }), c.box)
            << c.valuePage << "/" << c.depthPage << "/" << c.depthGroup << " " << c.pageIndex.toString();
    }
}
