/*
 * Runs std::regex over the UTF-8 bytes of the text and turns the results back into juce types.
 * Each public function compiles its expression anew and searches its own std::string copy, so no
 * state outlives a call. getMatches() steps with the standard iterator, while getAllMatches() and
 * getMatchRanges() share one walk that restarts the search on the remaining text, so their matches
 * agree with each other.
 */
#include "engine/foundation/helpers/RegexHelpers.h"

#include <optional>
#include <regex>
#include <string>

namespace orvo
{

namespace
{
    std::optional<std::regex> compile (const juce::String& expression)
    {
        try
        {
            return std::regex (expression.toStdString(), std::regex::ECMAScript);
        }
        catch (const std::regex_error&)
        {
            return std::nullopt;
        }
    }

    juce::String toJuceString (const std::string& s)
    {
        return juce::String::fromUTF8 (s.data(), (int) s.size());
    }

    // Copies the groups out of the match, which only points into the searched string. Unmatched
    // groups keep their place: "(a)|(b)" on "b" gives "b", "", "b".
    juce::StringArray getGroups (const std::smatch& match)
    {
        juce::StringArray groups;

        for (size_t i = 0; i < match.size(); ++i)
            groups.add (toJuceString (match.str (i)));

        return groups;
    }

    // The expression works on the UTF-8 bytes; callers count in characters.
    int toCharacterPosition (const std::string& utf8, size_t bytePosition)
    {
        int characters = 0;

        // Bytes of the form 10xxxxxx continue a character, so only the others are counted.
        for (size_t i = 0; i < bytePosition && i < utf8.size(); ++i)
            if (((unsigned char) utf8[i] & 0xC0) != 0x80)
                ++characters;

        return characters;
    }

    /** Finds the first match in the text, then again in the rest after the first occurrence
        of that match's text, and so on until nothing or an empty text matches. The callback
        gets each match and its byte position in the whole text.
    */
    template <typename Callback>
    void walkRepeatedFirstMatches (const std::regex& expression, const std::string& text, Callback&& callback)
    {
        size_t offset = 0;

        while (offset <= text.size())
        {
            std::smatch match;

            // Each search sees the rest as a text of its own, so "^" matches again at every
            // offset: "^a" is found twice in "aab".
            if (! std::regex_search (text.begin() + (std::ptrdiff_t) offset, text.end(), match, expression))
                return;

            const auto whole = match.str (0);

            // An empty match would leave the offset where it is and the loop would not end.
            if (whole.empty())
                return;

            // The match position counts from the start of this search, so the offset is added to
            // give one in the whole text.
            callback (match, offset + (size_t) match.position (0));

            // The match itself lies at or after the offset, so the text is found and the offset
            // grows by at least one byte. With a lookahead the occurrence can come before the
            // match: "a(?=b)" on "acab" matches at 2, resumes at 1 and reports 2 again.
            const auto occurrence = text.find (whole, offset);
            jassert (occurrence != std::string::npos);
            offset = occurrence + whole.size();
        }
    }
}

//==============================================================================
bool RegexHelpers::search (const juce::String& expression, const juce::String& text)
{
    // Matching can throw regex_error too, when an expression grows too complex for the text, so
    // the search is guarded as well as compile().
    try
    {
        if (const auto re = compile (expression))
        {
            const auto s = text.toStdString();
            return std::regex_search (s, *re);
        }
    }
    catch (const std::regex_error&) {}

    return false;
}

juce::StringArray RegexHelpers::getFirstMatch (const juce::String& expression, const juce::String& text)
{
    try
    {
        if (const auto re = compile (expression))
        {
            // The match holds iterators into this string, so it must outlive getGroups().
            const auto s = text.toStdString();
            std::smatch match;

            if (std::regex_search (s, match, *re))
                return getGroups (match);
        }
    }
    catch (const std::regex_error&) {}

    return {};
}

juce::StringArray RegexHelpers::getMatches (const juce::String& expression, const juce::String& text, int groupIndex)
{
    try
    {
        if (const auto re = compile (expression))
        {
            const auto s = text.toStdString();
            juce::StringArray result;

            for (auto it = std::sregex_iterator (s.begin(), s.end(), *re); it != std::sregex_iterator(); ++it)
                if (juce::isPositiveAndBelow (groupIndex, (int) it->size()))
                    result.add (toJuceString (it->str ((size_t) groupIndex)));

            return result;
        }
    }
    catch (const std::regex_error&) {}

    return {};
}

juce::Array<juce::StringArray> RegexHelpers::getAllMatches (const juce::String& expression, const juce::String& text)
{
    try
    {
        if (const auto re = compile (expression))
        {
            juce::Array<juce::StringArray> result;

            // The temporary string lives until the whole call returns, so the matches stay valid
            // inside the callback.
            walkRepeatedFirstMatches (*re, text.toStdString(), [&result] (const std::smatch& match, size_t)
            {
                result.add (getGroups (match));
            });

            return result;
        }
    }
    catch (const std::regex_error&) {}

    return {};
}

juce::Array<juce::Range<int>> RegexHelpers::getMatchRanges (const juce::String& expression, const juce::String& text)
{
    try
    {
        if (const auto re = compile (expression))
        {
            juce::Array<juce::Range<int>> result;
            const auto s = text.toStdString();

            walkRepeatedFirstMatches (*re, s, [&result, &s] (const std::smatch& match, size_t bytePosition)
            {
                // Both ends are converted from byte positions in the whole text: "[0-9]" on "é1"
                // matches bytes 2 to 3, which gives the range 1 to 2.
                const auto start = toCharacterPosition (s, bytePosition);
                const auto end = toCharacterPosition (s, bytePosition + (size_t) match.length (0));
                result.add ({ start, end });
            });

            return result;
        }
    }
    catch (const std::regex_error&) {}

    return {};
}

} // namespace orvo
