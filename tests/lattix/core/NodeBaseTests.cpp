/*
 * Checks the script-facing side of a node: making parameters from a description object, writing
 * the node as JSON or into a binary var stream, and calling its functions with numbers from a
 * script. The tests build a NodeRig, act through the call a script would reach, and mostly read
 * the result from the ValueTree, where the node keeps its stored state.
 */
#include "engine/foundation/valuetree/TreeFunctions.h"
#include "lattix/core/NodeBase.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

using namespace lattix;
using nettest::makeNetwork;
using nettest::makeNode;

namespace
{
// The smallest network the tests need: a root chain that takes the script-made parameters, and one
// gain "g" for the node calls.
struct NodeRig
{
    NodeRig()
    {
        network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { makeNode ("core.gain", "g") })));
    }

    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
};
} // namespace

// A parameter a script makes on a container carries the defaults of the properties the
// editor shows for root parameters.
TEST (NodeBase, AScriptMadeParameterGetsThePropertyDefaults)
{
    NodeRig rig;
    auto* root = rig.network->getRootNode();

    auto* description = new juce::DynamicObject();
    description->setProperty ("ID", "Macro");
    description->setProperty ("MinValue", 0.0);
    description->setProperty ("MaxValue", 10.0);
    // This one number must arrive twice in the tree, as DefaultValue and as the starting Value.
    description->setProperty ("defaultValue", 4.0);

    const auto p = root->getOrCreateParameter (juce::var (description));
    ASSERT_TRUE (p.isObject());

    const auto tree = root->getParameterTree().getChildWithProperty ("ID", "Macro");
    ASSERT_TRUE (tree.isValid());

    struct Case { const char* id; juce::var value; };

    for (const auto& c : { Case { "ModColour", 0 }, Case { "ExternalModulation", "Disabled" }, Case { "Page", "" }, Case { "SubGroup", "" },
                           Case { "DefaultValue", 4.0 }, Case { "Value", 4.0 } })
    {
        // A missing property reads as a void var, so its presence is checked separately from its
        // value.
        EXPECT_TRUE (tree.hasProperty (c.id)) << c.id;
        EXPECT_EQ (tree[c.id], c.value) << c.id;
    }
}

// A description may name its range as a script component does; the tree stores it in the
// node graph's names.
TEST (NodeBase, AScriptMadeParameterReadsTheRangeInTheDescriptionsNamingScheme)
{
    NodeRig rig;
    auto* root = rig.network->getRootNode();

    auto* description = new juce::DynamicObject();
    description->setProperty ("ID", "Knob");
    description->setProperty ("min", 2.0);
    description->setProperty ("max", 8.0);
    description->setProperty ("stepSize", 0.5);

    ASSERT_TRUE (root->getOrCreateParameter (juce::var (description)).isObject());

    const auto tree = root->getParameterTree().getChildWithProperty ("ID", "Knob");
    // The names are translated on the way in: min, max and stepSize arrive as MinValue, MaxValue
    // and StepSize with their numbers unchanged.
    EXPECT_EQ ((double) tree["MinValue"], 2.0);
    EXPECT_EQ ((double) tree["MaxValue"], 8.0);
    EXPECT_EQ ((double) tree["StepSize"], 0.5);
}

