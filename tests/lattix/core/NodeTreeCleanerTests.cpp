/*
 * Checks that cleaning a node tree yields a separate copy without certain properties, while the
 * source tree stays whole.
 */
#include "lattix/core/NodeTreeCleaner.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

using namespace lattix;

TEST (NodeTreeCleaner, CopyLosesExactlyTheUnreadPropertiesAndTheTreeKeepsThem)
{
    auto tree = nettest::makeNode ("core.gain", "g", { nettest::makeNode ("core.gain", "inner") });

    // Sets six properties to the same value: the first four have to go from the copy, the last two
    // have to stay.
    for (auto key : { "LockNumChannels", "CommentWidth", "Public", "BypassRampTimeMs", "Comment", "Bypassed" })
        tree.setProperty (key, 1, nullptr);

    NodeTreeCleaner cleaner (nullptr, tree);
    auto cleaned = cleaner.getCleanedTree();

    for (auto key : { "LockNumChannels", "CommentWidth", "Public", "BypassRampTimeMs" })
    {
        EXPECT_FALSE (cleaned.hasProperty (key)) << key;
        // Copied value trees share their data, so removing from a mere second handle would strip
        // the source too.
        EXPECT_TRUE (tree.hasProperty (key)) << key;
    }

    for (auto key : { "ID", "FactoryPath", "Comment", "Bypassed" })
        EXPECT_EQ (cleaned[key], tree[key]) << key;

    EXPECT_EQ (cleaned.getChildWithName ("Nodes").getNumChildren(), 1);
}
