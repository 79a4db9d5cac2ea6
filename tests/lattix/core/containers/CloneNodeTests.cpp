/*
 * Builds small networks around a clone container and checks its sound, its child bookkeeping and
 * how edits in one clone spread to its siblings. Most tests start from a rig that first describes
 * the clones as a value tree, then lets the network create the nodes, sets the gains and prepares
 * last; parameters changed afterwards act on a prepared network. Clones are matched by their
 * position in the tree, so ids such as g0 and g1 name counterparts. Tree edits are followed by
 * checks with no wait in between, so the container has to react within the edit itself.
 */
#include "lattix/core/containers/CloneNode.h"
#include "tests/lattix/core/containers/ContainerTestNodes.h"

#include <gtest/gtest.h>

using namespace lattix;
using nettest::makeNetwork;
using nettest::makeNode;

namespace
{
// Serves as both the prepared block size and the length of the rendered buffer, so one render is
// exactly one full block.
constexpr int cloneBlock = 32;

/** A clone container "cl" with clones of one chain each holding a gain (gains per clone). */
struct CloneRig
{
    // The list is walked twice: its length decides how many clones the tree gets, and its values
    // can only be set once the network has made the nodes. Three gains give c0 holding g0, c1
    // holding g1 and c2 holding g2.
    explicit CloneRig (std::initializer_list<double> gainsInDb, int numChannels = 2)
    {
        juce::ValueTree clone = makeNode ("container.clone", "cl");
        auto nodes = clone.getOrCreateChildWithName ("Nodes", nullptr);
        int i = 0;

        for (auto g : gainsInDb)
        {
            juce::ignoreUnused (g);
            nodes.addChild (makeNode ("container.chain", "c" + juce::String (i), { makeNode ("core.gain", "g" + juce::String (i)) }), -1, nullptr);
            ++i;
        }

        network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { clone })));
        i = 0;

        // Each clone keeps its own gain value although other properties are copied between clones;
        // the mode test depends on -6, -3 and 0 dB staying apart here. With smoothing left on, the
        // first samples of the single rendered block could still be moving towards the gain.
        for (auto g : gainsInDb)
        {
            auto* gain = network->findNodeById ("g" + juce::String (i++));
            gain->getParameterFromName ("Smoothing")->setValueSync (0.0);   // gains apply at once
            gain->getParameterFromName ("Gain")->setValueSync (g);
        }

        network->setChannelCount (numChannels);
        network->prepareToPlay (44100.0, cloneBlock);
    }

    CloneNode* clone() const                    { return dynamic_cast<CloneNode*> (network->findNodeById ("cl")); }
    Parameter* parameter (const char* id) const { return clone()->getParameterFromName (id); }

    juce::AudioBuffer<float> render (int numChannels = 2)
    {
        auto b = nettest::SingleContainerNetwork::ramp (numChannels, cloneBlock);
        network->process (b, nullptr, 0);
        return b;
    }

    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
};

float dbToGain (double db)   { return juce::Decibels::decibelsToGain ((float) db); }
} // namespace

// The gains are about 0.501, 0.708 and 1. Three clones in mode 0 run one after the other and give
// 0.355 x, in mode 1 the input comes through unchanged, and in mode 2 the clones' outputs add up
// to 2.209 x. With two clones, mode 2 gives 1.209 x, which shows that the third one no longer adds
// its part.
TEST (CloneNode, ModesSumTheClonesAsTheirDirectComputation)
{
    const double gains[] = { -6.0, -3.0, 0.0 };

    struct Case { double mode; double numClones; int channels; };

    for (auto c : { Case { 0, 3, 2 }, Case { 1, 3, 2 }, Case { 2, 3, 2 }, Case { 2, 2, 1 }, Case { 0, 2, 1 }, Case { 2, 3, 4 } })
    {
        CloneRig rig ({ gains[0], gains[1], gains[2] }, c.channels);
        rig.parameter ("SplitSignal")->setValueSync (c.mode);
        rig.parameter ("NumClones")->setValueSync (c.numClones);
        const auto out = rig.render (c.channels);
        const int running = (int) c.numClones;

        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < cloneBlock; ++i)
            {
                const float x = nettest::SingleContainerNetwork::input (ch, i);
                float expected = 0.0f;

                if (c.mode == 0)
                {
                    expected = x;

                    for (int k = 0; k < running; ++k)
                        expected *= dbToGain (gains[k]);
                }
                else if (c.mode == 1)
                {
                    // The clones' gains can't show here: they are fed silence, and what they
                    // return is added to the untouched input.
                    expected = x;   // each clone turns silence into silence
                }
                else
                {
                    for (int k = 0; k < running; ++k)
                        expected += dbToGain (gains[k]) * x;
                }

                // The tolerance leaves room for float rounding, since the clones may be multiplied
                // or added in another order than in this direct computation.
                ASSERT_NEAR (out.getSample (ch, i), expected, 1e-5f) << "mode " << c.mode << " clones " << c.numClones << " channel " << ch;
            }
    }
}

