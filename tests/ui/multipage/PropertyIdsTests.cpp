/*
 * Checks the vocabulary of property ids: the object that exposes them by name, their order, and
 * the kind of refresh a change of each one asks for.
 */
#include "ui/multipage/PropertyIds.h"

#include <gtest/gtest.h>

namespace orvo::multipage
{

TEST (PropertyIds, TheIdObjectHoldsEveryIdUnderItsOwnText)
{
    const auto ids = createPropertyIdObject();
    auto* object = ids.getDynamicObject();
    ASSERT_NE (object, nullptr);

    // A name set twice would take one slot in the object, so equal counts here and in the full
    // list also rule out duplicates. Adding an id means raising both numbers and the last index in
    // the order test.
    EXPECT_EQ (object->getProperties().size(), 89);
    EXPECT_EQ (PropertyId::getAll().size(), 89);

    for (const auto& p : object->getProperties())
        EXPECT_EQ (p.value.toString(), p.name.toString());

    // Ids that no type reads are still members.
    for (auto name : { "UseTotalProgress", "Width", "Product", "UseLabel", "Inverted", "ActionType", "Wildcard" })
        EXPECT_TRUE (object->hasProperty (name)) << name;
}

TEST (PropertyIds, TheIdObjectKeepsTheVocabularyOrder)
{
    const auto ids = createPropertyIdObject();
    const auto& props = ids.getDynamicObject()->getProperties();

    EXPECT_EQ (props.getName (0).toString(), "ActionType");
    EXPECT_EQ (props.getName (1).toString(), "Assets");
    EXPECT_EQ (props.getName (88).toString(), "Wildcard");
}

TEST (PropertyIds, EachChangedPropertyAsksForItsRefresh)
{
    struct Case { const char* id; int kind; };

    // The kinds run from 0 to 4. Kind 4 is also the answer for a name outside the vocabulary, so
    // an unknown property is treated like a changed ID or type.
    const Case cases[] = {
        { "Items", 0 }, { "EmptyText", 0 }, { "Help", 0 }, { "Multiline", 0 }, { "Text", 0 },
        { "Tooltip", 0 }, { "Source", 0 }, { "Target", 0 }, { "Enabled", 0 }, { "Autofocus", 0 },
        { "NoLabel", 1 }, { "Folded", 1 }, { "Height", 1 },
        { "Visibility", 2 },
        { "Style", 3 }, { "Class", 3 },
        { "ID", 4 }, { "Type", 4 }, { "Code", 4 }, { "NotAnIdAtAll", 4 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (getUpdateKind (juce::Identifier (c.id)), c.kind) << c.id;
}

} // namespace orvo::multipage
