/*
 * Exercises the graph window with its menu bar, and the static graph actions behind some of its
 * buttons, against real node trees. A shared rig builds a network, hands the graph component to a
 * window and gives tests a selection, buttons and painted pixels to look at. Tests change the
 * selection or the network, send a mouse-down straight to a button or call an action, then read
 * the result back from the value tree, the selection, the undo history or the button's pixels.
 * Buttons are expected to follow the network's current state, so many tests check the same button
 * before and after one change.
 */
#include "lattix/editor/DspNetworkGraphWrapperWithMenuBar.h"
#include "tests/lattix/editor/EditorTestRig.h"

#include <gtest/gtest.h>

using namespace lattix;
using namespace edtest;
using Actions = DspNetworkGraph::Actions;

namespace
{
/** chain "net" { chain "a" { gain "a1", gain "a2" }, gain "b", chain "c" { gain "c1" } } shown in
    the graph window, undo on.
*/
struct WindowRig
{
    static juce::ValueTree makeWindowRoot()
    {
        return makeNode ("container.chain", "net", { makeNode ("container.chain", "a", { nettest::makeLinearGain ("a1"),
                                                                                          nettest::makeLinearGain ("a2") }),
                                                     nettest::makeLinearGain ("b"),
                                                     makeNode ("container.chain", "c", { nettest::makeLinearGain ("c1") }) });
    }

    explicit WindowRig (juce::ValueTree root = makeWindowRoot()) : rig (root)
    {
        // Undo is on before the window is built, and the history is cleared once it stands, so a
        // test starts with nothing to undo.
        rig.network->setUndoEnabled (true);
        // The raw pointer is kept before release() empties the rig's owner; from then on the graph
        // is reached through the window, and this pointer is good only while the window lives.
        graph = rig.graph.get();
        window = std::make_unique<DspNetworkGraph::WrapperWithMenuBar> (rig.graph.release());
        window->setSize (900, 600);
        rig.network->getUndoManager (true)->clearUndoHistory();
    }

    ~WindowRig()
    {
        // The selection is emptied while the window still exists, then the window goes, then the
        // rig settles. Leaving this to the members' own destruction would allow no settling
        // between the end of the window and the end of the network it shows.
        rig.network->getSelection().deselectAll();
        window = nullptr;
        rig.settle();
    }

    void select (std::initializer_list<const char*> ids)
    {
        // Replaces the selection, adding nodes in the order given, which matters where an action
        // looks at the first selected node. An empty list just clears it.
        auto& s = rig.network->getSelection();
        s.deselectAll();

        for (auto id : ids)
            s.addToSelection (rig.node (id));
    }

    juce::StringArray selectedIds() const
    {
        juce::StringArray ids;

        for (auto& n : rig.network->getSelection())
            ids.add (n->getId());

        // Sorted, so that expected lists are written alphabetically and don't depend on the order
        // of selection.
        ids.sort (false);
        return ids;
    }

    /** The button with a square icon, so that its colour and alpha show in its pixels. */
    DspNetworkGraph::ActionButton& button (const char* id)
    {
        // getButton() gives null for an id that has no button on the bar, and the result is used
        // unchecked, so the id must be placed first; see "add" below.
        auto* b = window->getButton (id);
        b->icon = juce::Path();
        b->icon.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
        return *b;
    }

    static juce::Colour centre (DspNetworkGraph::ActionButton& b)
    {
        // Pixel (12, 12) is the middle of a 24-pixel button, well inside the square icon.
        return paint (b).getPixelAt (12, 12);
    }

    GraphRig rig;
    DspNetworkGraph* graph = nullptr;
    std::unique_ptr<DspNetworkGraph::WrapperWithMenuBar> window;
};

/** Painted colours come back premultiplied and rounded: a few steps off per channel. */
bool isNear (juce::Colour c, juce::Colour expected)
{
    // A grey of 170 at alpha 77 is stored as about 51 and comes back as 51 * 255 / 77, about 169;
    // the tolerance of 4 absorbs that. Alpha is left out here and checked separately by the tests
    // that need it.
    auto d = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= 4; };
    c = c.withAlpha (1.0f);
    return d (c.getRed(), expected.getRed()) && d (c.getGreen(), expected.getGreen()) && d (c.getBlue(), expected.getBlue());
}

