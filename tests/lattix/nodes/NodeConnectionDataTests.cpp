/*
 * Checks how NodeBase reads connection data, given either as text such as "osc1.Frequency" or as
 * an object with ID and ParameterId, and how a node gets its name. The parsing test calls static
 * functions on bare values, while the other two build a small network and look up its nodes by ID.
 * The description() helper makes the object form for the parsing and the modulation source tests.
 */
#include "lattix/core/ModulationSourceNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

namespace lattix
{

using nettest::makeNetwork;
using nettest::makeNode;

namespace
{
juce::var description (const char* id, const char* parameterId, const juce::var& automated = {})
{
    // The returned var holds a counted reference to the object, which frees it with the last copy.
    auto* o = new juce::DynamicObject();
    o->setProperty ("ID", id);
    o->setProperty ("ParameterId", parameterId);

    // Without the argument the property stays absent, so a missing flag and an explicit false are
    // separate cases.
    if (! automated.isVoid())
        o->setProperty ("Automated", automated);

    return juce::var (o);
}
}

TEST (NodeConnectionData, DescriptionsGiveTheirNodeAndParameterIds)
{
    struct Case { juce::var data; const char* nodeId; const char* parameterId; };

    // Text splits at its first dot: "a.b.c" gives node "a" and parameter "b.c", and without a dot
    // the parameter is empty.
    const Case cases[] = {
        { "osc1.Frequency", "osc1", "Frequency" },
        { "osc1", "osc1", "" },
        { "a.b.c", "a", "b.c" },
        { "", "", "" },
        { description ("lfo", "Value"), "lfo", "Value" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (NodeBase::getNodeIdFromConnectionData (c.data), juce::String (c.nodeId)) << c.data.toString();
        EXPECT_EQ (NodeBase::getParameterIdFromConnectionData (c.data), juce::String (c.parameterId)) << c.data.toString();
    }
}

TEST (NodeConnectionData, AModulationSourceIsFoundByTextOrByAnAutomatedObject)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
        makeNode ("control.normaliser", "mod"), makeNode ("core.gain", "gain2") })));

    auto* gain = network->findNodeById ("gain2");
    auto* mod = dynamic_cast<ModulationSourceNode*> (network->findNodeById ("mod"));
    // With a null mod, the next three comparisons would pass for a lookup that finds nothing.
    ASSERT_NE (mod, nullptr);

    EXPECT_EQ (NodeBase::findModulationSource (*gain, "mod"), mod);
    EXPECT_EQ (NodeBase::findModulationSource (*gain, "mod.Value"), mod);
    EXPECT_EQ (NodeBase::findModulationSource (*gain, description ("mod", "Value", true)), mod);

    EXPECT_EQ (NodeBase::findModulationSource (*gain, description ("mod", "Value")), nullptr) << "an object must be automated";
    EXPECT_EQ (NodeBase::findModulationSource (*gain, description ("mod", "Value", false)), nullptr);
    EXPECT_EQ (NodeBase::findModulationSource (*gain, "gain2"), nullptr) << "not a modulation source";
    EXPECT_EQ (NodeBase::findModulationSource (*gain, "nobody"), nullptr);
    EXPECT_EQ (NodeBase::findModulationSource (*gain, 3), nullptr);
}

TEST (NodeConnectionData, ANodesNameIsItsNameOrElseItsId)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { makeNode ("core.gain", "gain2") })));
    auto* gain = network->findNodeById ("gain2");

    // The property is present but empty here, so the fallback to the ID must test for empty text.
    gain->getValueTree().setProperty ("Name", "", nullptr);
    EXPECT_EQ (gain->getName(), "gain2");

    gain->getValueTree().setProperty ("Name", "Output level", nullptr);
    EXPECT_EQ (gain->getName(), "Output level");
}

} // namespace lattix
