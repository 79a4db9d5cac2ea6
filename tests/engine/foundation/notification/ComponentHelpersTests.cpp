/*
 * Checks the order and early exit of callRecursive on a small component tree, and its asynchronous
 * form with the tree alive or destroyed. The callback sees only components of the requested type,
 * but the walk also goes through the others to reach their children.
 */
#include "engine/foundation/notification/ComponentHelpers.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
    struct Marked  : public juce::Component
    {
        explicit Marked (int i) : index (i) {}
        int index;
    };

    /** root -> { plain -> { Marked 1, Marked 2 }, Marked 3 }; the root is Marked 0. */
    struct Tree
    {
        // Adding a child does not pass ownership: all four are members, destroyed before the root
        // because they are declared after it.
        Tree()
        {
            root.addAndMakeVisible (plain);
            plain.addAndMakeVisible (first);
            plain.addAndMakeVisible (second);
            root.addAndMakeVisible (third);
        }

        Marked root { 0 };
        juce::Component plain;
        Marked first { 1 }, second { 2 }, third { 3 };
    };
}

TEST (ComponentHelpers, CallRecursiveWalksDepthFirstAndStopsAtTheFirstTrue)
{
    struct Case { int stopAt; std::vector<int> expectedVisits; bool expectedResult; };
    // No index is -1, so the first case walks the whole tree. With stopAt 1 the walk goes from 0
    // through the plain component to 1, and neither 2 nor 3 is visited.
    const Case cases[] = { { -1, { 0, 1, 2, 3 }, false },
                           { 1, { 0, 1 }, true },
                           { 0, { 0 }, true } };

    Tree tree;

    for (const auto& c : cases)
    {
        std::vector<int> visits;
        const bool result = orvo::ComponentHelpers::callRecursive<Marked> (&tree.root, [&] (Marked* m)
        {
            visits.push_back (m->index);
            return m->index == c.stopAt;
        });

        EXPECT_EQ (visits, c.expectedVisits);
        EXPECT_EQ (result, c.expectedResult);
    }
}

TEST (ComponentHelpers, AsynchronousWalkRunsLaterOnlyWhileTheComponentExists)
{
    for (bool destroyFirst : { false, true })
    {
        auto tree = std::make_unique<Tree>();
        int numVisits = 0;

        // The asynchronous call returns false before any visit, so its result says nothing about
        // the walk.
        EXPECT_FALSE (orvo::ComponentHelpers::callRecursive<Marked> (&tree->root,
                                                                    [&] (Marked*) { ++numVisits; return false; },
                                                                    true));
        EXPECT_EQ (numVisits, 0);

        if (destroyFirst)
            tree.reset();

        // The callback refers to numVisits, so the loop has to run before that variable goes out
        // of scope.
        orvo::testing::runMessageLoopFor (30);
        EXPECT_EQ (numVisits, destroyFirst ? 0 : 4);
    }
}
