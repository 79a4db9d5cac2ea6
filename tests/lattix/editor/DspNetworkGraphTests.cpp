/*
 * Runs a whole graph through its work: it makes components from the network's tree, switches the
 * shown root, folds, selects, drags, renames, deletes and undoes. A typical test changes the tree
 * or sends an event to a node's header, calls settle() to let queued messages run, and then
 * compares bounds, pixels, the number of rebuilds or the tree as XML text. Many tests rest on one
 * rule: the graph answers a change of the tree on a later message, and changes made in one turn
 * share a single rebuild. Some tests also destroy the graph while messages are still queued, which
 * must then come to nothing.
 */
#include "lattix/core/WrapperNode.h"
#include "lattix/editor/DspNetworkGraphBreadcrumbButton.h"
#include "lattix/nodes/NodeLibrary.h"
#include "script_editor/ZoomableViewport.h"
#include "tests/lattix/editor/EditorTestRig.h"

#include <gtest/gtest.h>

#include <thread>

using namespace lattix;
using namespace edtest;

namespace
{
// The network most tests start from: net holds the split "s" with the chains "a" and "b", followed
// by the chain "c". It has a serial and a parallel container, and nodes on two levels.
juce::ValueTree splitOfTwo()
{
    return makeNode ("container.chain", "net", { makeNode ("container.split", "s", { makeNode ("container.chain", "a"),
                                                                                    makeNode ("container.chain", "b") }),
                                                 makeNode ("container.chain", "c") });
}
} // namespace

TEST (DspNetworkGraph, ShowsTheRootAndEveryNodeWithTheComponentOfItsLayout)
{
    GraphRig rig (splitOfTwo());

    ASSERT_NE (rig.graph->getRootComponent(), nullptr);
    EXPECT_EQ (rig.graph->getRootComponent()->getNode(), rig.network->getRootNode());
    EXPECT_TRUE (rig.graph->isShowingRootNode());
    EXPECT_TRUE (rig.graph->getRootComponent()->isRoot());

    // The kind of component follows the container: a chain gets the serial one, a split the
    // parallel one.
    EXPECT_NE (dynamic_cast<SerialNodeComponent*> (rig.component ("net")), nullptr);
    EXPECT_NE (dynamic_cast<ParallelNodeComponent*> (rig.component ("s")), nullptr);

    for (auto id : { "a", "b", "c" })
    {
        ASSERT_NE (rig.component (id), nullptr) << id;
        EXPECT_FALSE (rig.component (id)->isRoot()) << id;
        // The bounds are taken in the graph's coordinates, so that nodes nested in the split can
        // be checked in the same way as direct children of the root.
        EXPECT_TRUE (rig.graph->getLocalBounds().contains (rig.boundsInGraph (id))) << id;
    }
}

TEST (DspNetworkGraph, TenNodesAddedThroughTheTreeRebuildTheGraphOnce)
{
    GraphRig rig (splitOfTwo());
    // Building the rig has already raised the counter, so only the difference from here on is
    // checked.
    const auto before = rig.graph->getNumRebuilds();
    const auto heightBefore = rig.graph->getHeight();
    auto nodes = rig.network->getRootNode()->getValueTree().getChildWithName ("Nodes");

    for (int i = 0; i < 10; ++i)
    {
        // create() makes the node; adding its tree to "Nodes" is what puts it into the chain.
        auto* n = dynamic_cast<NodeBase*> (rig.network->create ("container.chain", "n" + juce::String (i)).getObject());
        ASSERT_NE (n, nullptr);
        nodes.addChild (n->getValueTree(), -1, rig.network->getUndoManager());
    }

    // The messages run only after all ten insertions, which are expected to share one rebuild
    // instead of causing ten.
    rig.settle();
    EXPECT_EQ (rig.graph->getNumRebuilds(), before + 1);
    EXPECT_GT (rig.graph->getHeight(), heightBefore);

    for (int i = 0; i < 10; ++i)
    {
        auto id = "n" + juce::String (i);
        ASSERT_NE (rig.network->findNodeById (id), nullptr) << i;
        EXPECT_NE (rig.graph->findNodeComponent (rig.network->findNodeById (id)), nullptr) << i;
    }

    auto removed = nodes.getChildWithProperty ("ID", "c");
    nodes.removeChild (removed, rig.network->getUndoManager());
    rig.settle();
    // This holds whether or not the network still finds the removed node by its id: in either case
    // no component may be left for it.
    EXPECT_EQ (rig.graph->findNodeComponent (rig.network->findNodeById ("c")), nullptr);
}

TEST (DspNetworkGraph, ShowingASubRootAddsATopBarAndIsUndoneToTheNetworkRoot)
{
    GraphRig rig (splitOfTwo());
    auto* split = rig.node ("s");

    // This graph does not sit in a viewport, so nothing is animated and the new root can be
    // checked at once.
    rig.graph->setCurrentRootNode (split, true);
    EXPECT_FALSE (rig.graph->isShowingRootNode());
    EXPECT_EQ (rig.graph->getRootComponent()->getNode(), split);
    EXPECT_TRUE (rig.graph->getRootComponent()->isRoot());
    // The bar takes the top 60 pixels, so the shown node must start below it.
    EXPECT_GE (rig.graph->getRootComponent()->getY(), 60);
    EXPECT_EQ (rig.graph->getRootUndoManager().getUndoDescription(), "show s as root");

    rig.graph->setCurrentRootNode (split, true);   // already shown: no entry
    EXPECT_FALSE (rig.graph->getRootUndoManager().canRedo());
    // One undo has to bring back the network root and leave nothing more to undo, which shows that
    // the repeated call above added no second step.
    rig.graph->getRootUndoManager().undo();
    EXPECT_TRUE (rig.graph->isShowingRootNode());
    EXPECT_FALSE (rig.graph->getRootUndoManager().canUndo());
}

