/*
 * Converts between text positions and pixels. Heights come from the stored row tops, and
 * horizontal places come from counting cells of one character width, so the arithmetic assumes a
 * fixed-width font. getRowRectangles() is the base of the character, selection, row data and
 * whitespace marker queries. The way back is split in two: getRowRangeIn() finds rows by binary
 * search, while getIndexNearest() walks the visible rows and tests glyph boxes. Rows are laid out
 * on demand, but the row tops have to be rebuilt beforehand.
 */
#include "ui/code_editor/document/TextDocument.h"

namespace mcl
{

namespace
{
    constexpr float textMargin = GlyphArrangementArray::leftMargin;
}

float TextDocument::getVerticalPosition (int row, Metric metric) const
{
    // Clamped to lines.size() and not to one less, so that the end row can be asked for. With no
    // stored positions the index becomes -1 and the top falls back to 0.
    const auto n = juce::jmin (row, lines.size());
    const auto index = juce::jmin (n, rowPositions.size() - 1);
    const auto top = juce::isPositiveAndBelow (index, rowPositions.size()) ? rowPositions[index] : 0.0f;
    const auto d = getHalfLeading();

    switch (metric)
    {
        case Metric::top:      return top;
        case Metric::glyphTop: return top + d;
        case Metric::baseline: return top + d + font.getAscent();
        case Metric::bottom:
        {
            auto* e = lines.getEntry (n);
            // Leaves out the lower half of the leading. For a top of 100 and one line of a 15 px
            // font at spacing 1.333, the bottom is 100 + 2.5 + 15 = 117.5.
            return top + d + (e != nullptr ? e->height : lines.characterRectangle.getHeight());
        }
    }

    return 0.0f;
}

juce::Point<float> TextDocument::getPosition (juce::Point<int> p, Metric metric) const
{
    // The y value depends on the row alone; in a wrapped row it does not follow the character down
    // to its visual line.
    return { getCharacterBounds (p, 2).getX(), getVerticalPosition (p.x, metric) };
}

juce::Rectangle<float> TextDocument::getBounds() const
{
    if (cachedBounds.getWidth() > 0.0f && cachedBounds.getHeight() > 0.0f)
        return cachedBounds;

    // Widest visual line in characters. With 80 characters of 8 px and the margin of 6, the width
    // becomes 646.
    int w = 0;

    for (auto* e : lines.entries)
        for (auto c : e->charactersPerLine)
            w = juce::jmax (w, c);

    const auto h = getVerticalPosition (lines.size() - 1, Metric::bottom);
    cachedBounds = { 0.0f, 0.0f, textMargin + (float) w * lines.characterRectangle.getWidth(), h };
    return cachedBounds;
}

// Columns are half open. An unwrapped row gives one rectangle. A wrapped row gives either one per
// visual line, when the whole row is asked for in mode 2, or cells per character that are merged
// at the end. mode is otherwise handed on to getPositionInLine().
juce::RectangleList<float> TextDocument::getRowRectangles (int row, juce::Range<int> columns, int mode) const
{
    // Forces 0 <= start <= end, so { -3, -1 } becomes { 0, 0 }.
    columns = { juce::jmax (0, columns.getStart()), juce::jmax (juce::jmax (0, columns.getStart()), columns.getEnd()) };
    const auto top = getVerticalPosition (row, Metric::top);
    const auto lineHeight = getLineHeight();
    juce::RectangleList<float> list;

    auto* entry = lines.getEntry (row);

    // The end row has no text, yet gets one cell so that callers have a place for a caret there.
    if (row >= doc.getNumLines() || entry == nullptr)
    {
        list.add ({ textMargin, top, lines.characterRectangle.getWidth(), lineHeight });
        return list;
    }

    // Must come before the cell size and the characters per line are read, as both belong to the
    // row's layout.
    lines.ensureValid (row);
    auto e = entry->characterBounds;
    float cw, ch, ox = 0.0f, oy = 0.0f;

    // Without a measured cell, the width of a space and the font height stand in, so the
    // rectangles below don't collapse to nothing.
    if (e.getWidth() <= 0.0f || e.getHeight() <= 0.0f)
    {
        cw = font.getStringWidthFloat (" ");
        ch = font.getHeight();
    }
    else
    {
        cw = e.getWidth();
        ch = e.getHeight();
        ox = e.getX();
        oy = e.getY();
    }

    const auto& text = entry->text;

    if (entry->charactersPerLine.size() <= 1)
    {
        // Columns count characters, while pixels need visual columns in which a tab is wider. If a
        // leading tab fills four cells, columns 1 to 3 of a tab followed by "ab" become visual
        // columns 4 to 6.
        auto v0 = GlyphArrangementArray::getVisualColumn (text, columns.getStart());
        auto v1 = GlyphArrangementArray::getVisualColumn (text, columns.getEnd());
        auto w = cw * (float) (v1 - v0);
        // An empty range is widened to one cell, which gives a caret or an empty row something to
        // show. Callers that want nothing for an empty range must not ask.
        list.add ({ textMargin + cw * (float) v0, top, w == 0.0f ? cw : w, lineHeight });
        return list;
    }

    if (columns.getStart() == 0 && columns.getEnd() == entry->characters.size() && mode == 2)
    {
        auto y = top;

        for (auto c : entry->charactersPerLine)
        {
            list.add ({ textMargin, y, (float) c * cw, lineHeight });
            y += lineHeight;
        }

        return list;
    }

    const auto lastLine = entry->charactersPerLine.size() - 1;
    const auto length = entry->characters.size();

    for (int i = columns.getStart(); i < columns.getEnd(); ++i)
    {
        // p.x is the visual line inside the row and p.y the column on that line.
        auto p = entry->getPositionInLine (i, mode);
        auto x = ox + (float) p.y * cw + textMargin;
        auto y = oy + (float) p.x * ch + top;
        // Columns behind the text (asked for to find the row's end) hold no tab.
        auto w = (i < length && entry->characters.getUnchecked (i) == '\t') ? (float) (4 - (p.y % 4)) * cw : cw;
        // Cells on the last visual line also take in the row's extra spacing: with a cell and font
        // height of 15 and a line height of 20 they are 20 high, the others 15.
        auto h = p.x >= lastLine ? ch + (lineHeight - font.getHeight()) : ch;
        list.add ({ x, y, w, h });
    }

    // Joins touching cells, so the result can't be indexed by column.
    list.consolidate();
    return list;
}

juce::Rectangle<float> TextDocument::getCharacterBounds (juce::Point<int> p, int mode) const
{
    // Row and column are clamped, so the end position is answered too: with 10 layout rows, { 10,
    // 0 } gives the first cell of row 9. A column equal to the row's length is allowed and gives
    // the cell behind the text.
    const auto row = juce::jlimit (0, juce::jmax (0, lines.size() - 1), p.x);
    const auto column = juce::jlimit (0, getNumColumns (row), p.y);
    auto list = getRowRectangles (row, { column, column + 1 }, mode);

    if (list.isEmpty())
        return {};

    return list.getRectangle (0);
}

juce::RectangleList<float> TextDocument::getSelectionArea (Selection s, juce::Rectangle<float> clip) const
{
    juce::RectangleList<float> area;
    // From here on cursor is the earlier end and anchor the later one, which the loops below
    // depend on.
    s = s.ordered();

    if (s.isSingleRow())
    {
        area.add (getRowRectangles (s.cursor.x, { s.cursor.y, juce::jmax (s.cursor.y, s.anchor.y) }, 2));
        return area;
    }

    // An empty clip means no clipping. It is a filter for whole rows; the rectangles themselves
    // are not cut.
    const bool useClip = clip.getWidth() > 0.0f && clip.getHeight() > 0.0f;

    for (int r = s.cursor.x; r <= s.anchor.x; ++r)
    {
        if (useClip)
        {
            auto top = getVerticalPosition (r, Metric::top);
            auto bottom = juce::jmax (getVerticalPosition (r, Metric::bottom), top);

            if (! (top < clip.getBottom() && clip.getY() < bottom))
                continue;
        }

        juce::Range<int> cols;

        // Asks for one column behind the text to show that the line break is selected. From { 2, 3
        // } to { 4, 0 }, with 10 characters in row 2, this row gets columns 3 to 11.
        if (r == s.cursor.x)
            cols = { s.cursor.y, getNumColumns (r) + 1 };
        else if (r == s.anchor.x)
        {
            // A selection ending at column 0 covers nothing of this row, but getRowRectangles()
            // would widen the empty range to a full cell.
            if (s.anchor.y == 0)
                continue;

            cols = { 0, s.anchor.y };
        }
        else
            cols = { 0, getNumColumns (r) + 1 };

        area.add (getRowRectangles (r, cols, 2));
    }

    return area;
}

juce::Array<juce::Line<float>> TextDocument::getUnderlines (Selection s, Metric metric) const
{
    juce::Array<juce::Line<float>> result;
    s = s.ordered();
    const auto lineHeight = getLineHeight();

    for (int r = s.cursor.x; r <= s.anchor.x; ++r)
    {
        if (r >= doc.getNumLines() || foldManager.isHidden (r))
            continue;

        auto* e = lines.getEntry (r);

        if (e == nullptr)
            continue;

        lines.ensureValid (r);
        auto first = r == s.cursor.x ? s.cursor.y : 0;
        auto last = r == s.anchor.x ? s.anchor.y : getNumColumns (r);

        float offset = 0.0f;

        // Half of line height plus font height is the lower edge of the centred text, and the line
        // goes 2 px below it: (20 + 15) / 2 + 2 = 19.5 px from the row's top.
        if (metric == Metric::glyphTop || metric == Metric::baseline)
            offset = (lineHeight + font.getHeight()) * 0.5f + 2.0f;
        else if (metric == Metric::bottom)
            offset = lineHeight;

        const auto dy = getVerticalPosition (r, Metric::top) + offset;

        for (auto l : e->getUnderlines ({ first, juce::jmax (first, last) }, ! s.isCollapsed()))
            result.add (juce::Line<float> (l.getStart().translated (textMargin, dy), l.getEnd().translated (textMargin, dy)));
    }

    return result;
}

juce::GlyphArrangement TextDocument::getRowGlyphs (int row, juce::Range<float> xRange, int token, bool withSpace) const
{
    return lines.getGlyphs (row, getVerticalPosition (row, Metric::baseline), token, xRange, withSpace);
}

juce::GlyphArrangement TextDocument::getGlyphsIn (juce::Rectangle<float> area, int token) const
{
    juce::GlyphArrangement result;
    const auto rows = getRowRangeIn (area);
    // Glyphs are limited sideways only while wrapping is off. With wrapping on, the empty range is
    // passed, as getIndexNearest() does to get a whole row.
    const auto xRange = lines.maxLineWidth == -1 ? juce::Range<float> (area.getX(), area.getRight()) : juce::Range<float>();

    for (int r = rows.getStart(); r < rows.getEnd(); ++r)
    {
        if (foldManager.isHidden (r))
            continue;

        // Token -1 stands for all tokens; for others, rows without the token are dropped before
        // their glyphs are built.
        if (token != -1 && (r >= lines.size() || ! lines.rowContainsToken (r, token)))
            continue;

        result.addGlyphArrangement (getRowGlyphs (r, xRange, token, false));
    }

    return result;
}

// Returns a half open range that may hold a row next to the area. With tops 0, 20, 40, 60 and 80,
// an area from 30 to 65 first finds row 2, stops before row 4 and steps back one row, giving { 1,
// 4 }.
juce::Range<int> TextDocument::getRowRangeIn (juce::Rectangle<float> area) const
{
    if (rowPositions.isEmpty())
        return { 0, 1 };

    const auto y0 = (float) juce::jmax (0, (int) area.getY());
    const auto begin = std::lower_bound (rowPositions.begin(), rowPositions.end(), y0);
    const int first = (int) (begin - rowPositions.begin());
    int last = first - 1;

    // Row positions only grow, so the rows below the area's bottom form one run.
    auto endIt = std::lower_bound (rowPositions.begin() + first, rowPositions.end(), area.getBottom());
    // If no row starts inside the area, last stays below first, and the maximum below still yields
    // one row.
    if (endIt != rowPositions.begin() + first)
        last = (int) (endIt - rowPositions.begin()) - 1;

    auto end = juce::jmax (first, last) + 1;
    // The search finds the first row starting at or after the area's top; the row that reaches
    // into the area from above is the one before it.
    auto start = juce::jmax (0, first - 1);
    end = juce::jmin (juce::jmax (end, start), doc.getNumLines());
    return { start, juce::jmax (start, end) };
}

juce::Array<TextDocument::RowData> TextDocument::getRowDataIn (juce::Rectangle<float> area) const
{
    juce::Array<RowData> result;
    const auto rows = getRowRangeIn (area);

    for (int r = rows.getStart(); r < rows.getEnd(); ++r)
    {
        RowData d;
        d.rowNumber = r;
        d.bounds = getRowRectangles (r, { 0, getNumColumns (r) }, 2);

        if (d.bounds.isEmpty() && getLineHeight() > 0.0f)
            d.bounds.add ({ 0.0f, getVerticalPosition (r, Metric::top), 1.0f, getLineHeight() });

        for (auto& s : selections)
            d.isRowSelected = d.isRowSelected || s.containsRow (r);

        result.add (d);
    }

    return result;
}

juce::Point<int> TextDocument::getIndexNearest (juce::Point<float> point) const
{
    // Half a cell is added so that a point on the right half of a character goes behind it. With 8
    // px cells, character 3 covers 30 to 38: x = 33 gives column 3 and x = 35 gives column 4.
    const auto x = juce::jmax (textMargin, point.x + lines.characterRectangle.getWidth() * 0.5f);
    const auto y = point.y;
    const auto d = getHalfLeading();

    if (lines.size() == 0)
        return {};

    if (rowPositions.isEmpty() || rowPositions.getLast() < y)
        return { lines.size() - 1, getNumColumns (lines.size() - 1) };

    float t = d;

    for (int i = 0; i < lines.size(); ++i)
    {
        // Hidden rows take up no height, so t must not move on for them.
        if (foldManager.isHidden (i))
            continue;

        lines.ensureValid (i);
        auto* e = lines.getEntry (i);
        auto b = juce::jmax (t + e->height + d, t - d);

        if (t - d <= y && y < b)
        {
            // Spaces are included because the glyph index is returned as the column.
            auto glyphs = getRowGlyphs (i, {}, -1, true);

            for (int gi = 0; gi < glyphs.getNumGlyphs(); ++gi)
            {
                auto g = glyphs.getBoundingBox (gi, 1, true);

                if (g.getX() <= x && x < g.getX() + juce::jmax (g.getWidth(), 0.0f)
                    && g.getY() - d <= y && y < g.getY() - d + juce::jmax (2.0f * d + g.getHeight(), 0.0f))
                    return { i, gi };
            }

            // The point is on this row but on no glyph, so it goes to the end of the row.
            return { i, glyphs.getNumGlyphs() };
        }

        t = b;
    }

    return {};
}

int TextDocument::getNumVisualLines (int row) const
{
    auto* e = lines.getEntry (row);

    if (e == nullptr || font.getHeight() <= 0.0f)
        return 1;

    // The height of a row's text is a multiple of the font height: 45 px at 15 px per line is
    // three visual lines.
    return juce::roundToInt (e->height / font.getHeight());
}

void TextDocument::drawWhitespaceMarkers (int row, juce::Graphics& g) const
{
    if (foldManager.isHidden (row))
        return;

    g.setColour (juce::Colours::white.withAlpha (0.2f));
    auto* e = lines.getEntry (row);

    // The decoded characters, not the string: indexing a juce::String with malformed UTF-8
    // in it can step past its end.
    if (e == nullptr || e->characters.size() > 400)
        return;

    for (int i = 0; i < e->characters.size(); ++i)
    {
        const auto c = e->characters.getUnchecked (i);

        if (! juce::CharacterFunctions::isWhitespace (c))
            continue;

        for (auto& s : selections)
        {
            if (s.isCollapsed())
                continue;

            auto start = s.head(), end = s.tail();
            bool afterStart = start.x < row || (start.x == row && start.y < i);
            bool beforeEnd = row < end.x || (row == end.x && i < end.y);

            if (afterStart && beforeEnd)
            {
                auto f = getRowRectangles (row, { i, i + 1 }, 2).getRectangle (0);
                auto w = f.getWidth() - 2.0f;

                // A space gets a 2 px dot in the middle of its cell, other whitespace a thin line
                // that leaves 1 px free on both sides.
                if (c == ' ')
                    g.fillRect (f.getX() + w / 2.0f, f.getY() + (f.getHeight() - 2.0f) / 2.0f, 2.0f, 2.0f);
                else
                    g.fillRect (f.getX() + (f.getWidth() - w) / 2.0f, f.getY() + (f.getHeight() - 1.0f) / 2.0f, w, 1.0f);

                // One marker is enough when selections overlap; a second translucent fill would
                // make it brighter.
                break;
            }
        }
    }
}

} // namespace mcl