// In a script value's JSON a node is its tree; in the binary var form it reads back as
// undefined, and what follows it stays readable.
TEST (NodeBase, ANodeWritesItsTreeAsJsonAndReadsBackFromAStreamAsNothing)
{
    NodeRig rig;
    auto* gain = rig.network->findNodeById ("g");
    ASSERT_NE (gain, nullptr);

    const auto text = juce::ObjectWithJSONConverter::toJSONText (juce::var (gain), true, 6);
    const auto parsed = juce::JSON::parse (text);
    EXPECT_EQ (parsed["ID"].toString(), "g") << text;
    EXPECT_EQ (parsed["FactoryPath"].toString(), "core.gain") << text;
    // Both sides go through the same JSON printer, so the comparison covers the whole tree and
    // does not depend on how the node formatted its text.
    EXPECT_EQ (juce::JSON::toString (parsed, true), juce::JSON::toString (orvo::valuetree::toJSON (gain->getValueTree()), true));

    juce::MemoryOutputStream out;
    juce::MemoryOutputStream content;
    gain->writeToStream (content);
    // Builds the record by hand: the length of the content, the object marker, then the content.
    // The length counts the content bytes alone, without the marker. The 5 written after it works
    // as a probe.
    out.writeCompressedInt ((int) content.getDataSize());
    out.writeByte ((char) juce::ObjectWithJSONConverter::objectMarker);
    out << content;
    juce::ObjectWithJSONConverter::writeVarToStream (5, out);

    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    const auto node = juce::ObjectWithJSONConverter::readVarFromStream (in);
    EXPECT_TRUE (node.isVoid()) << "not an object var holding nothing";
    // The 5 comes back only if the reader consumed exactly the node's bytes; one too few or too
    // many would misread what follows.
    EXPECT_EQ ((int) juce::ObjectWithJSONConverter::readVarFromStream (in), 5);
}

// A script's numbers reach the node as doubles of any size: NaN, infinities and 1e20 give
// no undefined conversion, no parameter and a stored index within the int range.
TEST (NodeBase, ScriptNumbersOutsideTheIntRangeNameNoSlotAndStoreAClampedIndex)
{
    NodeRig rig;
    auto* gain = rig.network->findNodeById ("g");
    ASSERT_NE (gain, nullptr);

    juce::ValueTree tables ("Tables");
    tables.appendChild (juce::ValueTree ("Table").setProperty ("Index", -1, nullptr), nullptr);
    juce::ValueTree complexData ("ComplexData");
    complexData.appendChild (tables, nullptr);
    // A ValueTree is a handle to shared data, so tables still refers to the node's own tree
    // afterwards and shows what the calls below store.
    gain->getValueTree().appendChild (complexData, nullptr);

    int setSlot = -1, getSlot = -1, numArguments = 0;
    // findFunction fills in the slot that callFunction takes. These are assertions because the
    // calls below would otherwise run with a slot of -1.
    ASSERT_TRUE (gain->findFunction ("setComplexDataIndex", setSlot, numArguments));
    ASSERT_TRUE (gain->findFunction ("getParameter", getSlot, numArguments));

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        double index;
        int stored;
    };

    // Non-finite numbers are stored as -1, finite ones are clamped to the int range, and an
    // ordinary 2.0 is stored as 2. The call itself reports success in all five cases.
    for (const auto& c : { Case { nan, -1 }, Case { inf, -1 }, Case { 1.0e20, std::numeric_limits<int>::max() },
                           Case { -1.0e20, std::numeric_limits<int>::min() }, Case { 2.0, 2 } })
    {
        const juce::var args[] = { "Table", 0, c.index };
        EXPECT_TRUE ((bool) gain->callFunction (setSlot, args, 3)) << c.index;
        EXPECT_EQ ((int) tables.getChild (0)["Index"], c.stored) << c.index;

        // 2.0 is an ordinary index, so it is left out of the rule that getParameter returns no
        // object for these numbers.
        if (c.index != 2.0)
        {
            const juce::var parameterArgs[] = { c.index };
            EXPECT_FALSE (gain->callFunction (getSlot, parameterArgs, 1).isObject()) << c.index;
        }
    }

    // Here the bad number is the slot, not the stored index. It cannot name a table, so the call
    // reports failure instead of clamping to some slot.
    for (const auto slot : { nan, 1.0e20, -1.0e20 })
    {
        const juce::var args[] = { "Table", slot, 0 };
        EXPECT_FALSE ((bool) gain->callFunction (setSlot, args, 3)) << slot;
    }
}