juce::MouseEvent clickOn (juce::Component& c)
{
    return mouseAt (c, { 12.0f, 12.0f }, { 12.0f, 12.0f });
}
} // namespace

TEST (DspNetworkGraphWrapperWithMenuBar, PlacesTheBarItemsLeftToRightAboveTheViewport)
{
    WindowRig w;

    struct Expected { const char* id; int x; int width; };

    // 24-pixel buttons, the 100-pixel bookmark box and 10-pixel spacers, each 3 pixels apart.
    const Expected expected[] = { { "zoom", 0, 24 }, { "bookmarks", 27, 100 }, { "", 130, 10 }, { "foldunselected", 143, 24 },
                                  { "swap-orientation", 170, 24 }, { "", 197, 10 }, { "error", 210, 24 }, { "cable", 237, 24 } };

    // Each x is the previous x plus its width plus 3: 27 + 100 + 3 = 130 for the first spacer, 130
    // + 10 + 3 = 143 for the button after it. Spacers have an empty name.
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        auto* item = w.window->getItem ((int) i);
        ASSERT_NE (item, nullptr);
        EXPECT_EQ (item->getName(), juce::String (expected[i].id)) << i;
        EXPECT_EQ (item->getBounds(), juce::Rectangle<int> (expected[i].x, 0, expected[i].width, 24)) << i;
    }

    EXPECT_EQ (w.window->getNumItems(), 26);
    EXPECT_EQ (w.window->getItem (25)->getName(), "properties");
    // The bar takes the top 24 of the 600 pixels, which leaves 576 for the viewport at full width.
    EXPECT_EQ (w.window->getViewport().getBounds(), juce::Rectangle<int> (0, 24, 900, 576));
    EXPECT_EQ (w.window->getViewport().getContentComponent(), w.graph);
}

TEST (DspNetworkGraphWrapperWithMenuBar, DimsAndIgnoresSelectionButtonsWithoutSelection)
{
    WindowRig w;

    for (auto id : { "foldunselected", "swap-orientation", "wrap", "colour" })
    {
        auto& b = w.button (id);
        int clicks = 0;
        // The real action is swapped for a counter, so a click is measured without changing the
        // graph. The handler refers to this iteration's local count, so the button must not be
        // clicked after the iteration ends.
        b.onClick = [&clicks] (DspNetworkGraph&) { ++clicks; return true; };

        // Disabled buttons paint at alpha 0.3, about 77 of 255; enabled ones that are not hovered
        // at 0.7, about 179.
        EXPECT_NEAR (WindowRig::centre (b).getAlpha(), 0.3f * 255.0f, 2.0f) << id;
        b.mouseDown (clickOn (b));
        EXPECT_EQ (clicks, 0) << id;

        w.select ({ "b" });
        EXPECT_NEAR (WindowRig::centre (b).getAlpha(), 0.7f * 255.0f, 2.0f) << id;
        b.mouseDown (clickOn (b));
        EXPECT_EQ (clicks, 1) << id;
        // Clears the selection again, as the next button has to start out disabled.
        w.select ({});
    }

    // "add" is known to the window, not placed on its bar.
    EXPECT_EQ (w.window->getButton ("add"), nullptr);
    // createButton() puts the button on the bar, after which getButton() finds it and it follows
    // the same dimming rule as the others.
    w.window->createButton ("add");
    auto& add = w.button ("add");
    EXPECT_NEAR (WindowRig::centre (add).getAlpha(), 0.3f * 255.0f, 2.0f);
    EXPECT_EQ (add.getTooltip(), "Create node after selection [N]");
}

