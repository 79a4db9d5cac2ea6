/*
 * Wires macro parameters to gains and a soft bypass through "Connection" trees, then checks the
 * values that arrive, the "Automated" marks and the state after undo, redo and reload.
 * MacroFixture builds a small network whose macro starts with no connections; a test adds a
 * connection tree or calls addConnectionFrom, moves the macro and reads the target back. The undo
 * tests record the network's tree after each step and compare it while walking through the
 * history, so the edits of one step have to lie in one transaction. Reload tests build a second
 * network from a copy of the first one's tree.
 */
#include "lattix/core/ConnectionBase.h"
#include "lattix/core/MacroParameter.h"
#include "lattix/core/containers/SoftBypassNode.h"
#include "tests/lattix/core/support/GainNodes.h"
#include "lattix/core/parameter/dynamic_chain.h"
#include "tests/lattix/core/support/TestModulationNodes.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace lattix;
using nettest::makeNetwork;
using nettest::makeNode;
using nettest::makeLinearGain;

namespace
{
/** A root chain with a macro "Volume" (0..10) and gains g1, g2 beside a soft bypass. */
struct MacroFixture  : public ::testing::Test
{
    MacroFixture()
    {
        network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
            makeLinearGain ("g1"), makeLinearGain ("g2"), makeNode ("container.soft_bypass", "soft") })));

        root = network->getRootNode();
        // The var made from this pointer below takes a reference and so owns the object; it must
        // not be deleted here.
        auto* obj = new juce::DynamicObject();
        obj->setProperty ("ID", "Volume");
        obj->setProperty ("MinValue", 0.0);
        obj->setProperty ("MaxValue", 10.0);
        macro = dynamic_cast<NodeContainer::MacroParameter*> (root->getOrCreateParameter (juce::var (obj)).getObject());
    }

    // Looks the node up by id on each call, so it still finds a node that was moved or brought
    // back by undo. The id must name a node in the network, since the result is used unchecked.
    Parameter* gainOf (const char* id) const    { return network->findNodeById (id)->getParameterFromName ("Gain"); }
    NodeBase* nodeOf (const char* id) const { return nettest::asGain (network->findNodeById (id)); }

    // Adding the child is all it takes to connect: the macro picks it up from its tree. The null
    // undo manager keeps this call itself out of the history, so tests that undo a connection add
    // the tree with their own manager.
    void connect (const char* nodeId, const char* parameterId)
    {
        juce::ValueTree c ("Connection");
        c.setProperty ("NodeId", nodeId, nullptr);
        c.setProperty ("ParameterId", parameterId, nullptr);
        macro->getConnectionTree().addChild (c, -1, nullptr);
    }

    // The three pointers below are taken from the network this one gives out, and googletest
    // builds a new fixture for each test, so no wiring carries over between tests.
    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
    NodeBase* root = nullptr;
    NodeContainer::MacroParameter* macro = nullptr;
};
} // namespace

TEST_F (MacroFixture, MacroScalesIntoTheTargetRange)
{
    ASSERT_NE (macro, nullptr);
    connect ("g1", "Gain");

    // The macro runs from 0 to 10 and the gain from -100 to 0, so 5 is half way and gives -50.
    macro->setValueAsync (5.0);
    EXPECT_NEAR (gainOf ("g1")->getValue(), -50.0, 1e-9);

    macro->setValueAsync (10.0);
    EXPECT_NEAR (gainOf ("g1")->getValue(), 0.0, 1e-9);
    // Reads the factor the node itself works with, not just the parameter's value: 0 dB is a
    // factor of 1.
    EXPECT_NEAR (nettest::linearGainOf (nodeOf ("g1")), 1.0f, 1e-6);
}

TEST_F (MacroFixture, OneConnectionOfEqualRangeDrivesTheTargetDirectly)
{
    // The macro takes the gain's own range before the connection is made, so a value needs no
    // conversion on its way.
    macro->setRangeProperty ("MinValue", -100.0);
    macro->setRangeProperty ("MaxValue", 0.0);
    connect ("g1", "Gain");
    // With one target and equal ranges the macro calls the gain's own parameter object, with
    // nothing in between.
    EXPECT_EQ (macro->getHolder()->getTarget(), gainOf ("g1")->getDynamicParameter());

    connect ("g2", "Gain");
    // A single parameter object can't serve two targets, so the second connection puts a chain in
    // its place.
    EXPECT_NE (dynamic_cast<parameter::dynamic_chain*> (macro->getHolder()->getTarget()), nullptr);

    // Both gains get -30 unchanged because their ranges equal the macro's, which shows that the
    // chain also reaches the first target.
    macro->setValueAsync (-30.0);
    EXPECT_NEAR (gainOf ("g1")->getValue(), -30.0, 1e-9);
    EXPECT_NEAR (gainOf ("g2")->getValue(), -30.0, 1e-9);
}