TEST (DspNetworkGraph, ASubRootTakenOutOfTheNetworkGivesWayToTheNetworkRoot)
{
    GraphRig rig (splitOfTwo());
    auto* split = rig.node ("s");
    rig.graph->setCurrentRootNode (split, false);
    ASSERT_EQ (rig.graph->getRootComponent()->getNode(), split);

    // what undoing the container's creation does to the tree
    juce::UndoManager um;
    auto tree = split->getValueTree();
    tree.getParent().removeChild (tree, &um);
    // Runs the message loop for 20 ms, so that whatever the removal has queued is done before the
    // checks.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_TRUE (rig.graph->isShowingRootNode());
    ASSERT_NE (rig.graph->getRootComponent(), nullptr);
    EXPECT_EQ (rig.graph->getRootComponent()->getNode(), rig.network->getRootNode());
}

TEST (DspNetworkGraph, FoldingAContainerHidesItsChildrenAndShrinksIt)
{
    GraphRig rig (splitOfTwo());
    rig.node ("s")->getValueTree().setProperty ("Folded", true, nullptr);
    rig.settle();

    ASSERT_NE (rig.component ("s"), nullptr);
    EXPECT_EQ (rig.component ("s")->getHeight(), NodeComponent::headerHeight);
    // The child of a folded container has no component at all, rather than a hidden one. "c" lies
    // outside the split and keeps its own.
    EXPECT_EQ (rig.component ("a"), nullptr);
    EXPECT_NE (rig.component ("c"), nullptr);
}

TEST (DspNetworkGraph, AClickOnAHeaderSelectsTheNodeAndPaintsItsOutline)
{
    GraphRig rig (splitOfTwo());
    auto* c = rig.component ("c");
    auto& header = c->header;
    // Press and release position are the same, so this is a click. The release alone is enough to
    // select the node.
    header.mouseUp (mouseAt (header, { 30.0f, 10.0f }, { 30.0f, 10.0f }));

    EXPECT_TRUE (rig.network->getSelection().isSelected (rig.node ("c")));
    EXPECT_TRUE (c->isSelected());
    EXPECT_FALSE (rig.component ("a")->isSelected());

    auto image = paint (*c);
    // The outline is looked for in the outermost column on either side, at half the height and so
    // away from the corners.
    const auto mid = c->getHeight() / 2;
    EXPECT_EQ (image.getPixelAt (0, mid).getARGB(), NodeComponent::selectionColour);
    EXPECT_EQ (image.getPixelAt (c->getWidth() - 1, mid).getARGB(), NodeComponent::selectionColour);

    auto unselected = paint (*rig.component ("a"));
    EXPECT_NE (unselected.getPixelAt (0, rig.component ("a")->getHeight() / 2).getARGB(), NodeComponent::selectionColour);
}

TEST (DspNetworkGraph, DraggingAHeaderMovesTheNodeUndoably)
{
    GraphRig rig (splitOfTwo());
    rig.network->setUndoEnabled (true);
    // The text of the whole tree is kept, so that the undo at the end can be checked for an exact
    // return.
    const auto before = rig.network->getValueTree().toXmlString();
    auto& header = rig.component ("c")->header;

    // Drag "c" from the end of the root chain to the split's first slot.
    auto target = rig.boundsInGraph ("s").getTopLeft() + juce::Point<int> (5, 40);
    auto down = juce::Point<float> (30.0f, 10.0f);
    // Mouse positions are relative to the header, so the point in the graph has to be converted.
    auto targetInHeader = header.getLocalPoint (rig.graph.get(), target).toFloat();

    header.mouseDown (mouseAt (header, down, down));
    header.mouseDrag (mouseAt (header, down + juce::Point<float> (0.0f, 25.0f), down, juce::ModifierKeys::leftButtonModifier, true));
    EXPECT_FALSE (header.isDragging);   // 25 pixels do not start a drag

    // The drag starts somewhere above 25 pixels from the press position: 25 downwards were too
    // few, 26 upwards are enough.
    header.mouseDrag (mouseAt (header, down + juce::Point<float> (0.0f, -26.0f), down, juce::ModifierKeys::leftButtonModifier, true));
    ASSERT_TRUE (header.isDragging);
    ASSERT_NE (rig.graph->getDraggedComponent(), nullptr);
    EXPECT_EQ (rig.graph->getDraggedComponent()->getNode(), rig.node ("c"));
    EXPECT_FALSE (rig.graph->getDraggedComponent()->isOpaque()) << "a dragged container is seen through";

    // The header may have moved along with the drag, so the same point in the graph is converted
    // to its coordinates again.
    targetInHeader = header.getLocalPoint (rig.graph.get(), target).toFloat();
    header.mouseDrag (mouseAt (header, targetInHeader, down, juce::ModifierKeys::leftButtonModifier, true));
    auto* split = dynamic_cast<ContainerComponent*> (rig.component ("s"));
    ASSERT_NE (split, nullptr);
    // The mouse is 5 pixels to the right of the split's left edge and thus before its first child,
    // which gives slot 0.
    EXPECT_EQ (split->getCurrentInsertPosition(), 0);

    header.mouseUp (mouseAt (header, targetInHeader, down));
    rig.settle();

    auto splitNodes = rig.node ("s")->getValueTree().getChildWithName ("Nodes");
    // The split held a and b; with "c" put in front of them it has three children.
    ASSERT_EQ (splitNodes.getNumChildren(), 3);
    EXPECT_EQ (splitNodes.getChild (0)["ID"].toString(), "c");
    EXPECT_NE (rig.component ("c"), nullptr);
    EXPECT_EQ (rig.graph->getDraggedComponent(), nullptr);

    // Taking the node out of one container and putting it into another must be one step: a single
    // undo has to restore the exact text of the tree.
    ASSERT_TRUE (rig.network->undo());
    rig.settle();
    EXPECT_EQ (rig.network->getValueTree().toXmlString(), before);
    // The component must be back as a direct child of the root component, not only the node in the
    // tree.
    EXPECT_EQ (rig.graph->findNodeComponent (rig.node ("c"))->getParentComponent(), rig.graph->getRootComponent());
}

