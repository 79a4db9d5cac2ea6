#pragma once

#include "ui/code_editor/document/Selection.h"

#include <memory>

namespace mcl
{

/** The text document's per-row layout cache.

    For every row it keeps the text without line breaks, the wrapping into visual lines, the
    column of every character in its visual line and a token number per character (the colour
    class the painter uses). Rows are laid out again only when they are dirty. Glyphs are built
    only for the rows that are painted or measured and dropped again once those rows leave the
    view (releaseGlyphsOutside()), so that a large document costs little more than its text.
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

        /** The glyphs of a row that is shown: built on demand, dropped when it leaves the view. */
        struct Glyphs
        {
            juce::GlyphArrangement plain, withSpace, bold;
        };

        Entry (const juce::String& t, int maxLineWidth);

        /** Builds the glyphs unless they are there; wrapped rows are laid out at the width. */
        Glyphs& ensureGlyphs (const juce::Font& f, int maxLineWidth);

        /** (visual line, column in that line) of a column; see the out-of-bounds modes. */
        juce::Point<int> getPositionInLine (int column, int outOfBoundsMode) const;

        juce::Array<juce::Line<float>> getUnderlines (juce::Range<int> columns, bool markEmptyRow) const;

        bool isBookmark() const;

        juce::String text;

        // The characters of the text by index: a juce::String finds a character or its length
        // only by walking its UTF-8 bytes, which made walks along long lines quadratic.
        juce::Array<juce::juce_wchar> characters;
        std::unique_ptr<Glyphs> glyphs;

        /** A token per character once the row was coloured; empty (all 0) before. */
        juce::Array<int> tokens;

        /** The visual columns of the whole text (tabs expanded). */
        int numColumns = 0;
        bool layoutDirty = true;
        bool isWrapped = false;
        bool listedWithGlyphs = false;
        juce::Array<juce::Point<int>> positions;
        juce::Rectangle<float> characterBounds;
        juce::Array<int> charactersPerLine;
        float height = 0.0f;
    };

    int size() const noexcept                     { return entries.size(); }
    Entry* getEntry (int row) const noexcept      { return entries.getObjectPointer (row); }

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

    /** Marks the rows (end included; empty means all) dirty and lays them out again; true
        when a row's height may have changed (always for all rows).
    */
    bool invalidate (juce::Range<int> rows);

    /** Drops the glyphs of every row outside the range (the rows just painted). */
    void releaseGlyphsOutside (juce::Range<int> rows);

    /** The number of rows holding glyphs. */
    int getNumRowsWithGlyphs() const;

    /** The visual column reached after that many characters (-1: the whole text). */
    static int getVisualColumn (const juce::String& text, int numCharacters);

    juce::ReferenceCountedArray<Entry> entries;
    juce::Rectangle<float> characterRectangle;
    int maxLineWidth = -1;
    juce::Font font;

private:
    void layout (Entry& e);

    /** The rows that built glyphs since the last release; an entry dropped from the document
        stays alive here until then.
    */
    juce::ReferenceCountedArray<Entry> rowsWithGlyphs;
};

} // namespace mcl