TEST_F (MacroFixture, ConnectionMarksTheTargetAutomatedUntilRemoved)
{
    connect ("g1", "Gain");
    EXPECT_TRUE ((bool) gainOf ("g1")->getTreeData()["Automated"]);

    // Removing the children by hand, without disconnect, must clear the mark too, as the mark
    // follows the tree.
    macro->getConnectionTree().removeAllChildren (nullptr);
    EXPECT_FALSE ((bool) gainOf ("g1")->getTreeData()["Automated"]);
}

TEST_F (MacroFixture, RemovingTheTargetNodeRemovesTheConnectionButMovingKeepsIt)
{
    connect ("g1", "Gain");
    connect ("g2", "Gain");

    // move g2 to the front: the connection stays
    network->findNodeById ("g2")->setParent (juce::var (root), 0);
    EXPECT_EQ (macro->getConnectionTree().getNumChildren(), 2);

    // deleting a node is removing its tree
    auto g1Tree = network->findNodeById ("g1")->getValueTree();
    g1Tree.getParent().removeChild (g1Tree, nullptr);
    // Only the connection to the removed node goes; the one to g2 must outlive both the move and
    // this removal.
    ASSERT_EQ (macro->getConnectionTree().getNumChildren(), 1);
    EXPECT_EQ (macro->getConnectionTree().getChild (0)["NodeId"].toString(), "g2");
}

TEST_F (MacroFixture, BypassConnectionToAPlainNodeRecordsTheError)
{
    connect ("g1", "Bypassed");

    // "Bypassed" addresses the node's bypass and not one of its parameters. A plain gain offers no
    // such target, so the macro is left with none and the message is kept for that node.
    EXPECT_EQ (macro->getHolder()->getTarget(), nullptr);
    EXPECT_EQ (network->getErrorHandler().getErrorMessageForNode (network->findNodeById ("g1")), "g1 - Can't add a bypass here");
}

TEST_F (MacroFixture, BypassConnectionSwitchesASoftBypass)
{
    connect ("soft", "Bypassed");
    auto* soft = network->findNodeById ("soft");

    macro->setRangeProperty ("MaxValue", 1.0);
    macro->setValueAsync (1.0);
    // The macro acts as an on switch: the upper end of its range makes the node active and the
    // lower end bypasses it. The range was changed after connecting, so the connection has to
    // survive that as well.
    EXPECT_FALSE (soft->isBypassed());
    macro->setValueAsync (0.0);
    EXPECT_TRUE (soft->isBypassed());
}

TEST_F (MacroFixture, TargetRangeChangeRebuildsTheChain)
{
    connect ("g1", "Gain");
    gainOf ("g1")->setRangeProperty ("MinValue", -50.0);

    // Half way through the new range of -50 to 0 is -25; a chain still holding the old range would
    // give -50.
    macro->setValueAsync (5.0);
    EXPECT_NEAR (gainOf ("g1")->getValue(), -25.0, 1e-9);
}

TEST_F (MacroFixture, AddConnectionFromConnectsToAMacroAndANonObjectDisconnects)
{
    // The source is described by the id of the node that owns the macro, here the root chain
    // "net", and the macro's own id.
    juce::var source (new juce::DynamicObject());
    source.getDynamicObject()->setProperty ("ID", "net");
    source.getDynamicObject()->setProperty ("ParameterId", "Volume");

    auto connection = gainOf ("g2")->addConnectionFrom (source);
    auto* c = dynamic_cast<ConnectionBase*> (connection.getObject());
    ASSERT_NE (c, nullptr);
    EXPECT_TRUE (c->isConnected());
    EXPECT_EQ (c->getTarget(), gainOf ("g2"));

    // The lowest macro value lands on the lowest gain value, which shows that the connection
    // scales like one added through the tree.
    macro->setValueAsync (0.0);
    EXPECT_NEAR (gainOf ("g2")->getValue(), -100.0, 1e-9);

    // a second connection to an automated parameter is refused
    EXPECT_TRUE (gainOf ("g2")->addConnectionFrom (source).isUndefined());

    // An empty var is no object and therefore means "no source". The variable connection still
    // holds a reference, so c can be asked afterwards.
    gainOf ("g2")->addConnectionFrom (juce::var());
    EXPECT_FALSE (c->isConnected());
    EXPECT_FALSE ((bool) gainOf ("g2")->getTreeData()["Automated"]);
}

