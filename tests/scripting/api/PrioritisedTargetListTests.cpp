/*
 * Pins the order PrioritisedTargetList keeps: higher priorities first, equal ones in the order
 * they came. The list takes ownership through a unique_ptr, and insert answers the index where the
 * target landed.
 */
#include "scripting/api/PrioritisedTargetList.h"

#include <gtest/gtest.h>

#include <memory>

namespace orvo
{
namespace
{

struct Target
{
    Target (juce::String n, int p) : name (n), priority (p) {}
    int getPriority() const noexcept    { return priority; }

    juce::String name;
    int priority;
};

juce::String order (const PrioritisedTargetList<Target>& list)
{
    juce::StringArray names;

    for (auto* t : list)
        names.add (t->name);

    return names.joinIntoString (" ");
}

} // namespace

TEST (PrioritisedTargetList, HigherPrioritiesComeFirstAndEqualOnesKeepTheirOrder)
{
    struct Step { const char* name; int priority; int expectedIndex; const char* expectedOrder; };
    const Step steps[] = {
        { "a", 0, 0, "a" },
        { "b", 0, 1, "a b" },
        { "high", 5, 0, "high a b" },
        { "c", 0, 3, "high a b c" },
        { "low", -2, 4, "high a b c low" },
        { "high2", 5, 1, "high high2 a b c low" },
        { "mid", 3, 2, "high high2 mid a b c low" },
        { "low2", -2, 7, "high high2 mid a b c low low2" },
        { "top", 9, 0, "top high high2 mid a b c low low2" },
    };

    // One list serves all steps, so each expected index depends on the steps before. "high2" with
    // priority 5 passes a, b, c and low but stays behind "high", which gives index 1.
    PrioritisedTargetList<Target> list;

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.name);
        EXPECT_EQ (list.insert (std::make_unique<Target> (s.name, s.priority)), s.expectedIndex);
        EXPECT_EQ (order (list), s.expectedOrder);
    }
}

TEST (PrioritisedTargetList, ARemovedTargetLeavesTheOthersInOrder)
{
    PrioritisedTargetList<Target> list;
    list.insert (std::make_unique<Target> ("a", 1));
    list.insert (std::make_unique<Target> ("b", 1));
    list.insert (std::make_unique<Target> ("c", 2));

    // The list reads "c a b" here, so list[1] is a. Removing null answers false and changes
    // nothing.
    EXPECT_TRUE (list.remove (list[1]));
    EXPECT_FALSE (list.remove (nullptr));
    EXPECT_EQ (order (list), "c b");
    EXPECT_EQ (list.insert (std::make_unique<Target> ("d", 1)), 2);
}

} // namespace orvo
