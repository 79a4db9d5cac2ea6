/*
 * Exercises the node graph's editing commands, partly through key presses and partly by calling
 * the static Actions functions. ActionRig puts a small network inside a window with key mappings,
 * clears the undo history and stores the tree as XML; tests then select nodes by id, act, and
 * compare the tree, the selection or the key's return value. Several tests undo everything and
 * expect the stored XML back, so an action that writes to the tree outside the undo manager makes
 * them fail. Tests that need a viewport, or a graph without mappings, use GraphRig directly
 * instead.
 */
#include "engine/foundation/ui/TopLevelWindowWithKeyMappings.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "lattix/core/containers/ContainerLayout.h"
#include "lattix/editor/CloneOptionComponent.h"
#include "lattix/editor/ContainerParameterComponent.h"
#include "lattix/editor/KeyboardPopup.h"
#include "lattix/editor/MacroParameterSlider.h"
#include "lattix/editor/ParameterPopup.h"
#include "lattix/editor/PropertyEditor.h"
#include "lattix/editor/RangeComponent.h"
#include "script_editor/ZoomableViewport.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTilePopup.h"
#include "tests/lattix/editor/EditorTestRig.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace lattix;
using namespace edtest;
using Actions = DspNetworkGraph::Actions;

namespace
{
/** chain "net" { chain "a" { gain "a1", gain "a2" }, gain "b", chain "c" { gain "c1" } } in a
    window with the graph's key mappings, undo on.
*/
struct ActionRig  : public juce::Component,
                    public orvo::TopLevelWindowWithKeyMappings
{
    // The order matters. The graph becomes a child of this window before any key is sent, and the
    // history is cleared and the XML taken last, so whatever building the rig wrote to the tree
    // belongs to the reference state and cannot be undone past it.
    explicit ActionRig (juce::ValueTree root = makeRoot()) : rig (root)
    {
        rig.network->setUndoEnabled (true);
        addAndMakeVisible (*rig.graph);
        setSize (800, 600);
        DspNetworkGraph::registerShortcuts (this);
        // After this, undoAll() stops exactly at the tree stored in the next line.
        rig.network->getUndoManager (true)->clearUndoHistory();
        first = rig.network->getValueTree().toXmlString();
    }

    static juce::ValueTree makeRoot()
    {
        // The arrow key, move and insert tests depend on this order. Read depth first it is net,
        // a, a1, a2, b, c, c1, and the direct children of "net" are a, b, c at indexes 0, 1, 2.
        return makeNode ("container.chain", "net", { makeNode ("container.chain", "a", { nettest::makeLinearGain ("a1"),
                                                                                          nettest::makeLinearGain ("a2") }),
                                                     nettest::makeLinearGain ("b"),
                                                     makeNode ("container.chain", "c", { nettest::makeLinearGain ("c1") }) });
    }

    // An empty File gives the window no path for stored key settings, so a user's own key changes
    // play no part here.
    juce::File getKeyPressSettingFile() const override  { return {}; }

    // Replaces the selection instead of adding to it. The ids have to exist in the network, and an
    // empty list leaves nothing selected.
    void select (std::initializer_list<const char*> ids)
    {
        auto& s = rig.network->getSelection();
        s.deselectAll();

        for (auto id : ids)
            s.addToSelection (rig.node (id));
    }

    // Gives an empty string both for no selection and for several selected nodes, so comparing it
    // with an id also proves that exactly one node is selected.
    juce::String selectedId() const
    {
        auto& s = rig.network->getSelection();
        return s.getNumSelected() == 1 ? s.getSelectedItem (0)->getId() : juce::String();
    }

    // Calls the graph's handler directly, so no keyboard focus is needed. The result tells whether
    // the key was taken; false means that it is passed on, which with JUCE lets a parent component
    // have it.
    bool press (const juce::KeyPress& k)    { return rig.graph->keyPressed (k); }

    // Lists the direct children in tree order, not deeper ones. A node without a "Nodes" child
    // gives an empty list, as looping over an invalid ValueTree does nothing.
    juce::StringArray childIds (const char* id) const
    {
        juce::StringArray ids;

        for (auto c : rig.node (id)->getValueTree().getChildWithName ("Nodes"))
            ids.add (c["ID"].toString());

        return ids;
    }

    // A missing "Folded" property reads as false here, while in the XML it differs from one stored
    // as false. That is why the undo checks compare whole trees and do not rely on this method.
    bool folded (const char* id) const      { return (bool) rig.node (id)->getValueTree()["Folded"]; }
    // Goes back one step at a time until undo() reports that there was nothing to take back.
    void undoAll()                          { while (rig.network->undo()) {} }
    juce::String tree() const               { return rig.network->getValueTree().toXmlString(); }

    // As a member it is destroyed before the window's base classes, so the graph leaves its parent
    // while that parent's Component part still exists.
    GraphRig rig;
    // The tree as XML at the end of construction, the state that a complete undo has to reach.
    juce::String first;
};
} // namespace