TEST_F (MacroFixture, ConnectionToAMissingNodeMakesTheSourceInert)
{
    connect ("g1", "Gain");
    connect ("nothing", "Gain");

    // One target that can't be found leaves the macro without any target, so the valid connection
    // to g1 is not driven either.
    EXPECT_EQ (macro->getHolder()->getTarget(), nullptr);
}

TEST (ConnectionSourceManager, StoredConnectionsDriveTheirTargetsAfterLoading)
{
    nettest::TestNetworkHolder holder;

    // The whole document is put together before a network exists, so the connection is found while
    // loading and not through a later change of the tree.
    auto root = makeNode ("container.chain", "net", { makeLinearGain ("g") });
    juce::ValueTree macro ("Parameter");
    macro.setProperty ("ID", "Volume", nullptr);
    macro.setProperty ("MinValue", 0.0, nullptr);
    macro.setProperty ("MaxValue", 1.0, nullptr);
    macro.setProperty ("Value", 0.5, nullptr);
    juce::ValueTree c ("Connection");
    c.setProperty ("NodeId", "g", nullptr);
    c.setProperty ("ParameterId", "Gain", nullptr);
    c.setProperty ("Enabled", true, nullptr);   // an older document's key
    macro.getOrCreateChildWithName ("Connections", nullptr).addChild (c, -1, nullptr);
    root.getOrCreateChildWithName ("Parameters", nullptr).addChild (macro, -1, nullptr);

    auto* n = holder.getOrCreate (makeNetwork ("net", root));

    // Nothing moves the macro here: its stored 0.5 in the range 0 to 1 must reach the gain during
    // loading, as half of -100 to 0.
    EXPECT_NEAR (n->findNodeById ("g")->getParameterFromName ("Gain")->getValue(), -50.0, 1e-9);
    // ValueTree is a handle to shared data, so c shows what loading did to the connection inside
    // the network's tree.
    EXPECT_FALSE (c.hasProperty ("Enabled"));
}

TEST (ConnectionSourceManager, MacrosDrivingEachOtherStopInsteadOfRecursingForever)
{
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
        makeNode ("container.chain", "a", { makeLinearGain ("g") }), makeNode ("container.chain", "b") })));

    // Makes a macro "M" in the named container. Both containers use the same parameter id, so only
    // the node id tells the two apart.
    auto macroOf = [&] (const char* id)
    {
        auto* obj = new juce::DynamicObject();
        obj->setProperty ("ID", "M");
        return dynamic_cast<NodeContainer::MacroParameter*> (n->findNodeById (id)->getOrCreateParameter (juce::var (obj)).getObject());
    };

    auto* a = macroOf ("a");
    auto* b = macroOf ("b");

    auto connect = [] (NodeContainer::MacroParameter* from, const char* nodeId, const char* parameterId)
    {
        juce::ValueTree c ("Connection");
        c.setProperty ("NodeId", nodeId, nullptr);
        c.setProperty ("ParameterId", parameterId, nullptr);
        from->getConnectionTree().addChild (c, -1, nullptr);
    };

    // The wiring holds two loops: a drives b and b drives a, and b also drives itself. The gain is
    // an ordinary target beside them.
    connect (a, "b", "M");
    connect (a, "g", "Gain");
    connect (b, "a", "M");
    connect (b, "b", "M");

    a->setValueAsync (0.5);
    b->setValueAsync (0.25);
    // Getting here is the check. Endless recursion would overflow the stack and end the test
    // program, and the values reached are left open.
    SUCCEED();
}

