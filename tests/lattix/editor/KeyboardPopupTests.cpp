/*
 * Drives the node browser popup by search text, key presses, tags and direct calls, then checks
 * the shown rows, the selection and the network's value tree. Most tests build a fresh BrowserRig,
 * whose network has one node in use and one unused, so the expected rows and insert positions are
 * known in advance. Filtering, selection and insertion build on each other: the search text
 * narrows the rows and selects one, and Return inserts that one at the index given to the popup.
 * The rig's XML snapshot shows whether a step left the network untouched or could be undone
 * completely. Layout and painting are checked by exact bounds and by sampled pixels.
 */
#include "lattix/editor/KeyboardPopup.h"
#include "tests/lattix/editor/EditorTestRig.h"

#include <gtest/gtest.h>

using namespace lattix;
using namespace edtest;

namespace
{
/** chain "net" { gain "g" } with undo on, a node "spare" that is in no tree, and a browser for
    the root at index 1.
*/
struct BrowserRig
{
    // The order matters. The undo history is cleared after "spare" is created, so undoing
    // everything later ends at the state stored in `first`, with "spare" still there. The
    // clipboard is emptied before the popup is built, because a copied node on it would take the
    // first row.
    BrowserRig() : rig (makeNode ("container.chain", "net", { nettest::makeLinearGain ("g") }))
    {
        rig.network->setUndoEnabled (true);
        rig.network->create ("container.chain", "spare");
        rig.network->getUndoManager (true)->clearUndoHistory();
        first = rig.network->getValueTree().toXmlString();
        juce::SystemClipboard::copyTextToClipboard ({});
        popup = std::make_unique<KeyboardPopup> (rig.network->getRootNode(), 1);
    }

    KeyboardPopup::PopupList& list()    { return popup->getList(); }

    // Reads the items the list holds at the moment, so the result follows the current filter.
    juce::StringArray shownRows()
    {
        juce::StringArray rows;

        for (int i = 0; i < list().getNumItems(); ++i)
            rows.add (list().getItem (i)->getEntry().display);

        return rows;
    }

    // An empty string stands for no selection, so tests can compare without a null check.
    juce::String selectedRow()
    {
        auto* item = list().getSelectedItem();
        return item != nullptr ? item->getEntry().display : juce::String();
    }

    // Follows the order of the "Nodes" child tree, so a position in the result is the node's index
    // in the root.
    juce::StringArray rootChildren() const
    {
        juce::StringArray ids;

        for (auto c : rig.network->getRootNode()->getValueTree().getChildWithName ("Nodes"))
            ids.add (c["ID"].toString());

        return ids;
    }

    // Hands the key straight to the popup with the search field as its origin, so no window or
    // keyboard focus is needed.
    bool key (int code)     { return popup->keyPressed (juce::KeyPress (code), &popup->getSearchField()); }

    GraphRig rig;
    juce::String first;
    // Declared after `rig`, so it is destroyed first, while the network it was built on still
    // exists.
    std::unique_ptr<KeyboardPopup> popup;
};
} // namespace

TEST (KeyboardPopup, ListsTheUnusedNodesAndThenEveryNodeTypeWithAnEmptySearch)
{
    BrowserRig r;
    const auto paths = r.rig.network->getAllModuleIds();
    ASSERT_FALSE (paths.isEmpty());

    const auto rows = r.shownRows();
    // The extra row is "spare", which shifts the node types by one: paths[0] is found in rows[1].
    ASSERT_EQ (rows.size(), paths.size() + 1);
    EXPECT_EQ (rows[0], "spare");
    EXPECT_EQ (r.list().getItem (0)->getEntry().type, 1);

    for (int i = 0; i < paths.size(); ++i)
        EXPECT_EQ (rows[i + 1], paths[i]);

    EXPECT_EQ (r.popup->getName(), "Create Node");
    EXPECT_EQ (r.popup->getHeight(), 324);
    EXPECT_EQ (r.popup->getWidth(), r.popup->getTagList().getWidth());
}

