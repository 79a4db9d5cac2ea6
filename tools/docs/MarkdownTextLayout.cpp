/*
 * Places the characters of an attributed string on wrapped lines and sorts them into normal text,
 * code and links, with background boxes for the last two and a clickable area per link. All the
 * work happens in the constructor; afterwards the result can only be moved, measured and drawn.
 * Coordinates start at the baseline of the first line, so that line's glyphs reach above 0. Text,
 * boxes and link areas share these coordinates and have to move together.
 */
#include "tools/docs/MarkdownTextLayout.h"

namespace orvo
{

namespace
{
    // Compares typeface names only, so code is recognised at any size. The reference name is
    // looked up once and kept.
    bool isCodeFont (const juce::Font& f)
    {
        static const auto codeTypeface = juce::Font ("Consolas", 14.0f, juce::Font::plain).getTypefaceName();
        return f.getTypefaceName() == codeTypeface;
    }

    void consolidate (juce::RectangleList<float>& list)
    {
        // Touching boxes of one word or line join into one.
        juce::RectangleList<float> merged;

        for (const auto& r : list)
            merged.add (r);

        merged.consolidate();
        list.swapWith (merged);
    }
}

MarkdownTextLayout::MarkdownTextLayout (const juce::AttributedString& text, float width,
                                        StringWidthFunction widthFunction, bool allNormal)
    : stringWidthFunction (std::move (widthFunction))
{
    if (! stringWidthFunction)
        stringWidthFunction = [] (const juce::Font& f, const juce::String& s) { return f.getStringWidthFloat (s); };

    // No width means no glyphs: every list stays empty and the height is 0.
    if (width == 0.0f)
        return;

    const auto& whole = text.getText();
    // Position and breakAllowed carry over from one attribute to the next, so a bold word
    // continues the line of the text before it.
    float x = 0.0f, y = 0.0f;
    bool breakAllowed = false;

    for (int a = 0; a < text.getNumAttributes(); ++a)
    {
        const auto& attribute = text.getAttribute (a);
        const auto& font = attribute.font;
        const auto runText = whole.substring (attribute.range.getStart(), attribute.range.getEnd());

        // Leaves room for the 2 units by which a background box extends to the left of its first
        // character.
        x += 2.0f;

        juce::Array<int> glyphNumbers;
        juce::Array<float> offsets;
        // The whole run is measured at once; a character's advance is the distance between its
        // offset and the next one.
        font.getGlyphPositions (runText, glyphNumbers, offsets);

        juce::GlyphArrangement glyphs;
        juce::Rectangle<float> linkBox;
        // Underlining is what marks a run as a link. With allNormal both flags stay false, so
        // every run ends up in normalText without boxes or link areas.
        const bool isLink = ! allNormal && font.isUnderlined();
        const bool isCode = ! allNormal && isCodeFont (font);
        const auto numCharacters = runText.length();

        for (int i = 0; i < numCharacters; ++i)
        {
            const auto c = runText[i];
            const bool isSpace = juce::CharacterFunctions::isWhitespace (c);

            // A line may break only after whitespace has been seen since the last break, so a word
            // wider than the line runs over the edge instead of being split.
            if (isSpace)
                breakAllowed = true;

            juce::String word;

            if (! isSpace)
            {
                // Takes the rest of the word from this character on, so the check below asks
                // whether all that remains of it fits.
                int end = i;

                while (end < numCharacters && ! juce::CharacterFunctions::isWhitespace (runText[end]))
                    ++end;

                word = runText.substring (i, end);
            }

            // A word may overrun by 1 unit: at width 100 and x 80, a word of 21 stays and one of
            // 22 wraps. A line feed is whitespace itself, so it has just set breakAllowed and
            // breaks every time.
            if (breakAllowed && (c == '\n' || x + stringWidthFunction (font, word) > width + 1.0f))
            {
                // Lines are one and a half font heights apart, using the font of the run in which
                // the break falls: a height of 18 moves the baseline by 27.
                y += 1.5f * font.getHeight();
                x = 2.0f;
                breakAllowed = false;

                // The line feed gets no glyph; other whitespace is placed as a glyph marked as
                // blank.
                if (c == '\n')
                    continue;
            }

            // The glyph arrays may be shorter than the text; a character without an entry gets
            // glyph 0 and no advance.
            const auto advance = i + 1 < offsets.size() ? offsets[i + 1] - offsets[i] : 0.0f;
            const auto glyph = i < glyphNumbers.size() ? glyphNumbers[i] : 0;
            glyphs.addGlyph (juce::PositionedGlyph (font, c, glyph, x, y, advance, isSpace || (c >= 9 && c <= 13)));

            // Two units wider than the character on either side: an advance of 8 at x 10 covers 8
            // to 20. Neighbours therefore overlap, which closes the gaps between them.
            const juce::Rectangle<float> box (x - 2.0f, y - font.getAscent(), advance + 4.0f, font.getHeight());

            if (isCode)
                codeBoxes.add (box);

            // One box for the whole link: if it wraps, the box is the rectangle around all its
            // lines.
            if (isLink)
                linkBox = linkBox.isEmpty() ? box : linkBox.getUnion (box);

            x += advance;
        }

        if (isLink)
        {
            linkTexts.add (glyphs);
            linkBoxes.add (linkBox);
            // Kept apart from linkBoxes, whose entries may be merged below, so each link retains
            // its own area and text range.
            hyperlinkAreas.add ({ linkBox, attribute.range });
        }
        else if (isCode)
        {
            codeText.addGlyphArrangement (glyphs);
        }
        else
        {
            normalText.addGlyphArrangement (glyphs);
        }
    }

    consolidate (codeBoxes);
    consolidate (linkBoxes);
}

// Moves add up over repeated calls. A count of -1 stands for all glyphs from the start index on.
void MarkdownTextLayout::addYOffset (float dy)
{
    normalText.moveRangeOfGlyphs (0, -1, 0.0f, dy);
    codeText.moveRangeOfGlyphs (0, -1, 0.0f, dy);

    for (auto& l : linkTexts)
        l.moveRangeOfGlyphs (0, -1, 0.0f, dy);

    codeBoxes.offsetAll (0.0f, dy);
    linkBoxes.offsetAll (0.0f, dy);

    for (auto& a : hyperlinkAreas)
        a.area.translate (0.0f, dy);
}

void MarkdownTextLayout::addXOffset (float dx)
{
    normalText.moveRangeOfGlyphs (0, -1, dx, 0.0f);
    codeText.moveRangeOfGlyphs (0, -1, dx, 0.0f);

    for (auto& l : linkTexts)
        l.moveRangeOfGlyphs (0, -1, dx, 0.0f);

    codeBoxes.offsetAll (dx, 0.0f);
    linkBoxes.offsetAll (dx, 0.0f);

    for (auto& a : hyperlinkAreas)
        a.area.translate (dx, 0.0f);
}

void MarkdownTextLayout::draw (juce::Graphics& g) const
{
    // Backgrounds go first, as they would otherwise cover the text.
    g.setColour (styleData.codeBgColour);
    g.fillRectList (codeBoxes);
    g.setColour (styleData.linkBgColour);
    g.fillRectList (linkBoxes);

    g.setColour (styleData.textColour);
    normalText.draw (g);
    g.setColour (styleData.codeColour);
    codeText.draw (g);
    g.setColour (styleData.linkColour);

    for (const auto& l : linkTexts)
        l.draw (g);
}

void MarkdownTextLayout::drawCopyWithOffset (juce::Graphics& g, juce::Rectangle<float> area) const
{
    // Moves a copy, so that drawing repeatedly does not shift the layout itself. Only the area's
    // position counts; the text is not wrapped again to its width.
    auto copy = *this;
    copy.addXOffset (area.getX());
    copy.addYOffset (area.getY());
    copy.draw (g);
}

juce::Range<float> MarkdownTextLayout::getVerticalRange() const
{
    float top = 0.0f, bottom = 0.0f;

    auto include = [&top, &bottom] (const juce::GlyphArrangement& glyphs)
    {
        for (const auto& glyph : glyphs)
        {
            top = juce::jmin (top, glyph.getTop());
            bottom = juce::jmax (bottom, glyph.getBottom());
        }
    };

    include (normalText);
    include (codeText);

    for (const auto& l : linkTexts)
        include (l);

    return { top, bottom };
}

float MarkdownTextLayout::getHeight() const
{
    return getVerticalRange().getLength();
}

} // namespace orvo
