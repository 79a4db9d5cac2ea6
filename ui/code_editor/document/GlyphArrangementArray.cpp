/*
 * Keeps one entry per document row, with its text, characters, colour tokens and layout, and
 * produces the glyphs to draw from it. A changed row is marked dirty and laid out by ensureValid()
 * or invalidate(), which decide whether it wraps and how high it is. Glyphs are costlier, so they
 * are built on the first getGlyphs() call and freed by releaseGlyphsOutside(); rowsWithGlyphs and
 * each entry's listedWithGlyphs flag must agree for that to work. Positions within a row are
 * points whose x is the wrapped line and whose y is the column in it.
 */
#include "ui/code_editor/document/GlyphArrangementArray.h"

#include <algorithm>
#include <vector>

namespace mcl
{

namespace
{
    juce::String withoutLineBreaks (const juce::String& s)
    {
        // The code document's lines end in their line break and hold no other: cutting the
        // end off is one walk less than removing the characters.
        auto start = s.getCharPointer();
        // Scanning bytes is enough: in UTF-8 neither line break character can occur inside a
        // longer sequence.
        const auto numBytes = s.getNumBytesAsUTF8();
        auto end = numBytes;

        while (end > 0 && (start.getAddress()[end - 1] == '\n' || start.getAddress()[end - 1] == '\r'))
            --end;

        bool inner = false;

        for (size_t i = 0; i < end && ! inner; ++i)
            inner = start.getAddress()[i] == '\n' || start.getAddress()[i] == '\r';

        if (inner)
            return s.removeCharacters ("\r\n");

        if (end == numBytes)
            return s;

        return juce::String (start, juce::CharPointer_UTF8 (start.getAddress() + end));
    }

