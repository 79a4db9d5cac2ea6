/*
 * Tests a cable node that passes its value to one of several outputs, chosen by an index.
 * BranchRig creates the node through a network in its mono or polyphonic form, changes the output
 * count through the property tree and reads back the last value each output received. The last two
 * tests use the bare cable object with a voice handler, to look at the stored index and value for
 * each voice.
 */
#include "lattix/core/InterpretedCableNode.h"
#include "lattix/core/PropertyIds.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/control/BranchCable.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lattix;

namespace
{
template <int NV>
using Branch = control::branch_cable<NV, parameter::dynamic_list>;

struct BranchRig
{
    explicit BranchRig (bool polyphonic = false)
        : holder (polyphonic)
    {
        NodeLibrary::registerFactories();
        network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
        // The node comes straight from a property tree through the network, so the factory path is
        // tested too. The cast gives null if another type was created.
        node = dynamic_cast<InterpretedCableNode*> (network->createFromValueTree (polyphonic, nettest::makeNode ("control.branch_cable", "b"), true));
    }

    // The static_cast is not checked at run time, so the voice count in the type must match the
    // one the network was built with: 256 for polyphonic, 1 for mono.
    parameter::dynamic_list& outputs()
    {
        if (holder.isPolyphonic())
            return static_cast<Branch<256>*> (node->getObjectPtr())->getOutputs();

        return static_cast<Branch<1>*> (node->getObjectPtr())->getOutputs();
    }

    // Sets the count as an edit of the node's property would, not on the output list itself. It
    // must run before values are sent to the added outputs.
    void setNumOutputs (int n)
    {
        node->getPropertyTree().getChildWithProperty (PropertyIds::ID, "NumParameters").setProperty (PropertyIds::Value, n, nullptr);
    }

    // Copies the last value of each output in order. An output that was never sent to reads 0 in
    // these tests.
    std::vector<double> lastValues()
    {
        std::vector<double> v;

        for (int i = 0; i < outputs().getNumOutputs(); ++i)
            v.push_back (outputs().getLastValue (i));

        return v;
    }

    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
    InterpretedCableNode* node = nullptr;
};
}

TEST (BranchCable, BothFormsAreCreatedByTheirFactoryPathWithValueAndIndex)
{
    for (bool poly : { false, true })
    {
        BranchRig rig (poly);
        ASSERT_NE (rig.node, nullptr) << poly;
        EXPECT_EQ (rig.node->getNodeDescription(), "Send the incoming value to a single output");
        EXPECT_EQ (rig.node->isPolyphonic(), poly);
        ASSERT_EQ (rig.node->getNumParameters(), 2);
        EXPECT_NE (rig.node->getParameterFromName ("Value"), nullptr);
        EXPECT_NE (rig.node->getParameterFromName ("Index"), nullptr);
        EXPECT_EQ (rig.outputs().getNumOutputs(), 2) << "a new node has two outputs";
    }
}

TEST (BranchCable, SendsTheValueToTheSelectedOutputOnly)
{
    for (bool poly : { false, true })
    {
        BranchRig rig (poly);
        rig.setNumOutputs (3);
        ASSERT_EQ (rig.outputs().getNumOutputs(), 3);

        auto* value = rig.node->getParameterFromName ("Value");
        auto* index = rig.node->getParameterFromName ("Index");

        index->setValueSync (1.0);
        value->setValueSync (0.7);
        EXPECT_EQ (rig.lastValues(), (std::vector<double> { 0.0, 0.7, 0.0 })) << poly;

        // Changing the index alone sends the stored 0.7 to output 2. Output 1 is not cleared.
        index->setValueSync (2.0);
        EXPECT_EQ (rig.lastValues(), (std::vector<double> { 0.0, 0.7, 0.7 })) << "the others keep their last values";

        index->setValueSync (5.0);
        // The 0.2 is stored although index 5 has no output among the three. Going back to index 0
        // sends it without a new call for the value.
        value->setValueSync (0.2);
        EXPECT_EQ (rig.lastValues(), (std::vector<double> { 0.0, 0.7, 0.7 })) << "an index past the outputs sends nothing";

        index->setValueSync (0.0);
        EXPECT_EQ (rig.lastValues(), (std::vector<double> { 0.2, 0.7, 0.7 })) << "the value waited for a valid index";
    }
}

TEST (BranchCable, TheIndexTakesTheNearestOutput)
{
    VoiceIndexHandler handler (false);
    Branch<1> b;
    b.prepare ({ 44100.0, 512, 1, &handler });

    // 1.6 rounds up to 2 and 1.4 down to 1. Values far out are limited, -3 to -1 and 1.0e12 to 64,
    // so the stored index stays within the range of an int.
    for (auto [in, stored] : { std::pair { 1.6, 2 }, std::pair { 1.4, 1 }, std::pair { -3.0, -1 }, std::pair { 1.0e12, 64 } })
    {
        b.setIndex (in);
        EXPECT_EQ (b.state.getFirst().index, stored) << in;
    }

    // The 64 is left over from the last case of the loop, so this check depends on that case
    // staying last.
    b.setIndex (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (b.state.getFirst().index, 64) << "a value that is not a number is ignored";
}

TEST (BranchCable, EachVoiceKeepsItsOwnValueAndIndex)
{
    VoiceIndexHandler handler (true);
    Branch<256> b;
    b.prepare ({ 44100.0, 512, 1, &handler });
    // No voice is active here, so the value goes to all voices. That is why voice 4 still reads
    // 0.5 below.
    b.setValue (0.5);

    // From here on the setters change voice 3 only, until the handler is set back to -1 for no
    // voice.
    handler.setVoiceIndex (3);
    b.setIndex (4.0);
    b.setValue (0.9);
    EXPECT_EQ (b.state.getAll()[3].index, 4);
    EXPECT_EQ (b.state.getAll()[3].value, 0.9);
    EXPECT_EQ (b.state.getAll()[4].index, 0);
    EXPECT_EQ (b.state.getAll()[4].value, 0.5);
    handler.setVoiceIndex (-1);
}
