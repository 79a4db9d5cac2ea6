/*
 * Joins many styled pieces into one string through a stack of partial strings whose piece counts
 * shrink towards the top. Each append pushes one piece and lets push merge neighbours; get
 * collapses what is left and keeps a formatted copy until the next change.
 */
#include "engine/markdown/MarkdownRunBuilder.h"

namespace orvo
{

void MarkdownRunBuilder::append (const juce::String& text, const juce::Font& font, juce::Colour colour)
{
    juce::AttributedString piece;
    piece.append (text, font, colour);
    hasStyle = true;
    lastFont = font;
    lastColour = colour;
    length += text.length();

    // An empty piece sets the style but leaves the last character as it was.
    if (text.isNotEmpty())
        lastCharacter = text.getLastCharacter();

    push (std::move (piece), 1);
}

void MarkdownRunBuilder::append (const juce::String& text)
{
    if (hasStyle)
    {
        append (text, lastFont, lastColour);
        return;
    }

    juce::AttributedString piece;
    piece.append (text);
    length += text.length();

    if (text.isNotEmpty())
        lastCharacter = text.getLastCharacter();

    push (std::move (piece), 1);
}

void MarkdownRunBuilder::push (juce::AttributedString piece, int numPieces)
{
    // Five single pieces leave levels of 4 and 1; a sixth joins the 1, giving 4 and 2.
    levels.push_back ({ std::move (piece), numPieces });
    resultIsCurrent = false;

    // Equal neighbours join, so the levels' sizes halve from the bottom up.
    while (levels.size() > 1 && levels[levels.size() - 2].numPieces <= levels.back().numPieces)
    {
        // Counts may differ: above a level of 6 left by get, later pieces grow to 8 and both join
        // as 14. The upper text goes behind the lower one, which keeps the reading order.
        auto top = std::move (levels.back());
        levels.pop_back();
        levels.back().text.append (top.text);
        levels.back().numPieces += top.numPieces;
    }
}

void MarkdownRunBuilder::setFont (const juce::Font& font)
{
    auto whole = get();
    whole.setFont (font);
    // Since get has left one level at most, the front holds the full count, which later merges
    // compare against.
    const auto numPieces = levels.empty() ? 0 : levels.front().numPieces;
    levels.clear();
    levels.push_back ({ whole, numPieces });
    hasStyle = hasStyle || length > 0;
    lastFont = font;
    resultIsCurrent = false;
}

const juce::AttributedString& MarkdownRunBuilder::get()
{
    if (! resultIsCurrent)
    {
        while (levels.size() > 1)
        {
            auto top = std::move (levels.back());
            levels.pop_back();
            levels.back().text.append (top.text);
            levels.back().numPieces += top.numPieces;
        }

        result = levels.empty() ? juce::AttributedString() : levels.front().text;
        result.setJustification (juce::Justification::topLeft);
        result.setWordWrap (juce::AttributedString::byWord);
        result.setReadingDirection (juce::AttributedString::natural);
        result.setLineSpacing (8.0f);
        resultIsCurrent = true;
    }

    return result;
}

void MarkdownRunBuilder::clear()
{
    levels.clear();
    hasStyle = false;
    length = 0;
    lastCharacter = 0;
    resultIsCurrent = false;
}

//==============================================================================
juce::String MarkdownCharacterCollector::toString() const
{
    if (characters.empty())
        return {};

    std::vector<juce::juce_wchar> terminated (characters);
    // The conversion reads a null-terminated string, so a copy gets the terminator and the
    // collected characters can still grow.
    terminated.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (terminated.data()), characters.size());
}

} // namespace orvo