TEST (KeyboardPopup, AnExactPathSelectsItsRowAndOtherTextTheFirstFilteredRow)
{
    BrowserRig r;
    const auto paths = r.rig.network->getAllModuleIds();
    const auto last = paths[paths.size() - 1];

    r.popup->setSearch (last);
    EXPECT_EQ (r.selectedRow(), last);
    EXPECT_TRUE (r.shownRows().contains (last));

    // Three upper-case letters, such as "COR" from "core.gain", are no full path, so this takes
    // the filter route and also shows that the case is ignored.
    r.popup->setSearch (last.substring (0, 3).toUpperCase());

    for (auto& row : r.shownRows())
        EXPECT_TRUE (row.containsIgnoreCase (last.substring (0, 3))) << row;

    EXPECT_EQ (r.selectedRow(), r.shownRows()[0]);
}

TEST (KeyboardPopup, ClickingTheActiveTagAgainClearsTheSearch)
{
    BrowserRig r;
    auto& tags = r.popup->getTagList();
    ASSERT_GT (tags.getNumTags(), 0);
    const auto name = tags.getTag (0)->getName();

    // Toggling goes through the search field: the tag's name becomes the search text and the other
    // tags fade to 0.2. The second toggle empties the field, returns the tag to its neutral 0.5
    // and brings all entries back.
    tags.toggleTag (name);
    EXPECT_EQ (r.popup->getSearchField().getText(), name);
    EXPECT_TRUE (tags.getTag (0)->active);

    for (int i = 1; i < tags.getNumTags(); ++i)
        EXPECT_FLOAT_EQ (tags.getTag (i)->alpha, 0.2f);

    tags.toggleTag (name);
    EXPECT_EQ (r.popup->getSearchField().getText(), "");
    EXPECT_FALSE (tags.getTag (0)->active);
    EXPECT_FLOAT_EQ (tags.getTag (0)->alpha, 0.5f);
    EXPECT_EQ (r.shownRows().size(), r.list().getEntries().size());
}

TEST (KeyboardPopup, DownFromTheLastRowClearsTheSelectionAndTheFieldButNotTheFilter)
{
    BrowserRig r;
    r.popup->setSearch ("spare");
    ASSERT_EQ (r.shownRows().size(), 1);
    EXPECT_EQ (r.selectedRow(), "spare");

    // With one row the first row is also the last, so a single Down leaves the list. The field is
    // emptied while the filter stays, which is why one row is still shown below.
    EXPECT_TRUE (r.key (juce::KeyPress::downKey));
    EXPECT_EQ (r.selectedRow(), "");
    EXPECT_EQ (r.popup->getSearchField().getText(), "");
    EXPECT_EQ (r.shownRows().size(), 1);

    // Return without a selection inserts nothing.
    EXPECT_TRUE (r.key (juce::KeyPress::returnKey));
    r.rig.settle();
    EXPECT_EQ (r.rig.network->getValueTree().toXmlString(), r.first);

    // From the state without a selection, Up goes back to the row and writes its text into the
    // field again.
    EXPECT_TRUE (r.key (juce::KeyPress::upKey));
    EXPECT_EQ (r.selectedRow(), "spare");
    EXPECT_EQ (r.popup->getSearchField().getText(), "spare");
}

TEST (KeyboardPopup, ReturnInsertsTheSelectedNodeAtTheIndexAndSelectsIt)
{
    BrowserRig r;
    r.popup->setSearch ("spare");
    EXPECT_TRUE (r.key (juce::KeyPress::returnKey));
    r.rig.settle();

    // The root holds only "g" at index 0 and the popup was built for index 1, so "spare" lands
    // behind it.
    EXPECT_EQ (r.rootChildren(), juce::StringArray ({ "g", "spare" }));
    ASSERT_EQ (r.rig.network->getSelection().getNumSelected(), 1);
    EXPECT_EQ (r.rig.network->getSelection().getSelectedItem (0)->getId(), "spare");

    // undo() returns false once nothing is left, which ends the loop.
    while (r.rig.network->undo()) {}
    EXPECT_EQ (r.rig.network->getValueTree().toXmlString(), r.first);
}

