/*
 * Checks the breadcrumb bar and the undo and redo buttons that belong to a graph showing a node
 * below the network root. The tests build a chain nested two levels deep, then either make crumbs
 * and buttons directly or switch the graph's root, and read back order, bounds, tooltips, painted
 * pixels and the history of shown roots. A click on a crumb or a history button takes effect on a
 * later message, so the tests call settle() before they look at the new root.
 */
#include "lattix/editor/DspNetworkGraphBreadcrumbButton.h"
#include "lattix/editor/DspNetworkGraphRootUndoButtons.h"
#include "tests/lattix/editor/EditorTestRig.h"

#include <gtest/gtest.h>

using namespace lattix;
using namespace edtest;
using Crumb = DspNetworkGraph::BreadcrumbButton;

namespace
{
// Builds net > a > a1. Only "a" has a Name, and it differs from its ID, so a label shows which of
// the two it was taken from.
juce::ValueTree makeCrumbRoot()
{
    auto named = makeNode ("container.chain", "a", { nettest::makeLinearGain ("a1") });
    named.setProperty ("Name", "Outer", nullptr);
    return makeNode ("container.chain", "net", { named });
}

/** How much of the arrow's square shows over the background. */
int brightPixelsInArrow (Crumb& c)
{
    auto image = paint (c);
    int n = 0;

    // Scans a square near the right edge. For a crumb of 150 by 32 that is x 128 to 139 and y 10
    // to 21, so the result lies between 0 and 144. Pixels with an alpha of 20 or less count as
    // background.
    for (int y = 10; y < c.getHeight() - 10; ++y)
        for (int x = c.getWidth() - 22; x < c.getWidth() - 10; ++x)
            n += image.getPixelAt (x, y).getAlpha() > 20 ? 1 : 0;

    return n;
}
} // namespace

TEST (DspNetworkGraphBreadcrumbButton, ListsTheShownRootAndItsParentsUpToTheNetworkRoot)
{
    GraphRig rig (makeCrumbRoot());
    juce::OwnedArray<Crumb> crumbs;

    // The list runs from the shown node outwards: index 0 is the shown node itself and the last
    // index is the network root.
    Crumb::createCrumbs (rig.node ("a1"), rig.node ("net"), crumbs);
    ASSERT_EQ (crumbs.size(), 3);
    EXPECT_EQ (crumbs[0]->getNode(), rig.node ("a1"));
    EXPECT_EQ (crumbs[1]->getNode(), rig.node ("a"));
    EXPECT_EQ (crumbs[2]->getNode(), rig.node ("net"));
    EXPECT_TRUE (crumbs[0]->isCurrentRoot);
    EXPECT_FALSE (crumbs[1]->isCurrentRoot);
    EXPECT_FALSE (crumbs[2]->isCurrentRoot);

    // The array still holds three crumbs from the call above, so an empty result also shows that
    // createCrumbs() drops old entries.
    Crumb::createCrumbs (rig.node ("net"), rig.node ("net"), crumbs);
    EXPECT_TRUE (crumbs.isEmpty());
    Crumb::createCrumbs (nullptr, rig.node ("net"), crumbs);
    EXPECT_TRUE (crumbs.isEmpty());
}

TEST (DspNetworkGraphBreadcrumbButton, ShowsTheNameOrElseTheIdAndSizesToIt)
{
    GraphRig rig (makeCrumbRoot());

    Crumb named (rig.node ("a"), false);
    Crumb unnamed (rig.node ("a1"), true);

    EXPECT_EQ (named.getName(), "Outer");
    EXPECT_EQ (named.getTooltip(), "Show Outer as root node");
    EXPECT_EQ (unnamed.getName(), "a1");
    EXPECT_EQ (unnamed.getTooltip(), "Show a1 as root node");

    EXPECT_EQ (named.getHeight(), 32);
    // The width is derived from the crumb's own font, so the check holds whichever font the
    // platform supplies. The 84 extra pixels include the 32 to the left of the text area.
    EXPECT_EQ (named.getWidth(), named.font.getStringWidth ("Outer") + 84);
    EXPECT_EQ (named.getTextArea(), juce::Rectangle<int> (32, 0, named.getWidth() - 32, 32));

    named.resized();
    // The x offset counts from the crumb's middle: a width of 120 would give 10 - 60 = -50.
    // Dividing by 2.0 keeps the half pixel of an odd width.
    EXPECT_DOUBLE_EQ ((double) named.getProperties()["circleOffsetX"], 10.0 - named.getWidth() / 2.0);
    EXPECT_EQ ((int) named.getProperties()["circleOffsetY"], 5);
}