TEST (NodeComponent, HeaderButtonsSitAtTheirPlacesAndTheRootHasNoPowerOrDelete)
{
    GraphRig rig (splitOfTwo());
    auto* s = rig.component ("s");
    // With a fixed width of 200 the delete button, placed from the right edge, lands at 200 - 3 -
    // 18 = 179. The other two are placed from the left.
    s->setSize (200, s->getHeight());
    auto& header = s->header;

    EXPECT_EQ (header.powerButton.getBounds(), juce::Rectangle<int> (3, 3, 18, 18));
    EXPECT_EQ (header.parameterButton.getBounds(), juce::Rectangle<int> (27, 3, 18, 18));
    EXPECT_EQ (header.deleteButton.getBounds(), juce::Rectangle<int> (179, 3, 18, 18));
    EXPECT_TRUE (header.powerButton.isVisible());
    EXPECT_TRUE (header.deleteButton.isVisible());

    auto& rootHeader = rig.graph->getRootComponent()->header;
    EXPECT_FALSE (rootHeader.powerButton.isVisible());
    EXPECT_FALSE (rootHeader.deleteButton.isVisible());
}

TEST (NodeComponent, BypassAndDeleteFromTheHeaderAreUndoneExactly)
{
    GraphRig rig (splitOfTwo());
    rig.network->setUndoEnabled (true);
    const auto before = rig.network->getValueTree().toXmlString();

    // triggerClick() delivers its click through the message loop, so nothing has happened yet when
    // it returns.
    rig.component ("a")->header.powerButton.triggerClick();
    rig.settle();
    EXPECT_TRUE ((bool) rig.node ("a")->getValueTree()["Bypassed"]);
    // The power button is the inverse of the property: it is on while the node is not bypassed.
    EXPECT_FALSE (rig.component ("a")->header.powerButton.getToggleState());

    // Starts a new step, so that the delete is not merged with the bypass before it.
    rig.network->getUndoManager (true)->beginNewTransaction();
    rig.component ("b")->header.deleteButton.triggerClick();
    rig.settle();
    EXPECT_FALSE (rig.node ("s")->getValueTree().getChildWithName ("Nodes").getChildWithProperty ("ID", "b").isValid());
    EXPECT_EQ (rig.graph->findNodeComponent (rig.node ("b")), nullptr);

    // undo() returns false when nothing is left to undo, which ends the loop.
    while (rig.network->undo()) {}
    rig.settle();

    EXPECT_EQ (rig.network->getValueTree().toXmlString(), before);
    // The component is looked up anew, since the one whose delete button was clicked has gone.
    ASSERT_NE (rig.component ("b"), nullptr);
    EXPECT_TRUE (rig.component ("a")->header.powerButton.getToggleState());
}

TEST (DspNetworkGraph, DraggingWithAltDropsACopyWithNewIds)
{
    GraphRig rig (splitOfTwo());
    rig.network->setUndoEnabled (true);
    const auto before = rig.network->getValueTree().toXmlString();
    auto& header = rig.component ("c")->header;
    // Alt is part of each event of the gesture, from the press to the release.
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);

    auto target = rig.boundsInGraph ("s").getTopLeft() + juce::Point<int> (5, 40);
    auto down = juce::Point<float> (30.0f, 10.0f);
    header.mouseDown (mouseAt (header, down, down, alt));
    // Moves 30 pixels first, which is beyond the distance that starts a drag, and only then goes
    // on to the target.
    header.mouseDrag (mouseAt (header, down + juce::Point<float> (0.0f, -30.0f), down, alt, true));
    header.mouseDrag (mouseAt (header, header.getLocalPoint (rig.graph.get(), target).toFloat(), down, alt, true));
    header.mouseUp (mouseAt (header, header.getLocalPoint (rig.graph.get(), target).toFloat(), down, alt));
    rig.settle();

    auto splitNodes = rig.node ("s")->getValueTree().getChildWithName ("Nodes");
    ASSERT_EQ (splitNodes.getNumChildren(), 3);
    // The copy sits in slot 0, in front of a and b. It needs an id of its own, because the network
    // finds its nodes by id and the original "c" still exists.
    const auto copyId = splitNodes.getChild (0)["ID"].toString();
    EXPECT_NE (copyId, "c");
    ASSERT_NE (rig.network->findNodeById (copyId), nullptr);
    EXPECT_NE (rig.graph->findNodeComponent (rig.network->findNodeById (copyId)), nullptr);
    EXPECT_NE (rig.component ("c"), nullptr);   // the original stays

    // Takes back everything, however many steps the copy was recorded in, before the text is
    // compared.
    while (rig.network->undo()) {}
    rig.settle();
    EXPECT_EQ (rig.network->getValueTree().toXmlString(), before);
}

