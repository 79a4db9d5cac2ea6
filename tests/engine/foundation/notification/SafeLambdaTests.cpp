/*
 * Checks that a SafeLambda runs its function only while the owner it was built with is alive, and
 * that matching by address follows the same lifetime. The owner sits in a unique_ptr, so resetting
 * it ends the binding while the lambda object itself lives on.
 */
#include "engine/foundation/notification/SafeLambda.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    struct Owner
    {
        int calls = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Owner)
    };
}

TEST (SafeLambda, CallsItsFunctionOnlyWhileTheOwnerLives)
{
    auto owner = std::make_unique<Owner>();
    int seen = 0;
    orvo::SafeLambda<Owner, int, int> f (*owner, [&] (Owner& o, int v) { ++o.calls; seen = v; return v * 2; });

    EXPECT_EQ (f.call (4), 8);
    EXPECT_EQ (owner->calls, 1);
    EXPECT_TRUE (f.isValid());

    owner.reset();
    EXPECT_FALSE (f.isValid());
    // A call after the owner's death gives 0, not 10; seen still being 4 shows that the body did
    // not run.
    EXPECT_NO_THROW (EXPECT_EQ (f.call (5), 0));
    EXPECT_EQ (seen, 4);
}

TEST (SafeLambda, IsBoundToItsLivingOwnerOnly)
{
    Owner other;
    auto owner = std::make_unique<Owner>();
    const void* ownerAddress = owner.get();
    orvo::SafeLambda<Owner, void> f (*owner, [] (Owner&) {});
    orvo::SafeLambda<Owner, void> none (static_cast<Owner*> (nullptr), [] (Owner&) {});

    EXPECT_TRUE (f.matches (owner.get()));
    EXPECT_FALSE (f.matches (&other));
    EXPECT_FALSE (f.matches (nullptr));
    EXPECT_TRUE (none.matches (nullptr));
    EXPECT_FALSE (none.matches (&other));

    // A dead owner's address may be taken by a new object, which must not match.
    owner.reset();
    EXPECT_FALSE (f.matches (ownerAddress));
    EXPECT_TRUE (f.matches (nullptr));
}