TEST (CloneNode, CopyWithTwoPassingClonesDoublesTheSignal)
{
    // SplitSignal is left at its initial value, so this also pins the mode a new container starts
    // in: two 0 dB clones give 1 + 1 = 2 times the input in copy mode, but would give 1 times in
    // series.
    CloneRig rig ({ 0.0, 0.0 });
    rig.parameter ("NumClones")->setValueSync (2.0);
    const auto out = rig.render();
    EXPECT_FLOAT_EQ (out.getSample (1, 5), 2.0f * nettest::SingleContainerNetwork::input (1, 5));
}

TEST (CloneNode, NumClonesBypassesTheClonesAtAndAboveIt)
{
    CloneRig rig ({ 0.0, 0.0, 0.0, 0.0 });
    auto* numClones = rig.parameter ("NumClones");
    // The parameter's upper end follows the number of clones in the tree, four here, and not the
    // number that run.
    EXPECT_EQ ((int) numClones->getTreeData()["MaxValue"], 4);

    numClones->setValueSync (2.0);
    EXPECT_EQ (rig.clone()->getNumClones(), 2);

    // Clone i is bypassed when i is at or above the count: with 2 running, indices 0 and 1 play
    // while 2 and 3 are bypassed.
    const bool expectedBypass[] = { false, false, true, true };

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (rig.network->findNodeById ("c" + juce::String (i))->isBypassed(), expectedBypass[i]) << i;
}

TEST (CloneNode, StoredCloneCountsAreBoundedByTheClonesThatExist)
{
    CloneRig rig ({ 0.0, 0.0, 0.0 });

    // The setter is called on the node itself, so the parameter's range doesn't stand in between.
    // The limit has to be applied while the value is still a double: 1.0e300 doesn't fit an int,
    // and converting it first would be undefined.
    for (double v : { 1.0e6, 1.0e300, 17.0 })
    {
        rig.clone()->setNumClones (v);
        EXPECT_EQ (rig.clone()->getNumClones(), 3) << v;
    }

    // At least one clone keeps running. NaN needs care of its own, because any ordered comparison
    // with it is false and a plain range check can let it through.
    for (double v : { 0.0, -5.0, std::numeric_limits<double>::quiet_NaN() })
    {
        rig.clone()->setNumClones (v);
        EXPECT_EQ (rig.clone()->getNumClones(), 1) << v;
    }

    for (double v : { 1.0e300, std::numeric_limits<double>::infinity() })
    {
        rig.clone()->setSplitSignal (v);
        // Accepts modes 0, 1 and 2; which of them an out of range value ends up as is left open.
        EXPECT_TRUE (juce::isPositiveAndBelow (rig.clone()->getSplitMode(), 3)) << v;
    }

    // Runs a block with the last values stored above, a NaN count and an infinite mode, to see
    // that processing copes with what the setters made of them.
    EXPECT_NO_FATAL_FAILURE (rig.render());
}

TEST (CloneNode, ANewCloneContainerGetsOneChainChild)
{
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net")));
    // The container is created through the network with no child tree given, unlike in the rig, so
    // the chain found below was added by the container itself. Its id is built from the
    // container's id.
    auto* clone = dynamic_cast<CloneNode*> (network->createAndAdd ("container.clone", "myclone", juce::var (network->getRootNode())).getObject());
    ASSERT_NE (clone, nullptr);

    auto child = clone->getNodeTree().getChild (0);
    EXPECT_EQ (child["FactoryPath"].toString(), "container.chain");
    EXPECT_EQ (child["ID"].toString(), "myclone_child");
    // Compared as 64 bit numbers because an opaque ARGB value such as 0xff949494 is above the
    // largest signed 32 bit integer and would turn negative in an int.
    EXPECT_EQ ((juce::int64) child["NodeColour"], (juce::int64) 0xff949494);
    EXPECT_EQ (clone->getTotalNumClones(), 1);
    EXPECT_TRUE ((bool) clone->getValueTree()["ShowClones"]);
}