TEST (NodeComponent, F2RenamesTheNodeUndoably)
{
    GraphRig rig (splitOfTwo());
    rig.network->setUndoEnabled (true);
    const auto before = rig.network->getValueTree().toXmlString();
    auto* c = rig.component ("c");

    // Returning false leaves the key to other components; the plain letter must not open the
    // editor.
    EXPECT_FALSE (c->keyPressed (juce::KeyPress ('a')));
    ASSERT_TRUE (c->keyPressed (juce::KeyPress (juce::KeyPress::F2Key)));
    auto* editor = c->header.getRenameEditor();
    ASSERT_NE (editor, nullptr);
    // The node has no Name yet, so the editor starts with its ID.
    EXPECT_EQ (editor->getText(), "c");
    EXPECT_EQ (editor->getBounds(), c->header.getLocalBounds());

    editor->setText ("Output", juce::dontSendNotification);
    // The text was set without a notification, so it is the return key that applies the new name.
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    rig.settle();

    EXPECT_EQ (rig.node ("c")->getValueTree()["Name"].toString(), "Output");
    // The component is fetched again and "c" is no longer used, as the rename may have replaced
    // it.
    ASSERT_NE (rig.component ("c"), nullptr);
    EXPECT_EQ (rig.component ("c")->header.getRenameEditor(), nullptr);

    while (rig.network->undo()) {}
    EXPECT_EQ (rig.network->getValueTree().toXmlString(), before);
}

TEST (DspNetworkGraph, AnAnimatedRootSwitchShowsTheSnapshotFirstAndTheNewRootLater)
{
    GraphRig rig (splitOfTwo());
    // From here on rig.graph is null, so the test works with the raw pointer and not with the
    // rig's functions that need the graph.
    auto* graph = rig.graph.release();
    orvo::ZoomableViewport viewport (graph);
    viewport.setSize (800, 600);
    auto* split = rig.node ("s");
    auto* networkRoot = rig.network->getRootNode();

    graph->setCurrentRootNode (split, true);
    EXPECT_EQ (graph->getRootComponent()->getNode(), networkRoot) << "the old root stays while the snapshot zooms";
    EXPECT_FALSE (graph->isVisible()) << "the viewport shows its snapshot";
    // Waits for the result and not for a fixed time, so the test does not depend on how long the
    // zoom takes.
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return graph->getRootComponent()->getNode() == split; }));
    EXPECT_TRUE (graph->isVisible());
    EXPECT_EQ (graph->getRootUndoManager().getUndoDescription(), "show s as root");

    // undo animates back the same way
    graph->getRootUndoManager().undo();
    // The undo has only started the animation: the sub-root is still the shown one until it has
    // run.
    EXPECT_EQ (graph->getRootComponent()->getNode(), split);
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return graph->getRootComponent()->getNode() == networkRoot; }));
    EXPECT_TRUE (graph->isShowingRootNode());
}

TEST (DspNetworkGraph, ARootSwitchZoomsTheSnapshotInTowardsASubRootAndOutOnTheWayBack)
{
    GraphRig rig (splitOfTwo());
    auto* graph = rig.graph.release();
    orvo::ZoomableViewport viewport (graph);
    viewport.setSize (800, 600);
    auto* split = rig.node ("s");
    auto* networkRoot = rig.network->getRootNode();

    graph->setCurrentRootNode (split, true);
    // A factor above 1 enlarges the snapshot from frame to frame; applied ten times, 1.008 gives
    // about 1.083.
    EXPECT_FLOAT_EQ (viewport.getSwapScalePerFrame(), 1.008f) << "into a child: the snapshot grows";
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return graph->getRootComponent()->getNode() == split; }));

    graph->getRootUndoManager().undo();
    // A factor below 1 makes it smaller; applied ten times, 0.993 gives about 0.932.
    EXPECT_FLOAT_EQ (viewport.getSwapScalePerFrame(), 0.993f) << "back to the network root: it shrinks";
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return graph->getRootComponent()->getNode() == networkRoot; }));

    // from one sub-root to a sibling is no step inwards
    graph->setCurrentRootNode (split, true);
    // The first switch must be finished, so that the split is the old root when "c" is chosen.
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return graph->getRootComponent()->getNode() == split; }));
    auto* c = rig.node ("c");
    graph->setCurrentRootNode (c, true);
    // "c" does not lie inside the split, so this counts as a step outwards although neither node
    // is the network root.
    EXPECT_FLOAT_EQ (viewport.getSwapScalePerFrame(), 0.993f);
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return graph->getRootComponent()->getNode() == c; }));
}

TEST (DspNetworkGraph, AFoldedSubRootShownAsRootIsLaidOutAHeaderHigh)
{
    GraphRig rig (splitOfTwo());
    // The node is folded before it becomes the root, so the layout of the new root meets the
    // folded state from the start.
    rig.node ("s")->getValueTree().setProperty ("Folded", true, nullptr);
    rig.settle();

    rig.graph->setCurrentRootNode (rig.node ("s"), false);
    rig.settle();
    auto* shown = rig.graph->getRootComponent();
    ASSERT_NE (shown, nullptr);
    ASSERT_EQ (shown->getNode(), rig.node ("s"));
    EXPECT_EQ (shown->getHeight(), 24);
    // This makes 104. A root laid out at its unfolded height would give a taller graph.
    EXPECT_EQ (rig.graph->getHeight(), 60 + 24 + 20) << "bar, the folded root and the margins";
}

