/*
 * Files item texts into sub-menu nodes, emits those nodes as a pop-up menu and compares the result
 * with an expected string. One running item number is shared by the roots, so ids continue from
 * one root's menu into the next. Flattening the menu to text lets a single comparison cover order,
 * ids, nesting, ticks and separators together.
 */
#include "script_editor/SubMenuNode.h"

#include <gtest/gtest.h>

namespace orvo
{

namespace
{
    using Node = SubmenuComboBox::SubMenuNode;

    // Files each "path::text" under its path, then emits the root nodes in order.
    juce::PopupMenu build (juce::OwnedArray<Node>& roots, const juce::StringArray& texts, const juce::Array<int>& ticks)
    {
        // The split is at the last "::", so "A::B::y" goes to the node at path "A::B" as the item
        // "y".
        for (auto& t : texts)
            Node::getOrCreateChild (roots, t.upToLastOccurrenceOf ("::", false, false))
                ->items.add (t.fromLastOccurrenceOf ("::", false, false));

        juce::PopupMenu m;
        int itemNumber = 1;

        for (auto* r : roots)
            r->addToMenu (m, itemNumber, ticks);

        return m;
    }

    // "name(id)" per item, "[sub ...]" per sub-menu (with "!" when ticked), "-" per separator,
    // "#text" per header, "~" after disabled items and "*" after ticked ones.
    juce::String describe (const juce::PopupMenu& m)
    {
        juce::StringArray parts;

        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
        {
            auto& item = it.getItem();

            // An item that ends a menu column also gets a trailing "|", after any tick mark.
            if (item.isSectionHeader)
                parts.add ("#" + item.text);
            else if (item.isSeparator)
                parts.add ("-");
            else if (item.subMenu != nullptr)
                parts.add ("[" + item.text + (item.isTicked ? "!" : "") + " " + describe (*item.subMenu) + "]");
            else
                parts.add (item.text + "(" + juce::String (item.itemID) + ")" + (item.isEnabled ? "" : "~")
                           + (item.isTicked ? "*" : "") + (item.shouldBreakAfter ? "|" : ""));
        }

        return parts.joinIntoString (" ");
    }
} // namespace

TEST (SubMenuNode, ReadsTheMarkupOfItemTexts)
{
    struct Case
    {
        const char* text;
        int flags;
    };

    const Case cases[] =
    {
        { "plain",          0 },
        { "**Header**",     Node::HeaderFlag },
        { "___",            Node::SeparatorFlag },
        { "~~Off~~",        Node::DisabledFlag },
        { "**~~both~~**",   Node::HeaderFlag },
        { "___~~",          Node::SeparatorFlag },
        { "A::x",           Node::PathFlag },
        { "A::~~x~~",       Node::PathFlag | Node::DisabledFlag },
        { "A::**H**",       Node::PathFlag | Node::HeaderFlag },
    };

    for (auto& c : cases)
        EXPECT_EQ (Node::parseItemFlags (c.text), c.flags) << c.text;
}

TEST (SubMenuNode, NestsPathsIntoSubMenusAndNumbersItemsInOrder)
{
    juce::OwnedArray<Node> roots;
    const auto m = build (roots, { "A::x", "A::B::y", "A::z", "C::w" }, {});

    // Inside a node the items come before the sub-menus: y was filed second but gets id 3, after
    // z. The next root goes on with 4.
    EXPECT_EQ (describe (m), "[A x(1) z(2) [B y(3)]] [C w(4)]");
    ASSERT_EQ (roots.size(), 2);
    // Emission leaves the root nodes in place but empties them, which is why a second emission
    // adds nothing.
    EXPECT_TRUE (roots[0]->items.isEmpty());
    EXPECT_TRUE (roots[0]->children.isEmpty());
}

TEST (SubMenuNode, AnEmittedPathFoundAgainAddsNothing)
{
    juce::OwnedArray<Node> roots;
    build (roots, { "A::x" }, {});

    auto* again = Node::getOrCreateChild (roots, "A");
    EXPECT_EQ (again, roots[0]);

    juce::PopupMenu m;
    int itemNumber = 10;
    again->addToMenu (m, itemNumber, {});
    EXPECT_EQ (m.getNumItems(), 0);
    EXPECT_EQ (itemNumber, 10);
}

TEST (SubMenuNode, SkipPlaceholdersKeepLaterIdsAlignedAndMarkupShapesItems)
{
    juce::OwnedArray<Node> roots;
    const auto m = build (roots, { "A::%SKIP%", "A::**Head**", "A::one|", "A::___", "A::~~off~~", "A::%SKIP%", "A::two" }, {});

    // A placeholder shows nothing but uses up an id, while headers and separators use none: skip
    // 1, one 2, off 3, skip 4, two 5.
    EXPECT_EQ (describe (m), "[A #Head one(2)| - off(3)~ two(5)]");
}

TEST (SubMenuNode, ASubMenuIsTickedByItsOwnItemsOnly)
{
    {
        juce::OwnedArray<Node> roots;
        // Ticks are zero-based positions and ids start at 1, so tick 1 marks id 2. B is ticked for
        // it, its parent A is not.
        const auto m = build (roots, { "A::x", "A::B::y" }, { 1 });
        EXPECT_EQ (describe (m), "[A x(1) [B! y(2)*]]");
    }

    {
        juce::OwnedArray<Node> roots;
        const auto m = build (roots, { "A::x", "A::B::y" }, { 0 });
        EXPECT_EQ (describe (m), "[A! x(1)* [B y(2)]]");
    }
}

} // namespace orvo
