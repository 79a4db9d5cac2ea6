/*
 * Ties together four stores that share row indices: the lines of the code document, the layout
 * rows in lines, the pixel tops in rowPositions and the fold state. Row counts come from the code
 * document while column counts come from the layout, so the two have to be in step before a query
 * is made. Geometry queries read the stored tops, and navigation uses those queries to move across
 * wrapped rows. Selections are kept here too, and a move through them ends with a message to the
 * selection listeners.
 */
#pragma once

#include "ui/code_editor/document/CoallescatedCodeDocumentListener.h"
#include "ui/code_editor/document/FoldableLineRange.h"
#include "ui/code_editor/document/GlyphArrangementArray.h"
#include "ui/code_editor/document/Transaction.h"

namespace mcl
{

/** The model behind every code editor view.

    It wraps a juce::CodeDocument (which owns the text and its undo history) and adds what a
    multi-caret editor needs: the selections with their own undo history, the per-row layout
    cache, the row positions, the fold ranges, the search matches and applyTransaction(), the one
    place where text is edited. Positions are (x = row, y = column); rows are stacked from y = 0
    and their text starts at x = 6.
*/
class TextDocument  : public CoallescatedCodeDocumentListener,
                      public FoldableLineRange::Listener
{
public:
    // Heights within a row: top is the stored row position, glyphTop lies half the leading below
    // it, baseline adds the font's ascent, and bottom adds the height of the laid out text to
    // glyphTop.
    enum class Metric { top = 0, glyphTop = 1, baseline = 2, bottom = 3 };

    // down and up move by rows, forwards and backwards by characters. navigate() reads the
    // character at the position for down and forwards, and the one before it for up and backwards.
    enum class Direction { down = 0, up = 1, forwards = 2, backwards = 3 };

    // Says where navigate() stops. Many of the values cross a run of characters while a test
    // holds: identifier crosses letters, digits and underscores, dottedIdentifier crosses dots as
    // well. none leaves the position alone.
    enum class Target
    {
        untilBlank = 0, whitespace = 1, untilPunctuation = 2, character = 3, identifier = 4,
        expression = 5, word = 6, dottedIdentifier = 7, blankLines = 8, firstNonBlank = 9,
        visualLineStart = 10, token = 11, line = 12, visualLineEnd = 13, paragraph = 14,
        none = 15, document = 16
    };

    // With both, the cursor is moved and the anchor is then put on it, which collapses the
    // selection.
    enum class SelectionPart { cursor = 0, anchor = 1, both = 2 };

    // What getRowDataIn() reports for one row. bounds can hold several rectangles when the row is
    // wrapped.
    struct RowData
    {
        int rowNumber = 0;
        bool isRowSelected = false;
        juce::RectangleList<float> bounds;
    };

    using Bookmark = mcl::Bookmark;

    /** An undoable change of the selection list; does nothing once the document is gone. */
    class SelectionAction  : public juce::UndoableAction
    {
    public:
        SelectionAction (TextDocument& d, const juce::Array<Selection>& newList);

        bool perform() override;
        bool undo() override;

    private:
        // Weak because an undo manager can keep the action for longer than the document lives; the
        // reference then turns null instead of dangling.
        juce::WeakReference<TextDocument> doc;
        juce::Array<Selection> oldSelections, newSelections;
    };

    explicit TextDocument (juce::CodeDocument& d);
    ~TextDocument() override;

    //==============================================================================
    juce::CodeDocument& getCodeDocument()              { return doc; }
    const juce::CodeDocument& getCodeDocument() const  { return doc; }

    FoldableLineRange::Holder& getFoldManager()             { return foldManager; }
    const FoldableLineRange::Holder& getFoldManager() const { return foldManager; }
    void addFoldListener (FoldableLineRange::Listener* l)    { foldManager.addListener (l); }
    void removeFoldListener (FoldableLineRange::Listener* l) { foldManager.removeListener (l); }

    int getNumRows() const                       { return doc.getNumLines(); }
    int getNumColumns (int row) const            { return lines.getNumCharacters (row); }
    const juce::String& getLine (int row) const  { return lines.getText (row); }
    juce::juce_wchar getCharacter (juce::Point<int> p) const;
    // One past the last row, at column 0. stepCharacter() can reach this position, so code taking
    // a position has to cope with a row equal to getNumRows().
    juce::Point<int> getEnd() const              { return { getNumRows(), 0 }; }

    const juce::Font& getFont() const            { return font; }
    float getFontHeight() const                  { return font.getHeight(); }
    float getLineSpacing() const                 { return lineSpacing; }
    // A 15 px font with a spacing of 1.333 gives about 20 px; the extra 5 px are split evenly
    // above and below the glyphs.
    float getLineHeight() const                  { return font.getHeight() * lineSpacing; }
    juce::Rectangle<float> getCharacterRectangle() const { return lines.characterRectangle; }

    /** Stores the font; callers invalidate the rows afterwards. */
    void setFont (juce::Font newFont);

    /** -1 turns wrapping off. */
    void setMaxLineWidth (int width);
    int getMaxLineWidth() const noexcept         { return lines.maxLineWidth; }

    /** Lays the rows out again (end row included; an empty range means all rows). */
    void invalidate (juce::Range<int> rows);
    // Has to run after row heights or folding change, because the geometry methods use the stored
    // tops without checking that they are current.
    void rebuildRowPositions();

    /** Replaces the layout rows by the lines of the text without touching the code document. */
    void replaceAll (const juce::String& text);

    // Null selects the document's own manager, so this call never leaves a null pointer behind. A
    // manager passed in is not owned and must stay alive while it is set.
    void setUndoManagerToUse (juce::UndoManager* um) { undoManagerToUse = um != nullptr ? um : &undoManager; }
    juce::UndoManager* getUndoManager()              { return undoManagerToUse; }

    //==============================================================================
    int getNumSelections() const                 { return selections.size(); }
    Selection& getSelection (int index);
    const Selection& getSelection (int index) const;
    // Hands out the live array. Writing through it records no undo step and sends no message, so
    // the caller has to call sendSelectionChangeMessage() afterwards.
    juce::Array<Selection>& getSelections()      { return selections; }
    const juce::Array<Selection>& getSelections() const { return selections; }

    void setSelections (const juce::Array<Selection>& newSelections, bool useUndoManager);
    void addSelection (Selection s);
    void setSelection (int index, Selection s, bool useUndoManager);
    void sendSelectionChangeMessage() const;

    void addSelectionListener (Selection::Listener* l);
    void removeSelectionListener (Selection::Listener* l);

    void setDisplayedRows (juce::Range<int> rows);
    juce::Range<int> getDisplayedRows() const    { return displayedRows; }

    /** One-based line; false for a negative number. */
    bool jumpToLine (int lineNumber, bool justScroll = false);

    void setSearchResults (const juce::Array<Selection>& results);
    juce::Array<Selection> getSearchResults() const { return searchResults; }

    //==============================================================================
    juce::String getSelectionContent (Selection s) const;
    Selection findText (juce::Point<int> startPos, const juce::String& text) const;
    juce::Array<Bookmark> getBookmarks() const;

    /** Applies the edit and returns the transaction that reverts it. */
    Transaction applyTransaction (const Transaction& t);

    void clearTokens (juce::Range<int> rows);
    void applyTokens (juce::Range<int> rows, const juce::Array<Selection>& zones);
    int getToken (juce::Point<int> p, int defaultValue = -1) const { return lines.getToken (p.x, p.y, defaultValue); }
    bool rowContainsToken (int row, int token) const { return lines.rowContainsToken (row, token); }

    //==============================================================================
    // Geometry (document coordinates in pixels)
    float getVerticalPosition (int row, Metric metric) const;
    juce::Point<float> getPosition (juce::Point<int> p, Metric metric) const;
    juce::Rectangle<float> getBounds() const;
    juce::RectangleList<float> getRowRectangles (int row, juce::Range<int> columns, int mode) const;
    juce::Rectangle<float> getCharacterBounds (juce::Point<int> p, int mode = 2) const;
    juce::RectangleList<float> getSelectionArea (Selection s, juce::Rectangle<float> clip) const;
    juce::Array<juce::Line<float>> getUnderlines (Selection s, Metric metric) const;
    juce::GlyphArrangement getRowGlyphs (int row, juce::Range<float> xRange, int token, bool withSpace) const;
    juce::GlyphArrangement getGlyphsIn (juce::Rectangle<float> area, int token) const;
    juce::Range<int> getRowRangeIn (juce::Rectangle<float> area) const;
    juce::Array<RowData> getRowDataIn (juce::Rectangle<float> area) const;
    juce::Point<int> getIndexNearest (juce::Point<float> point) const;
    int getNumVisualLines (int row) const;
    void drawWhitespaceMarkers (int row, juce::Graphics& g) const;

    //==============================================================================
    // Navigation
    void navigate (juce::Point<int>& p, Target target, Direction direction);
    void navigateSelections (Target target, Direction direction, SelectionPart part);
    bool stepCharacter (juce::Point<int>& p, bool forwards);
    bool stepRow (juce::Point<int>& p, bool down);
    int getVisualColumn (juce::Point<int> p) const;
    void setVisualColumn (juce::Point<int>& p, int visualColumn) const;

    //==============================================================================
    void codeChanged (bool wasInserted, int startIndex, int endIndex) override;
    void linesChanged (juce::Range<int> lineRange, bool wasInserted) override;
    // Folding changes which rows take up height, so the tops are worked out again at once.
    void foldStateChanged (FoldableLineRange::WeakPtr) override { rebuildRowPositions(); }
    void rangesRebuilt (FoldableLineRange::WeakPtr) override {}

    /** The layout rows, for the painters. */
    GlyphArrangementArray& getLayout()                { return lines; }

    // The visual column a run of row steps aims for, or -1 for none. stepRow() sets it on the
    // first step and stepCharacter() clears it. Going down from column 20 through a row of 5
    // characters into one of 30 thus ends at column 20 again.
    int columnMemory = -1;

private:
    float getHalfLeading() const { return (lineSpacing - 1.0f) * font.getHeight() * 0.5f; }
    juce::juce_wchar getCharacterBefore (juce::Point<int> p);
    void moveForwardsInRow (juce::Point<int>& p);
    void syncLayoutWithDocument();

    // Keeps up to 30000 units of undo actions, but at least 30 transactions whatever their size.
    juce::UndoManager undoManager { 30000, 30 };
    juce::UndoManager* undoManagerToUse = &undoManager;
    juce::Array<Selection> searchResults;
    FoldableLineRange::Holder foldManager;
    juce::Range<int> displayedRows;
    // Tops in pixels, indexed by row. They must never decrease, since getRowRangeIn() runs binary
    // searches on them.
    juce::Array<float> rowPositions;
    float lineSpacing = 1.333f;
    // Filled on demand by getBounds(). A width or height of zero means not computed, so it has to
    // be emptied when rows, font or wrapping change.
    mutable juce::Rectangle<float> cachedBounds;
    // Mutable because const queries lay rows out on demand through ensureValid().
    mutable GlyphArrangementArray lines;
    juce::Font font;
    // Weak, so a listener deleted without being removed leaves a null entry and not a dangling
    // pointer.
    juce::Array<juce::WeakReference<Selection::Listener>> selectionListeners;
    juce::Array<Selection> selections;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TextDocument)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextDocument)
};

} // namespace mcl