TEST (DspNetworkGraph, TheRootBroadcasterTellsWhichNodeIsShownALoopTurnLater)
{
    GraphRig rig (splitOfTwo());

    struct Listener
    {
        // Keeps each node in the order it was told, so both the number of calls and their
        // arguments can be checked.
        juce::Array<NodeBase*> told;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    } listener;

    // The first entry is later expected to be the split, so registering with false must not report
    // the root shown at this moment.
    rig.graph->rootBroadcaster.addListener (listener, [] (Listener& l, NodeBase* n) { l.told.add (n); }, false);

    rig.graph->setCurrentRootNode (rig.node ("s"), false);
    EXPECT_TRUE (listener.told.isEmpty()) << "asynchronous";
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return listener.told.size() == 1; }));
    EXPECT_EQ (listener.told[0], rig.node ("s"));

    // Null asks for the network root. The listener has to get the node that is really shown and
    // not the argument.
    rig.graph->setCurrentRootNode (nullptr, false);
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return listener.told.size() == 2; }));
    EXPECT_EQ (listener.told[1], rig.network->getRootNode()) << "the network root, not null";
}

TEST (DspNetworkGraph, TheDragOverlayFadesInAndOutInTenSteps)
{
    GraphRig rig (splitOfTwo());
    auto& overlay = rig.graph->dragOverlay;
    EXPECT_EQ (overlay.getAlpha(), 0.0f);

    overlay.setEnabled (true);
    EXPECT_EQ (overlay.getAlpha(), 0.0f) << "the fade starts with the timer";

    // The timer callback is called by hand, so each step can be checked without waiting. No
    // message loop runs here, so the timer adds no steps of its own. Step 3 gives 0.3 and step 10
    // gives 1.0; steps 11 and 12 must stay at 1.0.
    for (int i = 1; i <= 12; ++i)
    {
        overlay.timerCallback();
        EXPECT_NEAR (overlay.getAlpha(), juce::jmin (1.0f, 0.1f * (float) i), 1.0e-4f) << i;
    }

    overlay.setEnabled (false);

    // Ten steps of 0.1 lead from 1.0 back to 0, and the end value has to be exactly 0.
    for (int i = 1; i <= 10; ++i)
        overlay.timerCallback();

    EXPECT_EQ (overlay.getAlpha(), 0.0f);

    // the timer runs the fade by itself
    overlay.setEnabled (true);
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return overlay.getAlpha() == 1.0f; }));
}

namespace
{
/** Ends a modal loop that nobody answers after a generous time, so that a test which would
    wait for a click fails instead of hanging.
*/
struct ModalLoopWatchdog  : private juce::Thread
{
    // The thread starts in the constructor's body, when all members are initialised, so run() can
    // use them at once.
    explicit ModalLoopWatchdog (int timeoutMs) : juce::Thread ("modal watchdog"), timeout (timeoutMs)  { startThread(); }
    // Signals before it stops the thread: run() wakes up and returns, so the wait without a time
    // limit is short even if the timeout is far away.
    ~ModalLoopWatchdog() override   { done.signal(); stopThread (-1); }

    // Written by the watchdog's thread and read by the test, hence atomic.
    std::atomic<bool> fired { false };

private:
    void run() override
    {
        // wait() returns true if it was signalled and false if the time ran out, so a test that
        // ends in time leaves here.
        if (done.wait (timeout))
            return;

        // Set before the message is posted, so a test that goes on because its window was closed
        // already finds it true.
        fired = true;
        // Modal components may only be touched on the message thread, so the cancelling is posted
        // there.
        juce::MessageManager::callAsync ([] { juce::ModalComponentManager::getInstance()->cancelAllModalComponents(); });
    }

    const int timeout;
    juce::WaitableEvent done;
};
} // namespace

TEST (DspNetworkGraph, AStoredNodeThatCantBeBuiltIsReportedWithoutWaitingForAClick)
{
    // Declared before the rig, because building the network is what could open a window. The time
    // of one minute runs from here.
    ModalLoopWatchdog watchdog (60000);
    GraphRig rig (makeNode ("container.chain", "net", { makeNode ("math.expr", "e"), makeNode ("container.chain", "c") }));
    rig.settle();

    EXPECT_FALSE (watchdog.fired) << "an unanswered message window stopped the test";
    // The rig collects messages in a list instead of showing them; the broken node must be
    // reported once.
    ASSERT_EQ (rig.messages.shown.size(), 1);
    EXPECT_TRUE (rig.messages.shown[0].contains ("Can't create node with factory path `math.expr`")) << rig.messages.shown[0];
    // "c" comes after the node that fails, so its component shows that the rest of the network is
    // still built.
    EXPECT_NE (rig.component ("c"), nullptr);
    EXPECT_EQ (rig.node ("e"), nullptr);
}

//==============================================================================
namespace
{
/** Records the shown container's rebuilding flag whenever the graph gets a child or a size. */
struct RebuildFlagRecorder  : public juce::ComponentListener
{
    // The callbacks run inside the change they report, so the list shows the state of the flag at
    // each such moment. A single false entry means that the graph was changed while the container
    // was not marked.
    explicit RebuildFlagRecorder (NodeContainer& c) : container (c) {}

    void componentChildrenChanged (juce::Component&) override                 { seen.add (container.isRebuilding()); }
    void componentMovedOrResized (juce::Component&, bool, bool) override      { seen.add (container.isRebuilding()); }

    NodeContainer& container;
    juce::Array<bool> seen;
};
} // namespace