TEST (DspNetworkGraphWrapperWithMenuBar, LockIsEnabledOnlyForAContainerFirstInTheSelection)
{
    WindowRig w;
    auto& lock = w.button ("lock");

    EXPECT_FALSE (lock.isActionEnabled());
    // The same two nodes in both orders: with the gain "b" first the button stays disabled
    // although a container is selected too.
    w.select ({ "b", "a" });
    EXPECT_FALSE (lock.isActionEnabled());
    w.select ({ "a", "b" });
    EXPECT_TRUE (lock.isActionEnabled());
    EXPECT_FALSE (lock.isOn());

    lock.mouseDown (clickOn (lock));
    // The click writes the property on the first selected node, and the button's lit state follows
    // from it.
    EXPECT_TRUE ((bool) w.rig.node ("a")->getValueTree()["Locked"]);
    EXPECT_TRUE (lock.isOn());
    EXPECT_TRUE (isNear (WindowRig::centre (lock), juce::Colour (0xff90ffb1)));
}

TEST (DspNetworkGraphWrapperWithMenuBar, ErrorButtonLightsRedOnlyWhileTheNetworkHasErrors)
{
    WindowRig w;
    auto& error = w.button ("error");

    EXPECT_FALSE (error.isOn());
    EXPECT_FALSE (error.isActionEnabled());
    auto dim = WindowRig::centre (error);
    EXPECT_TRUE (isNear (dim, juce::Colour (0xffaaaaaa)));
    EXPECT_NEAR (dim.getAlpha(), 0.3f * 255.0f, 2.0f);

    w.rig.network->getErrorHandler().addError (w.rig.node ("b"), Error { 3, 2, 1 });
    // stateChanged() compares with the state it saw last and remembers the new one, so one change
    // is reported once and the second call returns false.
    EXPECT_TRUE (error.stateChanged());
    EXPECT_FALSE (error.stateChanged());

    auto lit = WindowRig::centre (error);
    EXPECT_TRUE (isNear (lit, juce::Colour (0xffaa4444)));
    // Nothing is selected at this point: this button is enabled by the presence of errors and not
    // by a selection.
    EXPECT_NEAR (lit.getAlpha(), 0.7f * 255.0f, 2.0f);

    error.mouseDown (clickOn (error));
    EXPECT_EQ (w.selectedIds(), juce::StringArray ({ "b" }));
}

TEST (DspNetworkGraphWrapperWithMenuBar, ButtonsWithoutActionChangeNothing)
{
    WindowRig w;
    // With a container selected, a missing selection can't be the reason why the clicks do
    // nothing.
    w.select ({ "a" });
    const auto before = w.rig.network->getValueTree().toXmlString();

    for (auto id : { "save", "eject", "profile" })
    {
        auto& b = w.button (id);
        b.mouseDown (clickOn (b));
        EXPECT_FALSE (b.isOn()) << id;
    }

    EXPECT_FALSE (w.rig.network->isCpuProfilingEnabled()) << "a click on profile switches nothing";
    EXPECT_EQ (w.rig.network->getValueTree().toXmlString(), before);
    EXPECT_EQ (w.window->getButton ("profile")->getTooltip(), "Activate CPU profiling");
    EXPECT_EQ (w.window->getButton ("save")->getTooltip(), "");
}

TEST (DspNetworkGraphWrapperWithMenuBar, TheProfileButtonShowsTheNetworksProfilingFlag)
{
    WindowRig w;
    auto& b = w.button ("profile");
    EXPECT_FALSE (b.isOn());

    // The flag is set on the network directly and the button shows it at once, without being told.
    w.rig.network->setCpuProfilingEnabled (true);
    EXPECT_TRUE (b.isOn());

    // a click leaves the flag as it was, also while it is on
    b.mouseDown (clickOn (b));
    EXPECT_TRUE (w.rig.network->isCpuProfilingEnabled());
    EXPECT_TRUE (b.isOn());

    w.rig.network->setCpuProfilingEnabled (false);
    EXPECT_FALSE (b.isOn());
}