TEST (KeyboardPopup, ANodeTypeIsCreatedAndInsertedFromItsPath)
{
    BrowserRig r;
    auto* inserted = KeyboardPopup::insertNode (*r.rig.network, r.rig.network->getRootNode(), 0, "container.chain", {});
    ASSERT_NE (inserted, nullptr);
    // The new node's id is taken from the returned node, not written out, so the test does not
    // depend on how ids are chosen.
    EXPECT_EQ (r.rootChildren()[0], inserted->getId());
    EXPECT_EQ (KeyboardPopup::insertNode (*r.rig.network, r.rig.network->getRootNode(), 0, "", {}), nullptr);
}

TEST (KeyboardPopup, AClipboardTreeIsInsertedAsACopyWithFreshIds)
{
    BrowserRig r;
    const auto text = KeyboardPopup::encodeClipboardTree (r.rig.node ("g")->getValueTree());
    EXPECT_TRUE (text.startsWith ("Lattix"));
    EXPECT_EQ (KeyboardPopup::decodeClipboardTree (text)["ID"].toString(), "g");
    // The right prefix is not enough: a remainder that can't be decoded gives an invalid tree,
    // just as text without the prefix does.
    EXPECT_FALSE (KeyboardPopup::decodeClipboardTree ("Lattix!!not base64").isValid());
    EXPECT_FALSE (KeyboardPopup::decodeClipboardTree ("something else").isValid());

    // Index -1 appends: the root has one child, so the copy becomes child 1. It needs a new id
    // because "g" is still in the network.
    auto* copy = KeyboardPopup::insertNode (*r.rig.network, r.rig.network->getRootNode(), -1, text, text);
    ASSERT_NE (copy, nullptr);
    EXPECT_NE (copy->getId(), "g");
    EXPECT_EQ (r.rootChildren().size(), 2);
    EXPECT_EQ (r.rootChildren()[1], copy->getId());
}

TEST (KeyboardPopup, AnUnusedNodesRowDeletesItAndDisappears)
{
    BrowserRig r;
    auto* row = r.list().getItem (0);
    ASSERT_EQ (row->getEntry().display, "spare");
    // Row 0 is an unused node and can be deleted; row 1 is a node type, which has nothing to
    // delete.
    EXPECT_TRUE (row->getDeleteButton().isVisible());
    EXPECT_FALSE (r.list().getItem (1)->getDeleteButton().isVisible());

    // Calls the handler directly in place of a mouse click. `row` must not be used afterwards,
    // since its entry leaves the list.
    row->buttonClicked (&row->getDeleteButton());
    r.rig.settle();

    EXPECT_FALSE (r.shownRows().contains ("spare"));
    EXPECT_EQ (r.rig.network->findNodeById ("spare"), nullptr);
}

TEST (KeyboardPopup, APreviewShowsTheSelectedNodeAndAProjectNodeShowsNothingSelected)
{
    BrowserRig r;
    r.popup->setSize (r.popup->getWidth(), 324);
    r.popup->setSearch ("container.chain");
    ASSERT_NE (r.popup->getPreviewCreator(), nullptr);
    ASSERT_NE (r.popup->getPreviewCreator()->getPreviewNode(), nullptr);
    EXPECT_EQ (r.rig.network->findNodeById ("chain"), nullptr);   // the preview node is not the network's

    // Runs the timer step by hand, so the image is there without waiting for a message loop.
    r.popup->getPreviewCreator()->timerCallback();
    EXPECT_TRUE (r.popup->getPreviewImage().isValid());
    ASSERT_NE (r.popup->getOneLiner(), nullptr);

    KeyboardPopup::ImagePreviewCreator project (*r.popup, r.rig.network, "project.something");
    EXPECT_EQ (project.getPreviewNode(), nullptr);

    r.popup->getList().setSelected (nullptr, true);
    EXPECT_FALSE (r.popup->getPreviewImage().isValid());

    // "Nothing selected" is written into the empty preview area.
    auto image = paint (*r.popup);
    const auto area = r.popup->getPreviewArea();
    // Counting pixels keeps the check independent of the font: more than 30 pixels with an alpha
    // above 60 prove that something was written.
    int lit = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 60)
                ++lit;

    EXPECT_GT (lit, 30);
}

