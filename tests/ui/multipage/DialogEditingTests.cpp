#include "ui/multipage/Dialog.h"

#include "ui/multipage/PageBase.h"
#include "ui/multipage/PropertyIds.h"
#include "ui/multipage/State.h"

#include <gtest/gtest.h>

namespace orvo::multipage
{

TEST (DialogEditing, PagesAddedAndRemovedReachTheExport)
{
    const auto description = juce::JSON::parse (R"({"Children": [{"Type": "List", "ID": "one"}, {"Type": "List", "ID": "two"}]})");
    State::Ptr state (new State (description));
    Dialog dialog (description, *state, true);
    dialog.setSize (600, 400);

    dialog.addListPage();
    EXPECT_EQ (dialog.getNumPages(), 3);
    EXPECT_EQ (dialog.exportAsJSON()[PropertyId::Children].size(), 3);

    state->setCurrentPageIndex (2);
    EXPECT_TRUE (dialog.removeCurrentPage());
    EXPECT_EQ (dialog.getNumPages(), 2);
    EXPECT_EQ (state->getCurrentPageIndex(), 1);
    EXPECT_EQ (dialog.exportAsJSON()[PropertyId::Children].size(), 2);

    ASSERT_NE (dialog.getCurrentPage(), nullptr);
    EXPECT_EQ (Dialog::findPageBaseForID (dialog, "two"), dialog.getCurrentPage());
    EXPECT_EQ (Dialog::findPageBaseForInfoObject (dialog, dialog.getCurrentPage()->getInfoObject()), dialog.getCurrentPage());
    EXPECT_EQ (Dialog::findPageBaseForID (dialog, "one"), nullptr);
}

TEST (DialogEditing, ConvertsValueLists)
{
    EXPECT_EQ (juce::JSON::toString (Dialog::parseCommaList (" a ,, b"), true), R"(["a", "", "b"])");
    EXPECT_EQ (Dialog::joinVarAsLines (juce::JSON::parse (R"(["x", 2])")), "x\n2\n");
    EXPECT_EQ (Dialog::joinVarAsLines ("plain"), "plain");
}

TEST (DialogEditing, WalksDescriptionsAndValues)
{
    const auto tree = juce::JSON::parse (R"({"Type": "List", "Other": {"Type": "Hidden"}, "Children": [{"Type": "A"}, [{"Type": "B"}]]})");

    juce::StringArray described, all;
    Dialog::iterateJSON (tree, [&] (const juce::var& v) { if (v.hasProperty (PropertyId::Type)) described.add (v[PropertyId::Type]); return false; });
    Dialog::iterateAllValues (tree, [&] (const juce::var& v) { if (v.hasProperty (PropertyId::Type)) all.add (v[PropertyId::Type]); return false; });

    EXPECT_EQ (described, juce::StringArray ({ "List", "A", "B" }));
    EXPECT_EQ (all, juce::StringArray ({ "List", "Hidden", "A", "B" }));

    int visited = 0;
    EXPECT_TRUE (Dialog::iterateJSON (tree, [&] (const juce::var&) { return ++visited == 2; }));
    EXPECT_EQ (visited, 2);
}

TEST (DialogEditing, ListsTheStateKeys)
{
    const auto description = juce::JSON::parse (R"({"GlobalState": {"a": 1, "b": 2}})");
    State::Ptr state (new State (description));
    Dialog dialog (description, *state, true);
    EXPECT_EQ (dialog.getStateKeyList(), "a\nb\n");
}

} // namespace orvo::multipage
