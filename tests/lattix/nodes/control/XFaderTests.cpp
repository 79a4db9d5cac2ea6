/*
 * Tests the crossfader node, which turns one input into a gain for each of its outputs. A rig
 * builds the node from a value tree in a fresh network, sets its mode and output count through the
 * property tree, sends an input and reads back the last value each output got. Besides the curves,
 * the tests cover the changed notice for the editor, the limit on driven outputs and restoring a
 * saved output count.
 */
#include "lattix/core/InterpretedCableNode.h"
#include "lattix/core/PropertyIds.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/control/XFader.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lattix;

namespace
{
using XFader = control::xfader<parameter::dynamic_list, faders::dynamic>;

/** A crossfader in a fresh network, its node tree given by the test. */
struct XFaderRig
{
    // The tree is read when the node is created, so a test that restores saved state has to finish
    // its tree before building the rig.
    explicit XFaderRig (juce::ValueTree nodeTree = nettest::makeNode ("control.xfader", "xf"))
    {
        NodeLibrary::registerFactories();
        network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
        node = dynamic_cast<InterpretedCableNode*> (network->createFromValueTree (true, nodeTree, true));
    }

    // An unchecked cast: it holds only while the tree given to the rig describes a crossfader with
    // dynamic outputs and a dynamic fader.
    XFader& object()                    { return *static_cast<XFader*> (node->getObjectPtr()); }

    void setProperty (const char* id, const juce::var& v)
    {
        node->getPropertyTree().getChildWithProperty (PropertyIds::ID, id).setProperty (PropertyIds::Value, v, nullptr);
    }

    /** Sends v and returns what every output last got. */
    std::vector<double> send (double v)
    {
        // The parameter does not pass on a value it already has, so sending the same input twice
        // returns the outputs of the first send.
        node->getParameterFromName ("Value")->setValueSync (v);
        std::vector<double> result;

        for (int i = 0; i < object().getOutputs().getNumOutputs(); ++i)
            result.push_back (object().getOutputs().getLastValue (i));

        return result;
    }

    // Declared before the raw pointers and given false for a monophonic network; the network and
    // the node are reached through it and are not deleted by the rig.
    nettest::TestNetworkHolder holder { false };
    DspNetwork* network = nullptr;
    InterpretedCableNode* node = nullptr;
};
}

// The output list and the count property must agree from the start: both say two, and the mode is
// linear.
TEST (XFader, IsCreatedByItsFactoryPathWithTwoOutputsAndOneValue)
{
    XFaderRig rig;
    ASSERT_NE (rig.node, nullptr);

    EXPECT_EQ (rig.node->getNodeDescription(), "Apply a crossfade to multiple outputs");
    EXPECT_EQ (rig.node->getNumParameters(), 1);
    EXPECT_EQ (rig.object().getOutputs().getNumOutputs(), 2);
    EXPECT_EQ ((int) rig.node->getPropertyTree().getChildWithProperty (PropertyIds::ID, "NumParameters")[PropertyIds::Value], 2);
    EXPECT_EQ (rig.node->getPropertyTree().getChildWithProperty (PropertyIds::ID, "Mode")[PropertyIds::Value].toString(), "Linear");
}

// Examples from the table: switch with three outputs at 0.5 gives 0.5 * 3 = 1.5, so output 1 is
// on, and at 1.0 the index is held at the last output. Threshold with four at 0.5 reaches index 2
// and turns on outputs 0 to 2. Harmonics multiplies the input by the output's number counted from
// one, so 0.25 gives 0.25, 0.5 and 0.75.
TEST (XFader, SendsTheCurveOfItsModeToEachOutput)
{
    struct Case { const char* mode; int numOutputs; double v; std::vector<double> sent; };

    const Case cases[] = {
        { "Linear", 2, 0.0, { 1.0, 0.0 } },
        { "Linear", 2, 0.5, { 0.5, 0.5 } },
        { "Linear", 2, 1.0, { 0.0, 1.0 } },
        { "Switch", 3, 0.5, { 0.0, 1.0, 0.0 } },
        { "Switch", 3, 1.0, { 0.0, 0.0, 1.0 } },
        { "Threshold", 4, 0.5, { 1.0, 1.0, 1.0, 0.0 } },
        { "Harmonics", 3, 0.25, { 0.25, 0.5, 0.75 } },
        // the linear curve's shapes: 0.75 and 0.25 at v = 0.25 of two outputs
        { "Linear", 1, 0.3, { 1.0 - 0.3 } },
        { "Squared", 2, 0.25, { 0.5625, 0.0625 } },
        { "RMS", 2, 0.25, { std::sqrt (0.75), 0.5 } },
        { "Cosine", 2, 0.25, { (1.0 - std::cos (juce::MathConstants<double>::pi * 0.75)) * 0.5, (1.0 - std::cos (juce::MathConstants<double>::pi * 0.25)) * 0.5 } },
        { "Cosine Half", 2, 0.25, { std::sin (0.75 * juce::MathConstants<double>::halfPi), std::sin (0.25 * juce::MathConstants<double>::halfPi) } },
        { "Overlap", 2, 0.5, { 1.0, 1.0 } },
    };

    for (const auto& c : cases)
    {
        XFaderRig rig;
        rig.setProperty ("Mode", c.mode);
        rig.setProperty ("NumParameters", c.numOutputs);

        // The vectors are compared exactly, with no tolerance. The table therefore spells out the
        // curves as formulas, and a change in the order of the arithmetic can fail here through
        // rounding alone.
        EXPECT_EQ (rig.send (c.v), c.sent) << c.mode << " with " << c.numOutputs << " outputs at " << c.v;
    }
}

