/*
 * Tests the branch editor, which follows the number of outputs of its node and shows the selected
 * one as a lit lamp. BranchSource imitates the node with a property tree that has two parameters
 * and a list of outputs. Changes to that list reach the editor later, through the message loop, so
 * deliverBranchUpdates() has to run before results are read. The selected index takes another way:
 * it is read from the source when timerCallback() is called.
 */
#include "lattix/core/PropertyIds.h"
#include "lattix/nodes/control/BranchEditor.h"
#include "lattix/nodes/editors/ExtraComponentFactory.h"
#include "lattix/nodes/editors/ExtraDragWrapper.h"
#include "tests/lattix/nodes/control/ControlEditorTestSource.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lattix;

namespace
{
void deliverBranchUpdates()
{
    // Runs the message loop for 30 ms so that queued updates arrive. Without it the editor would
    // still show the state from before the change.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
}

/** A branch node's view: n outputs, the "Index" parameter second, a red node colour. */
struct BranchSource  : public controltest::Source
{
    explicit BranchSource (int n)
    {
        auto params = tree.getOrCreateChildWithName (PropertyIds::Parameters, nullptr);

        // The order matters: Index must be the second child, because maxIndex() reads child 1.
        for (auto id : { "Value", "Index" })
        {
            juce::ValueTree p (PropertyIds::Parameter);
            p.setProperty (PropertyIds::ID, id, nullptr);
            // The starting maximum of 7 matches no range the outputs in these tests would give, so
            // an untouched range can be told from an updated one.
            p.setProperty (PropertyIds::MaxValue, id == juce::String ("Index") ? 7 : 1, nullptr);
            params.addChild (p, -1, nullptr);
        }

        for (int i = 0; i < n; ++i)
            addOutput();

        setColour (LattixExtraComponentBase::nodeColourId, juce::Colours::red);
    }

    // The list is created with the first output, and -1 appends each new entry at the end.
    void addOutput()        { tree.getOrCreateChildWithName (PropertyIds::SwitchTargets, nullptr).addChild (juce::ValueTree ("SwitchTarget"), -1, nullptr); }
    juce::var maxIndex()    { return tree.getChildWithName (PropertyIds::Parameters).getChild (1)[PropertyIds::MaxValue]; }
};
}

TEST (BranchEditor, TheFactoryMakesItForTheBranchCableAtItsSizeAboveTheOutputList)
{
    juce::SharedResourcePointer<ExtraComponentFactory> factory;
    auto create = factory->getCreator ("control.branch_cable");
    ASSERT_NE (create, nullptr);
    std::unique_ptr<juce::Component> editor (create (nullptr, nullptr));
    auto* inner = findWrappedEditor<control::branch_editor> (editor.get());
    ASSERT_NE (inner, nullptr);
    EXPECT_EQ (inner->getBounds(), juce::Rectangle<int> (0, 0, 512, 20));
    // The whole component is 110 high, which leaves 90 pixels below the 20 of the inner editor.
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 512, 110));
}

TEST (BranchEditor, TheIndexRangeFollowsTheOutputs)
{
    BranchSource node (3);
    control::branch_editor editor (nullptr);
    EXPECT_EQ (editor.numOutputs, 0) << "nothing before the outputs are delivered";

    editor.initialise (&node);
    deliverBranchUpdates();
    EXPECT_EQ (editor.numOutputs, 3);
    // The highest index is one less than the number of outputs: 3 outputs give 2, and 4 give 3.
    EXPECT_EQ ((int) node.maxIndex(), 2);

    node.addOutput();
    deliverBranchUpdates();
    EXPECT_EQ (editor.numOutputs, 4);
    EXPECT_EQ ((int) node.maxIndex(), 3);

    // By the same rule a single output would give a maximum of 0, a range with no extent, so the
    // old maximum stays.
    BranchSource single (1);
    control::branch_editor other (nullptr);
    other.initialise (&single);
    deliverBranchUpdates();
    EXPECT_EQ ((int) single.maxIndex(), 7) << "one output leaves the range alone";
}

TEST (BranchEditor, TheColumnArrangementGrowsWithTheOutputs)
{
    // Each output takes 37 pixels, so 4 give 148. The height does not go below that of two, so 1
    // output also gets 74.
    for (auto [n, height] : { std::pair { 2, 74 }, std::pair { 1, 74 }, std::pair { 4, 148 } })
    {
        BranchSource node (n);
        control::branch_editor editor (nullptr);
        // Set before initialise() so that the first delivered update already lays out the column.
        editor.verticalLayout = true;
        editor.initialise (&node);
        deliverBranchUpdates();
        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 80, height)) << n;
        EXPECT_EQ (editor.numSelector.getBounds(), juce::Rectangle<int> (0, 0, 50, 28));
        EXPECT_EQ (editor.displayArea, juce::Rectangle<int> (50, 0, 30, height));
    }
}

TEST (BranchEditor, LightsTheLampOfTheSelectedOutput)
{
    BranchSource node (4);
    node.setSize (512, 20);
    control::branch_editor editor (nullptr);
    node.addAndMakeVisible (editor);
    editor.initialise (&node);
    deliverBranchUpdates();

    // Slot 1 is the Index value, matching the parameter order in the source.
    node.values[1] = 2.0;
    editor.timerCallback();
    EXPECT_EQ (editor.getSelectedOutput(), 2);

    const auto img = controltest::paintOf (editor);
    const auto lamps = editor.getLampPositions();
    ASSERT_EQ (lamps.size(), 4);

    for (int i = 0; i < 4; ++i)
    {
        const auto c = img.getPixelAt ((int) lamps[i].getCentreX(), (int) lamps[i].getCentreY());
        // Only the lit lamp is nearly opaque. The thresholds of 200 and 40 leave room for a faint
        // outline or tint in the unlit ones.
        EXPECT_EQ (c.getAlpha() > 200, i == 2) << "lamp " << i;
        // The colour is checked only where there is enough of it to tell: a pixel with alpha below
        // 40 passes whatever its hue.
        EXPECT_TRUE (controltest::isReddish (c) || c.getAlpha() < 40) << "lamp " << i;
    }

    // an index at or past the outputs lights none
    node.values[1] = 4.0;
    editor.timerCallback();
    const auto none = controltest::paintOf (editor);

    // The lamp positions from before still hold, since neither the size nor the number of outputs
    // has changed.
    for (auto l : lamps)
        EXPECT_LT (none.getPixelAt ((int) l.getCentreX(), (int) l.getCentreY()).getAlpha(), 40);
}
