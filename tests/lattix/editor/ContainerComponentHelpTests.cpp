/*
 * Checks the room, position and tint a node's comment gets in the graph, how a hidden comment
 * collapses to a button, and two helpers that refresh the graph and scroll a viewport. The comment
 * tests build a GraphRig from one small tree, write the comment into a node's value tree, let
 * pending updates run and compare bounds and pixels with values measured before. An update can
 * replace components, so they are looked up by id again after it.
 */
#include "lattix/editor/ContainerComponent.h"
#include "lattix/editor/DspNetworkGraph.h"
#include "lattix/editor/EditorHelpers.h"
#include "tests/lattix/editor/EditorTestRig.h"
#include "script_editor/ZoomableViewport.h"
#include "ui/data_editors/OrvoShapeButton.h"

#include <gtest/gtest.h>

using namespace lattix;
using namespace edtest;

namespace
{
// Puts "g" and "h" into an inner chain "k" below the root: "g" carries the comment, and the
// position of its neighbour "h" shows how much room the note takes.
juce::ValueTree chainWithTwoGains()
{
    return makeNode ("container.chain", "net", { makeNode ("container.chain", "k", { makeNode ("core.gain", "g"),
                                                                                       makeNode ("core.gain", "h") }) });
}

// Writes straight into the node's tree without undo and then settles, so the layout has caught up
// on return. The cast to int64 is needed because a colour with full alpha, such as 0xffff2020,
// does not fit a signed 32-bit int. Component pointers taken before the call may be stale after
// it.
void setComment (GraphRig& rig, const char* id, const char* text, juce::uint32 colour)
{
    auto t = rig.node (id)->getValueTree();
    t.setProperty ("NodeColour", (juce::int64) colour, nullptr);
    t.setProperty ("Comment", text, nullptr);
    rig.settle();
}

// Gives null both when the node has no component and when its component is not a container, so
// callers assert on the result first.
ContainerComponent* containerOf (GraphRig& rig, const char* id)
{
    return dynamic_cast<ContainerComponent*> (rig.component (id));
}
} // namespace

TEST (ContainerComponentHelp, AShownCommentIsPaintedRightOfTheNodeInTheNodeColour)
{
    GraphRig rig (chainWithTwoGains());
    rig.network->getValueTree().setProperty ("ShowComments", true, nullptr);
    rig.graph->rebuildNodes();
    auto* k = containerOf (rig, "k");
    ASSERT_NE (k, nullptr);
    // The spacing is measured before the comment exists, so the later expectations need no fixed
    // gap.
    const auto hBefore = rig.component ("h")->getBounds();
    const auto gapBefore = hBefore.getY() - rig.component ("g")->getBottom();

    setComment (rig, "g", "A *note* about the gain\nwith a second line", 0xffff2020);
    k = containerOf (rig, "k");
    auto* g = rig.node ("g");
    const auto extent = g->getHelpExtent();
    ASSERT_FALSE (extent.isEmpty());

    // the container grew by the note, the node kept its own size, and the pair is centred
    const auto gb = rig.component ("g")->getBounds();
    // The canvas position gives the node's own size without the note.
    EXPECT_EQ (gb.getWidth(), g->getPositionInCanvas ({}).getWidth());
    EXPECT_GE (k->getWidth(), gb.getWidth() + extent.getWidth());
    // Node and note are centred as one block: in a container 400 wide, a node of 200 and a note of
    // 100 start at x = 50. One pixel is allowed for integer halving.
    EXPECT_NEAR (gb.getX(), (k->getWidth() - gb.getWidth() - extent.getWidth()) / 2, 1);
    // The taller of node and note decides where "h" starts: a node 60 high beside a note 90 high
    // pushes it down by 90 plus the usual gap.
    EXPECT_EQ (rig.component ("h")->getY(), gb.getY() + juce::jmax (gb.getHeight(), extent.getHeight()) + gapBefore);
    EXPECT_NE (rig.component ("h")->getBounds(), hBefore);

    const auto image = paint (*k);
    // Just the size of the extent counts here; the note's top left corner is the node's top right
    // one.
    const auto noteArea = extent.withPosition (gb.getTopRight());
    ASSERT_TRUE (k->getLocalBounds().contains (noteArea));

    // inside the note (past its 10-pixel gap and the text's margin): tinted red over the
    // container's dark background; the gap itself is not tinted
    const auto tinted = image.getPixelAt (noteArea.getRight() - 4, noteArea.getBottom() - 4);
    const auto gap = image.getPixelAt (noteArea.getX() + 4, noteArea.getBottom() - 4);
    EXPECT_GT (tinted.getRed(), tinted.getGreen() + 4) << tinted.toString();
    EXPECT_LE (std::abs ((int) gap.getRed() - (int) gap.getGreen()), 2) << gap.toString();

    // the same spot beside the node without a comment stays untinted
    const auto hb = rig.component ("h")->getBounds();
    const auto besideH = image.getPixelAt (hb.getRight() + 20, hb.getCentreY());
    EXPECT_LE (std::abs ((int) besideH.getRed() - (int) besideH.getGreen()), 2);
}

