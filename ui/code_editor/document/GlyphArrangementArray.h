#pragma once

#include "ui/code_editor/document/Selection.h"

namespace mcl
{

/** The text document's per-row layout cache.

    For every row it keeps the text without line breaks, the glyphs, the wrapping into visual
    lines, the column of every character in its visual line and a token number per character
    (the colour class the painter uses). Rows are laid out again only when they are dirty, and
    unwrapped rows build their glyphs only when they are first painted.
*/
class GlyphArrangementArray
{
public:
    /** Tab stops are fixed at every four columns. */
    static constexpr int tabWidth = 4;

    /** The fixed left margin of every row's text, in pixels. */
    static constexpr float leftMargin = 6.0f;

    struct Entry  : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<Entry>;

        Entry (const juce::String& t, int maxLineWidth);

        void ensureGlyphs (const juce::Font& f);

        /** (visual line, column in that line) of a column; see the out-of-bounds modes. */
        juce::Point<int> getPositionInLine (int column, int outOfBoundsMode) const;

        juce::Array<juce::Line<float>> getUnderlines (juce::Range<int> columns, bool markEmptyRow) const;

        bool isBookmark() const;

        juce::String text;

        // The characters of the text by index: a juce::String finds a character or its length
        // only by walking its UTF-8 bytes, which made walks along long lines quadratic.
        juce::Array<juce::juce_wchar> characters;
        juce::GlyphArrangement glyphsWithSpace;
        juce::GlyphArrangement glyphs;
        juce::GlyphArrangement boldGlyphs;
        juce::Array<int> tokens;
        bool layoutDirty = true;
        bool isWrapped = false;
        juce::Array<juce::Point<int>> positions;
        bool glyphsReady = false;
        juce::Rectangle<float> characterBounds;
        juce::Array<int> charactersPerLine;
        float height = 0.0f;
    };

    int size() const noexcept                     { return entries.size(); }
    Entry* getEntry (int row) const noexcept      { return entries[row].get(); }

    void set (int index, const juce::String& text);
    void insert (int index, const juce::String& text);
    void removeRange (int start, int count)       { entries.removeRange (start, count); }
    void clear()                                  { entries.clear(); }

    const juce::String& getText (int row) const;

    /** The row's number of characters, and its character at a column (0 outside it). */
    int getNumCharacters (int row) const noexcept;
    juce::juce_wchar getCharacter (int row, int column) const noexcept;
    int getToken (int row, int column, int defaultValue) const;
    void clearTokens (int row);
    void applyTokens (int row, Selection zone);
    bool rowContainsToken (int row, int token) const;

    juce::GlyphArrangement getGlyphs (int row, float baseline, int token, juce::Range<float> xRange, bool withSpace);

    void ensureValid (int row);

    /** Marks the rows (end included; empty means all) dirty and validates every row. */
    void invalidate (juce::Range<int> rows);

    /** The visual column reached after that many characters (-1: the whole text). */
    static int getVisualColumn (const juce::String& text, int numCharacters);

    juce::ReferenceCountedArray<Entry> entries;
    juce::Rectangle<float> characterRectangle;
    int maxLineWidth = -1;
    juce::Font font;

private:
    void layout (Entry& e);
};

} // namespace mcl