TEST (DspNetworkGraphBreadcrumbButton, OnlyCrumbsAboveTheCurrentRootShowTheArrow)
{
    GraphRig rig (makeCrumbRoot());

    Crumb parent (rig.node ("a"), false);
    Crumb current (rig.node ("a1"), true);

    // The same width, so that the arrow would sit in the same place.
    parent.setSize (150, 32);
    current.setSize (150, 32);

    // The parent only needs a minimum, since the exact number depends on antialiasing. The current
    // root must have no bright pixel at all in the same square.
    EXPECT_GT (brightPixelsInArrow (parent), 10);
    EXPECT_EQ (brightPixelsInArrow (current), 0);
}

TEST (DspNetworkGraphBreadcrumbButton, ClickShowsItsNodeAsRootOneTurnLater)
{
    GraphRig rig (makeCrumbRoot());
    rig.graph->setCurrentRootNode (rig.node ("a1"), false);
    rig.settle();

    // addAndMakeVisible() takes no ownership, so the test deletes this crumb itself at the end.
    // The destructor of juce::Component then removes it from its parent.
    auto* crumb = new Crumb (rig.node ("a"), false);
    rig.graph->addAndMakeVisible (crumb);
    // Press and release position are the same, which makes this a click. The root is still a1
    // right after it, as the switch waits for the message loop.
    crumb->mouseUp (mouseAt (*crumb, { 5.0f, 5.0f }, { 5.0f, 5.0f }));
    EXPECT_EQ (rig.graph->getCurrentRootNode(), rig.node ("a1"));

    rig.settle();
    EXPECT_EQ (rig.graph->getCurrentRootNode(), rig.node ("a"));
    EXPECT_TRUE (rig.graph->getRootUndoManager().canUndo());
    delete crumb;
}

TEST (DspNetworkGraphRootUndoButtons, FollowTheHistoryOfShownRoots)
{
    GraphRig rig (makeCrumbRoot());
    DspNetworkGraph::RootUndoButtons buttons (*rig.graph);
    buttons.setSize (64, 32);

    EXPECT_FALSE (buttons.getUndoButton().isEnabled());
    EXPECT_FALSE (buttons.getRedoButton().isEnabled());
    EXPECT_EQ (buttons.getUndoButton().getTooltip(), "");
    EXPECT_EQ (buttons.getRedoButton().getTooltip(), "");
    // Both buttons are 22 by 18. In a width of 64 they leave 7 pixels free on the left, 6 between
    // them (29 to 35) and 7 on the right (57 to 64).
    EXPECT_EQ (buttons.getUndoButton().getBounds(), juce::Rectangle<int> (7, 7, 22, 18));
    EXPECT_EQ (buttons.getRedoButton().getBounds(), juce::Rectangle<int> (35, 7, 22, 18));

    rig.graph->setCurrentRootNode (rig.node ("a"), true);
    rig.settle();
    EXPECT_TRUE (buttons.getUndoButton().isEnabled());
    EXPECT_FALSE (buttons.getRedoButton().isEnabled());
    EXPECT_EQ (buttons.getUndoButton().getTooltip(), "show Outer as root");

    // The mouse's back button anywhere on the graph steps back, after the click is delivered.
    auto back = mouseAt (*rig.graph, { 5.0f, 5.0f }, { 5.0f, 5.0f }, juce::ModifierKeys (0x80));
    buttons.mouseDown (back);
    rig.settle();
    EXPECT_EQ (rig.graph->getCurrentRootNode(), rig.node ("net"));
    EXPECT_TRUE (buttons.getRedoButton().isEnabled());

    // This button goes the other way: it redoes the step that was just undone, so the shown root
    // changes from net to a again.
    buttons.mouseDown (mouseAt (*rig.graph, { 5.0f, 5.0f }, { 5.0f, 5.0f }, juce::ModifierKeys (0x100)));
    rig.settle();
    EXPECT_EQ (rig.graph->getCurrentRootNode(), rig.node ("a"));
}

