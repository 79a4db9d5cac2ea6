#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "lattix/core/MacroParameter.h"
#include "lattix/core/NodeContainer.h"
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

using namespace lattix;

namespace
{
/** A macro of range 0..10 on a chain that holds one node of the given type. */
struct MacroToNodeRig
{
    explicit MacroToNodeRig (const juce::String& path, const juce::String& secondPath = {})
    {
        NodeLibrary::registerFactories();
        auto chain = nettest::makeNode ("container.chain", "net", { nettest::makeNode (path, "target") });

        if (secondPath.isNotEmpty())
            chain.getChildWithName ("Nodes").addChild (nettest::makeNode (secondPath, "second"), -1, nullptr);

        network = holder.getOrCreate (nettest::makeNetwork ("net", chain));

        auto* obj = new juce::DynamicObject();
        obj->setProperty ("ID", "Macro");
        obj->setProperty ("MinValue", 0.0);
        obj->setProperty ("MaxValue", 10.0);
        macro = dynamic_cast<NodeContainer::MacroParameter*> (network->getRootNode()->getOrCreateParameter (juce::var (obj)).getObject());
    }

    Parameter* connect (const char* parameterId, const char* nodeId = "target")
    {
        juce::ValueTree c ("Connection");
        c.setProperty ("NodeId", nodeId, nullptr);
        c.setProperty ("ParameterId", parameterId, nullptr);
        macro->getConnectionTree().addChild (c, -1, nullptr);
        return network->findNodeById (nodeId)->getParameterFromName (parameterId);
    }

    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
    NodeContainer::MacroParameter* macro = nullptr;
};
} // namespace

// A parameter its node type takes unnormalised gets the macro's own value; any other is
// mapped from the macro's range into its own.
TEST (UnnormalisedModulation, AMacroPassesItsRawValueOnlyToParametersRegisteredUnnormalised)
{
    juce::SharedResourcePointer<NodeTraitRegistry> registry;   // the traits live as long as one holder does
    struct Case { const char* path; const char* parameterId; double expected; };

    const Case cases[] = {
        { "control.converter", "Value", 4.0 },
        { "control.smoothed_parameter_unscaled", "Value", 4.0 },
        { "control.input_toggle", "Value1", 4.0 },
        { "control.pma", "Value", 0.4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.path) + " " + c.parameterId);
        MacroToNodeRig rig (c.path);
        ASSERT_NE (rig.macro, nullptr);
        auto* p = rig.connect (c.parameterId);
        ASSERT_NE (p, nullptr);

        rig.macro->setValueAsync (4.0);
        EXPECT_NEAR (p->getValue(), c.expected, 1e-9);
    }
}

// With two targets the macro drives a chain: each target keeps its own kind.
TEST (UnnormalisedModulation, AChainOfTargetsMapsOnlyTheNormalisedOnes)
{
    juce::SharedResourcePointer<NodeTraitRegistry> registry;
    MacroToNodeRig rig ("control.converter", "control.pma");
    ASSERT_NE (rig.macro, nullptr);
    auto* raw = rig.connect ("Value");
    auto* mapped = rig.connect ("Value", "second");
    ASSERT_NE (raw, nullptr);
    ASSERT_NE (mapped, nullptr);

    rig.macro->setValueAsync (7.0);
    EXPECT_NEAR (raw->getValue(), 7.0, 1e-9);
    EXPECT_NEAR (mapped->getValue(), 0.7, 1e-9);
}
