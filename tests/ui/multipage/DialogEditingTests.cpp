#include "ui/multipage/Dialog.h"

#include "ui/multipage/PageBase.h"
#include "ui/multipage/PropertyIds.h"
#include "ui/multipage/State.h"
#include "ui/multipage/elements/Container.h"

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

TEST (DialogEditing, ElementsAreDeletedAndDuplicatedInTheirContainerUndoably)
{
    const auto description = juce::JSON::parse (R"({"Children": [{"Type": "List", "ID": "page", "Children": [
        {"Type": "SimpleText", "ID": "a", "Text": "A"}, {"Type": "SimpleText", "ID": "b", "Text": "B"}]}]})");
    State::Ptr state (new State (description));
    Dialog dialog (description, *state, true);
    dialog.setSize (600, 400);
    ASSERT_TRUE (dialog.refreshCurrentPage());

    const auto children = dialog.getPageData (0)[PropertyId::Children];
    const auto ids = [&]
    {
        juce::StringArray r;
        for (const auto& c : *children.getArray())
            r.add (c[PropertyId::ID].toString());
        return r;
    };

    auto* b = Dialog::findPageBaseForID (dialog, "b");
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (b->findParentContainer(), dynamic_cast<factory::Container*> (dialog.getCurrentPage()));

    b->duplicateInParent();
    EXPECT_EQ (ids(), juce::StringArray ({ "a", "b", "b" }));
    // A deep copy: editing the duplicate leaves the original alone.
    children[1].getDynamicObject()->setProperty (PropertyId::Text, "changed");
    EXPECT_EQ (children[2][PropertyId::Text].toString(), "B");

    // The page was rebuilt from the edited list.
    int shown = 0;
    callRecursive<Dialog::PageBase> (&dialog, [&] (Dialog::PageBase* p) { shown += p->getId() == juce::Identifier ("b") ? 1 : 0; return false; });
    EXPECT_EQ (shown, 2);

    Dialog::findPageBaseForID (dialog, "a")->deleteFromParent();
    EXPECT_EQ (ids(), juce::StringArray ({ "b", "b" }));
    EXPECT_EQ (Dialog::findPageBaseForID (dialog, "a"), nullptr);

    dialog.getUndoManager().undo();
    dialog.getUndoManager().undo();
    EXPECT_EQ (ids(), juce::StringArray ({ "a", "b" }));

    // The page itself has no parent container: nothing happens.
    const auto before = dialog.getUndoManager().getNumActionsInCurrentTransaction();
    dialog.refreshCurrentPage();
    dialog.getCurrentPage()->deleteFromParent();
    EXPECT_EQ (dialog.getUndoManager().getNumActionsInCurrentTransaction(), before);
    EXPECT_EQ (dialog.getNumPages(), 1);
}

TEST (DialogEditing, ElementsReadTheDialogsFontGlobalValuesAndJobs)
{
    const auto description = juce::JSON::parse (R"({"GlobalState": {"name": "x"}, "Children": [{"Type": "List", "Children": [
        {"Type": "SimpleText", "ID": "t", "Text": "$name and $missing"}]}]})");
    State::Ptr state (new State (description));
    Dialog dialog (description, *state, true);
    dialog.setSize (600, 400);
    ASSERT_TRUE (dialog.refreshCurrentPage());

    auto* t = Dialog::findPageBaseForID (dialog, "t");
    ASSERT_NE (t, nullptr);

    juce::String evaluated;
    t->evaluateProperty (evaluated, PropertyId::Text);
    EXPECT_EQ (evaluated, "x and ");

    auto style = dialog.getStyleData();
    style.fontSize = 21.0f;
    style.textColour = juce::Colour (0xff102030);
    dialog.setStyleData (style);

    const auto [font, colour] = Dialog::getDefaultFont (*t);
    EXPECT_FLOAT_EQ (font.getHeight(), 21.0f);
    EXPECT_EQ (colour, juce::Colour (0xff102030));

    EXPECT_EQ (Dialog::getGlobalProperty (*t, "name", "d").toString(), "x");
    EXPECT_EQ (Dialog::getGlobalProperty (*t, "missing", "d").toString(), "d");
    EXPECT_EQ (Dialog::getGlobalProperty (*t, {}, {}).getDynamicObject(), state->getGlobalState().getDynamicObject());

    juce::Component outside;
    EXPECT_EQ (Dialog::getGlobalProperty (outside, "name", "d").toString(), "d");

    EXPECT_EQ (dialog.getJobForElement (t->getInfoObject()), nullptr);
}

} // namespace orvo::multipage
