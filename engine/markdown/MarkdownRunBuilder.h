#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace orvo
{

/** Gathers the styled pieces of one block of markdown text into a juce::AttributedString.

    An AttributedString walks all its attributes on every append, so appending the pieces of a
    long paragraph one by one costs the square of their number. Here the pieces are joined
    pairwise like a binary counter: each attribute is copied about log2(n) times, and the
    result is the same string the appends one by one would have made.
*/
class MarkdownRunBuilder
{
public:
    MarkdownRunBuilder() = default;

    /** Appends text in a font and colour. */
    void append (const juce::String& text, const juce::Font& font, juce::Colour colour);

    /** Appends text in the style of the piece before it (or the AttributedString's default). */
    void append (const juce::String& text);

    /** Gives the whole run one font. */
    void setFont (const juce::Font& font);

    /** The number of characters appended so far. */
    int getLength() const noexcept                  { return length; }

    /** Whether the last character appended was a blank or a line break. */
    bool endsWithWhitespace() const noexcept        { return lastCharacter == ' ' || lastCharacter == '\n'; }

    /** The run, word-wrapped, top-left, with the markdown line spacing. */
    const juce::AttributedString& get();

    void clear();

private:
    void push (juce::AttributedString piece, int numPieces);

    struct Level
    {
        juce::AttributedString text;
        int numPieces = 0;
    };

    std::vector<Level> levels;
    juce::AttributedString result;
    bool resultIsCurrent = true;
    bool hasStyle = false;
    juce::Font lastFont;
    juce::Colour lastColour;
    int length = 0;
    juce::juce_wchar lastCharacter = 0;
};

/** Collects characters one at a time with amortised growth (a juce::String grows by exactly
    what is appended, which copies the whole string for every character).
*/
class MarkdownCharacterCollector
{
public:
    void add (juce::juce_wchar c)                   { characters.push_back (c); }
    bool isEmpty() const noexcept                   { return characters.empty(); }
    void clear() noexcept                           { characters.clear(); }
    juce::String toString() const;

private:
    std::vector<juce::juce_wchar> characters;
};

} // namespace orvo