    // A tab moves to the next multiple of tabWidth: with a width of 4, column 5 goes to 8 and
    // column 8 to 12.
    int advanceVisualColumn (int column, juce::juce_wchar c) noexcept
    {
        if (c == '\t')
            return column - (column % GlyphArrangementArray::tabWidth) + GlyphArrangementArray::tabWidth;

        return column + 1;
    }
}

//==============================================================================
GlyphArrangementArray::Entry::Entry (const juce::String& t, int)
    : text (withoutLineBreaks (t))
{
    // The byte count is an upper bound for the characters, since each takes at least one byte, so
    // the loop never reallocates.
    const auto numBytes = (int) text.getNumBytesAsUTF8();
    characters.ensureStorageAllocated (numBytes);
    int column = 0;

    for (auto c = text.getCharPointer(); ! c.isEmpty();)
    {
        const auto ch = c.getAndAdvance();
        characters.add (ch);
        column = advanceVisualColumn (column, ch);
    }

    // Kept so that layout() can decide on wrapping without walking the text again.
    numColumns = column;

    // Pure ASCII reserved exactly what it needed.
    if (characters.size() != numBytes)
        characters.minimiseStorageOverheads();
}

// Builds the glyphs once and then returns the same ones, whatever font or width is passed.
// layout() has to reset them after such a change, and has to set isWrapped before calling this.
GlyphArrangementArray::Entry::Glyphs& GlyphArrangementArray::Entry::ensureGlyphs (const juce::Font& f, int maxLineWidth)
{
    if (glyphs != nullptr)
        return *glyphs;

    glyphs = std::make_unique<Glyphs>();

    if (isWrapped)
    {
        glyphs->plain.addJustifiedText (f, text, 0.0f, 0.0f, (float) maxLineWidth,
                                        juce::Justification::left | juce::Justification::top, 0.0f);
        glyphs->withSpace.addJustifiedText (f, text + " ", 0.0f, 0.0f, (float) maxLineWidth,
                                            juce::Justification::left | juce::Justification::top, 0.0f);
    }
    else
    {
        glyphs->plain.addLineOfText (f, text, 0.0f, 0.0f);
        glyphs->withSpace = glyphs->plain;
    }

    return *glyphs;
}

juce::Point<int> GlyphArrangementArray::Entry::getPositionInLine (int column, int mode) const
{
    // An unwrapped row stores no positions; its column follows from the text, with tabs expanded.
    if (! isWrapped)
        return { 0, getVisualColumn (text, column) };

    if (juce::isPositiveAndBelow (column, positions.size()))
        return positions[column];

    // From here on the column has no stored position, usually because it lies past the last
    // character; the mode picks the substitute.
    const auto numLines = charactersPerLine.size();

    switch (mode)
    {
        // The start of the line below the last one.
        case 0: return { numLines, 0 };
        // The last character itself, or column 0 when the last line is empty.
        case 1: return numLines == 0 ? juce::Point<int>() : juce::Point<int> (numLines - 1, juce::jmax (0, charactersPerLine.getLast() - 1));
        case 2:
        {
            if (numLines == 0)
                return {};

            auto count = charactersPerLine.getLast();

            // After a tab the end moves up to the tab stop: with a tabWidth of 4, a count of 5
            // becomes 8.
            if (column > 0 && column <= characters.size() && characters.getUnchecked (column - 1) == '\t')
                count = (count + tabWidth - 1) / tabWidth * tabWidth;

            return { numLines - 1, count };
        }
        case 3: return {};
        default:
        {
            if (column < characters.size())
            {
                int line = 0;

                while (line < numLines - 1 && column >= charactersPerLine[line])
                    column -= charactersPerLine[line++];

                return { line, column };
            }

            return numLines == 0 ? juce::Point<int>() : juce::Point<int> (numLines - 1, charactersPerLine.getLast());
        }
    }
}

juce::Array<juce::Line<float>> GlyphArrangementArray::Entry::getUnderlines (juce::Range<int> columns, bool markEmptyRow) const
{
    juce::Array<juce::Line<float>> lines;
    const auto cw = characterBounds.getWidth();
    const auto ch = characterBounds.getHeight();

    if (text.isEmpty() && markEmptyRow)
    {
        // An empty row has no character to underline, so it gets a short stub instead.
        lines.add ({ 0.0f, 0.0f, (characterBounds.getX() + cw) / 2.0f, 0.0f });
        return lines;
    }

    if (isWrapped)
    {
        // Plain pairs: a juce::Range would lift an empty start value's end up to its start.
        std::vector<std::pair<float, float>> perLine;

        for (int c = columns.getStart(); c < columns.getEnd(); ++c)
        {
            juce::Point<int> p;

            // A column without a position, such as the selected line break, is drawn under the
            // last character of the last line.
            if (juce::isPositiveAndBelow (c, positions.size()))
                p = positions[c];
            else if (! charactersPerLine.isEmpty())
                p = { charactersPerLine.size() - 1, juce::jmax (0, charactersPerLine.getLast() - 1) };

            auto x = (float) p.y * cw + characterBounds.getX();

            if (p.x < 0)
                continue;

            // Lines are added with an inverted start value, so the first character on one sets
            // both ends. A line that gets no character stays inverted and is skipped below.
            while ((int) perLine.size() <= p.x)
                perLine.emplace_back (std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest());

            auto& r = perLine[(size_t) p.x];
            r = { juce::jmin (r.first, x), juce::jmax (r.second, x + cw) };
        }

        for (size_t l = 0; l < perLine.size(); ++l)
        {
            const auto r = perLine[l];

            if (r.first > r.second)
                continue;

            auto y = (float) l * ch + characterBounds.getY();
            lines.add ({ r.first, y, r.second, y });
        }

        return lines;
    }

    lines.add ({ (float) getVisualColumn (text, columns.getStart()) * cw, 0.0f,
                 (float) getVisualColumn (text, columns.getEnd()) * cw, 0.0f });
    return lines;
}

bool GlyphArrangementArray::Entry::isBookmark() const
{
    auto t = text.trimStart();
    // More than three bytes are needed, so a bare "//!" without anything after it does not count.
    return t.getNumBytesAsUTF8() > 3 && t.startsWith ("//!");
}

//==============================================================================
void GlyphArrangementArray::set (int index, const juce::String& text)
{
    if (index < 0)
        return;

    auto* e = new Entry (text, maxLineWidth);

    if (index < entries.size())
        entries.set (index, e);
    else
        entries.add (e);

    ensureValid (index);
}

void GlyphArrangementArray::insert (int index, const juce::String& text)
{
    entries.insert (index, new Entry (text, maxLineWidth));
    ensureValid (index);
}

int GlyphArrangementArray::getNumCharacters (int row) const noexcept
{
    if (auto* e = entries.getObjectPointer (row))
        return e->characters.size();

    return 0;
}

juce::juce_wchar GlyphArrangementArray::getCharacter (int row, int column) const noexcept
{
    if (auto* e = entries.getObjectPointer (row))
        return e->characters[column];

    return 0;
}

const juce::String& GlyphArrangementArray::getText (int row) const
{
    // A static string, because the reference returned for a missing row must outlive the call.
    static const juce::String empty;

    if (auto* e = entries.getObjectPointer (row))
        return e->text;

    return empty;
}

int GlyphArrangementArray::getToken (int row, int column, int defaultValue) const
{
    auto* e = entries.getObjectPointer (row);

    if (e == nullptr)
        return defaultValue;

    // The default is for a missing row only; a row not coloured yet, or a column outside it, reads
    // as 0.
    return e->tokens[column];
}

void GlyphArrangementArray::clearTokens (int row)
{
    if (auto* e = entries.getObjectPointer (row))
    {
        ensureValid (row);

        if (e->tokens.size() != e->characters.size())
            e->tokens.resize (e->characters.size());

        e->tokens.fill (0);
    }
}

void GlyphArrangementArray::applyTokens (int row, Selection zone)
{
    auto* e = entries.getObjectPointer (row);

    if (e == nullptr)
        return;

    ensureValid (row);

    if (! zone.containsRow (row))
        return;

    if (e->tokens.size() != e->characters.size())
        e->tokens.resize (e->characters.size());

    // Only the first and last rows of the zone are cut. A zone from row 2, column 5 to row 4,
    // column 3 colours row 2 from 5 on, all of row 3 and columns 0 to 2 of row 4.
    auto s = zone.head(), end = zone.tail();
    auto numTokens = e->tokens.size();
    auto from = s.x == row ? s.y : 0;
    auto to = end.x == row ? end.y : numTokens;
    // The zone may reach past the row's text, so both ends are held within its tokens.
    from = juce::jlimit (0, numTokens, from);
    to = juce::jlimit (0, numTokens, to);

    for (int i = from; i < to; ++i)
        e->tokens.set (i, zone.token);
}

bool GlyphArrangementArray::rowContainsToken (int row, int token) const
{
    if (auto* e = entries.getObjectPointer (row))
    {
        // A row never coloured holds token 0 throughout.
        if (e->tokens.isEmpty())
            return token == 0 && ! e->characters.isEmpty();

        return e->tokens.contains (token);
    }

    return false;
}

juce::GlyphArrangement GlyphArrangementArray::getGlyphs (int row, float baseline, int token, juce::Range<float> xRange, bool withSpace)
{
    juce::GlyphArrangement result;
    auto* e = entries.getObjectPointer (row);

    if (e == nullptr)
    {
        if (withSpace)
            result.addLineOfText (font, " ", leftMargin, baseline);

        return result;
    }

    ensureValid (row);
    auto& glyphs = e->ensureGlyphs (font, maxLineWidth);

    // Listing the entry lets releaseGlyphsOutside() find it, and tells layout() to keep the glyphs
    // of a wrapped row.
    if (! e->listedWithGlyphs)
    {
        e->listedWithGlyphs = true;
        rowsWithGlyphs.add (e);
    }

    const bool bold = token == 2 || token == 10 || token == 11;

    auto& source = withSpace ? glyphs.withSpace : glyphs.plain;

    // The bold set is built when a bold token is first asked for, as a single unwrapped line; only
    // its shapes are used, since each glyph is moved into place below.
    if (bold && glyphs.bold.getNumGlyphs() == 0 && e->text.isNotEmpty())
        glyphs.bold.addLineOfText (font.boldened(), e->text, 0.0f, 0.0f);

    // An empty range means no culling.
    const bool cull = xRange.getStart() != xRange.getEnd();

    for (int i = 0; i < source.getNumGlyphs(); ++i)
    {
        // Token -1 takes every glyph. The glyph index serves as the character column here; the
        // extra space of a wrapped row lies past the tokens and reads as 0.
        if (token != -1 && e->tokens[i] != token)
            continue;

        auto g = source.getGlyph (i);

        if (bold && i < glyphs.bold.getNumGlyphs())
        {
            // The bold glyph takes the place of the plain one, so columns stay aligned.
            auto b = glyphs.bold.getGlyph (i);
            b.moveBy (g.getLeft() - b.getLeft(), g.getBaselineY() - b.getBaselineY());
            g = b;
        }

        // The move comes before the culling, so xRange is in the same coordinates as the result,
        // left margin included.
        g.moveBy (leftMargin, baseline);

        if (cull)
        {
            auto w = g.getRight() - g.getLeft();
            auto r = g.getRight();

            // Leaves one glyph width of slack on both sides: for a range of 100 to 200 and a width
            // of 8, right edges from 92 to just under 208 stay.
            if (! (xRange.getStart() - w <= r && r < juce::jmax (xRange.getEnd() + w, xRange.getStart() - w)))
                continue;
        }

        result.addGlyph (g);
    }

    return result;
}

void GlyphArrangementArray::ensureValid (int row)
{
    if (auto* e = entries.getObjectPointer (row))
        if (e->layoutDirty)
            layout (*e);
}

void GlyphArrangementArray::releaseGlyphsOutside (juce::Range<int> rows)
{
    // Up to as many listed rows as the range is long are tolerated, even if some lie outside it,
    // which spares the sort on most calls while little has piled up.
    if (rowsWithGlyphs.size() <= rows.getLength())
        return;

    juce::Array<Entry*> kept;

    for (int r = juce::jmax (0, rows.getStart()); r < juce::jmin (rows.getEnd(), entries.size()); ++r)
        kept.add (entries.getObjectPointerUnchecked (r));

    // Sorted by address for the binary search. An entry since replaced in the array is not among
    // them, so its glyphs go too.
    std::sort (kept.begin(), kept.end());

    for (int i = rowsWithGlyphs.size(); --i >= 0;)
    {
        auto* e = rowsWithGlyphs.getObjectPointerUnchecked (i);

        if (std::binary_search (kept.begin(), kept.end(), e))
            continue;

        e->glyphs.reset();
        e->listedWithGlyphs = false;
        rowsWithGlyphs.remove (i);
    }
}

int GlyphArrangementArray::getNumRowsWithGlyphs() const
{
    int n = 0;

    // A listed entry can be without glyphs: layout() resets them and leaves the entry listed.
    for (auto* e : rowsWithGlyphs)
        n += e->glyphs != nullptr ? 1 : 0;

    return n;
}

void GlyphArrangementArray::layout (Entry& e)
{
    if (! e.tokens.isEmpty())
        e.tokens.resize (e.characters.size());

    // This has to come before ensureGlyphs() below, which would otherwise hand back glyphs of the
    // old font or width.
    e.glyphs.reset();
    e.charactersPerLine.clearQuick();
    e.positions.clearQuick();

    const auto cw = characterRectangle.getWidth();
    const auto maxColumns = cw > 0.0f ? juce::roundToInt ((float) maxLineWidth / cw) : 0;
    const auto numColumns = e.numColumns;

    e.characterBounds = characterRectangle;

    // A width of -1 turns wrapping off. With a width of 400 and characters 8 wide, 50 columns
    // still fit and 51 wrap; tabs count with their expanded width.
    if (maxLineWidth == -1 || numColumns <= maxColumns)
    {
        e.isWrapped = false;
        e.charactersPerLine.add (numColumns);
    }
    else
    {
        // The wrapped glyphs give the visual positions; they are not kept, a row laid out
        // need not be shown.
        e.isWrapped = true;
        auto& glyphs = e.ensureGlyphs (font, maxLineWidth);

        const auto ch = characterRectangle.getHeight();
        juce::Rectangle<float> f;

        if (glyphs.withSpace.getNumGlyphs() > 0)
            f = glyphs.withSpace.getBoundingBox (0, 1, true);

        for (int i = 0; i < glyphs.plain.getNumGlyphs(); ++i)
        {
            auto b = glyphs.plain.getBoundingBox (i, 1, true);
            juce::Point<int> p (ch > 0.0f ? juce::roundToInt ((b.getY() - f.getY()) / ch) : 0,
                                cw > 0.0f ? juce::roundToInt ((b.getX() - f.getX()) / cw) : 0);
            e.positions.add (p);

            while (e.charactersPerLine.size() <= p.x)
                e.charactersPerLine.add (0);

            // A line's count is its rightmost column plus one, so a wide tab counts in full if a
            // character follows it.
            e.charactersPerLine.set (p.x, juce::jmax (e.charactersPerLine[p.x], p.y + 1));
        }

        // At least one line is kept, so the row never gets a height of zero.
        if (e.charactersPerLine.isEmpty())
            e.charactersPerLine.add (0);

        if (! e.listedWithGlyphs)
            e.glyphs.reset();
    }

    e.layoutDirty = false;
    e.height = font.getHeight() * (float) e.charactersPerLine.size();
}

bool GlyphArrangementArray::invalidate (juce::Range<int> rows)
{
    // An empty range stands for all rows, wherever it starts, and reports a height change without
    // comparing.
    if (rows.isEmpty())
    {
        for (auto* e : entries)
            layout (*e);

        return true;
    }

    bool heightChanged = false;

    // The end is included here, unlike in a usual juce::Range: 3 to 5 marks rows 3, 4 and 5.
    for (int r = juce::jmax (0, rows.getStart()); r <= juce::jmin (rows.getEnd(), entries.size() - 1); ++r)
        entries.getObjectPointerUnchecked (r)->layoutDirty = true;

    // Goes through all rows, not just the range, so rows left dirty earlier are laid out and
    // compared as well.
    for (auto* e : entries)
    {
        if (e->layoutDirty)
        {
            const auto before = e->height;
            layout (*e);
            heightChanged = heightChanged || e->height != before;
        }
    }

    return heightChanged;
}

// A negative count measures the whole text. With a tabWidth of 4, "a", a tab and "b" give 4 for
// two characters, 5 for three and 7 for five.
int GlyphArrangementArray::getVisualColumn (const juce::String& text, int numCharacters)
{
    int column = 0, i = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty() && (numCharacters < 0 || i < numCharacters); ++i)
        column = advanceVisualColumn (column, p.getAndAdvance());

    // Columns past the end (the selected line break) count one each.
    return column + juce::jmax (0, numCharacters - i);
}

} // namespace mcl