TEST (ConnectionSourceManager, UndoAndRedoOfInsertingAWiredGroupKeepItsInnerConnections)
{
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net")));
    network->setUndoEnabled (true);
    auto* um = network->getUndoManager (true);

    // a chain whose macro drives a gain inside it
    auto group = makeNode ("container.chain", "group", { makeLinearGain ("inside"), makeNode ("container.soft_bypass", "soft") });
    juce::ValueTree parameters ("Parameters"), macro ("Parameter"), connections ("Connections");
    macro.setProperty ("ID", "M", nullptr);
    // The same range as the gain's, so a macro value arrives there unchanged.
    macro.setProperty ("MinValue", -100.0, nullptr);
    macro.setProperty ("MaxValue", 0.0, nullptr);

    // Text before the dot is the node id and text after it the parameter id. One target is a
    // parameter and the other a bypass, so both kinds go through undo.
    for (auto target : { "inside.Gain", "soft.Bypassed" })
    {
        juce::ValueTree c ("Connection");
        c.setProperty ("NodeId", juce::String (target).upToFirstOccurrenceOf (".", false, false), nullptr);
        c.setProperty ("ParameterId", juce::String (target).fromFirstOccurrenceOf (".", false, false), nullptr);
        connections.addChild (c, -1, nullptr);
    }

    macro.addChild (connections, -1, nullptr);
    parameters.addChild (macro, -1, nullptr);
    group.addChild (parameters, -1, nullptr);

    // This makes the node without placing it in the root chain; setParent below does that, so the
    // insertion can be a transaction of its own.
    auto* groupNode = network->createFromValueTree (false, group, true);
    ASSERT_NE (groupNode, nullptr);
    // A deep copy is needed, because a second handle to the live tree would change along with it
    // and the comparison would always hold.
    const auto before = network->getValueTree().createCopy();

    um->beginNewTransaction();
    groupNode->setParent (juce::var (network->getRootNode()), -1);
    // Closes the insertion, so that the undo below takes back that step and nothing recorded later
    // joins it.
    um->beginNewTransaction();
    const auto inserted = network->getValueTree().createCopy();

    ASSERT_TRUE (um->undo());
    EXPECT_TRUE (network->getValueTree().isEquivalentTo (before)) << network->getValueTree().toXmlString();

    ASSERT_TRUE (um->redo());
    EXPECT_TRUE (network->getValueTree().isEquivalentTo (inserted)) << network->getValueTree().toXmlString();
    // The handle still refers to the group's own list, so this catches connections that undo and
    // redo dropped or added twice.
    ASSERT_EQ (connections.getNumChildren(), 2);

    // The nodes are looked up again by id, because undo and redo may have replaced the objects.
    // The value then shows that the restored connection works and isn't just present in the tree.
    network->findNodeById ("group")->getParameterFromName ("M")->setValueAsync (-30.0);
    EXPECT_NEAR (network->findNodeById ("inside")->getParameterFromName ("Gain")->getValue(), -30.0, 1e-9);
}

