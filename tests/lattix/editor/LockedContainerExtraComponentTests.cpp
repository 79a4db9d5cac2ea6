/*
 * Checks the bar shown for a locked container: its size and icons, its goto button, the path it
 * paints and the connections it lists. Each test builds a network as a value tree, hands it to a
 * GraphRig and creates the component for node "c" with a null second argument. The goto click is
 * posted as a message, so its effect on the graph is read after rig.settle().
 */
#include "lattix/editor/LockedContainerExtraComponent.h"
#include "tests/lattix/editor/EditorTestRig.h"

#include <gtest/gtest.h>

using namespace lattix;
using namespace edtest;

TEST (LockedContainerExtraComponent, WithoutALockedOutputItIsASmallBarWithGotoAndLock)
{
    GraphRig rig (makeNode ("container.chain", "net", { makeNode ("container.chain", "c", { nettest::makeLinearGain ("g") }) }));
    LockedContainerExtraComponent extra (rig.node ("c"), nullptr);

    EXPECT_EQ (extra.getModulationHandle(), nullptr);
    EXPECT_EQ (extra.getWidth(), 128);
    EXPECT_EQ (extra.getHeight(), 22);

    // 12 pixels high after the 10 at the bottom: goto at the left, the lock at the right
    EXPECT_EQ (extra.gotoButton.getBounds(), juce::Rectangle<int> (3, 3, 6, 6));
    EXPECT_TRUE (juce::Rectangle<float> (116.0f, 0.0f, 12.0f, 12.0f).contains (extra.getLockIconBounds()));
    EXPECT_DOUBLE_EQ ((double) extra.getProperties()["circleOffsetY"], -13.0);
}

TEST (LockedContainerExtraComponent, GotoShowsTheContainerAsTheGraphsRoot)
{
    GraphRig rig (makeNode ("container.chain", "net", { makeNode ("container.chain", "c", { nettest::makeLinearGain ("g") }) }));
    rig.network->setUndoEnabled (true);
    auto* extra = new LockedContainerExtraComponent (rig.node ("c"), nullptr);
    // Declared after the rig, so the component is destroyed first and can still take itself out of
    // the graph it was added to.
    std::unique_ptr<juce::Component> owned (extra);
    rig.graph->addAndMakeVisible (*extra);

    extra->gotoButton.triggerClick();
    rig.settle();
    EXPECT_EQ (rig.graph->getCurrentRootNode(), rig.node ("c"));
}

TEST (LockedContainerExtraComponent, PaintsTheLockedPathWhenItFits)
{
    GraphRig rig (makeNode ("container.chain", "net", { makeNode ("container.chain", "c") }));
    LockedContainerExtraComponent extra (rig.node ("c"), nullptr);

    // Skips 20 columns at both sides, where the goto button and the lock are drawn, so that just
    // the text counts. At a width of 400 it scans x = 20 to 379.
    const auto countLit = [] (const juce::Image& image)
    {
        int n = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 20; x < image.getWidth() - 20; ++x)
                n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

        return n;
    };

    extra.setSize (400, 40);
    EXPECT_GT (countLit (paint (extra)), 30);

    extra.setSize (128, 22);   // too narrow for "Locked container::chain"
    EXPECT_EQ (countLit (paint (extra)), 0);
}

TEST (LockedContainerExtraComponent, ListsOnlyTheConnectionsThatReachIntoTheContainerFromOutside)
{
    const auto connection = [] (const char* nodeId, const char* parameterId)
    {
        juce::ValueTree c ("Connection");
        c.setProperty ("NodeId", nodeId, nullptr);
        c.setProperty ("ParameterId", parameterId, nullptr);
        return c;
    };

    const auto withTargets = [] (juce::ValueTree node, std::initializer_list<juce::ValueTree> connections)
    {
        juce::ValueTree targets ("ModulationTargets");

        for (auto c : connections)
            targets.addChild (c, -1, nullptr);

        node.addChild (targets, -1, nullptr);
        return node;
    };

    auto inner = nettest::makeLinearGain ("inner");
    inner.getChildWithName ("Parameters").getChildWithProperty ("ID", "Gain").setProperty ("Automated", true, nullptr);

    auto macro = juce::ValueTree ("Parameter");
    macro.setProperty ("ID", "Macro", nullptr);
    macro.setProperty ("Automated", true, nullptr);

    auto container = makeNode ("container.chain", "c", {
        inner, withTargets (nettest::makeLinearGain ("insider"), { connection ("inner", "Gain") }) });
    container.getOrCreateChildWithName ("Parameters", nullptr).addChild (macro, -1, nullptr);

    // Of the connections to come, one counts. "insider" also drives inner.Gain but sits in the
    // container itself, c.Macro belongs to the container and not to a node within it, and
    // outside.Gain stays outside.
    auto fromOutside = connection ("inner", "Gain");
    GraphRig rig (makeNode ("container.chain", "net", {
        container,
        withTargets (nettest::makeLinearGain ("outside"), { fromOutside, connection ("c", "Macro"), connection ("outside", "Gain") }) }));

    LockedContainerExtraComponent extra (rig.node ("c"), nullptr);

    ASSERT_EQ (extra.getExternalConnections().size(), 1);
    EXPECT_EQ (extra.getExternalConnections()[0][PropertyIds::NodeId].toString(), "inner");
    // "insider" and "outside" hold connections with the same ids, so the owner decides: the first
    // parent is ModulationTargets, the second its node.
    EXPECT_TRUE (extra.getExternalConnections()[0].getParent().getParent()[PropertyIds::ID] == juce::var ("outside"));
}