TEST (CloneNode, PropertyEditsInOneCloneReachTheSamePathInEveryClone)
{
    CloneRig rig ({ 0.0, 0.0, 0.0 });
    // The counterpart is found by position: g0 is the first node in c0, so g1 and g2, the first
    // nodes in c1 and c2, get the colour although their ids differ.
    rig.network->findNodeById ("g0")->getValueTree().setProperty ("NodeColour", (juce::int64) 0xff123456, nullptr);

    for (int i = 1; i < 3; ++i)
        EXPECT_EQ ((juce::int64) rig.network->findNodeById ("g" + juce::String (i))->getValueTree()["NodeColour"], (juce::int64) 0xff123456) << i;

    // a clone's own bypass state is its own
    rig.network->findNodeById ("c1")->getValueTree().setProperty ("Bypassed", true, nullptr);
    EXPECT_FALSE ((bool) rig.network->findNodeById ("c0")->getValueTree()["Bypassed"]);
    EXPECT_FALSE ((bool) rig.network->findNodeById ("c2")->getValueTree()["Bypassed"]);
}

TEST (CloneNode, ConnectionsInsideOneCloneAreCopiedToTheEquivalentNodes)
{
    CloneRig rig ({ 0.0, 0.0 });
    auto modTargets = rig.network->findNodeById ("c0")->getValueTree().getOrCreateChildWithName ("ModulationTargets", nullptr);

    // The connection gets its properties before it is added, so the copy made on adding already
    // sees a whole connection.
    juce::ValueTree connection ("Connection");
    connection.setProperty ("NodeId", "g0", nullptr);
    connection.setProperty ("ParameterId", "Gain", nullptr);
    modTargets.addChild (connection, -1, nullptr);

    auto other = rig.network->findNodeById ("c1")->getValueTree().getChildWithName ("ModulationTargets");
    ASSERT_EQ (other.getNumChildren(), 1);
    // The target id is translated and not copied: g0 in the first clone becomes g1 in the second.
    // The parameter id is the same in both and stays as it is.
    EXPECT_EQ (other.getChild (0)["NodeId"].toString(), "g1");
    EXPECT_EQ (other.getChild (0)["ParameterId"].toString(), "Gain");

    modTargets.removeChild (0, nullptr);
    // A ValueTree refers to shared data, so the copy's removal shows through the handle fetched
    // before it.
    EXPECT_EQ (other.getNumChildren(), 0);
}

TEST (CloneNode, StructureDifferencesAreReported)
{
    struct Case { const char* firstPath; bool extraNode; juce::String text; };

    // The first case replaces all clones with a single gain, which is no container. The second
    // adds a gain to c1 while c0 stays empty, so the two clones differ in structure.
    for (auto c : { Case { "core.gain", false, "clone root element must be a container" },
                    Case { "container.chain", true, "clone doesn't match" } })
    {
        nettest::TestNetworkHolder holder;
        auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
            makeNode ("container.clone", "cl", { makeNode ("container.chain", "c0"), makeNode ("container.chain", "c1") }) })));
        auto* clone = dynamic_cast<CloneNode*> (network->findNodeById ("cl"));
        auto nodes = clone->getNodeTree();

        if (c.extraNode)
            nodes.getChild (1).getOrCreateChildWithName ("Nodes", nullptr).addChild (makeNode ("core.gain", "extra"), -1, nullptr);
        else
        {
            nodes.removeAllChildren (nullptr);
            nodes.addChild (makeNode (c.firstPath, "first"), 0, nullptr);
        }

        // The mismatch is recorded on the clone container and not on the child that causes it.
        const auto e = network->getErrorHandler().getErrorForNode (clone);
        EXPECT_EQ (e.code, (uint32_t) Error::CloneMismatch) << c.text;
        EXPECT_TRUE (network->getErrorHandler().getErrorMessageForNode (clone).contains (c.text)) << network->getErrorHandler().getErrorMessageForNode (clone);
    }
}

TEST (CloneNode, AddingACloneWhileAllRunKeepsAllRunning)
{
    CloneRig rig ({ 0.0, 0.0 });
    // The count has to equal the maximum before the edit: both then move from 2 to 3 when a clone
    // is added, and the count falls back to 2 on removal, since it can't stay above the clones
    // left.
    rig.parameter ("NumClones")->setValueSync (2.0);

    auto nodes = rig.clone()->getNodeTree();
    nodes.addChild (makeNode ("container.chain", "c2", { makeNode ("core.gain", "g2") }), -1, nullptr);
    EXPECT_EQ ((int) rig.parameter ("NumClones")->getTreeData()["Value"], 3);
    EXPECT_EQ ((int) rig.parameter ("NumClones")->getTreeData()["MaxValue"], 3);

    nodes.removeChild (2, nullptr);
    EXPECT_EQ ((int) rig.parameter ("NumClones")->getTreeData()["Value"], 2);
}