// Fold, bypass and delete run on the same node, so the later steps act on a tree the earlier ones
// have already changed. The command key with Z has to bring back the deleted node, and undoing the
// rest has to remove the added properties again, not merely set them to false, or the XML would
// differ.
TEST (GraphActions, KeysSelectFoldBypassDeleteAndAreUndoneByteForByte)
{
    ActionRig r;

    r.select ({ "b" });
    EXPECT_TRUE (r.press (juce::KeyPress ('f')));
    EXPECT_TRUE (r.folded ("b"));

    EXPECT_TRUE (r.press (juce::KeyPress ('q')));
    EXPECT_TRUE ((bool) r.rig.node ("b")->getValueTree()["Bypassed"]);

    EXPECT_TRUE (r.press (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_FALSE (r.childIds ("net").contains ("b"));
    // The deleted node has to leave the selection too, or a following action would still work on a
    // node that is no longer in the tree.
    EXPECT_EQ (r.rig.network->getSelection().getNumSelected(), 0);

    EXPECT_TRUE (r.press (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_TRUE (r.childIds ("net").contains ("b"));

    r.undoAll();
    EXPECT_EQ (r.tree(), r.first);

    // The delete emptied the selection, so "b" is selected once more to give escape something to
    // clear.
    r.select ({ "b" });
    EXPECT_TRUE (r.press (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (r.rig.network->getSelection().getNumSelected(), 0);
}

// An action with nothing to act on returns false, so the key stays available to other components.
// Duplicate is the exception: it takes the key, and the tree comparison shows that it still did
// nothing.
TEST (GraphActions, ActionsThatNeedASelectionPassTheKeyOnWithoutOne)
{
    ActionRig r;

    EXPECT_FALSE (r.press (juce::KeyPress ('f')));
    EXPECT_FALSE (r.press (juce::KeyPress ('q')));
    EXPECT_FALSE (r.press (juce::KeyPress ('p')));
    EXPECT_FALSE (r.press (juce::KeyPress ('c', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_FALSE (r.press (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_FALSE (r.press (juce::KeyPress ('x')));

    // The duplicate shortcut is taken without any change.
    EXPECT_TRUE (r.press (juce::KeyPress ('d', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (r.tree(), r.first);
}

TEST (GraphActions, UndoKeysPassOnWhileUndoIsOff)
{
    ActionRig r;
    // The rig switched undo on, so it has to be switched off here before the undo and redo keys
    // can be seen to pass through.
    r.rig.network->setUndoEnabled (false);
    EXPECT_FALSE (r.press (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_FALSE (r.press (juce::KeyPress ('y', juce::ModifierKeys::commandModifier, 0)));
}

// A bare GraphRig has no parent window with key mappings, so there is nothing to match the letter
// F against. Delete is still recognised, because it does not depend on a mapping.
TEST (GraphActions, WithoutKeyMappingsOnlyTheFixedKeysMatch)
{
    GraphRig rig (ActionRig::makeRoot());
    rig.network->getSelection().addToSelection (rig.node ("b"));

    EXPECT_FALSE (rig.graph->keyPressed (juce::KeyPress ('f')));
    EXPECT_FALSE ((bool) rig.node ("b")->getValueTree()["Folded"]);
    EXPECT_TRUE (rig.graph->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
}

// Moving up swaps "a2" with "a1". Moving up from the first place wraps round: "a" at index 0 of a,
// b, c goes behind the others and the order becomes b, c, a, with the container's children moving
// along with it.
TEST (GraphActions, ShiftArrowsMoveTheNodeAndShiftUpOnTheFirstMovesItToTheEnd)
{
    ActionRig r;

    r.select ({ "a2" });
    EXPECT_TRUE (r.press (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (r.childIds ("a"), juce::StringArray ({ "a2", "a1" }));

    r.select ({ "a" });
    EXPECT_TRUE (r.press (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (r.childIds ("net"), juce::StringArray ({ "b", "c", "a" }));

    r.undoAll();
    EXPECT_EQ (r.tree(), r.first);
}

// Up and down follow the depth-first order of the tree, crossing container borders in both
// directions, and select exactly one node.
TEST (GraphActions, ArrowsWalkThroughTheTreeAndSkipFoldedContainers)
{
    ActionRig r;
    struct Step { const char* from; int key; const char* to; };

    // Down from "a2", the last child of "a", leaves the container and reaches "b"; up from "b"
    // enters "a" again at its last child. Up from a first child, such as "a1" or "c1", selects the
    // container around it.
    for (auto s : { Step { "a", juce::KeyPress::downKey, "a1" }, Step { "a1", juce::KeyPress::downKey, "a2" },
                    Step { "a2", juce::KeyPress::downKey, "b" }, Step { "b", juce::KeyPress::upKey, "a2" },
                    Step { "c", juce::KeyPress::upKey, "b" }, Step { "a1", juce::KeyPress::upKey, "a" },
                    Step { "c1", juce::KeyPress::upKey, "c" } })
    {
        // Every row selects its own start, so a failing row does not upset the ones after it, and
        // the streamed id names the row that failed.
        r.select ({ s.from });
        EXPECT_TRUE (r.press (juce::KeyPress (s.key))) << s.from;
        EXPECT_EQ (r.selectedId(), s.to) << s.from;
    }

    // The children of a folded container are left out of the walk, so down from "a" now gives "b"
    // where the first row of the table gave "a1".
    r.rig.node ("a")->getValueTree().setProperty ("Folded", true, nullptr);
    r.select ({ "a" });
    EXPECT_TRUE (r.press (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (r.selectedId(), "b");

    r.select ({ "c1" });
    EXPECT_FALSE (r.press (juce::KeyPress (juce::KeyPress::downKey)));   // nothing after the last node
}

// addBookmark returns the index of the bookmark it wrote: 0 and 1 for two new names, and 0 again
// when the first name is reused. An empty name is refused with -1.
TEST (GraphActions, ABookmarkUnderAnExistingNameReplacesItsNodesUndoably)
{
    ActionRig r;
    r.select ({ "a", "b" });
    EXPECT_EQ (Actions::addBookmark (*r.rig.graph, "first"), 0);
    r.select ({ "c" });
    EXPECT_EQ (Actions::addBookmark (*r.rig.graph, "second"), 1);

    // A ValueTree is a handle on shared data, so this one also shows the later replacement and its
    // undo without being fetched again.
    auto bookmarks = r.rig.network->getValueTree().getChildWithName ("Bookmarks");
    ASSERT_EQ (bookmarks.getNumChildren(), 2);
    // The ids of the selected nodes are joined with semicolons in the order in which they were
    // selected.
    EXPECT_EQ (bookmarks.getChild (0)["Value"].toString(), "a;b");

    // Starts a separate undo step, so the single undo() further down takes back the replacement
    // and nothing from before it.
    r.rig.network->getUndoManager (true)->beginNewTransaction();
    r.select ({ "c1" });
    EXPECT_EQ (Actions::addBookmark (*r.rig.graph, "first"), 0);
    EXPECT_EQ (bookmarks.getChild (0)["Value"].toString(), "c1");

    r.rig.network->undo();
    EXPECT_EQ (bookmarks.getChild (0)["Value"].toString(), "a;b");
    EXPECT_EQ (bookmarks.getNumChildren(), 2);   // appending is not undone

    EXPECT_EQ (Actions::addBookmark (*r.rig.graph, ""), -1);
}

// The key opens a prompt for the name. An empty answer plays the cancel: the key still counts as
// taken, but the tree has to stay as it was.
TEST (GraphActions, TheBookmarkKeyAsksForANameAndACancelChangesNothing)
{
    ActionRig r;
    r.select ({ "b" });
    juce::String answer = "mine";
    // The lambda holds a reference to the local "answer", so assigning to that variable changes
    // the next reply without installing a new provider.
    orvo::MessageWithIcon::setAnswerProvider ([&] (auto, const juce::String&, const juce::String&) { return juce::var (answer); });

    EXPECT_TRUE (r.press (juce::KeyPress (juce::KeyPress::F11Key, juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (r.rig.network->getValueTree().getChildWithName ("Bookmarks").getChild (0)["ID"].toString(), "mine");

    answer = {};
    const auto before = r.tree();
    EXPECT_TRUE (r.press (juce::KeyPress (juce::KeyPress::F11Key, juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (r.tree(), before);
    // The provider is set on the class and outlives this test, while the variable it refers to
    // does not. Without this reset a later prompt would read a dead reference.
    orvo::MessageWithIcon::setAnswerProvider ({});
}

// Related nodes are the selected one and the containers around it. With "a1" selected, "a" and
// "net" stay open, while the sibling "a2" is folded, and so is "c1" although its container "c" is
// folded as well.
TEST (GraphActions, FoldUnselectedFoldsEverythingUnrelatedToTheSelection)
{
    ActionRig r;
    r.select ({ "a1" });
    EXPECT_TRUE (Actions::foldUnselected (*r.rig.graph));

    for (auto id : { "b", "c", "c1", "a2" })
        EXPECT_TRUE (r.folded (id)) << id;

    for (auto id : { "a", "a1", "net" })
        EXPECT_FALSE (r.folded (id)) << id;

    // Showing all unfolds every node again.
    EXPECT_TRUE (Actions::zoomToFit (*r.rig.graph));

    for (auto id : { "a", "a1", "a2", "b", "c", "c1" })
        EXPECT_FALSE (r.folded (id)) << id;

    // Neither action may leave a "Folded" property behind once undone, not even one with the value
    // false.
    r.undoAll();
    EXPECT_EQ (r.tree(), r.first);

    // The zooms both actions leave for later run while the graph is still there.
    orvo::testing::runMessageLoopFor (500);
}

// Checks each key's effect together with its description, so two texts swapped between the
// commands would be noticed although both keys still worked.
TEST (GraphActions, TheTwoF11ShortcutsAreDescribedByWhatTheyDo)
{
    ActionRig r;
    auto& keys = r.getKeyPressMappingSet();
    // Goes from the key to the command it is mapped to, and from there to the description that the
    // command manager holds for it.
    const auto describe = [&] (const juce::KeyPress& k)
    {
        return keys.getCommandManager().getDescriptionOfCommand (keys.findCommandForKeyPress (k));
    };

    const juce::KeyPress showAll (juce::KeyPress::F11Key);
    const juce::KeyPress foldOthers (juce::KeyPress::F11Key, juce::ModifierKeys::shiftModifier, 0);

    // The key mapping editor shows these texts next to the keys.
    r.select ({ "a1" });
    EXPECT_TRUE (r.press (foldOthers));
    EXPECT_TRUE (r.folded ("b"));
    EXPECT_EQ (describe (foldOthers), "Fold unselected nodes");

    EXPECT_TRUE (r.press (showAll));
    EXPECT_FALSE (r.folded ("b"));
    EXPECT_EQ (describe (showAll), "Show all nodes");

    orvo::testing::runMessageLoopFor (500);
}

// Runs three actions on a mixed selection, a container and a plain gain, then undoes them
// together. The properties they add have to be gone afterwards for the XML to match.
TEST (GraphActions, ColoursLockAndOrientationGoThroughTheUndoManager)
{
    ActionRig r;
    r.select ({ "a", "b" });

    EXPECT_TRUE (Actions::randomiseColours (*r.rig.graph));
    EXPECT_TRUE (r.rig.node ("a")->getValueTree().hasProperty ("NodeColour"));
    // The colour is stored as a 64-bit integer because an opaque ARGB value does not fit a signed
    // 32-bit one: 0xff000000 is 4278190080, above the limit of 2147483647. Hence the cast through
    // int64 down to uint32.
    EXPECT_EQ (juce::Colour ((juce::uint32) (juce::int64) r.rig.node ("b")->getValueTree()["NodeColour"]).getAlpha(), 255);

    EXPECT_TRUE (Actions::toggleLock (*r.rig.graph));
    EXPECT_TRUE ((bool) r.rig.node ("a")->getValueTree()["Locked"]);
    EXPECT_FALSE (r.rig.node ("b")->getValueTree().hasProperty ("Locked"));   // not a container

    EXPECT_TRUE (Actions::swapOrientation (*r.rig.graph));
    EXPECT_FALSE (ContainerLayout::isVertical (*r.rig.node ("a")));

    r.undoAll();
    EXPECT_EQ (r.tree(), r.first);
}

// The result is a container and a child index, where -1 stands for no particular slot. "b" has
// index 1 in "net", so the slot after it is 2; a selected container is itself the target.
TEST (GraphActions, TheCreateTargetIsTheSelectedContainerOrTheSlotAfterTheSelectedNode)
{
    ActionRig r;

    r.select ({ "a" });
    EXPECT_EQ (Actions::getInsertTarget (*r.rig.graph), std::make_pair (r.rig.node ("a"), -1));

    r.select ({ "b" });
    EXPECT_EQ (Actions::getInsertTarget (*r.rig.graph), std::make_pair (r.rig.node ("net"), 2));

    r.select ({});
    // The cast gives the pair the type of a node pointer; a plain nullptr would make it a pair of
    // another type.
    EXPECT_EQ (Actions::getInsertTarget (*r.rig.graph), std::make_pair ((NodeBase*) nullptr, -1));
}

// Cables are shown and probe mode is off at first. Those two flags live on the graph object,
// whereas the comments flag is a property of the network's tree.
TEST (GraphActions, ToggleCablesAndProbeModeFlipTheGraphsFlags)
{
    ActionRig r;
    EXPECT_TRUE (r.press (juce::KeyPress ('c')));
    EXPECT_FALSE (r.rig.graph->showCables);
    EXPECT_TRUE (Actions::toggleProbeMode (*r.rig.graph));
    EXPECT_TRUE (r.rig.graph->probeMode);

    EXPECT_TRUE (Actions::toggleComments (*r.rig.graph));
    EXPECT_TRUE ((bool) r.rig.network->getValueTree()["ShowComments"]);
}

// One action both opens and closes the popup, depending on whether it is already shown.
TEST (GraphActions, TheParameterButtonOpensAndClosesTheRootParameterPopupInTheTile)
{
    ActionRig r;
    orvo::FloatingTile tile (nullptr, nullptr);
    tile.setSize (800, 600);
    // Adding the graph to the tile takes it out of the rig's window, since a JUCE component has
    // one parent at a time.
    tile.addAndMakeVisible (*r.rig.graph);

    EXPECT_TRUE (Actions::showParameterPopup (*r.rig.graph));
    ASSERT_NE (tile.getCurrentPopup(), nullptr);
    EXPECT_NE (dynamic_cast<ParameterPopup*> (tile.getCurrentPopup()->getComponent()), nullptr);

    EXPECT_TRUE (Actions::showParameterPopup (*r.rig.graph));
    // The popup is looked for after settle() and not straight after the call, so a close that
    // finishes through the message queue is accepted too.
    r.rig.settle();
    EXPECT_EQ (tile.getCurrentPopup(), nullptr);

    tile.removeChildComponent (r.rig.graph.get());

    // Without a tile there is nowhere to show it.
    EXPECT_TRUE (Actions::showParameterPopup (*r.rig.graph));
}

// Writes the marked parameters as a script object and reads it back, so both directions have to
// agree on the "node.parameter" keys.
TEST (GraphActions, TheProbeListNamesMarkedParametersAndReadsBackAsData)
{
    ActionRig r;
    auto* gain = r.rig.node ("b")->getParameterFromIndex (0);
    gain->isMarked = true;
    // -12.5 has an exact binary form, so the way through text and back does not blur the
    // comparison.
    gain->setValueSync (-12.5);

    const auto text = Actions::createParameterListText (*r.rig.network);
    EXPECT_TRUE (text.startsWith ("// Set the properties of this object to the parameter values\nvar data = "));
    EXPECT_TRUE (text.endsWith (";"));

    juce::var data;
    ASSERT_TRUE (Actions::parseParameterListText (text, data).wasOk());
    const auto key = "b." + gain->getId();
    EXPECT_DOUBLE_EQ ((double) data[juce::Identifier (key)], -12.5);
    // A single entry proves that parameters which are not marked stay out of the list.
    EXPECT_EQ (data.getDynamicObject()->getProperties().size(), 1);

    // Valid text has to assign an object: a plain number after the equals sign fails, and so does
    // a statement of another kind.
    EXPECT_TRUE (Actions::parseParameterListText ("var data = 5;", data).failed());
    EXPECT_TRUE (Actions::parseParameterListText ("Engine.doSomething();", data).failed());
}

// A parser that calls itself for each bracket could run out of stack on this input. The text has
// to be refused through the result, without a crash.
TEST (GraphActions, PastedParameterTextNestedAHundredThousandDeepFailsCleanly)
{
    juce::var data;

    // The endings leave the brackets open, close a single one of them, or finish the statement
    // with its semicolon, so the refusal may not depend on how the text ends.
    for (auto* tail : { "", "]", ";" })
        EXPECT_TRUE (Actions::parseParameterListText ("var data = " + juce::String::repeatedString ("[", 100000) + tail, data).failed()) << tail;
}

// Strings together edits made through different parts of the editor: browser, range overlay, macro
// toolbar, cable drop, clone options and keys. Each has to change the tree, and undoing the whole
// session has to give the starting XML, so one edit that bypasses the undo manager is enough to
// fail it.
TEST (GraphActions, AnEditSessionThroughTheEditorIsUndoneToTheFirstTreeByteForByte)
{
    // the usual tree with a clone container of one clone at its end
    auto root = ActionRig::makeRoot();
    auto clone = makeNode ("container.clone", "cl", { makeNode ("container.chain", "k0", { nettest::makeLinearGain ("k0g") }) });
    root.getChildWithName ("Nodes").addChild (clone, -1, nullptr);
    ActionRig r (root);
    // One snapshot per checked step; the first is the state before any edit.
    std::vector<juce::String> trees { r.tree() };
    // Compares the tree with the previous snapshot and stores it either way. Call it once after
    // each edit, or the change of one edit would be credited to another.
    const auto changed = [&]
    {
        const auto now = r.tree();
        const auto differs = now != trees.back();
        trees.push_back (now);
        return differs;
    };

    // A node from the browser, after the selected "b".
    r.select ({ "b" });
    // With "b" at index 1 this gives "net" and 2, the place where the new node is looked up below.
    auto [container, index] = Actions::getInsertTarget (*r.rig.graph);
    KeyboardPopup browser (container, index);
    browser.setSearch ("container.split");
    // The key is delivered as if it came from the search field, and return accepts the entry that
    // was found.
    browser.keyPressed (juce::KeyPress (juce::KeyPress::returnKey), &browser.getSearchField());
    r.rig.settle();
    EXPECT_TRUE (changed());
    // Four children, a, b, c and cl, plus the new one.
    EXPECT_EQ (r.childIds ("net").size(), 5);
    // The id is given to the node on insertion, so it is read from the tree and kept for the
    // delete at the end.
    const auto newId = r.childIds ("net")[2];

    // A range changed on the knob of "b".
    auto* b = dynamic_cast<DefaultParameterNodeComponent*> (r.rig.component ("b"));
    ASSERT_NE (b, nullptr);
    auto* knob = b->getSlider (0);
    knob->setBounds (0, 0, 100, 72);   // room for the overlay, whatever the node's box
    knob->showRangeComponent (false);
    auto& overlay = *knob->getRangeComponent();
    // The grip is the left end of the range bar at half its height.
    const auto handle = juce::Point<float> (overlay.getRangeBarArea (true).getX(), overlay.getRangeBarArea (true).getCentreY());
    overlay.mouseDown (mouseAt (overlay, handle, handle));
    // Pulls the left end 20 pixels to the right. Press, drag and release are sent in this order,
    // each with the press position, so the overlay sees one complete gesture.
    overlay.mouseDrag (mouseAt (overlay, handle + juce::Point<float> (20.0f, 0.0f), handle, juce::ModifierKeys::leftButtonModifier, true));
    overlay.mouseUp (mouseAt (overlay, handle + juce::Point<float> (20.0f, 0.0f), handle, juce::ModifierKeys::leftButtonModifier, true));
    EXPECT_TRUE (changed());

    // A macro added to "a" from its parameter area, then dropped on the knob of "a1".
    {
        auto* a = dynamic_cast<ContainerComponent*> (r.rig.component ("a"));
        ASSERT_NE (a, nullptr);
        auto* toolbar = dynamic_cast<ContainerComponent::MacroToolbar*> (a->getParameterComponent()->getToolbar());
        ASSERT_NE (toolbar, nullptr);
        // Answers the name prompt with "M". The provider is removed right after the click so that
        // it cannot reply to a later prompt.
        orvo::MessageWithIcon::setAnswerProvider ([] (auto, const juce::String&, const juce::String&) { return juce::var ("M"); });
        toolbar->buttonClicked (&toolbar->addButton);
        orvo::MessageWithIcon::setAnswerProvider ({});
        r.rig.settle();
        EXPECT_TRUE (changed());

        // Looked up again after settle(), because a component rebuilt by the edit would leave the
        // earlier pointer dangling.
        a = dynamic_cast<ContainerComponent*> (r.rig.component ("a"));
        auto* macro = dynamic_cast<MacroParameterSlider*> (a->getParameterComponent()->getSlider (0));
        auto* a1 = dynamic_cast<DefaultParameterNodeComponent*> (r.rig.component ("a1"))->getSlider (0);
        ASSERT_NE (macro, nullptr);
        ASSERT_NE (a1, nullptr);

        // Takes the description from the macro's own dragger, so the knob receives what a real
        // drag would carry.
        const juce::DragAndDropTarget::SourceDetails drop (macro->dragger.createDragDescription(), &macro->dragger, {});
        // JUCE asks a target for its interest before it delivers a drop, and the test keeps to
        // that order.
        ASSERT_TRUE (a1->isInterestedInDragSource (drop));
        a1->itemDropped (drop);
        EXPECT_TRUE (changed());
        EXPECT_TRUE ((bool) a1->getParameterTree()["Automated"]);
    }

    // The clone duplicated into three clones from its clone options.
    {
        auto* cl = dynamic_cast<ContainerComponent*> (r.rig.component ("cl"));
        ASSERT_NE (cl, nullptr);
        auto* options = dynamic_cast<CloneOptionComponent*> (cl->getParameterComponent()->getToolbar());
        ASSERT_NE (options, nullptr);
        orvo::MessageWithIcon::setAnswerProvider ([] (auto, const juce::String&, const juce::String&) { return juce::var ("3"); });
        options->buttonClicked (&options->duplicateButton);
        orvo::MessageWithIcon::setAnswerProvider ({});
        r.rig.settle();
        EXPECT_TRUE (changed());
        // The answer is the total wanted and not the number to add: one clone and the answer 3 end
        // in three children, not four.
        EXPECT_EQ (r.childIds ("cl").size(), 3);
    }

    // Fold and bypass "b", delete the new node.
    EXPECT_TRUE (r.press (juce::KeyPress ('f')));
    EXPECT_TRUE (changed());
    EXPECT_TRUE (r.press (juce::KeyPress ('q')));
    EXPECT_TRUE (changed());
    r.rig.settle();
    r.select ({ newId.toRawUTF8() });
    EXPECT_TRUE (r.press (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_TRUE (changed());
    EXPECT_FALSE (r.childIds ("net").contains (newId));

    r.undoAll();
    EXPECT_EQ (r.tree(), trees.front());
}

// Covers the whole path from the action through the viewport's overlay to the inserted node. The
// viewport is declared after the rig and so is destroyed while the network still exists.
TEST (GraphActions, CreateNodeOpensTheBrowserAsTheViewportsModalWindowAtTheInsertRuler)
{
    GraphRig rig (ActionRig::makeRoot());
    // After release() the rig's own pointer is null, so the graph is reached through this raw
    // pointer from here on.
    auto* graph = rig.graph.release();
    orvo::ZoomableViewport viewport (graph);
    viewport.setSize (1600, 1200);
    rig.network->getSelection().addToSelection (rig.node ("b"));

    EXPECT_TRUE (Actions::createNode (*graph));
    auto* browser = dynamic_cast<KeyboardPopup*> (viewport.getCurrentModalWindow());
    ASSERT_NE (browser, nullptr);

    // Return inserts the chosen node after "b", and the overlay goes.
    browser->setSearch ("container.chain");
    browser->keyPressed (juce::KeyPress (juce::KeyPress::returnKey), &browser->getSearchField());
    // Lets the message loop run briefly, since the overlay is checked for being gone below.
    orvo::testing::runMessageLoopFor (50);

    auto nodes = rig.node ("net")->getValueTree().getChildWithName ("Nodes");
    // Three children and the new one. "b" keeps index 1, which shows that the node went in behind
    // it and not before it.
    EXPECT_EQ (nodes.getNumChildren(), 4);
    EXPECT_EQ (nodes.getChild (1)["ID"].toString(), "b");
    EXPECT_EQ (viewport.getCurrentModalWindow(), nullptr);
}

// The key is reported as taken when the zoom really changes. Without a viewport, or at the lower
// limit, it is passed on.
TEST (GraphActions, CtrlPlusAndMinusZoomTheViewportAndReportAChange)
{
    GraphRig rig (ActionRig::makeRoot());
    EXPECT_FALSE (rig.graph->keyPressed (juce::KeyPress ('+', juce::ModifierKeys::commandModifier, 0)));   // no viewport

    auto* graph = rig.graph.release();
    orvo::ZoomableViewport viewport (graph);
    viewport.setSize (800, 600);
    const auto before = viewport.getZoomFactor();

    EXPECT_TRUE (graph->keyPressed (juce::KeyPress ('+', juce::ModifierKeys::commandModifier, 0)));
    // One step multiplies by 1.1, and the opposite key divides by the same factor, which brings
    // back the starting zoom within float rounding.
    EXPECT_NEAR (viewport.getZoomFactor(), before * 1.1f, 1.0e-4f);
    EXPECT_TRUE (graph->keyPressed (juce::KeyPress ('-', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_NEAR (viewport.getZoomFactor(), before, 1.0e-4f);

    // Forty steps divide by about 45, so a start at 1.0 would fall to roughly 0.02 without a
    // limit. The zoom has to stop at 0.25 instead.
    for (int i = 0; i < 40; ++i)
        graph->keyPressed (juce::KeyPress ('-', juce::ModifierKeys::commandModifier, 0));

    EXPECT_NEAR (viewport.getZoomFactor(), 0.25f, 1.0e-4f);
    EXPECT_FALSE (graph->keyPressed (juce::KeyPress ('-', juce::ModifierKeys::commandModifier, 0)));
}

// The display can be switched by its own action or by changing the shown root. A null root means
// the network's root, and showing that switches it off.
TEST (GraphActions, TheSignalDisplayFlipsWithItsActionAndFollowsTheShownRoot)
{
    ActionRig r;
    auto& network = *r.rig.network;
    EXPECT_FALSE (network.isSignalDisplayEnabled());

    EXPECT_TRUE (Actions::toggleSignalDisplay (*r.rig.graph));
    EXPECT_TRUE (network.isSignalDisplayEnabled());
    EXPECT_TRUE (Actions::toggleSignalDisplay (*r.rig.graph));
    EXPECT_FALSE (network.isSignalDisplayEnabled());

    // a shown sub-root switches it on, the network root off again
    r.rig.graph->setCurrentRootNode (r.rig.node ("a"), false);
    EXPECT_TRUE (network.isSignalDisplayEnabled());
    r.rig.graph->setCurrentRootNode (nullptr, false);
    EXPECT_FALSE (network.isSignalDisplayEnabled());
}

// Without a selection the editor opens for the network, yet the action returns false, so an open
// editor does not mean that the key was taken.
TEST (GraphActions, EditPropertiesWithoutASelectionShowsTheNetworksPropertiesAndPassesTheKeyOn)
{
    GraphRig rig (ActionRig::makeRoot());
    auto* graph = rig.graph.release();
    orvo::ZoomableViewport viewport (graph);
    viewport.setSize (1600, 1200);
    rig.network->getValueTree().setProperty ("AllowCompilation", true, nullptr);
    rig.network->getValueTree().setProperty ("FactoryPath", "hidden", nullptr);

    EXPECT_FALSE (Actions::editNodeProperties (*graph));
    auto* editor = dynamic_cast<PropertyEditor*> (viewport.getCurrentModalWindow());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getName(), "Edit Network Properties");

    // the network tree's properties less "ID"
    juce::StringArray names;

    // Property rows are picked out by type, as the panel may hold other children too.
    for (auto* c : editor->getPanel().getChildren())
        if (auto* p = dynamic_cast<juce::PropertyComponent*> (c))
            names.add (p->getName());

    EXPECT_FALSE (names.contains ("ID"));
    EXPECT_FALSE (names.contains ("FactoryPath"));
    EXPECT_TRUE (names.contains ("AllowCompilation"));
    // Every property of the tree has a row except "ID" and "FactoryPath", hence the two taken off.
    // The streamed names show which row is missing or extra.
    EXPECT_EQ (names.size(), rig.network->getValueTree().getNumProperties() - 2) << names.joinIntoString (",");

    // with a selection the node's own menu action is asked, which opens nothing
    viewport.setCurrentModalWindow (nullptr, {});
    rig.network->getSelection().addToSelection (rig.node ("b"));
    EXPECT_TRUE (Actions::editNodeProperties (*graph));
    EXPECT_EQ (viewport.getCurrentModalWindow(), nullptr);
}

namespace
{
/** A window with key mappings that registers nothing itself, as the shipped editor's is. */
struct PlainWindow  : public juce::Component,
                      public orvo::TopLevelWindowWithKeyMappings
{
    juce::File getKeyPressSettingFile() const override  { return {}; }
};

// The counterpart of the test without key mappings: a window of the right type somewhere above the
// graph is enough, even with a wrapper between them and no call to registerShortcuts().
TEST (GraphActions, TheLetterKeysWorkInAWindowThatRegistersNothing)
{
    GraphRig rig (ActionRig::makeRoot());
    rig.network->setUndoEnabled (true);

    // Inside a wrapper inside the window, as the editor places it.
    PlainWindow window;
    juce::Component wrapper;
    window.setSize (800, 600);
    window.addAndMakeVisible (wrapper);
    wrapper.addAndMakeVisible (*rig.graph);

    auto& s = rig.network->getSelection();
    s.addToSelection (rig.node ("b"));

    EXPECT_TRUE (rig.graph->keyPressed (juce::KeyPress ('f')));
    EXPECT_TRUE ((bool) rig.node ("b")->getValueTree()["Folded"]);
    EXPECT_TRUE (rig.graph->keyPressed (juce::KeyPress ('q')));
    EXPECT_TRUE ((bool) rig.node ("b")->getValueTree()["Bypassed"]);

    // The rig owns the graph and outlives both the wrapper and the window, so the graph is taken
    // out before they go.
    wrapper.removeChildComponent (rig.graph.get());
}
} // namespace

namespace
{
// The area to zoom to is the selected node's box, and a macro's box is added to it once that macro
// is in edit mode.
TEST (GraphActions, TheZoomToTheSelectionTakesTheMacrosInEditMode)
{
    auto k = makeNode ("container.chain", "k", { nettest::makeLinearGain ("a"), nettest::makeLinearGain ("b") });
    juce::ValueTree p ("Parameter");
    p.setProperty ("ID", "M", nullptr);
    p.setProperty ("MinValue", 0.0, nullptr);
    p.setProperty ("MaxValue", 1.0, nullptr);
    p.setProperty ("Value", 0.5, nullptr);
    k.getOrCreateChildWithName ("Parameters", nullptr).addChild (p, -1, nullptr);
    // Shows the container's parameter area, without which there would be no visible macro slider
    // to find.
    k.setProperty ("ShowParameters", true, nullptr);

    GraphRig rig (makeNode ("container.chain", "net", { k }));
    rig.network->getSelection().addToSelection (rig.node ("b"));

    MacroParameterSlider* macro = nullptr;
    // Searches all levels below the graph. It is a std::function because the lambda has to call
    // itself, and the last match would win, which is harmless with one macro in the tree.
    std::function<void (juce::Component&)> find = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (auto* m = dynamic_cast<MacroParameterSlider*> (child))
                macro = m;

            find (*child);
        }
    };

    find (*rig.graph);
    ASSERT_NE (macro, nullptr);
    ASSERT_TRUE (macro->isVisible());

    // The two components have different parents, so both boxes are converted to graph coordinates
    // before they are compared.
    const auto macroArea = rig.graph->getLocalArea (macro->getParentComponent(), macro->getBounds());
    const auto nodeArea = rig.graph->getLocalArea (rig.component ("b")->getParentComponent(), rig.component ("b")->getBounds());
    // If the node's box already held the macro, the union would equal the box and the last check
    // would prove nothing.
    ASSERT_FALSE (nodeArea.contains (macroArea));

    EXPECT_EQ (rig.graph->getSelectionArea(), nodeArea) << "a macro outside edit mode is left out";

    macro->setEditEnabled (true);
    EXPECT_EQ (rig.graph->getSelectionArea(), nodeArea.getUnion (macroArea));
}
} // namespace