// A group's macro and a modulation source inside it drive gains outside it, and a macro of
// the root drives a gain inside it. Inserting the group (made beforehand, or made in the same
// step as an editor does), wiring the root macro in and removing the group again are three undo
// steps; every walk back and forth through them gives each step's tree exactly.
TEST (ConnectionSourceManager, UndoAndRedoOfAGroupWithConnectionsAcrossItsEdgeRestoreTheTreeExactly)
{
    // Builds a detached "Parameter" tree with the range -100 to 0 and one connection for each
    // "node.parameter" text. No undo manager is involved, as the tree belongs to no network yet.
    const auto makeMacro = [] (const char* id, std::initializer_list<const char*> targets)
    {
        juce::ValueTree macro ("Parameter"), connections ("Connections");
        macro.setProperty ("ID", id, nullptr);
        macro.setProperty ("MinValue", -100.0, nullptr);
        macro.setProperty ("MaxValue", 0.0, nullptr);

        for (auto target : targets)
        {
            juce::ValueTree c ("Connection");
            c.setProperty ("NodeId", juce::String (target).upToFirstOccurrenceOf (".", false, false), nullptr);
            c.setProperty ("ParameterId", juce::String (target).fromFirstOccurrenceOf (".", false, false), nullptr);
            connections.addChild (c, -1, nullptr);
        }

        macro.addChild (connections, -1, nullptr);
        return macro;
    };

    for (const auto createdInTheStep : { false, true })
    {
        SCOPED_TRACE (createdInTheStep ? "made in the insert step" : "made beforehand");

        nettest::TestNetworkHolder holder;
        auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { makeLinearGain ("outside") })));
        network->setUndoEnabled (true);
        auto* um = network->getUndoManager (true);

        auto* obj = new juce::DynamicObject();
        obj->setProperty ("ID", "R");
        obj->setProperty ("MinValue", 0.0);
        obj->setProperty ("MaxValue", 1.0);
        auto* rootMacro = dynamic_cast<NodeContainer::MacroParameter*> (network->getRootNode()->getOrCreateParameter (juce::var (obj)).getObject());
        ASSERT_NE (rootMacro, nullptr);

        auto group = makeNode ("container.chain", "group", { makeLinearGain ("inside") });
        juce::ValueTree parameters ("Parameters");
        parameters.addChild (makeMacro ("M", { "inside.Gain", "outside.Gain" }), -1, nullptr);
        group.addChild (parameters, -1, nullptr);

        // Text is kept instead of a tree handle, so a recorded step can't change later, and a
        // failed comparison prints both states in full.
        const auto snapshot = [network] { return network->getValueTree().toXmlString(); };
        std::vector<juce::String> steps;

        if (! createdInTheStep)
            steps.push_back (snapshot());

        um->beginNewTransaction();

        if (createdInTheStep)
            steps.push_back (snapshot());

        auto* groupNode = network->createFromValueTree (false, group, true);
        ASSERT_NE (groupNode, nullptr);

        auto* mod = nettest::addNode<nettest::TestModSourceNode> (*network, *dynamic_cast<NodeContainer*> (groupNode), makeNode ("test.mod", "mod"));
        auto modTargets = mod->getValueTree().getChildWithName ("ModulationTargets");
        juce::ValueTree modConnection ("Connection");
        modConnection.setProperty ("NodeId", "outside", nullptr);
        // The macro M already drives the Gain of "outside", so the modulation source takes another
        // parameter of that node.
        modConnection.setProperty ("ParameterId", "ResetValue", nullptr);
        modTargets.addChild (modConnection, -1, nullptr);

        if (! createdInTheStep)
        {
            // Replaces the entry taken before the group was made. The history is cleared next, so
            // undo can go back only to this state.
            steps[0] = snapshot();
            // Drops whatever making the group recorded. Without this the first walk could find
            // more than three steps to undo.
            um->clearUndoHistory();
            um->beginNewTransaction();
        }

        groupNode->setParent (juce::var (network->getRootNode()), -1);
        steps.push_back (snapshot());
        // The source's target lies outside the group, so its connection must survive the moment
        // the group enters the network.
        ASSERT_EQ (modTargets.getNumChildren(), 1);

        um->beginNewTransaction();
        juce::ValueTree incoming ("Connection");
        incoming.setProperty ("NodeId", "inside", nullptr);
        incoming.setProperty ("ParameterId", "Gain", nullptr);
        // Added with the undo manager, unlike the group's own connections above, because wiring
        // the root macro in is the second step to undo.
        rootMacro->getConnectionTree().addChild (incoming, -1, um);
        steps.push_back (snapshot());

        um->beginNewTransaction();
        // The third step removes only the group's tree here; changes that follow from it have to
        // land in the same transaction for one undo to restore step 2.
        network->getRootNode()->getValueTree().getChildWithName ("Nodes").removeChild (group, um);
        steps.push_back (snapshot());
        um->beginNewTransaction();

        // If two neighbouring states were equal, an undo that did nothing would pass the walk
        // unnoticed.
        ASSERT_NE (steps[1], steps[0]);
        ASSERT_NE (steps[2], steps[1]);
        ASSERT_NE (steps[3], steps[2]);

        // down to the start, up to the end, and once more
        int at = 3;

        // A negative number means that many undos and a positive one that many redos. The position
        // runs from 3 down to 0 and back up, twice, so the second round starts from objects that
        // were already restored once.
        for (auto walk : { -3, 3, -3, 3 })
        {
            for (int i = 0; i < std::abs (walk); ++i)
            {
                // A failed call ends the test at once, because the position would no longer match
                // the history and later messages would mislead.
                ASSERT_TRUE (walk < 0 ? um->undo() : um->redo());
                at += walk < 0 ? -1 : 1;
                EXPECT_EQ (snapshot(), steps[(size_t) at]) << "step " << at << " after " << (walk < 0 ? "undo" : "redo");
            }
        }

        // the wiring works after the walk: back at the grouped, wired step
        ASSERT_TRUE (um->undo());
        // The walk ended at step 3, with the group removed, so one undo leads to step 2, where the
        // group is in place and the root macro is wired.
        EXPECT_EQ (snapshot(), steps[2]);
        // M has the gains' range, so -30 must arrive unchanged on both sides of the group's edge.
        network->findNodeById ("group")->getParameterFromName ("M")->setValueAsync (-30.0);
        EXPECT_NEAR (network->findNodeById ("outside")->getParameterFromName ("Gain")->getValue(), -30.0, 1e-9);
        EXPECT_NEAR (network->findNodeById ("inside")->getParameterFromName ("Gain")->getValue(), -30.0, 1e-9);
        EXPECT_EQ (modTargets.getNumChildren(), 1);
    }
}

namespace
{
/** Every parameter in the network's tree is "Automated" exactly while a connection in that tree
    names it. Returns the parameters that break it.
*/
juce::StringArray wronglyMarkedParameters (const juce::ValueTree& networkTree)
{
    // Works in two passes: the first lists the targets of all connections and the second compares
    // each parameter's mark with that list. Both kinds of mismatch are returned as text, so an
    // empty result means that the rule holds.
    juce::StringArray driven, wrong;
    // A lambda can't call itself by name, so it is held in a std::function that it captures by
    // reference.
    std::function<void (const juce::ValueTree&)> collect = [&] (const juce::ValueTree& t)
    {
        if (t.hasType ("Connection"))
            driven.addIfNotAlreadyThere (t["NodeId"].toString() + "." + t["ParameterId"].toString());

        for (auto c : t)
            collect (c);
    };

    // Has to finish before the check starts, since a connection may stand later in the tree than
    // the parameter it names.
    collect (networkTree);

    std::function<void (const juce::ValueTree&)> check = [&] (const juce::ValueTree& t)
    {
        if (t.hasType ("Node"))
            for (auto p : t.getChildWithName ("Parameters"))
            {
                // Gives the same form as the entries of driven, for example "g1.Gain", so that the
                // two can be compared as text.
                const auto name = t["ID"].toString() + "." + p["ID"].toString();

                // A parameter without the property reads as a void var, which converts to false,
                // so it counts as not marked.
                if ((bool) p["Automated"] != driven.contains (name))
                    wrong.add (name + ((bool) p["Automated"] ? " marked, not driven" : " driven, not marked"));
            }

        for (auto c : t)
            check (c);
    };

    check (networkTree);
    return wrong;
}
} // namespace

