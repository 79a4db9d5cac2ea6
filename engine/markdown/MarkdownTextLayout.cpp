#include "engine/markdown/MarkdownTextLayout.h"

#include <limits>

namespace orvo
{

namespace
{
    bool isCodeFont (const juce::Font& f)
    {
        static const auto codeTypeface = juce::Font ("Consolas", 14.0f, juce::Font::plain).getTypefaceName();
        return f.getTypefaceName() == codeTypeface;
    }

    void consolidateAll (juce::RectangleList<float>& list)
    {
        juce::RectangleList<float> merged;

        for (const auto& r : list)
            merged.add (r);

        merged.consolidate();
        list.swapWith (merged);
    }

    void consolidate (juce::RectangleList<float>& list)
    {
        // Touching boxes of one word or line join into one. A rectangle list compares each box
        // with all others, so the boxes are joined band by band: boxes that neither overlap nor
        // touch vertically never join, and they come line by line. A box that reaches back into
        // an earlier band sends the whole list the slow way.
        juce::RectangleList<float> result, band;
        float bandTop = 0.0f, bandBottom = 0.0f;
        auto flushedBottom = -std::numeric_limits<float>::infinity();

        const auto flush = [&]
        {
            band.consolidate();

            for (const auto& r : band)
                result.addWithoutMerging (r);

            band.clear();
            flushedBottom = juce::jmax (flushedBottom, bandBottom);
        };

        for (const auto& r : list)
        {
            if (r.getY() <= flushedBottom)
            {
                consolidateAll (list);
                return;
            }

            if (! band.isEmpty() && (r.getY() > bandBottom || r.getBottom() < bandTop))
                flush();

            if (band.isEmpty())
            {
                bandTop = r.getY();
                bandBottom = r.getBottom();
            }

            band.add (r);
            bandTop = juce::jmin (bandTop, r.getY());
            bandBottom = juce::jmax (bandBottom, r.getBottom());
        }

        if (! band.isEmpty())
            flush();

        list.swapWith (result);
    }
}

MarkdownTextLayout::MarkdownTextLayout (const juce::AttributedString& text, float width,
                                        StringWidthFunction widthFunction, bool allNormal)
    : stringWidthFunction (std::move (widthFunction))
{
    if (! stringWidthFunction)
        stringWidthFunction = [] (const juce::Font& f, const juce::String& s) { return f.getStringWidthFloat (s); };

    if (width == 0.0f)
        return;

    const auto& whole = text.getText();
    float x = 0.0f, y = 0.0f;
    bool breakAllowed = false;

    // Reading a character of a juce::String by index walks its UTF-8 from the start, and a
    // rectangle list compares each new box with all before it: both made a long paragraph or
    // code span take time of the square of its length. The characters are read once into an
    // array, and touching boxes of one line join before they reach the lists.
    juce::Array<juce::juce_wchar> characters;
    juce::Array<juce::Rectangle<float>> pendingCodeBoxes;

    const auto addBox = [] (juce::Array<juce::Rectangle<float>>& boxes, juce::Rectangle<float> box)
    {
        if (! boxes.isEmpty())
        {
            auto& last = boxes.getReference (boxes.size() - 1);

            if (last.getY() == box.getY() && last.getHeight() == box.getHeight()
                 && box.getX() <= last.getRight() && box.getRight() >= last.getX())
            {
                last = last.getUnion (box);
                return;
            }
        }

        boxes.add (box);
    };

    // The attributes follow each other through the text: one pointer walks it once, where a
    // substring per attribute would walk from the start each time.
    auto cursor = whole.getCharPointer();
    int cursorIndex = 0;

    for (int a = 0; a < text.getNumAttributes(); ++a)
    {
        const auto& attribute = text.getAttribute (a);
        const auto& font = attribute.font;

        if (attribute.range.getStart() < cursorIndex)
        {
            cursor = whole.getCharPointer();
            cursorIndex = 0;
        }

        for (; cursorIndex < attribute.range.getStart() && ! cursor.isEmpty(); ++cursorIndex)
            ++cursor;

        auto runEnd = cursor;

        for (int i = cursorIndex; i < attribute.range.getEnd() && ! runEnd.isEmpty(); ++i)
            ++runEnd;

        const juce::String runText (cursor, runEnd);

        x += 2.0f;

        juce::Array<int> glyphNumbers;
        juce::Array<float> offsets;
        font.getGlyphPositions (runText, glyphNumbers, offsets);

        characters.clearQuick();

        for (auto p = runText.getCharPointer(); ! p.isEmpty();)
            characters.add (p.getAndAdvance());

        juce::GlyphArrangement glyphs;
        juce::Array<juce::Rectangle<float>> linkParts;
        const bool isLink = ! allNormal && font.isUnderlined();
        const bool isCode = ! allNormal && isCodeFont (font);
        const auto numCharacters = characters.size();

        for (int i = 0; i < numCharacters; ++i)
        {
            const auto c = characters.getUnchecked (i);
            const bool isSpace = juce::CharacterFunctions::isWhitespace (c);

            if (isSpace)
                breakAllowed = true;

            // A word is measured at its first character: the rest of a word that fitted
            // there fits too, so a word is never broken.
            const bool startsWord = ! isSpace && (i == 0 || juce::CharacterFunctions::isWhitespace (characters.getUnchecked (i - 1)));
            bool overflows = false;

            if (breakAllowed && startsWord)
            {
                int end = i;

                while (end < numCharacters && ! juce::CharacterFunctions::isWhitespace (characters.getUnchecked (end)))
                    ++end;

                const auto word = juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (characters.begin() + i)),
                                                (size_t) (end - i));
                overflows = x + stringWidthFunction (font, word) > width + 1.0f;
            }
            else if (breakAllowed && isSpace)
            {
                overflows = x > width + 1.0f;
            }

            if (breakAllowed && (c == '\n' || overflows))
            {
                y += 1.5f * font.getHeight();
                x = 2.0f;
                breakAllowed = false;

                if (c == '\n')
                    continue;
            }

            const auto advance = i + 1 < offsets.size() ? offsets[i + 1] - offsets[i] : 0.0f;
            const auto glyph = i < glyphNumbers.size() ? glyphNumbers[i] : 0;
            glyphs.addGlyph (juce::PositionedGlyph (font, c, glyph, x, y, advance, isSpace || (c >= 9 && c <= 13)));

            const juce::Rectangle<float> box (x - 2.0f, y - font.getAscent(), advance + 4.0f, font.getHeight());

            if (isCode)
                addBox (pendingCodeBoxes, box);

            if (isLink)
                addBox (linkParts, box);

            x += advance;
        }

        if (isLink)
        {
            juce::Rectangle<float> linkBox;

            for (const auto& part : linkParts)
                linkBox = linkBox.isEmpty() ? part : linkBox.getUnion (part);

            linkTexts.add (glyphs);
            linkBoxes.addWithoutMerging (linkBox);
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

    // joined in consolidate(), which also takes overlapping boxes apart
    for (const auto& box : pendingCodeBoxes)
        codeBoxes.addWithoutMerging (box);

    consolidate (codeBoxes);
    consolidate (linkBoxes);
}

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
