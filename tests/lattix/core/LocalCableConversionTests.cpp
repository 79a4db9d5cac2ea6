/*
 * Checks turning a macro's direct parameter connection into a named local cable and back. Each
 * conversion test builds a CableNetwork, hands one of its connections and a canned name to
 * convertConnectionToLocalCable(), then reads the resulting nodes and connections from the value
 * tree. A conversion leaves a source node, fed by the macro, and a target node, which modulates
 * the parameter the macro used to drive; later conversions to the same name share the source. The
 * last test needs no network: it queries cable ids on a hand-built tree.
 */
#include "lattix/core/LocalCableConversion.h"

#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

namespace lattix
{
namespace
{
using nettest::makeNetwork;
using nettest::makeNode;
using nettest::makeLinearGain;

/** A root chain "net" with a macro "Volume" (range 0..1 or the given one) connected to the
    gain of "g1"; "g2" sits beside it.
*/
struct CableNetwork
{
    explicit CableNetwork (double macroMin = 0.0, double macroMax = 1.0)
    {
        auto root = makeNode ("container.chain", "net", { makeLinearGain ("g1"), makeLinearGain ("g2") });
        // A ValueTree is a reference to shared data, so this handle still points at the macro
        // after it joins the root. The tests depend on that: connections() shows what a conversion
        // did to the network's own tree.
        macro = juce::ValueTree ("Parameter");
        macro.setProperty ("ID", "Volume", nullptr);
        macro.setProperty ("MinValue", macroMin, nullptr);
        macro.setProperty ("MaxValue", macroMax, nullptr);
        macro.setProperty ("Value", macroMin, nullptr);
        macro.getOrCreateChildWithName ("Connections", nullptr).addChild (makeConnection ("g1", "Gain"), -1, nullptr);
        root.getOrCreateChildWithName ("Parameters", nullptr).addChild (macro, -1, nullptr);

        network = holder.getOrCreate (makeNetwork ("net", root));
        tree = network->getValueTree();
    }

    static juce::ValueTree makeConnection (const juce::String& nodeId, const juce::String& parameterId)
    {
        juce::ValueTree c ("Connection");
        c.setProperty ("NodeId", nodeId, nullptr);
        c.setProperty ("ParameterId", parameterId, nullptr);
        return c;
    }

    juce::ValueTree connections()       { return macro.getChildWithName ("Connections"); }
    juce::ValueTree rootNodes()         { return tree.getChild (0).getChildWithName ("Nodes"); }

    juce::StringArray nodeIds (juce::ValueTree list)
    {
        juce::StringArray ids;

        for (const auto& n : list)
            ids.add (n["ID"].toString());

        return ids;
    }