TEST (DspNetworkGraphWrapperWithMenuBar, ChoosingABookmarkSelectsTheNodesStillThere)
{
    WindowRig w;
    // The list is made by hand without an undo manager. Comparing value trees with == asks whether
    // both refer to the same node, so the window must use this very list and not an equal copy.
    auto tree = w.rig.network->getValueTree().getOrCreateChildWithName ("Bookmarks", nullptr);
    ASSERT_EQ (w.window->getBookmarkTree(), tree);

    juce::ValueTree b ("Bookmark");
    b.setProperty ("ID", "mine", nullptr);
    // A bookmark holds its node ids separated by semicolons. "gone" names no node in the network,
    // and choosing the bookmark has to skip it and still select the other two.
    b.setProperty ("Value", "a1;gone;c1", nullptr);
    tree.appendChild (b, nullptr);

    w.window->updateBookmarks();
    auto* box = w.window->getBookmarkBox();
    // One stored bookmark plus the fixed entry that closes the list.
    ASSERT_EQ (box->getNumItems(), 2);
    EXPECT_EQ (box->getItemText (0), "mine");
    EXPECT_EQ (box->getItemText (1), "Add new bookmark");

    // The index is set silently and the callback called by hand, so it runs once and before the
    // next check.
    box->setSelectedItemIndex (0, juce::dontSendNotification);
    w.window->comboBoxChanged (box);
    EXPECT_EQ (w.selectedIds(), juce::StringArray ({ "a1", "c1" }));
}

TEST (DspNetworkGraphWrapperWithMenuBar, OpeningTheBarLeavesTheTreeAndTheUndoHistoryAsTheyWere)
{
    // Built without WindowRig, which clears the history after opening its window and would hide
    // anything that opening records.
    GraphRig rig (makeNode ("container.chain", "net", { makeNode ("container.chain", "a1") }));
    rig.network->setUndoEnabled (true);
    auto* um = rig.network->getUndoManager (true);
    um->clearUndoHistory();
    const auto before = rig.network->getValueTree().toXmlString();

    auto* graph = rig.graph.release();
    // Declared after the rig, so the window is destroyed before the network it shows.
    DspNetworkGraph::WrapperWithMenuBar window (graph);
    window.setSize (800, 600);

    EXPECT_EQ (rig.network->getValueTree().toXmlString(), before);
    EXPECT_FALSE (um->canUndo()) << um->getUndoDescription();
    EXPECT_EQ (um->getNumActionsInCurrentTransaction(), 0);
    ASSERT_NE (window.getBookmarkBox(), nullptr);
    EXPECT_EQ (window.getBookmarkBox()->getNumItems(), 1) << "only \"Add new bookmark\"";

    // the first stored bookmark makes the list, undoably
    rig.network->addToSelection (rig.node ("a1"), DspNetwork::shiftModifier);
    // A fresh transaction keeps the bookmark apart from earlier changes, so the single undo below
    // takes back the bookmark and the list made for it together.
    um->beginNewTransaction();
    EXPECT_EQ (DspNetworkGraph::Actions::addBookmark (*graph, "mine"), 0);
    window.updateBookmarks();
    EXPECT_EQ (window.getBookmarkBox()->getItemText (0), "mine");
    EXPECT_TRUE (um->canUndo());
    um->undo();
    EXPECT_FALSE (rig.network->getValueTree().getChildWithName ("Bookmarks").isValid());
}