TEST (XFader, ModeChangesTakeEffectAtOnceAndTheLastInputIsShown)
{
    XFaderRig rig;
    rig.setProperty ("Mode", "Switch");
    EXPECT_EQ (rig.send (0.3), (std::vector<double> { 1.0, 0.0 }));
    EXPECT_FLOAT_EQ (rig.object().getDisplayValue(), 0.3f);
    // Reading the notice clears it, so the second read is false although the input is still shown.
    EXPECT_TRUE (rig.object().checkChanged());
    EXPECT_FALSE (rig.object().checkChanged());

    rig.setProperty ("Mode", "Linear");
    EXPECT_EQ (rig.send (0.25), (std::vector<double> { 0.75, 0.25 }));
}

// The editor's notice tells of a new input: the same input again sends both outputs again but
// raises no notice, and an input of 0, the value shown from the start, raises none either.
TEST (XFader, TheDisplayNoticeComesOnlyForAnInputThatDiffersFromTheShownOne)
{
    XFaderRig rig;
    EXPECT_EQ (rig.send (0.0), (std::vector<double> { 1.0, 0.0 }));
    EXPECT_FALSE (rig.object().checkChanged());

    EXPECT_EQ (rig.send (0.25), (std::vector<double> { 0.75, 0.25 }));
    EXPECT_TRUE (rig.object().checkChanged());

    // straight to the node: its parameter would not pass the same value on twice
    rig.object().getOutputs().call (0, 0.5);
    // Output 0 was overwritten with 0.5 just before, so finding 0.75 there proves that the
    // repeated input was really sent.
    rig.object().setValue (0.25);
    EXPECT_EQ (rig.object().getOutputs().getLastValue (0), 0.75) << "sent again";
    EXPECT_FALSE (rig.object().checkChanged());
    EXPECT_FLOAT_EQ (rig.object().getDisplayValue(), 0.25f);

    // compared as the float that is shown: a difference below its precision is no change
    rig.object().setValue (0.25 + 1e-12);
    // Floats near 0.25 are about 3e-8 apart, so an added 1e-12 rounds to the same shown value.
    EXPECT_FALSE (rig.object().checkChanged());
    rig.send (0.26);
    EXPECT_TRUE (rig.object().checkChanged());
}

// All twelve outputs exist, but only indices 0 to 8 are driven: at 0.1 the ninth gets 0.9 and the
// last three stay at 0.
TEST (XFader, DrivesOnlyTheFirstNineOutputs)
{
    XFaderRig rig;
    rig.setProperty ("Mode", "Harmonics");
    rig.setProperty ("NumParameters", 12);
    ASSERT_EQ (rig.object().getOutputs().getNumOutputs(), 12);

    const auto sent = rig.send (0.1);

    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR (sent[(size_t) i], i < 9 ? 0.1 * (i + 1) : 0.0, 1e-12) << "output " << i;
}

TEST (XFader, ARestoredCrossfaderKeepsItsNumberOfOutputs)
{
    auto tree = nettest::makeNode ("control.xfader", "xf");
    juce::ValueTree targets (PropertyIds::SwitchTargets);

    for (int i = 0; i < 3; ++i)
    {
        // Each saved output carries its own list of connections, empty here because only the
        // number of outputs matters.
        juce::ValueTree st (PropertyIds::SwitchTarget);
        st.addChild (juce::ValueTree (PropertyIds::Connections), -1, nullptr);
        targets.addChild (st, -1, nullptr);
    }

    tree.addChild (targets, -1, nullptr);

    juce::ValueTree props (PropertyIds::Properties);
    juce::ValueTree count (PropertyIds::Property);
    // The saved count matches the three targets above; a new node would start with two.
    count.setProperty (PropertyIds::ID, "NumParameters", nullptr);
    count.setProperty (PropertyIds::Value, 3, nullptr);
    props.addChild (count, -1, nullptr);
    tree.addChild (props, -1, nullptr);

    XFaderRig rig (tree);
    EXPECT_EQ (rig.object().getOutputs().getNumOutputs(), 3);
    // The tree names no mode. With three outputs the input covers two steps, so 0.5 * 2 = 1 lands
    // exactly on the middle output and both neighbours get 0.
    EXPECT_EQ (rig.send (0.5), (std::vector<double> { 0.0, 1.0, 0.0 }));
}