TEST (DspNetworkGraph, TheShownContainerIsMarkedRebuildingWhileItsComponentsAreMadeAndLaidOut)
{
    GraphRig rig (splitOfTwo());
    auto* root = dynamic_cast<NodeContainer*> (rig.network->getRootNode());
    ASSERT_NE (root, nullptr);
    RebuildFlagRecorder recorder (*root);
    rig.graph->setSize (1, 1);   // so that the layout sets a new size
    // Added only after the size was set, as that call would otherwise be recorded with the flag
    // off.
    rig.graph->addComponentListener (&recorder);

    rig.graph->rebuildNodes();
    // Removed at once, so that later changes are not recorded and the graph keeps no pointer to a
    // local object.
    rig.graph->removeComponentListener (&recorder);

    ASSERT_GE (recorder.seen.size(), 2) << "the new root component and the graph's size";
    EXPECT_FALSE (recorder.seen.contains (false));
    EXPECT_FALSE (root->isRebuilding()) << "cleared afterwards";

    // a flag set from outside stays set
    root->setRebuilding (true);
    // The layout has to put back the flag it found instead of simply clearing it; otherwise a
    // layout inside a longer rebuild would end the mark too early.
    rig.graph->resizeNodes();
    rig.graph->resized();
    EXPECT_TRUE (root->isRebuilding());
    root->setRebuilding (false);
}

TEST (DspNetworkGraph, LayingOutTheNodesTakesTheEditorsSizeFromTheEditorShown)
{
    // The envelope's type must be registered before the rig creates the node.
    NodeLibrary::registerFactories();
    GraphRig rig (makeNode ("container.chain", "net", { makeNode ("envelope.ahdsr", "env") }));
    auto* node = dynamic_cast<WrapperNode*> (rig.node ("env"));
    ASSERT_NE (node, nullptr);
    ASSERT_NE (rig.component ("env"), nullptr);
    const auto shown = rig.component ("env")->getBounds();
    // The bounds that the first layout has stored serve as the reference for the checks below.
    const auto editor = node->getExtraComponentBounds();
    ASSERT_FALSE (editor.isEmpty()) << "the node shows an editor";

    // a size left from another editor (a former look of the node) is forgotten
    node->setExtraComponentBounds ({ 0, 0, 900, 900 });
    // If the stored 900 by 900 were kept, the node would become far larger than the bounds noted
    // above.
    rig.graph->resizeNodes();

    EXPECT_EQ (node->getExtraComponentBounds(), editor);
    EXPECT_EQ (rig.component ("env")->getBounds(), shown);

    // a node's size asked anew is measured again
    node->setExtraComponentBounds ({ 0, 0, 900, 900 });
    node->resetExtraComponentBounds();
    // No layout runs after the reset, so the node has to measure the size on its own when it is
    // asked.
    EXPECT_EQ (node->getExtraComponentBounds().getHeight(), editor.getHeight());
}

TEST (DspNetworkGraph, ASubRootNarrowerThanItsCrumbsStartsAtTheLeftBelowTheBar)
{
    auto root = splitOfTwo();
    // The crumb of the network root shows this name, so repeating the text three times makes the
    // bar much wider than the split.
    root.setProperty ("Name", juce::String::repeatedString ("a long name for the root chain ", 3), nullptr);
    GraphRig rig (root);
    rig.graph->setCurrentRootNode (rig.node ("s"), false);

    auto* shown = rig.graph->getRootComponent();
    ASSERT_NE (shown, nullptr);
    // Precondition: if the graph were only as wide as the split, the position below would prove
    // nothing.
    ASSERT_GT (rig.graph->getWidth(), shown->getWidth() + 40) << "the crumbs make the graph wider than the sub-root";
    // The sub-root is not centred under the wide bar. It stays at the left margin of 10 and at 60
    // + 10 = 70 from the top.
    EXPECT_EQ (shown->getX(), 10);
    EXPECT_EQ (shown->getY(), 60 + 10);
}

TEST (DspNetworkGraph, AParameterListThatComesOrGoesRebuildsTheGraph)
{
    GraphRig rig (splitOfTwo());
    auto tree = rig.node ("c")->getValueTree();
    // Makes sure that there is a list, so that the first pass has something to remove. A rebuild
    // caused by this is over before the counting starts.
    tree.getOrCreateChildWithName ("Parameters", nullptr);
    rig.settle();

    // The order matters: the list is removed in the first pass and added again in the second.
    for (const bool add : { false, true })
    {
        SCOPED_TRACE (add ? "added" : "removed");
        const auto before = rig.graph->getNumRebuilds();

        if (add)
            tree.appendChild (juce::ValueTree ("Parameters"), nullptr);
        else
            tree.removeChild (tree.getChildWithName ("Parameters"), nullptr);

        rig.settle();
        EXPECT_EQ (rig.graph->getNumRebuilds(), before + 1);
    }
}

TEST (DspNetworkGraph, AContainerRecreatedDuringANodeDragIsNoLongerItsDropTarget)
{
    GraphRig rig (splitOfTwo());
    const auto overA = rig.boundsInGraph ("a").getCentre();
    // Passes a position in the graph directly, so no mouse events and no dragged header are
    // needed.
    rig.graph->updateDragPosition (overA, false);
    ASSERT_NE (rig.graph->getCurrentDropTarget(), nullptr);
    EXPECT_EQ (dynamic_cast<juce::Component*> (rig.graph->getCurrentDropTarget()), rig.component ("a"));

    // a fold elsewhere makes the root recreate its children, the target among them
    rig.node ("c")->getValueTree().setProperty ("Folded", true, nullptr);
    rig.settle();

    // The target was a component that the rebuild has destroyed. It has to be forgotten, or the
    // next step of the drag would use a dangling pointer.
    EXPECT_EQ (rig.graph->getCurrentDropTarget(), nullptr);
}