// A root macro drives gains inside and outside a group; a gain moves into the group, the group
// goes, a connection goes. Through every walk back and forth the trees come back exactly and a
// parameter is marked "Automated" exactly while a connection drives it.
TEST_F (MacroFixture, UndoAndRedoOfMovesAndRemovalsKeepAutomatedExactlyWhereAConnectionDrives)
{
    network->setUndoEnabled (true);
    auto* um = network->getUndoManager (true);
    const auto snapshot = [this] { return network->getValueTree().toXmlString(); };

    auto* group = network->createFromValueTree (false, makeNode ("container.chain", "group", { makeLinearGain ("inner") }), true);
    ASSERT_NE (group, nullptr);
    group->setParent (juce::var (root), -1);
    // Making and placing the group is setup. With the history cleared, the start of the walk is
    // the network that already holds the group.
    um->clearUndoHistory();

    const auto connectUndoably = [this, um] (const char* nodeId)
    {
        juce::ValueTree c ("Connection");
        c.setProperty ("NodeId", nodeId, nullptr);
        c.setProperty ("ParameterId", "Gain", nullptr);
        macro->getConnectionTree().addChild (c, -1, um);
    };

    // The order matters. With all three gains connected, g1 moves in beside inner, so removing the
    // group takes two driven gains away at once. That leaves g2 as the only target still in the
    // network, and its connection is removed last.
    std::vector<std::function<void()>> edits {
        [&] { connectUndoably ("g1"); },
        [&] { connectUndoably ("g2"); },
        [&] { connectUndoably ("inner"); },
        [&] { network->findNodeById ("g1")->setParent (juce::var (group), -1); },
        [&] { root->getValueTree().getChildWithName ("Nodes").removeChild (group->getValueTree(), um); },
        [&] { auto c = macro->getConnectionTree(); c.removeChild (c.getChildWithProperty ("NodeId", "g2"), um); },
    };

    // Entry 0 is the state before any edit and entry i + 1 the state after edit i, so the index
    // equals the number of edits in effect.
    std::vector<juce::String> steps { snapshot() };
    ASSERT_TRUE (wronglyMarkedParameters (network->getValueTree()).isEmpty());

    for (size_t i = 0; i < edits.size(); ++i)
    {
        // One transaction for each edit, together with all that follows from it, keeps one undo
        // equal to one entry of steps.
        um->beginNewTransaction();
        edits[i]();
        steps.push_back (snapshot());
        EXPECT_EQ (wronglyMarkedParameters (network->getValueTree()).joinIntoString (", "), "") << "after edit " << i;
    }

    um->beginNewTransaction();
    const int last = (int) edits.size();
    int at = last;

    for (auto walk : { -last, last, -last, last })
    {
        for (int i = 0; i < std::abs (walk); ++i)
        {
            ASSERT_TRUE (walk < 0 ? um->undo() : um->redo());
            at += walk < 0 ? -1 : 1;
            EXPECT_EQ (snapshot(), steps[(size_t) at]) << "step " << at << " after " << (walk < 0 ? "undo" : "redo");
            // Checked besides the snapshot, because a state that was already marked wrongly when
            // recorded would still compare equal.
            EXPECT_EQ (wronglyMarkedParameters (network->getValueTree()).joinIntoString (", "), "")
                << "step " << at << " after " << (walk < 0 ? "undo" : "redo");
        }
    }
}