TEST (ContainerComponentHelp, HiddenCommentsCollapseToTheButtonWhichOpensTheNote)
{
    GraphRig rig (chainWithTwoGains());
    setComment (rig, "g", "note", 0);
    rig.graph->rebuildNodes();   // comments are not shown: the note collapses

    auto* k = containerOf (rig, "k");
    ASSERT_NE (k, nullptr);
    auto& help = rig.node ("g")->getHelpManager();
    ASSERT_TRUE (help.isHidden());
    // The collapsed extent is the 24-pixel button with 3 pixels on either side: 3 + 24 + 3 = 30.
    EXPECT_EQ (rig.node ("g")->getHelpExtent(), juce::Rectangle<int> (30, 30));

    auto* button = help.getCommentButton();
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getParentComponent(), k);

    paint (*k);   // placing the button is part of painting the help area
    const auto gb = rig.component ("g")->getBounds();
    EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (gb.getRight() + 3, gb.getY() + 3, 24, 24));
    EXPECT_TRUE (button->isVisible());

    const auto graphHeight = rig.graph->getHeight();
    // triggerClick() posts the click as a message, so nothing has changed until the rig settles.
    button->triggerClick();
    rig.settle();

    EXPECT_FALSE (help.isHidden());
    EXPECT_FALSE (button->isVisible());
    EXPECT_EQ (rig.node ("g")->getHelpExtent().getWidth(), juce::roundToInt (help.getWidth() + 30.0f));
    EXPECT_GE (rig.graph->getHeight(), graphHeight);
    // The container is looked up again after the update, and must now reach past the 30 pixels
    // that the collapsed note took.
    EXPECT_GT (containerOf (rig, "k")->getWidth(), gb.getRight() + 30);
}

TEST (ContainerComponentHelp, InAHorizontalChainTheNoteGoesBelowAndTakesNoWidth)
{
    GraphRig rig (chainWithTwoGains());
    rig.network->getValueTree().setProperty ("ShowComments", true, nullptr);
    rig.node ("k")->setNodePropertyValue ("IsVertical", false);
    rig.settle();
    // Measured after the switch to the side-by-side layout, since the stacked layout has no
    // horizontal gap between the two nodes.
    const auto gapBefore = rig.component ("h")->getX() - rig.component ("g")->getRight();
    setComment (rig, "g", "below", 0xff2020ff);

    auto* k = containerOf (rig, "k");
    ASSERT_NE (dynamic_cast<ParallelNodeComponent*> (k), nullptr);
    EXPECT_TRUE (rig.node ("g")->isHelpBelow());

    const auto gb = rig.component ("g")->getBounds();
    const auto extent = rig.node ("g")->getHelpExtent();
    // The note adds to the height alone, so "h" keeps its distance from the right edge of "g".
    EXPECT_EQ (rig.component ("h")->getX(), gb.getRight() + gapBefore);
    EXPECT_GE (k->getHeight(), gb.getBottom() + extent.getHeight());

    const auto image = paint (*k);
    const auto note = extent.withPosition (gb.getBottomLeft());
    const auto tinted = image.getPixelAt (note.getX() + 4, note.getBottom() - 4);
    EXPECT_GT (tinted.getBlue(), tinted.getRed() + 4) << tinted.toString();
}

