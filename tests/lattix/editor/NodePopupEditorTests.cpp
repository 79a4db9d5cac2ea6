/*
 * Builds the popup editor for a gain node inside a chain and checks its stacked layout, its letter
 * keys and the item ids of its three menus. The layout and key tests take the component of "g"
 * from a graph rig, which is declared first and so outlives the editor built on it. The menu test
 * needs neither, because createMenu is static.
 */
#include "lattix/editor/NodePopupEditor.h"
#include "tests/lattix/editor/EditorTestRig.h"

#include <gtest/gtest.h>

using namespace lattix;
using namespace edtest;

namespace
{
// Collects the ids in display order and leaves out section headers, which cannot be chosen. The
// iterator is not recursive, so items inside a submenu would not appear.
juce::Array<int> menuIds (const juce::PopupMenu& m)
{
    juce::Array<int> ids;

    for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
        if (! it.getItem().isSectionHeader)
            ids.add (it.getItem().itemID);

    return ids;
}
} // namespace

TEST (NodePopupEditor, StacksTheButtonRowTheNodeAndTheNetworkProperties)
{
    GraphRig rig (makeNode ("container.chain", "net", { nettest::makeLinearGain ("g") }));
    NodePopupEditor editor (rig.component ("g"));

    const auto nodeHeight = editor.getNodeEditor().getHeight();
    const auto networkHeight = editor.getNetworkEditor().getHeight();
    EXPECT_GT (nodeHeight, 0);
    EXPECT_GT (networkHeight, 0);
    EXPECT_EQ (editor.getWidth(), 400);
    // 50 is the button row at the top and 28 the title strip between the two editors, so the sum
    // fails if any part overlaps or leaves a gap.
    EXPECT_EQ (editor.getHeight(), nodeHeight + networkHeight + 50 + 28);
    EXPECT_EQ (editor.getName(), "Edit Node Properties");

    editor.resized();
    // A third of 400 is 133, so the buttons start 133 apart: 50, 183, 316. Within a third, (133 -
    // 32) / 2 gives 50, and (50 - 32) / 2 gives the 9 from the top.
    EXPECT_EQ (editor.getButton ("wrap").getBounds(), juce::Rectangle<int> (50, 9, 32, 32));
    EXPECT_EQ (editor.getButton ("surround").getBounds(), juce::Rectangle<int> (183, 9, 32, 32));
    EXPECT_EQ (editor.getButton ("export").getBounds(), juce::Rectangle<int> (316, 9, 32, 32));
    EXPECT_EQ (editor.getNodeEditor().getY(), 50);
    EXPECT_EQ (editor.getTitleArea(), juce::Rectangle<float> (0.0f, 50.0f + nodeHeight, 400.0f, 28.0f));
    EXPECT_EQ (editor.getNetworkEditor().getY(), 78 + nodeHeight);
    // Nothing of the network properties is cut off by the title strip.
    PropertyEditor alone (rig.node ("g"), false, rig.network->getValueTree(), { "ID" }, false);
    EXPECT_EQ (editor.getNetworkEditor().getHeight(), alone.getHeight());

    // The node editor hides the node's id; the network editor shows the network's properties but its id.
    for (auto* c : editor.getNodeEditor().getPanel().getComponents())
        EXPECT_NE (c->getName(), "ID");

    for (auto* c : editor.getNetworkEditor().getPanel().getComponents())
        EXPECT_NE (c->getName(), "ID");
}

TEST (NodePopupEditor, LettersOpenTheirButtonsMenusAndOtherKeysPassOn)
{
    GraphRig rig (makeNode ("container.chain", "net", { nettest::makeLinearGain ("g") }));
    NodePopupEditor editor (rig.component ("g"));
    juce::StringArray clicked;
    editor.onButtonClick = [&clicked] (const juce::String& name) { clicked.add (name); };

    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('w', {}, 'w')));
    // A shifted capital works like the small letter, while 'x' returns false and must add no name.
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('S', juce::ModifierKeys::shiftModifier, 'S')));
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('e', {}, 'e')));
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress ('x', {}, 'x')));
    EXPECT_EQ (clicked, juce::StringArray ({ "wrap", "surround", "export" }));
}

TEST (NodePopupEditor, MenusListTheirItemsInOrder)
{
    EXPECT_EQ (menuIds (NodePopupEditor::createMenu ("export")), juce::Array<int> ({ 1, 2, 3, 4, 5 }));
    // The order is compared as well as the ids, and 16 really comes before 15.
    EXPECT_EQ (menuIds (NodePopupEditor::createMenu ("wrap")), juce::Array<int> ({ 9, 10, 11, 12, 13, 14, 16, 15, 17, 18 }));
    EXPECT_EQ (menuIds (NodePopupEditor::createMenu ("surround")), juce::Array<int> ({ 19, 20 }));
}
