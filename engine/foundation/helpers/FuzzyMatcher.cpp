/*
 * Scores how alike two texts are and uses that score to filter or rank a list. The list searches
 * share one route: forEachMatch() prepares term and entries, accepts an entry by containment or
 * similarity, and hands its index and prepared text to a callback. findClosestMatch() then scores
 * the accepted entries again in their original spelling, so letter case and underscores don't
 * affect acceptance but do affect the ranking.
 */
#include "engine/foundation/helpers/FuzzyMatcher.h"

#include <limits>

namespace orvo
{

namespace
{
    const char* const ignoredCharacters = "()`[]*_- ";

    juce::String prepare (const juce::String& text)
    {
        return text.toLowerCase().removeCharacters (ignoredCharacters);
    }

    // 1 - distance / longer length; two empty texts are equal.
    double getSimilarity (const juce::String& a, const juce::String& b) noexcept
    {
        const auto longerLength = juce::jmax (a.length(), b.length());

        if (longerLength == 0)
            return 1.0;

        return 1.0 - (double) FuzzyMatcher::getEditDistance (a, b) / (double) longerLength;
    }

    // Gives the whole text when there is no dot, so plain names can be scored the same way.
    juce::String afterLastDot (const juce::String& text)
    {
        return text.fromLastOccurrenceOf (".", false, false);
    }

    // A term that is empty once prepared is contained in every entry, so the whole list matches.
    template <typename Callback>
    void forEachMatch (const juce::String& searchTerm, const juce::StringArray& list, double threshold, Callback&& callback)
    {
        const auto term = prepare (searchTerm);

        for (int i = 0; i < list.size(); ++i)
        {
            // The cut comes after the stripping, so ignored characters don't use up the length.
            // The term stays uncut: one longer than the limit can match by similarity only.
            const auto entry = prepare (list[i]).substring (0, FuzzyMatcher::maxEntryLength);

            if (entry.contains (term) || threshold < getSimilarity (term, entry))
                callback (i, entry);
        }
    }
}

//==============================================================================
int FuzzyMatcher::getEditDistance (const juce::String& a, const juce::String& b) noexcept
{
    const auto lengthA = a.length();
    const auto lengthB = b.length();

    // The table needs a row and column for the empty prefix, so 127 characters is the most that
    // fits.
    if (lengthA >= maxTextLength || lengthB >= maxTextLength)
        return std::numeric_limits<int>::max();

    juce::juce_wchar charsA[maxTextLength], charsB[maxTextLength];

    {
        auto p = a.getCharPointer();
        for (int i = 0; i < lengthA; ++i)
            charsA[i] = p.getAndAdvance();
    }

    {
        auto p = b.getCharPointer();
        for (int i = 0; i < lengthB; ++i)
            charsB[i] = p.getAndAdvance();
    }

    // d[i][j] is the distance between the first i characters of a and the first j of b.
    int d[maxTextLength][maxTextLength];

    for (int i = 0; i <= lengthA; ++i)
        d[i][0] = i;

    for (int j = 0; j <= lengthB; ++j)
        d[0][j] = j;

    for (int i = 1; i <= lengthA; ++i)
    {
        for (int j = 1; j <= lengthB; ++j)
        {
            const auto cost = charsA[i - 1] == charsB[j - 1] ? 0 : 1;

            auto best = juce::jmin (d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost);

            // A swap counts as one edit: for "ab" and "ba" the steps above give 2, this one
            // d[0][0] + 1 = 1.
            if (i > 1 && j > 1 && charsA[i - 1] == charsB[j - 2] && charsA[i - 2] == charsB[j - 1])
                best = juce::jmin (best, d[i - 2][j - 2] + cost);

            d[i][j] = best;
        }
    }

    return d[lengthA][lengthB];
}

bool FuzzyMatcher::isSimilar (const juce::String& searchTerm, const juce::String& candidate, double threshold)
{
    return candidate.contains (searchTerm) || threshold < getSimilarity (searchTerm, candidate);
}

juce::Array<int> FuzzyMatcher::findMatchIndexes (const juce::String& searchTerm, const juce::StringArray& list, double threshold)
{
    juce::Array<int> indexes;
    forEachMatch (searchTerm, list, threshold, [&indexes] (int index, const juce::String&) { indexes.add (index); });
    return indexes;
}

juce::StringArray FuzzyMatcher::findMatches (const juce::String& searchTerm, const juce::StringArray& list, double threshold)
{
    juce::StringArray matches;
    forEachMatch (searchTerm, list, threshold, [&matches] (int, const juce::String& entry) { matches.add (entry); });
    return matches;
}

juce::String FuzzyMatcher::findClosestMatch (const juce::String& searchTerm, const juce::StringArray& list, double threshold)
{
    const auto term = afterLastDot (searchTerm);

    juce::String best;
    double bestScore = 0.0;

    for (auto index : findMatchIndexes (searchTerm, list, threshold))
    {
        const auto& entry = list.getReference (index);
        auto score = getSimilarity (term, afterLastDot (entry));

        // For "a.get" against "b.get" the last parts score 1.0 and the full names 0.8, giving 0.9;
        // a plain "get" keeps 1.0.
        if (entry.containsChar ('.'))
            score = (score + getSimilarity (searchTerm, entry)) * 0.5;

        // On equal scores the entry earlier in the list stays.
        if (score > bestScore)
        {
            best = entry;
            bestScore = score;
        }
    }

    return best;
}

} // namespace orvo
