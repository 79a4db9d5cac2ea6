/*
 * Exercises UndoableVarAction on JSON objects and arrays, both through a juce::UndoManager and by
 * calling perform and undo directly. The constructor takes the target, a key or index, and the new
 * value; a void value means removal. A juce::var shares its object or array by reference, so the
 * tests see the changes in the variable they passed in.
 */
#include "ui/multipage/UndoableVarAction.h"

#include <gtest/gtest.h>

namespace orvo::multipage
{

TEST (UndoableVarAction, SetsAndRestoresProperties)
{
    auto object = juce::JSON::parse (R"({"a": 1})");
    juce::UndoManager um;

    um.perform (new UndoableVarAction (object, "a", 2));
    um.perform (new UndoableVarAction (object, "fresh", "x"));
    EXPECT_EQ ((int) object["a"], 2);
    EXPECT_EQ (object["fresh"].toString(), "x");

    um.undo();
    // A key that did not exist stays, with a void value.
    EXPECT_TRUE (object.hasProperty ("fresh"));
    EXPECT_TRUE (object["fresh"].isVoid());

    um.undo();
    EXPECT_EQ ((int) object["a"], 1);

    um.redo();
    EXPECT_EQ ((int) object["a"], 2);
}

TEST (UndoableVarAction, AVoidValueRemovesThePropertyUntilUndone)
{
    auto object = juce::JSON::parse (R"({"a": 1})");
    UndoableVarAction action (object, "a", {});

    // The kind is settled by the constructor, before perform has touched the object.
    EXPECT_EQ (action.getKind(), UndoableVarAction::Kind::RemoveProperty);
    EXPECT_TRUE (action.perform());
    EXPECT_FALSE (object.hasProperty ("a"));
    EXPECT_TRUE (action.undo());
    EXPECT_EQ ((int) object["a"], 1);
}

TEST (UndoableVarAction, InsertsAndRemovesArrayElements)
{
    auto array = juce::JSON::parse (R"([1, 2, 3])");

    // The new element takes index 1 and the later ones move up; undo closes the gap again.
    UndoableVarAction insert (array, 1, 9);
    EXPECT_TRUE (insert.perform());
    EXPECT_EQ (juce::JSON::toString (array, true), "[1, 9, 2, 3]");
    EXPECT_TRUE (insert.undo());
    EXPECT_EQ (juce::JSON::toString (array, true), "[1, 2, 3]");

    // Past the end: nothing was there before, and the insertion appends.
    UndoableVarAction append (array, 10, 4);
    EXPECT_TRUE (append.perform());
    EXPECT_EQ (juce::JSON::toString (array, true), "[1, 2, 3, 4]");

    // The array has four elements now, so index 10 holds nothing to remove and perform reports
    // false.
    UndoableVarAction removeMissing (array, 10, {});
    EXPECT_FALSE (removeMissing.perform());
}

TEST (UndoableVarAction, RemovingOneOfTwoEqualElementsRemovesBothAndUndoRestoresOne)
{
    // Removal goes by value: index 0 names the value 5, and both fives go, leaving [7]. Undo puts
    // one 5 back at index 0, so the result is [5, 7] and not the starting array.
    auto array = juce::JSON::parse (R"([5, 7, 5])");
    UndoableVarAction remove (array, 0, {});

    EXPECT_TRUE (remove.perform());
    EXPECT_EQ (juce::JSON::toString (array, true), "[7]");
    EXPECT_TRUE (remove.undo());
    EXPECT_EQ (juce::JSON::toString (array, true), "[5, 7]");
}

TEST (UndoableVarAction, EveryActionWeighsTenUnitsAndNoneMerge)
{
    auto object = juce::JSON::parse (R"({})");
    juce::String big;
    big = big.paddedRight ('x', 100000);

    // The cost is fixed at 10 units, for the number 1 as for 100000 characters, so an
    // UndoManager's limit counts actions and not memory. A null coalesced action keeps the two as
    // separate steps.
    UndoableVarAction small (object, "a", 1), large (object, "b", big);
    EXPECT_EQ (small.getSizeInUnits(), 10);
    EXPECT_EQ (large.getSizeInUnits(), 10);
    EXPECT_EQ (small.createCoalescedAction (&large), nullptr);
}

} // namespace orvo::multipage
