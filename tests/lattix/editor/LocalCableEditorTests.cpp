/*
 * Checks the editor of a local cable node and the list item that stands for all cables sharing one
 * id. The networks are built as value trees first and then loaded by a GraphRig, so the tests can
 * follow a change from the user interface down to the stored "LocalId" property. The editor tests
 * step the UI updater by hand and place the editor in a node view where it needs the network. The
 * list item tests cover counting, value display, selection and the conversion back to direct
 * connections.
 */
#include "lattix/core/InterpretedCableNode.h"
#include "lattix/core/LocalCableConversion.h"
#include "lattix/editor/LocalCableEditor.h"
#include "lattix/editor/LocalCableListItem.h"
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/editor/EditorTestRig.h"

#include <gtest/gtest.h>

using namespace lattix;
using namespace edtest;

namespace
{
// The id under which cables are grouped is the "LocalId" property, not the node's own ID. No undo
// manager is passed, as the tree belongs to no network yet.
juce::ValueTree makeLocalCable (const char* id, const char* localId)
{
    auto t = makeNode ("routing.local_cable", id);
    juce::ValueTree properties ("Properties");
    juce::ValueTree p ("Property");
    p.setProperty ("ID", "LocalId", nullptr);
    p.setProperty ("Value", localId, nullptr);
    properties.appendChild (p, nullptr);
    t.appendChild (properties, nullptr);
    return t;
}

// Registers the factories before returning the tree. As the call is the argument of the GraphRig
// constructor, they are in place before the graph is built.
juce::ValueTree makeCableNetwork()
{
    NodeLibrary::registerFactories();
    return makeNode ("container.chain", "net", { makeLocalCable ("a1", "a"), makeLocalCable ("a2", "a"), makeLocalCable ("b1", "b") });
}

/** A graph of three local cables (ids "a", "a", "b"), with an editor for "a1" in its node view. */
struct CableEditorRig  : public GraphRig
{
    // If the node is not an interpreted cable node, `editor` stays null, so the tests assert on it
    // before use.
    CableEditorRig() : GraphRig (makeCableNetwork())
    {
        network->setUndoEnabled (true);
        auto* n = dynamic_cast<InterpretedCableNode*> (node ("a1"));

        if (n != nullptr)
        {
            // Casts to the concrete cable first and then to its base, so the compiler can adjust
            // the address if the base does not sit at the start of the object.
            auto* cable = static_cast<routing::local_cable_base*> (static_cast<routing::local_cable*> (n->getObjectPtr()));
            editor = std::make_unique<routing::local_cable_base::editor> (cable, &updater);
        }
    }

    // The editor refers to the cable and the updater, so it is deleted here, before the members
    // and the GraphRig base are torn down.
    ~CableEditorRig()
    {
        editor = nullptr;
        settle();
    }

    // Declared before `editor`, because the editor is constructed with its address and must not
    // outlive it.
    orvo::PooledUIUpdater updater { false };
    std::unique_ptr<routing::local_cable_base::editor> editor;
};
} // namespace

TEST (LocalCableEditor, LaysOutTheNameRowAndShowsNewOnlyWhileNoIdIsChosen)
{
    CableEditorRig rig;
    ASSERT_NE (rig.editor, nullptr);
    auto& e = *rig.editor;
    e.resized();

    // The numbers fit together: 28 for the button plus 100 for the box make 128 across, and 28 +
    // 10 + 28 make 66 down, with the dragger starting at 38.
    EXPECT_EQ (e.getBounds().getWidth(), 128);
    EXPECT_EQ (e.getHeight(), 66);
    EXPECT_EQ (e.comboBox.getBounds(), juce::Rectangle<int> (28, 0, 100, 28));
    EXPECT_EQ (e.newButton.getBounds(), juce::Rectangle<int> (4, 4, 20, 20));
    EXPECT_EQ (e.dragger.getBounds(), juce::Rectangle<int> (0, 38, 128, 28));
    // "a1" does have the id "a", but the box is still empty as the updater has not run, and the
    // box's text decides which button is shown.
    EXPECT_TRUE (e.newButton.isVisible());
    EXPECT_FALSE (e.debugButton.isVisible());

    // No notification is sent, so the box's change callback does not run, and resized() is called
    // by hand to update the buttons.
    e.comboBox.setText ("a", juce::dontSendNotification);
    e.resized();
    EXPECT_FALSE (e.newButton.isVisible());
    EXPECT_TRUE (e.debugButton.isVisible());
    EXPECT_EQ (e.debugButton.getTooltip(), "Show all connected local_cable nodes");
}