TEST (DspNetworkGraphBreadcrumbButton, TheGraphShowsCrumbsAndHistoryButtonsInABarAboveASubRoot)
{
    GraphRig rig (makeCrumbRoot());
    auto* graph = rig.graph.get();
    ASSERT_NE (graph->getRootUndoButtons(), nullptr);
    EXPECT_TRUE (graph->getBreadcrumbs().isEmpty());
    EXPECT_FALSE (graph->getRootUndoButtons()->isVisible());

    graph->setCurrentRootNode (rig.node ("a1"), true);
    rig.settle();

    auto& crumbs = graph->getBreadcrumbs();
    ASSERT_EQ (crumbs.size(), 3);
    EXPECT_TRUE (graph->getRootUndoButtons()->isVisible());
    EXPECT_EQ (graph->getRootUndoButtons()->getBounds(), juce::Rectangle<int> (10, 0, 60, 60));

    // The network root's crumb comes first from the left, the shown sub-root's last.
    int x = 70, total = 0;

    // The list starts at the shown node, so it is walked backwards to go from left to right. The
    // first crumb begins at 70, where the history buttons end (10 + 60), and each following one
    // begins where its neighbour stops. A crumb 32 high placed at y 14 is centred in the bar of
    // 60.
    for (int i = crumbs.size(); --i >= 0;)
    {
        EXPECT_EQ (crumbs[i]->getBounds(), juce::Rectangle<int> (x, 14, crumbs[i]->getWidth(), 32)) << i;
        EXPECT_EQ (crumbs[i]->getParentComponent(), graph);
        x += crumbs[i]->getWidth();
        total += crumbs[i]->getWidth();
    }

    EXPECT_GE (graph->getWidth(), 60 + total);
    EXPECT_TRUE (graph->getRootUndoButtons()->getUndoButton().isEnabled());

    graph->setCurrentRootNode (nullptr, false);
    rig.settle();
    EXPECT_TRUE (graph->getBreadcrumbs().isEmpty());
    EXPECT_FALSE (graph->getRootUndoButtons()->isVisible());
}

TEST (DspNetworkGraphRootUndoButtons, TheUndoArrowIsTheRedoArrowTurnedAboutTheOrigin)
{
    GraphRig rig (makeCrumbRoot());
    DspNetworkGraph::RootUndoButtons buttons (*rig.graph);

    auto redo = buttons.createPath ("redo");
    const auto undo = buttons.createPath ("undo");
    ASSERT_FALSE (redo.isEmpty());
    // A name that is not known gives the same bounds as the redo arrow.
    EXPECT_EQ (buttons.createPath ("anything").getBounds(), redo.getBounds());

    // Half a turn about the origin maps a point (x, y) to (-x, -y). The bounds are rounded before
    // they are compared, because a rotation by a float pi leaves tiny remainders.
    redo.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi));
    EXPECT_TRUE (undo.getBounds().toNearestInt() == redo.getBounds().toNearestInt())
        << undo.getBounds().toString() << " vs " << redo.getBounds().toString();
    EXPECT_LT (undo.getBounds().getRight(), 0.5f);   // turned about the origin, not in place
}