TEST (EditorHelpers, RefreshGraphFindsTheGraphAboveAndRunsLaterWhenDeferred)
{
    GraphRig rig (chainWithTwoGains());
    juce::Component outside;
    // Without a graph among the parents, or without a component at all, nothing is refreshed and
    // the result is false, deferred or not.
    EXPECT_FALSE (EditorHelpers::refreshGraph (&outside, false));
    EXPECT_FALSE (EditorHelpers::refreshGraph (nullptr, true));

    auto* g = rig.component ("g");
    // A width of 10 serves as a marker: a refresh sets the real, larger size, so the width tells
    // whether it has run.
    rig.graph->setSize (10, 10);
    EXPECT_TRUE (EditorHelpers::refreshGraph (g, true));
    EXPECT_EQ (rig.graph->getWidth(), 10);   // not yet
    rig.settle();
    EXPECT_GT (rig.graph->getWidth(), 10);

    rig.graph->setSize (10, 10);
    EXPECT_TRUE (EditorHelpers::refreshGraph (g, false));
    EXPECT_GT (rig.graph->getWidth(), 10);
}

TEST (EditorHelpers, ScrollToShowCentresTheComponentInTheViewport)
{
    auto content = std::make_unique<juce::Component>();
    content->setSize (2000, 2000);
    // The child belongs to the test, not to the content, and is declared before the viewport so
    // that it outlives it.
    juce::Component child;
    child.setBounds (1500, 1600, 100, 100);
    content->addAndMakeVisible (child);
    auto* contentPtr = content.get();

    orvo::ZoomableViewport viewport (content.release());
    viewport.setSize (400, 300);
    contentPtr->setSize (2000, 2001);   // the viewport sets its scroll ranges from a resized content
    const auto centre = viewport.getLocalBounds().getCentre();
    const auto before = viewport.getLocalArea (contentPtr, child.getBounds()).getCentre().getDistanceFrom (centre);
    EditorHelpers::scrollToShow (&child);

    const auto shown = viewport.getLocalArea (contentPtr, child.getBounds());
    // The child's centre is (1550, 1650) and the viewport's (200, 150), so the view has to start
    // near (1350, 1500), which lies within the scroll range at a zoom of 1.
    EXPECT_LT (shown.getCentre().getDistanceFrom (centre), 3) << shown.toString() << " from " << before;
    EXPECT_EQ (viewport.getZoomFactor(), 1.0f);

    juce::Component loose;
    EditorHelpers::scrollToShow (&loose);   // no viewport: nothing
}

TEST (ContainerComponentHelp, TheShownRootsCommentWidensTheGraphAndIsPaintedBesideTheRoot)
{
    GraphRig rig (chainWithTwoGains());
    rig.network->getValueTree().setProperty ("ShowComments", true, nullptr);
    rig.graph->rebuildNodes();
    const auto widthBefore = rig.graph->getWidth();
    const auto rootBefore = rig.component ("net")->getBounds();

    setComment (rig, "net", "The root's note", 0xff20ff20);
    auto* root = rig.component ("net");
    const auto extent = rig.node ("net")->getHelpExtent();
    ASSERT_FALSE (extent.isEmpty());

    // the root's box takes the note's room, and the graph leaves that room once more beside it
    EXPECT_EQ (rig.graph->getWidth(), widthBefore + 2 * extent.getWidth());
    // The root component keeps its own width; the added room lies outside it.
    EXPECT_EQ (root->getBounds().getWidth(), rootBefore.getWidth());

    juce::Image image (juce::Image::ARGB, rig.graph->getWidth(), rig.graph->getHeight(), true);
    {
        juce::Graphics g (image);
        // Calling paint() directly leaves out the child components, so the note found below is
        // drawn by the graph itself.
        rig.graph->paint (g);
    }

    const auto note = extent.withPosition (root->getBounds().getTopRight());
    const auto tinted = image.getPixelAt (note.getRight() - 4, note.getBottom() - 4);
    EXPECT_GT (tinted.getGreen(), tinted.getRed() + 4) << tinted.toString();
}
