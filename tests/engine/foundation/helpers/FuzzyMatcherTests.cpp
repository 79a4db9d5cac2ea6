/*
 * Checks FuzzyMatcher from the bottom up: the raw edit distance, the similarity test for two
 * texts, then the searches through lists. The thresholds sit close to the expected scores, so a
 * change in scoring or in how entries are prepared shows up as a different match.
 */
#include "engine/foundation/helpers/FuzzyMatcher.h"

#include <gtest/gtest.h>

#include <limits>

using orvo::FuzzyMatcher;

TEST (FuzzyMatcher, EditDistanceCountsEditsAndNeighbourSwaps)
{
    // Exactly maxTextLength characters are already too many and give the largest int as distance.
    // One character less is still compared, as the last case shows.
    const juce::String longText = juce::String::repeatedString ("a", FuzzyMatcher::maxTextLength);

    const struct { juce::String a, b; int expected; } cases[] =
    {
        { "abc",  "abc",  0 },
        { "ab",   "ba",   1 },
        { "flaw", "lawn", 2 },
        { "",     "abc",  3 },
        { "ca",   "abc",  3 },     // no substring is edited twice
        { "Set",  "set",  1 },     // case-sensitive
        { longText, "a",  std::numeric_limits<int>::max() },
        { longText.dropLastCharacters (1), longText.dropLastCharacters (2), 1 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (FuzzyMatcher::getEditDistance (c.a, c.b), c.expected) << c.a << " / " << c.b;
        // The distance must not depend on the order of the arguments, including when just one of
        // them is too long.
        EXPECT_EQ (FuzzyMatcher::getEditDistance (c.b, c.a), c.expected) << c.b << " / " << c.a;
    }
}

TEST (FuzzyMatcher, IsSimilarIsCaseSensitiveWhileListSearchesAreNot)
{
    EXPECT_FALSE (FuzzyMatcher::isSimilar ("Set", "setValue", 0.9));
    EXPECT_TRUE (FuzzyMatcher::isSimilar ("Set", "setValue", 0.2));
    EXPECT_TRUE (FuzzyMatcher::isSimilar ("Val", "setValue", 0.99));

    EXPECT_EQ (FuzzyMatcher::findMatchIndexes ("Set", { "getValue", "setValue" }, 0.9), juce::Array<int> ({ 1 }));
}

TEST (FuzzyMatcher, ListSearchComparesPreparedEntries)
{
    const juce::StringArray list { "Set_Value (x)", "get-[Item]", "Unrelated", "abcdefghijklmnopqrstuvwxyzabcdef_TAIL" };

    // findMatches returns entries in their prepared form, lower-cased and without underscores,
    // spaces or brackets. Code that needs the original text has to go through findMatchIndexes.
    EXPECT_EQ (FuzzyMatcher::findMatches ("SETVALUE", list, 0.9), juce::StringArray ({ "setvaluex" }));
    EXPECT_EQ (FuzzyMatcher::findMatchIndexes ("getitem", list, 0.9), juce::Array<int> ({ 1 }));
    // One letter is missing here, so the threshold is lower than for the complete word above.
    EXPECT_EQ (FuzzyMatcher::findMatchIndexes ("getitm", list, 0.8), juce::Array<int> ({ 1 }));

    // entries are cut to their first 32 characters before they are compared
    EXPECT_TRUE (FuzzyMatcher::findMatchIndexes ("tail", list, 0.9).isEmpty());
}

TEST (FuzzyMatcher, ClosestMatchWeighsThePartBehindTheLastDot)
{
    // The right entry is one edit away, the other two because of its small r. The second call
    // swaps the list, so position can't decide the result.
    EXPECT_EQ (FuzzyMatcher::findClosestMatch ("Engine.getSampleRat", { "Engine.getSampleRate", "Engine.getSamplerate" }, 0.5),
               "Engine.getSampleRate");

    EXPECT_EQ (FuzzyMatcher::findClosestMatch ("Engine.getSampleRat", { "Engine.getSamplerate", "Engine.getSampleRate" }, 0.5),
               "Engine.getSampleRate");

    // equal scores: the earlier entry stays
    EXPECT_EQ (FuzzyMatcher::findClosestMatch ("abc", { "abd", "abe" }, 0.5), "abd");

    // When no entry is similar enough the result is an empty string.
    EXPECT_EQ (FuzzyMatcher::findClosestMatch ("xyz", { "abc", "def" }, 0.5), "");

    // a match by containment (lower-cased) whose case-sensitive score is 0 never wins
    EXPECT_EQ (FuzzyMatcher::findClosestMatch ("a", { "A" }, 0.9), "");
}
