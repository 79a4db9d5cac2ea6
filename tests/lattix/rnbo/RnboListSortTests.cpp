/*
 * Checks the in-place pair sort and its partition step: a range of one list is put in order while
 * a companion list is moved along with it. Each list is built over a vector's own storage, so the
 * tests read the outcome back from the vectors. Where reports matter, a console installed for the
 * length of the test collects them, which lets a test demand either silence or exactly one
 * message.
 */
#include "lattix/rnbo/RnboList.h"
#include "lattix/rnbo/RnboTubeTapeSaturation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rnbo_list_tests
{
using Patch = RNBO::RnboTubeTapeSaturation;
using Values = std::vector<std::uint64_t>;

/** Counts the reports while it is installed. */
struct CountingConsole  : public RNBO::Console
{
    // Installs itself on construction. The destructor sets nullptr, not the console that was there
    // before, so nesting two of these leaves none installed once the inner one ends.
    CountingConsole()           { RNBO::Console::set (this); }
    ~CountingConsole() override { RNBO::Console::set (nullptr); }

    void report (const char* message) override  { messages.push_back (message); }

    std::vector<std::string> messages;
};

void sortPair (Values& v, Values& c, int lo, int hi, bool ascending)
{
    RNBO::list values (v.data(), (int) v.size()), companion (c.data(), (int) c.size());
    Patch::sortListPair (values, companion, lo, hi, ascending);
}

TEST (RnboListSort, SortsARangeAndKeepsEveryPairTogether)
{
    struct Case { Values values; int lo, hi; bool ascending; Values sorted; };

    // Both bounds are inclusive: 1 to 3 turns 3, 9, 1 into 1, 3, 9 and leaves the outer 5 and 7
    // alone. A range of one element, or one with lo above hi, changes nothing.
    const Case cases[] = {
        { { 5, 3, 9, 1, 7 }, 0, 4, true, { 1, 3, 5, 7, 9 } },
        { { 5, 3, 9, 1, 7 }, 0, 4, false, { 9, 7, 5, 3, 1 } },
        { { 5, 3, 9, 1, 7 }, 1, 3, true, { 5, 1, 3, 9, 7 } },
        { { 5, 3, 9 }, 1, 1, true, { 5, 3, 9 } },
        { { 5, 3, 9 }, 2, 0, true, { 5, 3, 9 } },
        { { 4, 4, 2, 4 }, 0, 3, true, { 2, 4, 4, 4 } },
    };

    CountingConsole console;

    for (const auto& c : cases)
    {
        auto values = c.values;
        Values companion;

        // The companion is computed from its value, 5 giving 501, so a pair torn apart by the sort
        // shows up at its index.
        for (auto v : values)
            companion.push_back (v * 100 + 1);

        sortPair (values, companion, c.lo, c.hi, c.ascending);
        EXPECT_EQ (values, c.sorted);

        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ (companion[i], values[i] * 100 + 1) << "pair " << i;
    }

    EXPECT_TRUE (console.messages.empty());
}

TEST (RnboListSort, EqualValuesGatherLeftOfThePivotInBothDirections)
{
    for (bool ascending : { true, false })
    {
        Values v { 2, 8, 2, 2 }, c { 0, 1, 2, 3 };
        RNBO::list values (v.data(), 4), companion (c.data(), 4);
        // The pivot is a 2. Ascending, the other two 2s go before it and the 8 ends last, giving
        // index 2; descending, the 8 qualifies as well, giving 3.
        EXPECT_EQ (Patch::partitionListPair (values, companion, 0, 3, ascending), ascending ? 2 : 3);
        EXPECT_EQ (v[ascending ? 3 : 0], ascending ? 8u : 2u);
    }
}

TEST (RnboListSort, ValuesThatDifferBelowFloatPrecisionCompareEqual)
{
    // From 2^30 up to 2^31 floats lie 128 apart, so adding 1, 2 or 3 rounds back to 2^30.
    const std::uint64_t big = (1ull << 30);
    Values v { big + 3, big + 1, big + 2 }, c { 0, 1, 2 };
    RNBO::list values (v.data(), 3), companion (c.data(), 3);

    // all three read as the same float, so every element qualifies and nothing moves
    EXPECT_EQ (Patch::partitionListPair (values, companion, 0, 2, true), 2);
    EXPECT_EQ (v, (Values { big + 3, big + 1, big + 2 }));
    EXPECT_EQ (c, (Values { 0, 1, 2 }));
}

TEST (RnboListSort, AShortCompanionIsReportedOnceAndReadsAsZero)
{
    CountingConsole console;
    Values v { 3, 1, 2 }, c { 30 };
    RNBO::list values (v.data(), 3), companion (c.data(), 1);

    Patch::sortListPair (values, companion, 0, 2, true);
    EXPECT_EQ (v, (Values { 1, 2, 3 }));
    // Stops the test here if there is no message, since the next line indexes the first one.
    ASSERT_EQ (console.messages.size(), 1u);
    EXPECT_EQ (console.messages[0], "list index out of range");

    EXPECT_EQ (companion[5], 0u);
    companion[7] = 42;
    EXPECT_EQ (companion.spare, 42u) << "a write past the end lands in the spare slot";
    // The 42 just written is not read back: a read past the end gives 0 whatever the spare slot
    // was given.
    EXPECT_EQ (companion[7], 0u);
    EXPECT_EQ (console.messages.size(), 1u);
}
} // namespace rnbo_list_tests
