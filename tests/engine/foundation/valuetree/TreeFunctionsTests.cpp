/*
 * Checks the tree helpers on small trees built by hand, whose results can be written down in full.
 * The walks and ancestor queries share the shape made by makeTree(), in which one child has a
 * child of its own and the other has none, so that the walking orders can be told apart. The JSON
 * tests build their own trees or text. Two of them convert a tree and read the result back, which
 * holds both directions to one form.
 */
#include "engine/foundation/valuetree/TreeFunctions.h"

#include <gtest/gtest.h>

using namespace orvo::valuetree;

namespace
{
    /** R has the children A (with the child A1) and B. */
    juce::ValueTree makeTree()
    {
        juce::ValueTree r ("R"), childA ("A"), b ("B");
        childA.appendChild (juce::ValueTree ("A1"), nullptr);
        r.appendChild (childA, nullptr);
        r.appendChild (b, nullptr);
        return r;
    }

    juce::var parseJson (const juce::String& text)
    {
        return juce::JSON::parse (text);
    }
}

TEST (TreeFunctions, ForEachVisitsInTheOrderOfItsIterationType)
{
    struct Case { IterationType type; const char* expected; };
    // Going backwards reverses the siblings but not the rank of parent and child:
    // ParentFirstBackwards takes B before A, yet still A before A1. The two OnlyChildren types
    // leave out both R and the grandchild A1.
    const Case cases[] = { { IterationType::ParentFirst, "R A A1 B" },
                           { IterationType::ParentFirstBackwards, "R B A A1" },
                           { IterationType::ChildrenFirst, "A1 A B R" },
                           { IterationType::ChildrenFirstBackwards, "B A1 A R" },
                           { IterationType::OnlyChildren, "A B" },
                           { IterationType::OnlyChildrenBackwards, "B A" } };

    for (const auto& tc : cases)
    {
        juce::StringArray visited;
        const auto stopped = forEach (makeTree(), [&] (juce::ValueTree& t) { visited.add (t.getType().toString()); return false; }, tc.type);

        EXPECT_FALSE (stopped);
        EXPECT_EQ (visited.joinIntoString (" "), juce::String (tc.expected));
    }
}

TEST (TreeFunctions, ForEachStopsAtTheFirstTrueResult)
{
    int numVisited = 0;
    // One node comes before A in the default order, so the count of 2 shows that nothing is
    // visited after the callback returns true.
    const auto stopped = forEach (makeTree(), [&] (juce::ValueTree& t) { ++numVisited; return t.hasType ("A"); });

    EXPECT_TRUE (stopped);
    EXPECT_EQ (numVisited, 2);
}

TEST (TreeFunctions, AncestorQueries)
{
    auto r = makeTree();
    auto a1 = r.getChild (0).getChild (0);

    // The search starts above the given node, which is why asking a1 for "A1" finds nothing.
    // Comparing trees with == asks whether they are the same node, not equal content, so r has to
    // be the tree that a1 was taken from.
    EXPECT_EQ (findParentWithType (a1, "R"), r);
    EXPECT_FALSE (findParentWithType (a1, "B").isValid());
    EXPECT_FALSE (findParentWithType (a1, "A1").isValid());

    EXPECT_TRUE (isChildOf (a1, r));
    // Unlike findParentWithType, isChildOf counts a node as its own child, and forEachParent below
    // also begins with the node itself. An invalid tree is no child even of another invalid one.
    EXPECT_TRUE (isChildOf (a1, a1));
    EXPECT_FALSE (isChildOf (r, a1));
    EXPECT_FALSE (isChildOf (juce::ValueTree(), juce::ValueTree()));

    juce::StringArray chain;
    EXPECT_FALSE (forEachParent (a1, [&] (juce::ValueTree& t) { chain.add (t.getType().toString()); return false; }));
    EXPECT_EQ (chain, juce::StringArray ({ "A1", "A", "R" }));
}

TEST (TreeFunctions, ToJsonPutsChildrenOfOneTypeIntoAnArray)
{
    juce::ValueTree list ("List");
    list.setProperty ("size", 2, nullptr);

    for (auto v : { 1, 2 })
    {
        juce::ValueTree item ("Item");
        item.setProperty ("v", v, nullptr);
        list.appendChild (item, nullptr);
    }

    const auto json = juce::JSON::toString (toJSON (list), true);
    EXPECT_EQ (json, R"({"size": 2, "ChildId": "Item", "Children": [{"v": 1}, {"v": 2}]})");

    // The JSON holds no type for the root, so the caller has to supply "List". The type of the
    // children comes back from ChildId.
    const auto back = fromJSON (parseJson (json), "List");
    EXPECT_TRUE (back.isEquivalentTo (list));
}

TEST (TreeFunctions, ToJsonNamesChildrenOfDifferentTypesByTheirType)
{
    // The child without properties must still appear as an object, or the tree read back would
    // lack it.
    juce::ValueTree tree ("T"), first ("First"), empty ("Empty");
    first.setProperty ("x", "text", nullptr);
    tree.appendChild (first, nullptr);
    tree.appendChild (empty, nullptr);

    const auto obj = toJSON (tree);
    EXPECT_FALSE (obj.hasProperty ("ChildId"));
    EXPECT_EQ (obj["First"]["x"].toString(), "text");
    EXPECT_TRUE (obj["Empty"].isObject());

    const auto back = fromJSON (obj, "T");
    EXPECT_TRUE (back.isEquivalentTo (tree));
}

TEST (TreeFunctions, FromJsonSkipsArraysAndUnwraps)
{
    const auto v = parseJson (R"({"Outer": {"n": 1, "list": [1, 2], "Sub": {"m": 2}}})");
    // With the last argument true, the members of "Outer" become those of the tree itself, not of
    // a child called Outer. The one child left is Sub, so the array turns into neither a property
    // nor a child.
    const auto tree = fromJSON (v, "Outer", true);

    EXPECT_EQ (tree.getType().toString(), "Outer");
    EXPECT_EQ ((int) tree["n"], 1);
    EXPECT_FALSE (tree.hasProperty ("list"));
    EXPECT_EQ (tree.getNumChildren(), 1);
    EXPECT_EQ ((int) tree.getChildWithName ("Sub")["m"], 2);
}
