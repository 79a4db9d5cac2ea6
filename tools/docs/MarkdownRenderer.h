#pragma once

#include "tools/docs/MarkdownParser.h"

namespace orvo
{

/** A parser that also lays out and draws its text: what scripts' markdown objects and the
    documentation views paint with.

    It lays the text out as plain text so far: each line of the text a paragraph, words
    wrapped to the width as the parser's width function measures them, in the style's font at
    its size and in its text colour. The layout is kept for the last width and made again when
    the text, the style or the width changes. Not thread-safe: its owners guard it with a lock.
*/
class MarkdownRenderer  : public MarkdownParser
{
public:
    /** The height of a line as a factor of the font size. */
    static constexpr float lineHeightFactor = 1.5f;

    explicit MarkdownRenderer (const juce::String& markdownText, StringWidthFunction widthFunction = {});
    ~MarkdownRenderer() override;

    void parse() override;

    /** The height the text needs at the width; laid out again only for a new width or text,
        or when forced.
    */
    float getHeightForWidth (float width, bool forceUpdate = false);

    /** Draws the text into the area, laid out for its width (lines below its bottom too: the
        caller clips). An area of no width draws nothing.
    */
    void draw (juce::Graphics& g, juce::Rectangle<float> area);

    /** The lines of the last layout, in order. */
    const juce::StringArray& getLaidOutLines() const noexcept      { return lines; }

private:
    juce::Font getTextFont() const;
    void layout (float width);

    juce::StringArray lines;
    float lastWidth = -1.0f;
    float lastHeight = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarkdownRenderer)
};

} // namespace orvo
