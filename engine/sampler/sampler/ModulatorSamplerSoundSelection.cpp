#include "engine/sampler/sampler/ModulatorSamplerSound.h"

#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace orvo
{

namespace
{
enum class SelectionMode
{
    replace,
    add,
    subtract
};

void applyMode (SelectionMode mode, ModulatorSamplerSound::SelectedSounds& selection, const ModulatorSamplerSound::Ptr& sound)
{
    if (mode == SelectionMode::subtract)
        selection.deselect (sound);
    else if (! selection.isSelected (sound))
        selection.addToSelection (sound);
}
/*  The backtracking matcher recurses once per character it matches (more inside groups), so
    a long name or deeply nested groups overflow the stack. The automaton matcher walks the
    name in a loop; it can't hold back-references, which take the backtracking one.
*/
std::wregex createExpression (const juce::String& text)
{
#if defined (__GLIBCXX__)
    try
    {
        return std::wregex (text.toWideCharPointer(), std::regex::ECMAScript | std::regex_constants::__polynomial);
    }
    catch (const std::regex_error& e)
    {
        if (e.code() != std::regex_constants::error_complexity)
            throw;
    }
#endif

    return std::wregex (text.toWideCharPointer(), std::regex::ECMAScript);
}
} // namespace

juce::Result ModulatorSamplerSound::checkSelectionExpression (const juce::String& expression)
{
    if (expression.length() > maxPatternLength)
        return juce::Result::fail ("The pattern is too long (at most " + juce::String (maxPatternLength) + " characters)");

    struct Group
    {
        bool hasRepetition = false, hasAlternatives = false;
    };

    std::vector<Group> groups (1);
    Group lastClosed;
    bool lastWasGroup = false;
    auto p = expression.getCharPointer();

    // Each repetition whose count is open multiplies the ways of splitting a name among them
    // by about the name's length: four already take seconds on a long path.
    constexpr int maxOpenRepetitions = 3;
    int numOpenRepetitions = 0;
    bool bracesHaveRange = false;

    // The largest count a "{n}", "{n,}" or "{n,m}" allows (-1: unbounded), or -2 when the
    // brace is no quantifier; p is past the brace and moves past the closing one.
    auto readBraces = [&p, &bracesHaveRange]
    {
        auto q = p;
        juce::String content;

        while (! q.isEmpty() && *q != '}')
            content << (juce::juce_wchar) q.getAndAdvance();

        if (q.isEmpty() || content.isEmpty() || ! content.containsOnly ("0123456789,") || content.startsWithChar (','))
            return -2;

        p = q + 1;
        bracesHaveRange = content.containsChar (',');

        if (! content.containsChar (','))
            return content.getIntValue();

        const auto upper = content.fromFirstOccurrenceOf (",", false, false);
        return upper.isEmpty() ? -1 : upper.getIntValue();
    };

    while (! p.isEmpty())
    {
        const auto c = p.getAndAdvance();
        auto wasGroup = false;

        if (c == '\\')
        {
            if (! p.isEmpty())
                ++p;
        }
        else if (c == '[')
        {
            // A class is one character whatever it holds.
            if (*p == '^')
                ++p;

            if (*p == ']')
                ++p;

            while (! p.isEmpty() && *p != ']')
                if (p.getAndAdvance() == '\\' && ! p.isEmpty())
                    ++p;

            if (! p.isEmpty())
                ++p;
        }
        else if (c == '(')
        {
            groups.emplace_back();

            if (*p == '?')
            {
                ++p;

                if (! p.isEmpty())
                    ++p;
            }
        }
        else if (c == ')')
        {
            if (groups.size() > 1)
            {
                lastClosed = groups.back();
                groups.pop_back();
                groups.back().hasRepetition |= lastClosed.hasRepetition;
                groups.back().hasAlternatives |= lastClosed.hasAlternatives;
                wasGroup = true;
            }
        }
        else if (c == '|')
        {
            groups.back().hasAlternatives = true;
        }
        else if (c == '*' || c == '+' || c == '?' || c == '{')
        {
            const auto maximum = c == '{' ? readBraces() : (c == '?' ? 1 : -1);

            if (maximum != -2)
            {
                const auto repeats = maximum == -1 || maximum > 1;

                if (repeats && lastWasGroup && (lastClosed.hasRepetition || lastClosed.hasAlternatives))
                    return juce::Result::fail ("The pattern repeats a group that itself repeats or has alternatives, "
                                               "which can take very long to search: " + expression);

                groups.back().hasRepetition = true;

                if ((c != '{' || bracesHaveRange) && ++numOpenRepetitions > maxOpenRepetitions)
                    return juce::Result::fail ("The pattern has more than " + juce::String (maxOpenRepetitions)
                                               + " repetitions of open count, which can take very long to search: " + expression);

                // A lazy quantifier's mark.
                if (*p == '?')
                    ++p;
            }
        }

        lastWasGroup = wasGroup;
    }

    return juce::Result::ok();
}

juce::Result ModulatorSamplerSound::selectSoundsByPattern (const juce::String& pattern, const juce::Array<Ptr>& sounds, SelectedSounds& selection)
{
    auto text = pattern;
    auto mode = SelectionMode::replace;

    if (text.startsWith ("sub:"))
    {
        mode = SelectionMode::subtract;
        text = text.fromFirstOccurrenceOf ("sub:", false, true);
    }
    else if (text.startsWith ("add:"))
    {
        mode = SelectionMode::add;
        text = text.fromFirstOccurrenceOf ("add:", false, true);
    }

    if (text.length() > maxPatternLength)
        return checkSelectionExpression (text);

    {
        juce::StringArray expressions;
        expressions.addTokens (text, "&", "");

        for (const auto& e : expressions)
            if (const auto check = checkSelectionExpression (e); check.failed())
                return check;
    }

    if (mode == SelectionMode::replace)
        selection.deselectAll();

    if (text.containsChar ('&'))
    {
        juce::StringArray patterns;
        patterns.addTokens (text, "&", "");

        std::vector<std::unique_ptr<SelectedSounds>> results;

        for (const auto& p : patterns)
        {
            results.push_back (std::make_unique<SelectedSounds>());
            selectSoundsByPattern (p, sounds, *results.back());
        }

        const SelectedSounds* smallest = results.front().get();

        for (const auto& r : results)
            if (r->getNumSelected() < smallest->getNumSelected())
                smallest = r.get();

        // The sounds that match every pattern get the mode, so "sub:A&B" removes them.
        for (const auto& sound : smallest->getItemArray())
        {
            const auto inAll = std::all_of (results.begin(), results.end(),
                                            [&sound] (const std::unique_ptr<SelectedSounds>& r) { return r->isSelected (sound); });

            if (inAll)
                applyMode (mode, selection, sound);
        }

        return juce::Result::ok();
    }

    // Wide characters, so that "." or a bracket matches one character of a name beyond ASCII,
    // not one byte of its UTF-8 form.
    std::wregex expression;

    try
    {
        expression = createExpression (text);
    }
    catch (const std::regex_error&)
    {
        return juce::Result::ok();
    }

    for (const auto& sound : sounds)
    {
        if (sound == nullptr)
            continue;

        const std::wstring path (sound->getPropertyText (SampleIds::FileName).toWideCharPointer());
        bool matches = false;

        try
        {
            matches = std::regex_search (path, expression);
        }
        catch (const std::regex_error&)
        {
            // An expression too complex for the path ends the selection like an invalid one.
            return juce::Result::ok();
        }

        if (matches)
            applyMode (mode, selection, sound);
    }

    return juce::Result::ok();
}

} // namespace orvo