//==============================================================================
TEST (DspNetworkGraphMenuActions, WrapIntoNetworkIsEnabledOnlyForChainsAndCompiledNodes)
{
    WindowRig w;

    struct Case { const char* id; bool networkItemEnabled; };

    for (auto c : { Case { "a", true }, Case { "b", false }, Case { "", false } })
    {
        auto menu = Actions::createWrapMenu (w.rig.node (c.id));
        juce::Array<int> ids;
        int numEnabled = 0;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            auto& item = it.getItem();
            // Ids are gathered in menu order, so the check below fixes the order as well as the
            // set. Item 8 alone varies with the node; the other 11 of the 12 stay enabled in all
            // three cases.
            ids.add (item.itemID);

            if (item.itemID == 8)
                EXPECT_EQ (item.isEnabled, c.networkItemEnabled) << c.id;
            else if (item.isEnabled)
                ++numEnabled;
        }

        EXPECT_EQ (ids, juce::Array<int> ({ 8, 9, 12, 11, 10, 13, 16, 14, 15, 17, 18, 7 }));
        EXPECT_EQ (numEnabled, 11) << c.id;
    }
}

TEST (DspNetworkGraphMenuActions, WrapResultGoesToTheFirstShowingSelectedComponent)
{
    WindowRig w;
    // "c1" is selected first, yet "a1" is the target: the order of the components in the graph
    // decides, not the order of selection.
    w.select ({ "c1", "a1" });

    auto* target = Actions::dispatchWrapMenuResult (*w.graph, 9);
    ASSERT_NE (target, nullptr);
    EXPECT_EQ (target->getNode()->getId(), "a1");

    // A hidden component hides what is inside it.
    w.graph->findNodeComponent (w.rig.node ("a"))->setVisible (false);
    target = Actions::dispatchWrapMenuResult (*w.graph, 9);
    ASSERT_NE (target, nullptr);
    EXPECT_EQ (target->getNode()->getId(), "c1");

    w.select ({});
    EXPECT_EQ (Actions::dispatchWrapMenuResult (*w.graph, 9), nullptr);
}

TEST (DspNetworkGraphMenuActions, TheWrapResultReachesTheComponentsMenuHandler)
{
    // Stands in for a node's view and stores each result it is handed, so the dispatch can be seen
    // without wrapping anything.
    struct RecordingComponent  : public NodeComponent
    {
        using NodeComponent::NodeComponent;
        void handlePopupMenuResult (int result) override    { results.add (result); }
        juce::Array<int> results;
    };

    WindowRig w;
    w.select ({ "a1" });

    // Placed first among the graph's children, so that the walk meets it before the node's own view.
    RecordingComponent recorder (w.rig.node ("a1"));
    w.graph->addAndMakeVisible (recorder, 0);

    EXPECT_EQ (Actions::dispatchWrapMenuResult (*w.graph, 12), &recorder);
    EXPECT_EQ (Actions::dispatchWrapMenuResult (*w.graph, 0), &recorder);
    EXPECT_EQ (recorder.results, juce::Array<int> ({ 12, 0 })) << "the id is passed unchanged, 0 included";

    // The recorder is a local that the graph doesn't own, so it is taken out before either of them
    // goes.
    w.graph->removeChildComponent (&recorder);
}

TEST (DspNetworkGraphMenuActions, ErrorSelectionKeepsExactlyTheNodesWithErrors)
{
    WindowRig w;
    auto& errors = w.rig.network->getErrorHandler();

    for (auto id : { "a1", "c", "c1" })
        errors.addError (w.rig.node (id), Error { 3, 2, 1 });

    // Starts from nodes without errors to show that the old selection is replaced, not added to.
    // "c" and its child "c1" both stay, so a parent doesn't stand for its children.
    w.select ({ "b", "a2" });
    EXPECT_TRUE (Actions::selectNodesWithErrors (*w.graph));
    EXPECT_EQ (w.selectedIds(), juce::StringArray ({ "a1", "c", "c1" }));
}