TEST (CloneNode, DisplayedClonesSelectWhichClonesTheEditorShows)
{
    CloneRig rig ({ 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 });
    auto tree = rig.clone()->getValueTree();
    EXPECT_TRUE (rig.clone()->isShowingClone (5));

    // With the clones folded and no selection stored, the first one stays visible.
    tree.setProperty ("ShowClones", false, nullptr);
    EXPECT_TRUE (rig.clone()->isShowingClone (0));
    EXPECT_FALSE (rig.clone()->isShowingClone (1));

    // The text counts from one and includes both ends of a range, while isShowingClone counts from
    // zero: "1-3;5" selects indices 0, 1, 2 and 4.
    tree.setProperty ("DisplayedClones", "1-3;5", nullptr);
    const bool expected[] = { true, true, true, false, true, false };

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (rig.clone()->isShowingClone (i), expected[i]) << i;

    // a huge range in a stored text stays bounded
    tree.setProperty ("DisplayedClones", "1-2000000000", nullptr);
    // Six clones exist, so the range covers indices 0 to 5 and nothing beyond.
    EXPECT_TRUE (rig.clone()->isShowingClone (5));
    EXPECT_FALSE (rig.clone()->isShowingClone (6));
}

TEST (CloneNode, CloneIndexOfANodeIsItsCloneAmongTheChildren)
{
    CloneRig rig ({ 0.0, 0.0, 0.0 });
    // The search goes up through the parents: g2 lies inside c2 and gets that clone's index. The
    // container itself is in no clone and gives -1.
    EXPECT_EQ (CloneNode::getCloneIndex (rig.network->findNodeById ("g2")), 2);
    EXPECT_EQ (CloneNode::getCloneIndex (rig.network->findNodeById ("c1")), 1);
    EXPECT_EQ (CloneNode::getCloneIndex (rig.network->findNodeById ("cl")), -1);
}

TEST (CloneNode, AClonesFailedPreparationIsRecordedForThatClone)
{
    // a midi chain can't run per sample: preparing the clones in a frame context fails for each
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
        makeNode ("container.clone", "cl", { makeNode ("container.midichain", "m0"), makeNode ("container.midichain", "m1") }) })));
    network->setChannelCount (1);
    network->prepareToPlay (44100.0, 1);

    // Looks at the second clone, so the failure of m0 must not keep m1 from being prepared and
    // having its own error recorded.
    EXPECT_EQ (network->getErrorHandler().getErrorForNode (network->findNodeById ("m1")).code, (uint32_t) Error::IllegalFrameCall);
}

TEST (CloneNode, UndoingCloneEditsRestoresTheTreeExactly)
{
    CloneRig rig ({ 0.0, 0.0 });
    // All clones run, so the added clone also raises the stored count and its maximum, and undoing
    // has to bring these back as well. The count is set before undo is enabled and the transaction
    // begins, which keeps it out of the edits under test.
    rig.parameter ("NumClones")->setValueSync (2.0);
    rig.network->setUndoEnabled (true);
    auto* um = rig.network->getUndoManager();
    um->beginNewTransaction();
    const auto before = rig.network->getValueTree().toXmlString();

    // a clone added, a property and a connection edited in one clone (copied to the others)
    auto nodes = rig.clone()->getNodeTree();
    nodes.addChild (makeNode ("container.chain", "c2", { makeNode ("core.gain", "g2") }), -1, um);
    rig.network->findNodeById ("g0")->getValueTree().setProperty ("NodeColour", (juce::int64) 0xff123456, um);

    juce::ValueTree connection ("Connection");
    connection.setProperty ("NodeId", "g0", nullptr);
    connection.setProperty ("ParameterId", "Gain", nullptr);
    rig.network->findNodeById ("c0")->getValueTree().getOrCreateChildWithName ("ModulationTargets", um).addChild (connection, -1, um);

    const auto after = rig.network->getValueTree().toXmlString();
    // Makes sure the edits changed something; otherwise the comparisons below would hold without
    // any undo.
    EXPECT_NE (after, before);

    while (rig.network->undo())
        ;

    EXPECT_EQ (rig.network->getValueTree().toXmlString(), before);

    // Redo replays the recorded copies in the other clones too. If the container copied the
    // replayed edits once more, there would be extra connections and the text would differ.
    while (um->redo())
        ;

    EXPECT_EQ (rig.network->getValueTree().toXmlString(), after);
}


