#pragma once

#include "engine/markdown/MarkdownStyleData.h"

#include <functional>

namespace orvo
{

/** One paragraph of styled markdown text broken into lines at a width: plain text, code spans
    and links are kept apart so that each can be drawn in its colour over its own background,
    and each link remembers where it lies so that clicks find it.
*/
class MarkdownTextLayout
{
public:
    using StringWidthFunction = std::function<float (const juce::Font&, const juce::String&)>;

    struct LinkArea
    {
        juce::Rectangle<float> area;
        juce::Range<int> textRange;
    };

    /** Lays the text out at the width; a width of 0 lays out nothing. With allNormal every run
        goes to the plain glyphs (for finding glyph positions only).
    */
    MarkdownTextLayout (const juce::AttributedString& text, float width,
                        StringWidthFunction widthFunction = {}, bool allNormal = false);

    void addYOffset (float dy);
    void addXOffset (float dx);

    /** Code and link backgrounds first, then the plain, code and link glyphs. */
    void draw (juce::Graphics& g) const;

    /** Draws a copy moved to the area's top-left corner; this layout is left as it is. */
    void drawCopyWithOffset (juce::Graphics& g, juce::Rectangle<float> area) const;

    /** From the highest glyph top to the lowest glyph bottom, the first baseline (0) included. */
    float getHeight() const;

    /** The highest glyph top and lowest glyph bottom, both counting the first baseline (0). */
    juce::Range<float> getVerticalRange() const;

    MarkdownStyleData styleData;
    StringWidthFunction stringWidthFunction;
    juce::GlyphArrangement normalText, codeText;
    juce::Array<juce::GlyphArrangement> linkTexts;
    juce::RectangleList<float> codeBoxes, linkBoxes;
    juce::Array<LinkArea> hyperlinkAreas;
};

} // namespace orvo