TEST (LocalCableEditor, TakesTheNetworksIdsOnlyOnceItSitsInANodeView)
{
    CableEditorRig rig;
    ASSERT_NE (rig.editor, nullptr);

    // Without a node view as parent the tick leaves the box uninitialised; the same tick fills it
    // once the editor has been added below.
    rig.updater.timerCallback();
    EXPECT_FALSE (rig.editor->comboBox.isInitialised());

    rig.component ("a1")->addAndMakeVisible (*rig.editor);
    rig.updater.timerCallback();
    EXPECT_TRUE (rig.editor->comboBox.isInitialised());
    // Three cables but two items, since "a1" and "a2" share the id "a".
    EXPECT_EQ (rig.editor->comboBox.getNumItems(), 2);
    EXPECT_EQ (rig.editor->comboBox.getItemText (0), "a");
    EXPECT_EQ (rig.editor->comboBox.getItemText (1), "b");
    // A parent component does not own its children, so the editor is taken out of the view before
    // the rig deletes it.
    rig.component ("a1")->removeChildComponent (rig.editor.get());
}

TEST (LocalCableEditor, ANewIdIsStoredUndoablyAndAnEmptyOneChangesNothing)
{
    CableEditorRig rig;
    ASSERT_NE (rig.editor, nullptr);
    // A ValueTree is a handle to shared data, so `p` shows each later change and undo without
    // being fetched again.
    auto p = rig.node ("a1")->getValueTree().getChildWithName ("Properties").getChildWithProperty ("ID", "LocalId");
    auto* um = rig.network->getUndoManager();
    // With an empty history, canUndo() tells whether the empty id recorded any action at all.
    um->clearUndoHistory();

    rig.editor->setLocalId ({});
    EXPECT_EQ (p["Value"].toString(), "a");
    EXPECT_FALSE (um->canUndo());

    rig.editor->setLocalId ("fresh");
    EXPECT_EQ (p["Value"].toString(), "fresh");
    um->undo();
    EXPECT_EQ (p["Value"].toString(), "a");
}

TEST (LocalCableEditor, ShowingTheCablesSelectsThoseOfTheShownId)
{
    CableEditorRig rig;
    ASSERT_NE (rig.editor, nullptr);
    // The editor of "a1" is put in the view of "b1", whose own id is "b", to show that the text in
    // the box decides what is selected, not the surrounding node.
    rig.component ("b1")->addAndMakeVisible (*rig.editor);
    rig.editor->comboBox.setText ("a", juce::dontSendNotification);

    rig.editor->showCablesOfCurrentId();
    auto& s = rig.network->getSelection();
    EXPECT_EQ (s.getNumSelected(), 2);
    EXPECT_TRUE (s.isSelected (rig.node ("a1")));
    EXPECT_TRUE (s.isSelected (rig.node ("a2")));
    rig.component ("b1")->removeChildComponent (rig.editor.get());
    s.deselectAll();
}

