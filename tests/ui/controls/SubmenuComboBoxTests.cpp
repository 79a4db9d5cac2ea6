/*
 * Checks how entry texts with "::" paths and markers become popup menus, first through the static
 * parser, which numbers the items itself, and then through a combo box, which keeps the ids given
 * to addItem. Menus are compared as one-line descriptions that show nesting, order, ids and ticks
 * together.
 */
#include "ui/controls/SubmenuComboBox.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

/** Writes a menu as one line: "#Title" header, "---" separator, "3:text" item, "~" disabled,
    "*" ticked, "|" column break after, "Name*{...}" a submenu (ticked).
*/
juce::String describe (const juce::PopupMenu& menu)
{
    juce::StringArray parts;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        juce::String s;

        // The submenu test must come before the plain item case, which would print a submenu
        // without its contents. A submenu's own id and enabled state are left out of the text, so
        // these tests do not check them.
        if (item.isSectionHeader)
            s = "#" + item.text;
        else if (item.isSeparator)
            s = "---";
        else if (item.subMenu != nullptr)
            s = item.text + (item.isTicked ? "*" : "") + "{" + describe (*item.subMenu) + "}";
        else
            s = juce::String (item.itemID) + ":" + item.text + (item.isEnabled ? "" : "~")
                + (item.isTicked ? "*" : "");

        if (item.shouldBreakAfter)
            s << "|";

        parts.add (s);
    }

    return parts.joinIntoString (" ");
}

struct ParseCase
{
    std::initializer_list<const char*> entries;
    // Zero-based item numbers, one less than the id, and not positions in entries: in the case
    // with "A::near", tick 1 marks "deep", whose id is 2, although "A::near" is entry 1.
    std::initializer_list<int> ticks;
    const char* expected;
};

TEST (PopupMenuItemSyntax, EntriesBecomeHeadersSeparatorsItemsAndSubmenus)
{
    // Headers, separators and paths with an empty part take no id, while disabled items and
    // "%SKIP%" do: "three" after a skip gets 3. A tick beyond the last item, such as 7, is
    // ignored.
    const ParseCase cases[] = {
        { { "A::x", "b", "A::y" }, {}, "A{1:x 2:y} 3:b" },
        { { "**Title**", "___", "one", "%SKIP%", "three" }, {}, "#Title --- 1:one 3:three" },
        { { "~~Off~~", "Next|", "after" }, {}, "1:Off~ 2:Next| 3:after" },
        { { "A::B::deep", "top" }, {}, "A{B{1:deep}} 2:top" },
        { { "A::x", "b" }, { 0 }, "A*{1:x*} 2:b" },
        { { "A::B::deep", "A::near" }, { 1 }, "A*{1:near B*{2:deep*}}" },
        { { "::lost", "kept" }, {}, "1:kept" },
        { { "A::", "kept" }, {}, "1:kept" },
        { { "a", "b", "c" }, { 2, 7 }, "1:a 2:b 3:c*" },
        { { "G::**Head**", "G::___", "G::~~x~~" }, {}, "G{#Head --- 1:x~}" },
    };

    for (const auto& c : cases)
    {
        const juce::StringArray entries (c.entries);
        const auto menu = SubmenuComboBox::parseFromStringArray (entries, c.ticks, nullptr);
        EXPECT_EQ (describe (menu), juce::String (c.expected)) << entries.joinIntoString (", ");
    }
}

TEST (PopupMenuItemSyntax, NestedSubmenusContinueTheParentsIdCounter)
{
    // "A::B::deep" is placed in A's nested B: A's own entries come first, then its children.
    const juce::StringArray entries { "first", "A::B::deep", "A::own", "last" };
    const auto menu = SubmenuComboBox::parseFromStringArray (entries, {}, nullptr);
    // "deep" is listed before "own" but numbered after it: first 1, own 2, deep 3, last 4.
    EXPECT_EQ (describe (menu), juce::String ("1:first A{2:own B{3:deep}} 4:last"));
}

TEST (PopupMenuItemSyntax, ItemTextsAreMappedByIdNotByPosition)
{
    const juce::StringArray entries { "**Head**", "G::x", "___", "~~y~~", "%SKIP%", "G::z|", "w" };
    SubmenuComboBox::ItemTextMap texts;
    SubmenuComboBox::parseFromStringArray (entries, {}, nullptr, &texts);

    // G is numbered as a whole where it first appears, so x is 1 and z is 2, ahead of y with 3.
    // The skipped entry uses up 4 and has no text in the map. Markers such as "~~" and "|" are
    // removed from the texts.
    const SubmenuComboBox::ItemTextMap expected { { 1, "x" }, { 2, "z" }, { 3, "y" }, { 5, "w" } };
    EXPECT_EQ (texts, expected);
}

//==============================================================================
struct SubmenuComboBoxFixture  : public ::testing::Test
{
    void addItems()
    {
        box.addItem ("Filters::Low", 1);
        box.addItem ("Filters::High", 2);
        box.addSeparator();
        box.addItem ("Plain", 3);
        box.addItem ("Delays::Echo", 4);
    }

    SubmenuComboBox box { "box", true };
};

TEST_F (SubmenuComboBoxFixture, RebuildTurnsPathTextsIntoSubmenusKeepingTheIds)
{
    addItems();
    // Selected before the rebuild, so the new menu has to carry the tick for both the item and its
    // submenu. The box then shows the last part of the path, not "Filters::High".
    box.setSelectedId (2, juce::dontSendNotification);
    box.rebuildPopupMenu();

    EXPECT_EQ (describe (*box.getRootMenu()),
               juce::String ("Filters*{1:Low 2:High*} --- 3:Plain Delays{4:Echo}"));
    EXPECT_EQ (box.getSelectedId(), 2);
    EXPECT_EQ (box.getText(), juce::String ("High"));
}

TEST_F (SubmenuComboBoxFixture, SubmenuTicksFollowTheSelection)
{
    addItems();
    box.rebuildPopupMenu();

    // The combo box ticks ordinary items itself when its menu opens; the submenu entries are
    // the updater's.
    box.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (describe (*box.getRootMenu()),
               juce::String ("Filters{1:Low 2:High} --- 3:Plain Delays*{4:Echo}"));

    // Moving from 4 to 1 must also take the tick off Delays, not just add one to Filters.
    box.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (describe (*box.getRootMenu()),
               juce::String ("Filters*{1:Low 2:High} --- 3:Plain Delays{4:Echo}"));
}

TEST_F (SubmenuComboBoxFixture, WithoutTheCustomPopupTheMenuStaysFlat)
{
    // Without the custom popup the paths are not split: the texts keep their "::" and the ids stay
    // the same.
    box.setUseCustomPopup (false);
    addItems();
    box.rebuildPopupMenu();

    EXPECT_EQ (describe (*box.getRootMenu()),
               juce::String ("1:Filters::Low 2:Filters::High --- 3:Plain 4:Delays::Echo"));
}

} // namespace
} // namespace orvo