TEST (DspNetworkGraph, TheHolderReplacingWhatItAttachedRebuildsTheGraph)
{
    GraphRig rig (splitOfTwo());
    const auto before = rig.graph->getNumRebuilds();
    auto* holder = rig.network->getParentHolder();
    ASSERT_NE (holder, nullptr);

    // The content of the object does not matter, only that something new is attached. The pointer
    // keeps it alive while the holder uses it.
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> attached (new juce::DynamicObject());
    holder->setAttachedObject (attached.get());
    EXPECT_EQ (rig.graph->getNumRebuilds(), before) << "told a loop turn later";
    rig.settle();
    EXPECT_EQ (rig.graph->getNumRebuilds(), before + 1);

    // a graph that is gone is not told
    rig.graph = nullptr;
    holder->setAttachedObject (nullptr);
    // Runs the loop with the graph gone. There is nothing to compare: the test passes if nothing
    // tries to reach it.
    rig.settle();
}

TEST (DspNetworkGraph, BypassingNodesRepaintsTheGraphOnALaterMessageWithoutRebuildingIt)
{
    GraphRig rig (splitOfTwo());
    rig.settle();
    // JUCE ignores repaint() on a component that is not visible, so the counter would see nothing
    // without this.
    rig.graph->setVisible (true);
    auto* counter = &WholeRepaintCounter::install (*rig.graph);
    const auto rebuilds = rig.graph->getNumRebuilds();
    // Bypassing must change neither the number of rebuilds nor the layout, so both are noted
    // beforehand.
    const auto size = rig.graph->getBounds();

    // several nodes flipped in one go, as a script or an undo step does
    for (auto id : { "a", "b", "c", "s" })
        rig.node (id)->getValueTree().setProperty ("Bypassed", true, nullptr);

    EXPECT_EQ (counter->wholeRepaints, 0) << "repainted inside the tree's notification";

    rig.settle();
    // The number of repaints is left open; it only matters that there is at least one and that the
    // graph is not rebuilt.
    EXPECT_GT (counter->wholeRepaints, 0);
    EXPECT_EQ (rig.graph->getNumRebuilds(), rebuilds);
    EXPECT_EQ (rig.graph->getBounds(), size);

    // a script thread's bypass reaches the graph on the message thread
    counter->wholeRepaints = 0;
    std::thread script ([&rig] { rig.node ("b")->getValueTree().setProperty ("Bypassed", false, nullptr); });
    // The thread has finished before the check, so a repaint made directly by it would already be
    // counted.
    script.join();
    EXPECT_EQ (counter->wholeRepaints, 0);
    rig.settle();
    EXPECT_GT (counter->wholeRepaints, 0);
    EXPECT_FALSE (counter->offMessageThread);

    // a bypass still queued when the graph goes is dropped with it
    rig.node ("a")->getValueTree().setProperty ("Bypassed", false, nullptr);
    // Takes out the counter, which lives in the graph as its cached image. The pointer to it must
    // not be used after this.
    rig.graph->setCachedComponentImage (nullptr);
    rig.graph = nullptr;
    rig.settle();
}

TEST (DspNetworkGraph, ASelectionChangeNeitherRebuildsNorRepaintsTheWholeGraphAndOutlivesIt)
{
    GraphRig rig (splitOfTwo());
    rig.settle();
    rig.graph->setVisible (true);
    auto* counter = &WholeRepaintCounter::install (*rig.graph);
    const auto rebuilds = rig.graph->getNumRebuilds();

    rig.network->addToSelection (rig.node ("a"), 0);
    rig.settle();
    EXPECT_TRUE (rig.network->getSelection().isSelected (rig.node ("a")));
    EXPECT_EQ (rig.graph->getNumRebuilds(), rebuilds);
    // Only repaints of the whole graph are counted, so a node is free to repaint itself to show
    // its outline.
    EXPECT_EQ (counter->wholeRepaints, 0);

    // the network keeps telling its listeners once the graph has left them
    rig.graph->setCachedComponentImage (nullptr);
    rig.graph = nullptr;
    rig.network->addToSelection (rig.node ("b"), 0);
    rig.settle();
    EXPECT_TRUE (rig.network->getSelection().isSelected (rig.node ("b")));
}

namespace
{
/** Writes a property of a node's tree, or the "Value" of the node's "Property" tree of that id. */
void writeNodeProperty (NodeBase& n, const char* id, const juce::var& value, bool asPropertyTree)
{
    // A setting can sit on the node's own tree or in an entry under "Properties". For "Locked" the
    // second form is a "Property" child with the ID "Locked" and the setting in "Value".
    auto tree = n.getValueTree();

    if (! asPropertyTree)
    {
        tree.setProperty (id, value, nullptr);
        return;
    }

    auto properties = tree.getOrCreateChildWithName ("Properties", nullptr);
    // An entry that already exists is reused, so there are no two entries with the same ID.
    auto p = properties.getChildWithProperty ("ID", id);

    if (! p.isValid())
    {
        // Gets its ID before it is attached, so that no listener sees an entry without one.
        p = juce::ValueTree ("Property");
        p.setProperty ("ID", id, nullptr);
        properties.appendChild (p, nullptr);
    }

    // Written last, when the entry is part of the node's tree, so that listeners on the node are
    // told about it.
    p.setProperty ("Value", value, nullptr);
}
} // namespace