    // Stands in for the name prompt: whatever is proposed, it returns the fixed name. The name is
    // captured by value but proposal as a raw pointer, so that string must outlive the conversion
    // call.
    static LocalCableConversion::NameRequest answer (const juce::String& name, juce::String* proposal = nullptr)
    {
        return [name, proposal] (const juce::String& p) { if (proposal != nullptr) *proposal = p; return name; };
    }

    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
    juce::ValueTree tree, macro;
};
}

TEST (LocalCableConversion, AParameterConnectionBecomesASourceAndATargetCable)
{
    CableNetwork n;
    juce::String proposal;
    LocalCableConversion::convertConnectionToLocalCable (*n.network, n.connections().getChild (0), CableNetwork::answer ("vol_v", &proposal));

    // The proposal joins the root's id, the macro's id and a "v" with underscores. The answer
    // replaces it, and the node ids below come from the answer: "vol_v" gives "vol_source" and
    // "vol_target".
    EXPECT_EQ (proposal, "net_Volume_v");

    // the source cable opens the container's own list, the target cable sits before its target
    EXPECT_EQ (n.nodeIds (n.rootNodes()), juce::StringArray ({ "vol_source", "vol_target", "g1", "g2" }));

    // the macro now feeds the source cable's "Value"
    ASSERT_EQ (n.connections().getNumChildren(), 1);
    EXPECT_EQ (n.connections().getChild (0)["NodeId"].toString(), "vol_source");
    EXPECT_EQ (n.connections().getChild (0)["ParameterId"].toString(), "Value");

    // the target cable drives the gain
    auto target = n.rootNodes().getChildWithProperty ("ID", "vol_target");
    auto targets = target.getChildWithName ("ModulationTargets");
    ASSERT_EQ (targets.getNumChildren(), 1);
    EXPECT_EQ (targets.getChild (0)["NodeId"].toString(), "g1");
    EXPECT_EQ (targets.getChild (0)["ParameterId"].toString(), "Gain");

    EXPECT_EQ (LocalCableConversion::getLocalId (target), "vol_v");
    EXPECT_EQ (target["FactoryPath"].toString(), "routing.local_cable") << "an identity source range gives a scaled cable";
    EXPECT_EQ (LocalCableConversion::getLocalCableIds (n.tree), juce::StringArray ({ "vol_v" }));

    // the scaled cable's value runs 0..1, not in the gain's decibels
    auto value = target.getChildWithName ("Parameters").getChild (0);
    EXPECT_EQ (value["ID"].toString(), "Value");
    EXPECT_DOUBLE_EQ ((double) value["MinValue"], 0.0);
    EXPECT_DOUBLE_EQ ((double) value["MaxValue"], 1.0);
}

TEST (LocalCableConversion, ACancelledNameOrAMissingTargetLeavesTheTreeUnchanged)
{
    CableNetwork n;
    // createCopy() is a deep copy; a plain ValueTree copy would share the data and compare equal
    // whatever the conversion did.
    const auto before = n.tree.createCopy();

    LocalCableConversion::convertConnectionToLocalCable (*n.network, n.connections().getChild (0), CableNetwork::answer (""));
    EXPECT_TRUE (n.tree.isEquivalentTo (before));

    n.connections().getChild (0).setProperty ("NodeId", "nothing", nullptr);
    // Taken after the edit above, so that only what the conversion itself does can make the
    // comparison fail.
    const auto withMissingTarget = n.tree.createCopy();
    LocalCableConversion::convertConnectionToLocalCable (*n.network, n.connections().getChild (0), CableNetwork::answer ("x_v"));
    EXPECT_TRUE (n.tree.isEquivalentTo (withMissingTarget));
}

TEST (LocalCableConversion, ASecondConnectionOfAnExistingNameAddsOnlyATargetCable)
{
    CableNetwork n;
    n.connections().addChild (CableNetwork::makeConnection ("g2", "Gain"), -1, nullptr);

    LocalCableConversion::convertConnectionToLocalCable (*n.network, n.connections().getChild (0), CableNetwork::answer ("vol_v"));
    // Found by NodeId because the first conversion may have moved the connections: index 0 can now
    // be the one feeding vol_source.
    LocalCableConversion::convertConnectionToLocalCable (*n.network, n.connections().getChildWithProperty ("NodeId", "g2"), CableNetwork::answer ("vol_v"));

    // One source plus two targets, one for g1 and one for g2.
    EXPECT_EQ (LocalCableConversion::findLocalCableTrees (n.tree, "vol_v").size(), 3);
    EXPECT_EQ (n.connections().getNumChildren(), 1) << "the feeding connection is not duplicated";
    EXPECT_EQ (n.rootNodes().getChildWithProperty ("ID", "vol_source").isValid(), true);
}

TEST (LocalCableConversion, ReplacingACableConnectsTheSourceToEveryFormerTarget)
{
    CableNetwork n;
    n.connections().addChild (CableNetwork::makeConnection ("g2", "Gain"), -1, nullptr);
    LocalCableConversion::convertConnectionToLocalCable (*n.network, n.connections().getChild (0), CableNetwork::answer ("vol_v"));
    LocalCableConversion::convertConnectionToLocalCable (*n.network, n.connections().getChildWithProperty ("NodeId", "g2"), CableNetwork::answer ("vol_v"));

    // the connection system marks a fed parameter as automated
    auto source = n.rootNodes().getChildWithProperty ("ID", "vol_source");
    // Makes sure the cable is replaced in the state a connected one has, with its source parameter
    // marked, and not in an easier one.
    ASSERT_TRUE ((bool) source.getChildWithName ("Parameters").getChild (0)["Automated"]);

    LocalCableConversion::replaceAllLocalCables (n.tree);

    EXPECT_EQ (n.nodeIds (n.rootNodes()), juce::StringArray ({ "g1", "g2" }));
    juce::StringArray targets;

    for (const auto& c : n.connections())
        targets.add (c["NodeId"].toString() + "." + c["ParameterId"].toString());

    targets.sort (false);
    EXPECT_EQ (targets, juce::StringArray ({ "g1.Gain", "g2.Gain" }));
    EXPECT_TRUE (LocalCableConversion::getLocalCableIds (n.tree).isEmpty());
}

TEST (LocalCableConversion, UndoOfAConversionRestoresTheConnection)
{
    CableNetwork n;
    // Enabled only after the fixture is built, so the setup is not in the history and the single
    // undo() below must take back the whole conversion, nodes and connection together.
    n.network->setUndoEnabled (true);
    const auto before = n.tree.createCopy();

    LocalCableConversion::convertConnectionToLocalCable (*n.network, n.connections().getChild (0), CableNetwork::answer ("vol_v"));
    ASSERT_FALSE (n.tree.isEquivalentTo (before));

    n.network->undo();
    EXPECT_EQ (n.nodeIds (n.rootNodes()), juce::StringArray ({ "g1", "g2" }));
    ASSERT_EQ (n.connections().getNumChildren(), 1);
    EXPECT_EQ (n.connections().getChild (0)["NodeId"].toString(), "g1");
}

TEST (LocalCableConversion, EqualNonIdentityRangesGiveAnUnscaledCable)
{
    // Unscaled needs both conditions: -100..0 equals the gain's range and is not 0..1. 20..20000
    // differs from the gain's range, and 0..1 is the identity range, so both give the scaled
    // cable.
    struct Case { double min, max; const char* path; };

    // the gain's range is -100..0 dB
    const Case cases[] = {
        { -100.0, 0.0, "routing.local_cable_unscaled" },
        { 20.0, 20000.0, "routing.local_cable" },
        { 0.0, 1.0, "routing.local_cable" },
    };

    for (const auto& c : cases)
    {
        CableNetwork n (c.min, c.max);
        LocalCableConversion::convertConnectionToLocalCable (*n.network, n.connections().getChild (0), CableNetwork::answer ("r_v"));
        EXPECT_EQ (n.rootNodes().getChildWithProperty ("ID", "r_target")["FactoryPath"].toString(), juce::String (c.path)) << c.min << ".." << c.max;
    }
}

TEST (LocalCableConversion, CableIdsAreSortedOnceEachWithoutBlanks)
{
    juce::ValueTree network ("Network");
    auto addCable = [&] (const juce::String& name)
    {
        // The child count before adding gives each node its own id, c0 to c5, so only the LocalId
        // values repeat.
        auto node = makeNode ("routing.local_cable", "c" + juce::String (network.getNumChildren()));
        juce::ValueTree props ("Properties");
        juce::ValueTree p ("Property");
        p.setProperty ("ID", "LocalId", nullptr);
        p.setProperty ("Value", name, nullptr);
        props.addChild (p, -1, nullptr);
        node.addChild (props, -1, nullptr);
        network.addChild (node, -1, nullptr);
    };

    for (auto name : { "b", "a", "b", "", " ", "B" })
        addCable (name);

    // Six cables give three ids: the second "b" merges with the first, "" and " " are dropped, and
    // the sort is case-sensitive, so "B" comes before "a".
    EXPECT_EQ (LocalCableConversion::getLocalCableIds (network), juce::StringArray ({ "B", "a", "b" }));
    // An empty name matches nothing, although one cable here has an empty LocalId.
    EXPECT_TRUE (LocalCableConversion::findLocalCableTrees (network, "").isEmpty());
    // "B" is not counted, so the lookup is case-sensitive too.
    EXPECT_EQ (LocalCableConversion::findLocalCableTrees (network, "b").size(), 2);
}

} // namespace lattix
