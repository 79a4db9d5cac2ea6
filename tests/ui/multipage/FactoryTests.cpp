#include "ui/multipage/Factory.h"

#include "ui/multipage/PropertyIds.h"

#include <gtest/gtest.h>

namespace orvo::multipage
{

TEST (Factory, ListsTheTypesInRegistrationOrder)
{
    const auto ids = Factory().getIdList();

    ASSERT_EQ (ids.size(), 41);
    EXPECT_EQ (ids[0], "Branch");
    EXPECT_EQ (ids[1], "FileSelector");
    EXPECT_EQ (ids[2], "Choice");
    EXPECT_EQ (ids[38], "DirectoryScanner");
    EXPECT_EQ (ids[39], "ClipboardLoader");
    EXPECT_EQ (ids[40], "CoallascatedTask");
    EXPECT_FALSE (ids.contains ("Type"));
}

TEST (Factory, GroupsThePopupListUnderSortedCategories)
{
    const auto list = Factory().getPopupMenuList();

    ASSERT_EQ (list.size(), 41 + 4);
    EXPECT_EQ (list[0], "**UI Elements**");
    EXPECT_EQ (list[1], "Button");
    EXPECT_EQ (list[list.size() - 1], "RelativeFileLoader|");
    EXPECT_TRUE (list.contains ("**Layout**"));
    EXPECT_LT (list.indexOf ("**Layout**"), list.indexOf ("**Actions**"));
    EXPECT_LT (list.indexOf ("**Actions**"), list.indexOf ("**Constants**"));
    EXPECT_EQ (list[list.indexOf ("**Constants**") + 1], "DirectoryScanner");
}

TEST (Factory, AnswersByCategory)
{
    struct Case { const char* type; juce::uint32 colour; bool needsId; const char* category; };

    const Case cases[] = {
        { "Table", 0xffbe6093, true, "UI Elements" },
        { "Skip", 0xff9cc05b, true, "Actions" },
        { "Spacer", 0xff7eb7c5, false, "Layout" },
        { "ProjectInfo", 0x00000000, false, "Constants" },
        { "RelativeFileLoader", 0x00000000, false, "Constants" },
        { "button", 0x00000000, false, "button" },
        { "Nothing", 0x00000000, false, "Nothing" },
    };

    const Factory f;

    for (const auto& c : cases)
    {
        EXPECT_EQ (f.getColourForType (juce::Identifier (c.type)).getARGB(), c.colour) << c.type;
        EXPECT_EQ (f.needsIdAtCreation (juce::Identifier (c.type)), c.needsId) << c.type;
        EXPECT_EQ (f.getCategoryName (c.type), c.category) << c.type;
    }
}

TEST (Factory, MakesRecordsOnlyForDescriptionsWithAType)
{
    const Factory f;

    EXPECT_EQ (f.create (juce::JSON::parse ("{}")), nullptr);
    EXPECT_EQ (f.create (juce::JSON::parse (R"({"Type": ""})")), nullptr);
    EXPECT_EQ (f.create (juce::var()), nullptr);

    // The record shares the description, so later edits reach it.
    const auto description = juce::JSON::parse (R"({"Type": "Columns", "ID": "x"})");
    const auto record = f.create (description);
    ASSERT_NE (record, nullptr);
    EXPECT_FALSE ((bool) record->createFunction);   // no such type
    description.getDynamicObject()->setProperty (PropertyId::Text, "edited");
    EXPECT_EQ (record->data[PropertyId::Text].toString(), "edited");
    EXPECT_FALSE (record->useGlobalState);
}

TEST (Factory, TheDialogSkipsPagesWithoutAType)
{
    State::Ptr s (new State (juce::var()));
    Dialog d (juce::JSON::parse (R"({"Children": [{"Type": "List"}, {"Text": "no type"}, {"Type": ""}, {"Type": "Column"}]})"), *s, true);

    ASSERT_EQ (d.getNumPages(), 2);
    EXPECT_EQ (d.getPageInfo (1)->data[PropertyId::Type].toString(), "Column");
    EXPECT_TRUE (d.getPageInfo (0)->useGlobalState);
}

} // namespace orvo::multipage