TEST (DspNetworkGraph, EachWatchedPropertyRebuildsOrLaysOutTheGraphOnALaterMessage)
{
    // A rebuild makes the components again and lays them out; layOut only computes positions and
    // sizes; nothing leaves the graph as it is.
    enum Reaction { rebuild, layOut, nothing };
    struct Case { const char* id; juce::var value; bool asPropertyTree; Reaction reaction; };

    const Case cases[] = {
        { "Locked", true, false, rebuild },          { "Locked", true, true, rebuild },
        { "ShowClones", false, false, rebuild },     { "DisplayedClones", "1-2", false, rebuild },
        { "Page", "Main", false, rebuild },          { "SubGroup", "Env", true, rebuild },
        { "Folded", true, false, layOut },           { "ShowParameters", true, true, layOut },
        { "Unwatched", 1, false, nothing },          { "Unwatched", 1, true, nothing },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + (c.asPropertyTree ? " as a property tree" : ""));
        // Each case gets a rig of its own, so that a property from one case can't affect the next.
        GraphRig rig (splitOfTwo());
        rig.settle();
        const auto rebuilds = rig.graph->getNumRebuilds();
        const auto laidOut = rig.graph->getBounds();

        // only a new layout gives the graph its size back
        rig.graph->setSize (1, 1);
        writeNodeProperty (*rig.node ("c"), c.id, c.value, c.asPropertyTree);
        EXPECT_EQ (rig.graph->getNumRebuilds(), rebuilds) << "rebuilt inside the tree's notification";
        EXPECT_EQ (rig.graph->getWidth(), 1);

        rig.settle();
        // The counter tells a rebuild from a mere layout. The width can't, as it comes back in
        // both cases.
        EXPECT_EQ (rig.graph->getNumRebuilds(), rebuilds + (c.reaction == rebuild ? 1 : 0));

        if (c.reaction == nothing)
            EXPECT_EQ (rig.graph->getWidth(), 1);
        else
            EXPECT_GT (rig.graph->getWidth(), 1) << "not laid out again";

        // One side is a juce::String, so the text is compared; two char pointers would be compared
        // by address.
        if (c.id == juce::String ("Folded"))
        {
            EXPECT_LT (rig.graph->getHeight(), laidOut.getHeight()) << "a folded node is a header high";
        }
    }
}

TEST (DspNetworkGraph, ChangesOfManyKindsInOneTurnRebuildTheGraphOnceEvenFromAnotherThread)
{
    for (const bool onWorker : { false, true })
    {
        SCOPED_TRACE (onWorker ? "worker thread" : "message thread");
        GraphRig rig (splitOfTwo());
        rig.settle();
        const auto rebuilds = rig.graph->getNumRebuilds();
        auto nodes = rig.network->getRootNode()->getValueTree().getChildWithName ("Nodes");
        // The node is created in advance on the message thread, so that the change itself only
        // touches trees.
        auto made = rig.network->create ("container.chain", "late");
        auto newTree = dynamic_cast<NodeBase*> (made.getObject())->getValueTree();

        // Mixes changes that call for a rebuild with a fold, which alone would only cause a
        // layout. Together they must end in one rebuild.
        auto change = [&]
        {
            for (auto id : { "a", "b", "s" })
                rig.node (id)->getValueTree().setProperty ("Locked", true, nullptr);

            writeNodeProperty (*rig.node ("c"), "Page", "Main", true);
            rig.node ("b")->getValueTree().setProperty ("Folded", true, nullptr);
            rig.node ("a")->getValueTree().appendChild (juce::ValueTree ("Parameters"), nullptr);
            nodes.appendChild (newTree, nullptr);
        };

        if (onWorker)
            std::thread (change).join();
        else
            change();

        // Holds for both threads: a change, wherever it is made, only queues work.
        EXPECT_EQ (rig.graph->getNumRebuilds(), rebuilds);
        rig.settle();
        EXPECT_EQ (rig.graph->getNumRebuilds(), rebuilds + 1);
        EXPECT_NE (rig.graph->findNodeComponent (rig.network->findNodeById ("late")), nullptr);

        // what is still queued when the graph goes is dropped with it
        rig.node ("a")->getValueTree().setProperty ("Locked", false, nullptr);
        rig.node ("c")->getValueTree().setProperty ("Folded", true, nullptr);
        rig.node ("c")->getValueTree().appendChild (juce::ValueTree ("Parameters"), nullptr);
        rig.graph = nullptr;
        rig.settle();
    }
}

TEST (DspNetworkGraph, ANewGraphIsNotRebuiltAgainForTheNodesAndParameterListsItFound)
{
    auto root = splitOfTwo();
    root.getChildWithName ("Nodes").appendChild (nettest::makeLinearGain ("g"), nullptr);
    GraphRig rig (root);
    // Makes sure that the network contains a parameter list from the start, as the test would
    // otherwise miss that case.
    ASSERT_TRUE (rig.node ("g")->getValueTree().getChildWithName ("Parameters").isValid());
    // Read before any message has been run by the test, so a rebuild that the construction has
    // queued would show up after settle().
    const auto built = rig.graph->getNumRebuilds();
    auto* shown = rig.graph->getRootComponent();

    rig.settle();
    EXPECT_EQ (rig.graph->getNumRebuilds(), built);
    // The same component must still be there, so the root was not quietly replaced either.
    EXPECT_EQ (rig.graph->getRootComponent(), shown);
}