TEST (DspNetworkGraphMenuActions, GotoUnfoldsEachFoldedLevelAsItsOwnUndoStep)
{
    auto outer = makeNode ("container.chain", "outer", { makeNode ("container.chain", "inner", { nettest::makeLinearGain ("deep") }) });
    auto root = makeNode ("container.chain", "net", { outer });
    root.setProperty ("Folded", false, nullptr);   // so that showing the node leaves the root alone
    WindowRig w (root);
    auto* um = w.rig.network->getUndoManager (true);

    auto inner = outer.getChildWithName ("Nodes").getChild (0);
    auto deep = inner.getChildWithName ("Nodes").getChild (0);

    // Folded without an undo manager, so these changes can't be among the steps undone below.
    for (auto t : { outer, inner, deep })
        t.setProperty ("Folded", true, nullptr);

    um->clearUndoHistory();
    w.select ({ "deep" });

    EXPECT_TRUE (Actions::gotoSelectedNode (*w.graph));

    for (auto t : { outer, inner, deep })
        EXPECT_FALSE ((bool) t["Folded"]) << t["ID"].toString();

    EXPECT_EQ (w.selectedIds(), juce::StringArray ({ "deep" }));

    // Undo runs backwards: "outer" folds first, then "inner", then "deep", so the unfolding went
    // from the selected node up to its parents, one transaction per level.
    um->undo();
    EXPECT_TRUE ((bool) outer["Folded"]);
    EXPECT_FALSE ((bool) inner["Folded"]);
    um->undo();
    EXPECT_TRUE ((bool) inner["Folded"]);
    EXPECT_FALSE ((bool) deep["Folded"]);
    um->undo();
    EXPECT_TRUE ((bool) deep["Folded"]);
}

TEST (DspNetworkGraphMenuActions, GotoWithoutSelectionDoesNothing)
{
    WindowRig w;
    w.rig.node ("a")->getValueTree().setProperty ("Folded", true, nullptr);
    const auto before = w.rig.network->getValueTree().toXmlString();

    // Returns true even though there is nothing to go to; the folded "a" must stay folded.
    EXPECT_TRUE (Actions::gotoSelectedNode (*w.graph));
    EXPECT_EQ (w.rig.network->getValueTree().toXmlString(), before);
}

TEST (DspNetworkGraphWrapperWithMenuBar, TheSignalButtonTogglesTheSignalDisplayAndIsLitWhileItIsOn)
{
    WindowRig w;
    auto& signal = w.button ("signal");
    EXPECT_FALSE (w.rig.network->isSignalDisplayEnabled());
    EXPECT_FALSE (signal.isOn());

    signal.mouseDown (clickOn (signal));
    EXPECT_TRUE (w.rig.network->isSignalDisplayEnabled());
    EXPECT_TRUE (signal.isOn());
    EXPECT_TRUE (isNear (WindowRig::centre (signal), juce::Colour (0xff90ffb1)));

    // The second click takes the same route back, so the button keeps no state apart from the
    // network's flag.
    signal.mouseDown (clickOn (signal));
    EXPECT_FALSE (w.rig.network->isSignalDisplayEnabled());
    EXPECT_FALSE (signal.isOn());
}

TEST (DspNetworkGraphWrapperWithMenuBar, TheButtonsRepaintWhenTheNetworkTellsItsSelectionListeners)
{
    WindowRig w;
    // Settles first, so that repaints left over from opening the window aren't counted.
    w.rig.settle();
    auto& b = w.button ("foldunselected");
    // JUCE ignores repaint() on an invisible component, so the counter would stay at zero.
    b.setVisible (true);
    auto* counter = &WholeRepaintCounter::install (b);

    w.select ({ "b" });
    w.rig.settle();
    // select() clears and then adds, yet once settled this amounts to one whole repaint; the next
    // call, with two nodes added, also counts as one.
    EXPECT_EQ (counter->wholeRepaints, 1);

    w.select ({ "a", "c" });
    w.rig.settle();
    EXPECT_EQ (counter->wholeRepaints, 2);

    // The counter is installed as the button's cached image, which the button owns. This call
    // deletes it, so it comes after the last read of the count.
    b.setCachedComponentImage (nullptr);
}
