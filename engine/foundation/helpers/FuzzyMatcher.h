#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** Tolerant string matching by edit distance; the script editor uses it to propose the
    closest known name for a mistyped one.

    Keeps no state and allocates nothing for the distance (its table lives on the stack), so
    every function is reentrant.
*/
struct FuzzyMatcher
{
    /** Texts this long or longer are not compared: their distance is the largest int. */
    static constexpr int maxTextLength = 128;

    /** The number of characters of a list entry that the list searches look at. */
    static constexpr int maxEntryLength = 32;

    /** The optimal-string-alignment distance (insertions, deletions, substitutions and swaps
        of neighbouring characters), case-sensitive.
    */
    static int getEditDistance (const juce::String& a, const juce::String& b) noexcept;

    /** True when the candidate contains the term (case-sensitive), or else when the
        similarity 1 - distance / longer length is above the threshold.
    */
    static bool isSimilar (const juce::String& searchTerm, const juce::String& candidate, double threshold);

    /** The indexes of the list entries that match the term. Term and entries are compared
        lower-cased and without the characters ( ) ` [ ] * _ - and blanks, each entry cut to
        maxEntryLength characters.
    */
    static juce::Array<int> findMatchIndexes (const juce::String& searchTerm, const juce::StringArray& list, double threshold);

    /** Like findMatchIndexes(), but gives the prepared (lower-cased, stripped, cut) entries. */
    static juce::StringArray findMatches (const juce::String& searchTerm, const juce::StringArray& list, double threshold);

    /** The matching entry most similar to the term, weighing the part behind the last dot;
        empty when nothing matches.
    */
    static juce::String findClosestMatch (const juce::String& searchTerm, const juce::StringArray& list, double threshold);
};

} // namespace orvo