TEST (CloneNode, AListenerAddedTwiceIsKeptOnceAndToldTheCountEachTime)
{
    struct Counter  : public wrap::clone_manager::Listener
    {
        void numClonesChanged (int n) override    { counts.add (n); }
        juce::Array<int> counts;
    };

    CloneRig rig ({ 0.0, 0.0, 0.0 });
    rig.parameter ("NumClones")->setValueSync (3.0);
    Counter c;
    rig.clone()->addNumClonesListener (&c);
    rig.clone()->addNumClonesListener (&c);
    // Each call to add reports the current count, 3, at once, even when the listener is already
    // registered.
    EXPECT_EQ (c.counts, juce::Array<int> ({ 3, 3 })) << c.counts.size() << " " << c.counts[0];

    rig.parameter ("NumClones")->setValueSync (2.0);
    EXPECT_EQ (c.counts, juce::Array<int> ({ 3, 3, 2 })) << "one entry: told once";
    // The counter is declared after the rig and destroyed before it, so it has to be taken off the
    // list while it still exists.
    rig.clone()->removeNumClonesListener (&c);
}

// A parameter of one clone would have no counterpart in the others: it is kept, but reported.
TEST (CloneNode, AParameterAddedToACloneIsReportedAndStillCreated)
{
    CloneRig rig ({ 0.0, -6.0 });
    auto* first = rig.network->findNodeById ("c0");
    ASSERT_NE (first, nullptr);

    juce::ValueTree p ("Parameter");
    p.setProperty ("ID", "Own", nullptr);
    p.setProperty ("MinValue", 0.0, nullptr);
    p.setProperty ("MaxValue", 1.0, nullptr);
    first->getValueTree().getOrCreateChildWithName ("Parameters", nullptr).addChild (p, -1, nullptr);

    EXPECT_NE (first->getParameterFromName ("Own"), nullptr);
    // This error is recorded on the clone that got the parameter, and its message starts with that
    // node's id.
    EXPECT_EQ (rig.network->getErrorHandler().getErrorForNode (first).code, (uint32_t) Error::CloneMismatch);
    EXPECT_EQ (rig.network->getErrorHandler().getErrorMessageForNode (first),
               "c0 - A cloned container must not have any parameters of its own");
}

// The network finds a parameter by the target it drives, and for a parameter in the first
// clone the targets of its equivalents in every clone, in clone order. A parameter of another
// clone gives none and is reported on the container; one outside any clone gives none.
TEST (CloneNode, TheNetworkCollectsTheEquivalentTargetsOfAParameterInTheFirstClone)
{
    CloneRig rig ({ 0.0, 0.0, 0.0 });
    auto* network = rig.network;
    auto gainOf = [&] (int i) { return network->findNodeById ("g" + juce::String (i))->getParameterFromName ("Gain"); };

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (DspNetwork::findParameterForTarget (network->getRootNode(), gainOf (i)->getDynamicParameter()), gainOf (i)) << i;

    // A target that no parameter in the network drives is not found.
    parameter::dynamic_base::Ptr unknown (new parameter::dynamic_base());
    EXPECT_EQ (DspNetwork::findParameterForTarget (network->getRootNode(), unknown), nullptr);
    // The search stays below the node it is given: g0 is in c0, so starting at c1 finds nothing.
    EXPECT_EQ (DspNetwork::findParameterForTarget (network->findNodeById ("c1"), gainOf (0)->getDynamicParameter()), nullptr);

    const auto targets = network->collectCloneTargets (gainOf (0));
    ASSERT_EQ (targets.size(), 3);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (targets[i], gainOf (i)->getDynamicParameter()) << i;

    EXPECT_EQ (network->getErrorHandler().getErrorForNode (rig.clone()).code, 0u);

    // The same parameter in the second clone is refused, because collecting starts from the first
    // clone only.
    EXPECT_TRUE (network->collectCloneTargets (gainOf (1)).isEmpty());
    EXPECT_EQ (network->getErrorHandler().getErrorForNode (rig.clone()).code, (uint32_t) Error::CloneMismatch);

    // the next collection from the first clone clears the report
    EXPECT_EQ (network->collectCloneTargets (gainOf (0)).size(), 3);
    EXPECT_EQ (network->getErrorHandler().getErrorForNode (rig.clone()).code, 0u);

    // NumClones belongs to the clone container itself, which is not inside a clone, so it has no
    // equivalents.
    EXPECT_TRUE (network->collectCloneTargets (rig.parameter ("NumClones")).isEmpty());
}
