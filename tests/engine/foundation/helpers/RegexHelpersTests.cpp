/*
 * Checks searching, groups, repeated matches and match positions, and that a malformed expression
 * gives an empty result from each of these calls instead of an error.
 */
#include "engine/foundation/helpers/RegexHelpers.h"

#include <gtest/gtest.h>

using orvo::RegexHelpers;

TEST (RegexHelpers, SearchFindsAMatchAnywhere)
{
    EXPECT_TRUE (RegexHelpers::search ("\\d+", "abc 123 def"));
    EXPECT_TRUE (RegexHelpers::search ("^abc", "abc"));
    EXPECT_FALSE (RegexHelpers::search ("^\\d", "abc 123"));
}

TEST (RegexHelpers, FirstMatchGivesTheWholeMatchAndEveryGroup)
{
    EXPECT_EQ (RegexHelpers::getFirstMatch ("(\\d+)-(\\d+)", "from 12-34 to 56-78"),
               juce::StringArray ({ "12-34", "12", "34" }));

    // A group that took no part still gets an empty entry, so an index in the result stays the
    // group's number: "b" is at 2, not 1.
    EXPECT_EQ (RegexHelpers::getFirstMatch ("(a)|(b)", "b"), juce::StringArray ({ "b", "", "b" }));
    EXPECT_TRUE (RegexHelpers::getFirstMatch ("x", "abc").isEmpty());
}

TEST (RegexHelpers, MatchesCollectOneGroupFromEveryMatch)
{
    const juce::String text = "a=1, b=22, c=";

    EXPECT_EQ (RegexHelpers::getMatches ("(\\w)=(\\d*)", text, 0), juce::StringArray ({ "a=1", "b=22", "c=" }));
    EXPECT_EQ (RegexHelpers::getMatches ("(\\w)=(\\d*)", text, 2), juce::StringArray ({ "1", "22", "" }));
    // The expression has groups 1 and 2; asking for a third gives no entries, not one blank per
    // match.
    EXPECT_TRUE (RegexHelpers::getMatches ("(\\w)=(\\d*)", text, 3).isEmpty());
}

TEST (RegexHelpers, AllMatchesWalkTheTextAndStopAtAnEmptyMatch)
{
    const auto all = RegexHelpers::getAllMatches ("(\\d)(\\d)", "12 ab 34 5");

    ASSERT_EQ (all.size(), 2);
    EXPECT_EQ (all[0], juce::StringArray ({ "12", "1", "2" }));
    EXPECT_EQ (all[1], juce::StringArray ({ "34", "3", "4" }));

    // "x*" matches nothing at position 0 of "abc". A walk that advances by the length of each
    // match would stay there for ever.
    EXPECT_TRUE (RegexHelpers::getAllMatches ("x*", "abc").isEmpty());
}

TEST (RegexHelpers, MatchRangesAreCharacterPositionsInTheWholeText)
{
    const auto ranges = RegexHelpers::getMatchRanges ("\\d+", juce::String::fromUTF8 ("\xc3\xa4\xc3\xb6 12 \xc3\xbc 345"));

    ASSERT_EQ (ranges.size(), 2);
    // The two letters before the first number take two bytes each: counted in characters it starts
    // at 3, counted in bytes it would start at 5. The range's end is exclusive.
    EXPECT_EQ (ranges[0], juce::Range<int> (3, 5));
    EXPECT_EQ (ranges[1], juce::Range<int> (8, 11));
}

TEST (RegexHelpers, InvalidExpressionsGiveEmptyResults)
{
    for (const juce::String expression : { "(\\d+", "[a-", "a{2,1}", "*" })
    {
        SCOPED_TRACE (expression);
        EXPECT_FALSE (RegexHelpers::search (expression, "12 (34"));
        EXPECT_TRUE (RegexHelpers::getFirstMatch (expression, "12 (34").isEmpty());
        EXPECT_TRUE (RegexHelpers::getMatches (expression, "12 (34", 0).isEmpty());
        EXPECT_TRUE (RegexHelpers::getAllMatches (expression, "12 (34").isEmpty());
        EXPECT_TRUE (RegexHelpers::getMatchRanges (expression, "12 (34").isEmpty());
    }
}
