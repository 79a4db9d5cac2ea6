/*
 * Parses a problem report into a row, a column and a message, and turns them into a text range
 * with an underline and a tooltip area. The range is held by two maintained positions;
 * updateRectangles() derives the geometry from them in document units. paint() and getTooltip()
 * apply the view transform on each call, so scrolling or zooming needs no recalculation.
 */
#include "ui/code_editor/editor/ErrorMarker.h"

namespace mcl
{

ErrorMarker::ErrorMarker (TextDocument& doc, const juce::String& report, int warning)
    : document (doc), isWarning (warning)
{
    auto u = report.fromFirstOccurrenceOf ("Line ", false, false);
    auto lineNumber = u.getIntValue();
    int column = 0;

    if (u.contains (", column "))
        column = u.fromFirstOccurrenceOf ("column ", false, false).upToFirstOccurrenceOf (")", false, false).getIntValue();
    else if (u.contains ("("))
        column = u.fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (")", false, false).getIntValue();

    message = u.fromFirstOccurrenceOf (": ", false, false);

    auto& code = doc.getCodeDocument();
    // Reported lines count from 1 and rows from 0, while the column is used as an index unchanged.
    // Clamping sends a report without a line number to row 0.
    const auto row = juce::jlimit (0, juce::jmax (0, code.getNumLines() - 1), lineNumber - 1);
    const auto length = code.getLine (row).trimCharactersAtEnd (" \t\n\r").length();
    juce::Point<int> s, e;

    // A column at or behind the last visible character names no text to mark, so the whole line is
    // taken: with 10 characters that is column 9 and up. A blank line ends up here too.
    if (column >= length - 1 || column == -1)
    {
        wholeLine = true;
        juce::Point<int> p (row, 0);
        doc.navigate (p, TextDocument::Target::line, TextDocument::Direction::forwards);
        e = p;
        doc.navigate (p, TextDocument::Target::firstNonBlank, TextDocument::Direction::backwards);
        s = p;
    }
    else
    {
        s = { row, juce::jmax (0, column) };
        doc.navigate (s, TextDocument::Target::dottedIdentifier, TextDocument::Direction::backwards);
        e = s;
        doc.navigate (e, TextDocument::Target::dottedIdentifier, TextDocument::Direction::forwards);

        // An empty range would leave nothing to underline, so it is widened by one character.
        if (s == e)
            ++e.y;
    }

    start = juce::CodeDocument::Position (code, s.x, s.y);
    end = juce::CodeDocument::Position (code, e.x, e.y);
    start.setPositionMaintained (true);
    end.setPositionMaintained (true);
    updateRectangles();
}

Selection ErrorMarker::getSelection() const
{
    return Selection (start.getLineNumber(), start.getIndexInLine(), end.getLineNumber(), end.getIndexInLine());
}

// The positions follow edits but these rectangles do not, so this has to run again once text or
// layout has changed.
void ErrorMarker::updateRectangles()
{
    auto s = getSelection();
    underlines = document.getUnderlines (s, TextDocument::Metric::baseline);
    auto areaList = document.getSelectionArea (s, {});
    auto r = areaList.isEmpty() ? juce::Rectangle<float>() : areaList.getRectangle (0);

    if (wholeLine)
    {
        auto w = underlines.isEmpty() ? 0.0f : underlines[0].getLength();
        area = { r.getX(), r.getY(), juce::jmax (0.0f, w), r.getHeight() };
    }
    else
    {
        area = r;
    }
}

void ErrorMarker::paint (juce::Graphics& g, const juce::AffineTransform& t, juce::Colour colour) const
{
    // Only the zig-zag inside the visible area is built: a marked line may be far wider than
    // the editor, and its points would be drawn for nothing.
    const auto clip = g.getClipBounds().toFloat().expanded (4.0f);

    for (auto l : underlines)
    {
        auto p1 = l.getStart().transformedBy (t);
        auto p2 = l.getEnd().transformedBy (t);

        // The loop below ends only when x reaches lastX, a comparison that is never true for NaN.
        if (! (p1.isFinite() && p2.isFinite()))
            continue;

        if (juce::jmax (p1.y, p2.y) < clip.getY() || juce::jmin (p1.y, p2.y) - 3.0f > clip.getBottom())
            continue;

        const auto lo = juce::jmin (p1.x, p2.x);
        const auto hi = juce::jmax (p1.x, p2.x);
        // Counts the zig-zag points left of the clip so that a partial repaint continues the same
        // pattern. With lo at 10 and the clip at 110 it is 49: the path starts at 108, the point
        // of step 48, and goes on to 110.
        const auto firstStep = juce::jmax (0, (int) std::floor ((clip.getX() - lo - 2.0f) / 2.0f));
        const auto lastX = juce::jmin (hi, clip.getRight());
        auto yOf = [&] (int step) { return p1.y - ((step % 2) == 0 ? 3.0f : 1.0f); };

        juce::Path p;

        if (firstStep == 0)
            p.startNewSubPath (p1);
        else
            p.startNewSubPath (lo + 2.0f * (float) firstStep, yOf (firstStep - 1));

        for (int step = firstStep;; ++step)
        {
            const auto x = lo + 2.0f + 2.0f * (float) step;

            if (x >= lastX)
                break;

            p.lineTo (x, yOf (step));
        }

        if (hi <= clip.getRight())
            p.lineTo (p2);

        g.setColour (colour);
        g.strokePath (p, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

TooltipWithArea::Data ErrorMarker::getTooltip (const juce::AffineTransform& t, juce::Point<float> position) const
{
    auto a = juce::Parallelogram<float> (area).transformedBy (t).getBoundingBox();

    if (! a.contains (position))
        return {};

    TooltipWithArea::Data d;
    d.text = message;
    d.relativePosition = { a.getX(), a.getBottom() + 5.0f };
    // The id is a hash of the tooltip's place, so it stays the same while the marker does not move
    // in the view and changes with scrolling.
    d.id = juce::Identifier (juce::String (juce::String (juce::String (d.relativePosition.x) + ", " + juce::String (d.relativePosition.y)).hashCode64()));
    return d;
}

} // namespace mcl
