#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** Regular-expression searches on juce::String texts, in ECMAScript syntax, for the script
    engine, the expansion references and the editors.

    An invalid expression never throws: it gives false or an empty result. All functions are
    reentrant. Positions are character positions of the text passed in.
*/
struct RegexHelpers
{
    /** Whether the expression matches anywhere in the text. */
    static bool search (const juce::String& expression, const juce::String& text);

    /** The first match: the whole match followed by every capture group (an unmatched group
        gives an empty string); empty when nothing matches.
    */
    static juce::StringArray getFirstMatch (const juce::String& expression, const juce::String& text);

    /** From every non-overlapping match, left to right, the capture group with the index
        (0 = the whole match), when the match has that group.
    */
    static juce::StringArray getMatches (const juce::String& expression, const juce::String& text, int groupIndex);

    /** getFirstMatch() repeated on the rest of the text after the first occurrence of the
        previous whole match, until nothing matches or the whole match is empty.
    */
    static juce::Array<juce::StringArray> getAllMatches (const juce::String& expression, const juce::String& text);

    /** The start and end positions of the matches that getAllMatches() finds. */
    static juce::Array<juce::Range<int>> getMatchRanges (const juce::String& expression, const juce::String& text);
};

} // namespace orvo