TEST_F (MacroFixture, AfterEveryKindOfDisconnectTheTargetPlaysItsStoredValueAsAReloadWould)
{
    // One way to end a connection, with the name that failure messages show. The functions take
    // the fixture and the connection as arguments, so the entries need no captures.
    struct Way
    {
        const char* name;
        std::function<void (MacroFixture&, ConnectionBase&)> disconnect;
    };

    const Way ways[] = {
        { "removing the connection tree", [] (MacroFixture& f, ConnectionBase&)
          {
              // Index 0 is the right one because each round begins without connections and makes
              // exactly one.
              f.macro->getConnectionTree().removeChild (0, nullptr);
          } },
        { "the parameter's addConnectionFrom without a source", [] (MacroFixture& f, ConnectionBase&)
          {
              f.gainOf ("g1")->addConnectionFrom (juce::var());
          } },
        { "the connection's disconnect", [] (MacroFixture&, ConnectionBase& c)
          {
              c.disconnect();
          } },
    };

    juce::var source (new juce::DynamicObject());
    source.getDynamicObject()->setProperty ("ID", "net");
    source.getDynamicObject()->setProperty ("ParameterId", "Volume");

    for (const auto& way : ways)
    {
        // Set while the gain is free, so -20 goes into its tree as the stored value that the later
        // checks expect.
        gainOf ("g1")->setValueSync (-20.0);

        auto connection = gainOf ("g1")->addConnectionFrom (source);
        auto* c = dynamic_cast<ConnectionBase*> (connection.getObject());
        ASSERT_NE (c, nullptr) << way.name;

        // A quarter of the macro's range gives -75, clearly apart from the stored -20, so the two
        // can't be confused after the disconnect.
        macro->setValueAsync (2.5);
        ASSERT_NEAR (gainOf ("g1")->getValue(), -75.0, 1e-9) << way.name;

        way.disconnect (*this, *c);
        ASSERT_FALSE (c->isConnected()) << way.name;
        ASSERT_FALSE ((bool) gainOf ("g1")->getTreeData()["Automated"]) << way.name;

        // The stored value must still be -20: what the macro sent was played but must not have
        // been written to the tree.
        const auto stored = (double) gainOf ("g1")->getTreeData()["Value"];
        EXPECT_NEAR (stored, -20.0, 1e-9) << way.name;
        EXPECT_NEAR (gainOf ("g1")->getValue(), stored, 1e-9) << way.name;
        // -20 dB is a factor of 0.1. This makes sure that the node itself went back, not only the
        // number its parameter reports.
        EXPECT_NEAR (nettest::linearGainOf (nodeOf ("g1")), juce::Decibels::decibelsToGain (-20.0f), 1e-6) << way.name;

        // the macro no longer reaches it
        macro->setValueAsync (7.5);
        EXPECT_NEAR (gainOf ("g1")->getValue(), stored, 1e-9) << way.name;

        nettest::TestNetworkHolder reloadHolder;
        // The copy keeps the two networks from sharing one tree. The reloaded one knows only what
        // was stored, so agreement means that nothing audible depends on unsaved state.
        auto* reloaded = reloadHolder.getOrCreate (network->getValueTree().createCopy());
        ASSERT_NE (reloaded, nullptr) << way.name;
        auto* reloadedGain = reloaded->findNodeById ("g1")->getParameterFromName ("Gain");
        EXPECT_NEAR (reloadedGain->getValue(), gainOf ("g1")->getValue(), 1e-9) << way.name;
        EXPECT_NEAR (nettest::linearGainOf (nettest::asGain (reloaded->findNodeById ("g1"))),
                     nettest::linearGainOf (nodeOf ("g1")), 1e-6) << way.name;
    }
}

// An undone disconnect gives the target back to the macro, as a reload of that state would:
// the stored value played while it was free must not stick.
TEST_F (MacroFixture, UndoingADisconnectGivesTheTargetTheMacrosValueAgain)
{
    network->setUndoEnabled (true);
    auto* um = network->getUndoManager (true);
    // Gives the gain a stored value that differs from anything the macro sends in this test, so
    // each result shows who is in control.
    gainOf ("g1")->setValueSync (-20.0);

    juce::ValueTree c ("Connection");
    c.setProperty ("NodeId", "g1", nullptr);
    c.setProperty ("ParameterId", "Gain", nullptr);
    um->beginNewTransaction();
    macro->getConnectionTree().addChild (c, -1, um);
    // With the macro's value in the tree the reloaded network below starts from 2.5 as well; a
    // value that was only played would be missing there.
    macro->setValueSync (2.5);   // stored, as a knob sets it
    ASSERT_NEAR (gainOf ("g1")->getValue(), -75.0, 1e-9);

    um->beginNewTransaction();
    // Removed in a transaction of its own, so one undo brings back the connection and leaves the
    // earlier step that added it in place.
    macro->getConnectionTree().removeChild (c, um);
    ASSERT_NEAR (gainOf ("g1")->getValue(), -20.0, 1e-9);

    um->beginNewTransaction();
    ASSERT_TRUE (um->undo());
    ASSERT_EQ (macro->getConnectionTree().getNumChildren(), 1);

    nettest::TestNetworkHolder reloadHolder;
    auto* reloaded = reloadHolder.getOrCreate (network->getValueTree().createCopy());
    ASSERT_NE (reloaded, nullptr);
    // The reloaded network serves as the reference: it has no memory of the disconnect and works
    // out the gain from the stored macro and connection alone.
    const auto reloadedValue = reloaded->findNodeById ("g1")->getParameterFromName ("Gain")->getValue();

    // Nothing moves the macro after the undo, so the restored connection itself has to send 2.5 on
    // again as -75.
    EXPECT_NEAR (gainOf ("g1")->getValue(), -75.0, 1e-9);
    EXPECT_NEAR (gainOf ("g1")->getValue(), reloadedValue, 1e-9);
    EXPECT_NEAR (nettest::linearGainOf (nodeOf ("g1")), juce::Decibels::decibelsToGain (-75.0f), 1e-6);

    // and redoing the disconnect frees it again
    ASSERT_TRUE (um->redo());
    EXPECT_NEAR (gainOf ("g1")->getValue(), -20.0, 1e-9);
}