TEST (KeyboardPopup, TheHelpButtonOpensTheNodesDocumentationPage)
{
    // The dot in the path becomes a folder separator, so "core.gain" ends in "core/gain.html".
    // Passing false leaves out any GET parameters.
    EXPECT_EQ (KeyboardPopup::getHelpURL ("core.gain").toString (false),
               juce::String (KeyboardPopup::documentationRoot) + "lattix/list/core/gain.html");
}

TEST (KeyboardPopup, LaysOutTheSearchRowTheTagsTheListAndThePreview)
{
    BrowserRig r;
    auto& popup = *r.popup;
    const auto w = popup.getWidth();

    // Each side keeps 3 + 26 + 8 = 37 pixels free, so a popup 500 wide would have a field from 37
    // to 463.
    EXPECT_EQ (popup.getSearchField().getBounds(), juce::Rectangle<int> (3 + 26 + 8, 3, w - 6 - 52 - 16, 26));
    EXPECT_EQ (popup.getTagList().getBounds(), juce::Rectangle<int> (0, 42, popup.getTagList().getWidth(), 32));

    const auto preview = popup.getPreviewArea();
    EXPECT_EQ (preview.getX(), w / 2 + 10);
    // The tag row ends at 42 + 32 = 74, so the preview begins 20 pixels below it.
    EXPECT_EQ (preview.getY(), 84 + 10);

    // Tags sit side by side, 3 pixels apart, 28 pixels high.
    auto& tags = popup.getTagList();

    for (int i = 1; i < tags.getNumTags(); ++i)
        EXPECT_EQ (tags.getTag (i)->getX(), tags.getTag (i - 1)->getRight() + 3) << i;

    EXPECT_EQ (tags.getTag (0)->getBounds().getY(), 2);
    EXPECT_EQ (tags.getTag (0)->getHeight(), 28);
}

TEST (KeyboardPopup, AnActiveTagIsFilledAndAnInactiveOneOutlined)
{
    BrowserRig r;
    auto& tags = r.popup->getTagList();
    auto* tag = tags.getTag (0);
    // A point near the left edge, chosen to lie inside the outline but away from the tag's text.
    const auto centreLeft = juce::Point<int> (6, tag->getHeight() / 2);

    auto inactive = paint (*tag);
    EXPECT_EQ (inactive.getPixelAt (centreLeft.x, centreLeft.y).getAlpha(), 0);   // inside the outline

    tags.toggleTag (tag->getName());
    auto active = paint (*tag);
    EXPECT_EQ (active.getPixelAt (centreLeft.x, centreLeft.y).getARGB(), tags.getTagColour (tag->getName()).getARGB());
}

TEST (KeyboardPopup, ACopiedNodeOnTheClipboardComesFirstUnderItsId)
{
    BrowserRig r;
    const auto text = KeyboardPopup::encodeClipboardTree (r.rig.node ("g")->getValueTree());
    juce::SystemClipboard::copyTextToClipboard (text);

    // Machines without a display may have no clipboard, so the text is read back and the test
    // skipped, not failed, if it did not arrive.
    if (juce::SystemClipboard::getTextFromClipboard() != text)
        GTEST_SKIP() << "no system clipboard here";

    // The popup was built while the clipboard was empty, so the list has to be rebuilt to pick up
    // the copied node.
    r.list().rebuildItems();
    ASSERT_GT (r.list().getNumItems(), 1);
    EXPECT_EQ (r.list().getItem (0)->getEntry().type, 0);
    EXPECT_EQ (r.list().getItem (0)->getEntry().display, "g");
    EXPECT_EQ (r.list().getItem (1)->getEntry().display, "spare");

    juce::SystemClipboard::copyTextToClipboard ({});
}

TEST (KeyboardPopup, ItsIconFactoryKnowsOnlyTheHelpIcon)
{
    // An unknown or empty name gives an empty path, so callers can test for it.
    KeyboardPopup::Factory f;
    EXPECT_FALSE (f.createPath ("help").isEmpty());
    EXPECT_TRUE (f.createPath ("delete").isEmpty());
    EXPECT_TRUE (f.createPath ("").isEmpty());
}