//==============================================================================
TEST (LocalCableListItem, CountsTheCablesOfItsIdShowsTheirValueAndSelectsThemOnClick)
{
    GraphRig rig (makeCableNetwork());
    routing::local_cable_base::ListItem item (rig.network, "a");
    EXPECT_EQ (item.getName(), "a");
    EXPECT_EQ (item.numConnections, 2);
    EXPECT_EQ (item.getNormalisedValue(), 0.0);

    // Only "a2" is set, yet the item reports the value, as it stands for the id and not for a
    // single node.
    rig.node ("a2")->getParameterFromName ("Value")->setValueSync (0.5);
    EXPECT_NEAR (item.getNormalisedValue(), 0.5, 1e-6);

    // The inner circle is filled in the id's colour at the value as alpha.
    item.setSize (200, 24);
    // With a height of 24, (12, 12) is the middle of the circle at the left edge. The value 0.5
    // gives an alpha of about 127.5, and the tolerance of 30 leaves room for rendering.
    auto centre = paint (item).getPixelAt (12, 12);
    EXPECT_NEAR (centre.getAlpha(), 0.5f * 255.0f, 30.0f);

    item.mouseDown (mouseAt (item, { 50.0f, 10.0f }, { 50.0f, 10.0f }));
    auto& s = rig.network->getSelection();
    EXPECT_EQ (s.getNumSelected(), 2);
    EXPECT_TRUE (s.isSelected (rig.node ("a1")));
    EXPECT_TRUE (s.isSelected (rig.node ("a2")));
    s.deselectAll();

    // An id without any cable still gives a usable item, with a count of zero.
    routing::local_cable_base::ListItem none (rig.network, "nobody");
    EXPECT_EQ (none.numConnections, 0);
}

TEST (LocalCableListItem, TheRightClickMenuReplacesTheCableByDirectConnectionsInOneUndoableStep)
{
    NodeLibrary::registerFactories();

    // A macro "Volume" of the root feeds the gain of "g1".
    auto root = makeNode ("container.chain", "net", { nettest::makeLinearGain ("g1") });
    juce::ValueTree macro ("Parameter");
    macro.setProperty ("ID", "Volume", nullptr);
    macro.setProperty ("MinValue", 0.0, nullptr);
    macro.setProperty ("MaxValue", 1.0, nullptr);
    macro.setProperty ("Value", 0.0, nullptr);
    juce::ValueTree connection ("Connection");
    connection.setProperty ("NodeId", "g1", nullptr);
    connection.setProperty ("ParameterId", "Gain", nullptr);
    macro.getOrCreateChildWithName ("Connections", nullptr).appendChild (connection, nullptr);
    root.getOrCreateChildWithName ("Parameters", nullptr).appendChild (macro, nullptr);

    GraphRig rig (root);
    rig.network->setUndoEnabled (true);
    // Keeps a handle to the macro's connection list, which stays usable while its children are
    // replaced by the two conversions.
    auto connections = rig.network->getRootNode()->getValueTree().getChildWithName ("Parameters").getChild (0).getChildWithName ("Connections");
    // The callback supplies the id for the new cables, so the later lookups can rely on "vol_v".
    // The single connection turns into two cable nodes.
    LocalCableConversion::convertConnectionToLocalCable (*rig.network, connections.getChild (0), [] (const juce::String&) { return juce::String ("vol_v"); });
    ASSERT_EQ (LocalCableConversion::findLocalCableTrees (rig.network->getValueTree(), "vol_v").size(), 2);

    // Taken after the first conversion, so it is the state a single undo has to reach.
    const auto withCable = rig.network->getValueTree().toXmlString();
    routing::local_cable_base::ListItem item (rig.network, "vol_v");
    ASSERT_EQ (item.numConnections, 2);

    // The menu is created without being shown, and its item ID 1 is the result passed to
    // performMenuResult() below, as if the user had chosen it.
    auto menu = routing::local_cable_base::ListItem::createContextMenu();
    ASSERT_EQ (menu.getNumItems(), 1);
    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().itemID, 1);
    EXPECT_EQ (it.getItem().text, "Replace local cable with direct connections");

    item.performMenuResult (1);
    EXPECT_TRUE (LocalCableConversion::findLocalCableTrees (rig.network->getValueTree(), "vol_v").isEmpty());
    ASSERT_EQ (connections.getNumChildren(), 1);
    EXPECT_EQ (connections.getChild (0)["NodeId"].toString(), "g1");
    EXPECT_EQ (connections.getChild (0)["ParameterId"].toString(), "Gain");

    // One undo brings the cables back, not the conversion before them.
    rig.network->getUndoManager()->undo();
    EXPECT_EQ (rig.network->getValueTree().toXmlString(), withCable);
    rig.settle();
}