// Undoing the connection itself frees the target: it plays the value it stores, the one a save
// writes and a reload plays, not the macro's last value.
TEST_F (MacroFixture, UndoingAConnectionLetsTheTargetPlayWhatItStores)
{
    network->setUndoEnabled (true);
    auto* um = network->getUndoManager (true);
    gainOf ("g1")->setValueSync (-20.0);

    juce::var source (new juce::DynamicObject());
    source.getDynamicObject()->setProperty ("ID", "net");
    source.getDynamicObject()->setProperty ("ParameterId", "Volume");

    um->beginNewTransaction();
    // Here the connection is made through the parameter and not by adding a tree, so this call has
    // to record its change in the open transaction for the undo to find it.
    ASSERT_TRUE (gainOf ("g1")->addConnectionFrom (source).isObject());
    macro->setValueAsync (2.5);
    ASSERT_NEAR (gainOf ("g1")->getValue(), -75.0, 1e-9);

    um->beginNewTransaction();
    ASSERT_TRUE (um->undo());
    ASSERT_EQ (macro->getConnectionTree().getNumChildren(), 0);
    ASSERT_FALSE ((bool) gainOf ("g1")->getTreeData()["Automated"]);

    const auto stored = (double) gainOf ("g1")->getTreeData()["Value"];
    // Neither the macro's -75 nor the undo may have touched the stored value.
    EXPECT_NEAR (stored, -20.0, 1e-9);
    EXPECT_NEAR (gainOf ("g1")->getValue(), stored, 1e-9);
    EXPECT_NEAR (nettest::linearGainOf (nodeOf ("g1")), juce::Decibels::decibelsToGain (-20.0f), 1e-6);

    // and the redo hands it to the macro again
    ASSERT_TRUE (um->redo());
    // A new macro value shows that the redone connection is live: 5 of 10 gives -50, which the
    // gain has not played before in this test.
    macro->setValueAsync (5.0);
    EXPECT_NEAR (gainOf ("g1")->getValue(), -50.0, 1e-9);
}

// Removing a connected node takes its connection with it; undoing the removal brings both back
// and the macro drives the node again.
TEST_F (MacroFixture, RemovingAConnectedNodeAndUndoingItLeavesTheMacroDrivingIt)
{
    network->setUndoEnabled (true);
    auto* um = network->getUndoManager (true);
    gainOf ("g1")->setValueSync (-20.0);
    um->beginNewTransaction();
    // The connection is added without an undo manager, so its return further down can come only
    // from what the removal of the node recorded.
    connect ("g1", "Gain");
    macro->setValueSync (2.5);
    ASSERT_NEAR (gainOf ("g1")->getValue(), -75.0, 1e-9);

    um->beginNewTransaction();
    auto g1Tree = network->findNodeById ("g1")->getValueTree();
    // Only the node's tree is removed, but the macro's connection to it must go at once and in the
    // same transaction.
    root->getValueTree().getChildWithName ("Nodes").removeChild (g1Tree, um);
    EXPECT_EQ (macro->getConnectionTree().getNumChildren(), 0);

    um->beginNewTransaction();
    // A single undo has to restore the node and the connection together; with only one of them
    // back, the macro would have nothing to drive.
    ASSERT_TRUE (um->undo());
    ASSERT_NE (network->findNodeById ("g1"), nullptr);
    EXPECT_EQ (macro->getConnectionTree().getNumChildren(), 1);
    // The macro wasn't moved since the removal, so the restored gain must receive its value again
    // and not stay at the stored -20.
    EXPECT_NEAR (gainOf ("g1")->getValue(), -75.0, 1e-9);
    EXPECT_NEAR (nettest::linearGainOf (nodeOf ("g1")), juce::Decibels::decibelsToGain (-75.0f), 1e-6);
}
