/*
 * Checks the helpers that move one property between a value tree and a flat set keyed by paths
 * such as "Processor:Processor:Bypassed", where tree types lead to the property name. Collecting
 * walks down the tree, stores each value under its path and takes it out of the tree; applying
 * follows a path back down and sets or removes the property. The last test covers filling in
 * defaults and adding a child that carries a value.
 */
#include "engine/project/presets/ModuleDataPaths.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
    const juce::Identifier bypassed ("Bypassed");

    /** Processor (Bypassed 1) -> Processor (Bypassed 0) -> Other (Bypassed 1) */
    juce::ValueTree makeTree()
    {
        // Root and child share a type while the grandchild differs, so paths can match at one
        // depth and fail at the next.
        juce::ValueTree root ("Processor");
        juce::ValueTree child ("Processor");
        juce::ValueTree grandChild ("Other");

        root.setProperty (bypassed, 1, nullptr);
        child.setProperty (bypassed, 0, nullptr);
        grandChild.setProperty (bypassed, 1, nullptr);

        child.addChild (grandChild, -1, nullptr);
        root.addChild (child, -1, nullptr);
        return root;
    }
}

TEST (ModuleDataPaths, CollectingMovesEachValueOutUnderThePathOfItsTree)
{
    juce::ValueTree parent ("Processor");
    juce::ValueTree child ("Processor");
    child.setProperty (bypassed, true, nullptr);
    parent.addChild (child, -1, nullptr);

    juce::NamedValueSet values;
    // With an empty prefix the key starts at the root's type, without a leading separator.
    ModuleDataPaths::collect ({}, parent, bypassed, values);

    ASSERT_EQ (values.size(), 1);
    EXPECT_TRUE (values.contains ("Processor:Processor:Bypassed"));
    // ValueTree is a handle to shared data, so this local child shows the removal made through its
    // parent.
    EXPECT_FALSE (child.hasProperty (bypassed));
    // The parent never had the property, so it adds no key and must not gain one.
    EXPECT_EQ (parent.getNumProperties(), 0);

    auto tree = makeTree();
    juce::NamedValueSet prefixed;
    ModuleDataPaths::collect ("Preset", tree, bypassed, prefixed);

    EXPECT_EQ (prefixed.size(), 3);
    EXPECT_EQ ((int) prefixed["Preset:Processor:Bypassed"], 1);
    // A value of 0 is collected like any other: what counts is that the property exists, not
    // whether it is true.
    EXPECT_EQ ((int) prefixed["Preset:Processor:Processor:Bypassed"], 0);
    EXPECT_EQ ((int) prefixed["Preset:Processor:Processor:Other:Bypassed"], 1);
}

TEST (ModuleDataPaths, ApplyingAPathSetsOrRemovesThePropertyWhereTheTypesMatchAndEmptiesThePath)
{
    struct Case
    {
        const char* path;
        // False removes the property, and the 7 passed below then leaves no trace.
        bool set;
        juce::var expectedRoot, expectedChild, expectedGrandChild;   // void: removed
    };

    // 7 appears nowhere in the starting tree (1, 0, 1), so it marks the one node that was written.
    // For "Processor:Processor:Bypassed" the root matches the first token and the child the
    // second, giving 1, 7, 1. Where a type fails to match or the property name is empty, all three
    // values stay as they were.
    const Case cases[] = {
        { "Processor:Bypassed", true, 7, 0, 1 },
        { "Other:Bypassed", true, 1, 0, 1 },                        // the root is no "Other"
        { "Processor:Processor:Bypassed", true, 1, 7, 1 },
        { "Processor:Processor:Other:Bypassed", false, 1, 0, juce::var() },
        { "Processor:Processor:Processor:Bypassed", true, 1, 0, 1 }, // the grandchild is no "Processor"
        { "Bypassed", true, 1, 0, 1 },
        { "Processor:", true, 1, 0, 1 },                           // a stored key without a property name
        { "Processor::", true, 1, 0, 1 },
    };

    for (const auto& c : cases)
    {
        auto tree = makeTree();
        // Empty tokens are kept: "Processor:" splits into "Processor" and "", so the property name
        // reaches the call as an empty string.
        auto path = juce::StringArray::fromTokens (c.path, ModuleDataPaths::separator, "");

        ModuleDataPaths::applyAlongPath (tree, path, 7, c.set);

        // The path is used up even when nothing matched, so a caller that needs it again must keep
        // a copy.
        EXPECT_TRUE (path.isEmpty()) << c.path;
        // Reading a missing property gives a void var, which is how a removed value compares equal
        // to the expected one.
        EXPECT_EQ (tree[bypassed], c.expectedRoot) << c.path;
        EXPECT_EQ (tree.getChild (0)[bypassed], c.expectedChild) << c.path;
        EXPECT_EQ (tree.getChild (0).getChild (0)[bypassed], c.expectedGrandChild) << c.path;

        // Nothing but the one property: a nameless one would make the saved tree unreadable.
        EXPECT_EQ (tree.getNumProperties(), c.expectedRoot.isVoid() ? 0 : 1) << c.path;
        EXPECT_EQ (tree.getChild (0).getNumProperties(), c.expectedChild.isVoid() ? 0 : 1) << c.path;
    }
}

TEST (ModuleDataPaths, DefaultsFillOnlyMissingPropertiesAndChildrenCarryTheirValue)
{
    juce::ValueTree source ("Settings");
    // The source tree has no "Name" property, so the value can only come from the CachedValue's
    // default.
    juce::CachedValue<juce::String> cached (source, "Name", nullptr, "Default Name");

    juce::ValueTree missing ("Settings"), present ("Settings");
    present.setProperty ("Name", "Kept", nullptr);

    ModuleDataPaths::setDefaultWhenMissing (missing, cached);
    ModuleDataPaths::setDefaultWhenMissing (present, cached);

    EXPECT_EQ (missing["Name"].toString(), "Default Name");
    EXPECT_EQ (present["Name"].toString(), "Kept");

    juce::ValueTree parent ("Parent");
    auto child = ModuleDataPaths::addChildWithValue (parent, "Item", 0.25);
    ASSERT_EQ (parent.getNumChildren(), 1);
    // ValueTree equality compares the underlying node, so the returned handle is the added child
    // itself and not a copy.
    EXPECT_EQ (parent.getChild (0), child);
    EXPECT_EQ (child.getType().toString(), "Item");
    EXPECT_EQ ((double) child["value"], 0.25);
}

} // namespace orvo
