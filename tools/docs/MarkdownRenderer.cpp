#include "tools/docs/MarkdownRenderer.h"

#include <cmath>

namespace orvo
{

MarkdownRenderer::MarkdownRenderer (const juce::String& markdownText, StringWidthFunction widthFunction)
    : MarkdownParser (markdownText, std::move (widthFunction))
{
}

MarkdownRenderer::~MarkdownRenderer() = default;

void MarkdownRenderer::parse()
{
    MarkdownParser::parse();

    // A new text or style: the next height or drawing lays it out again.
    lastWidth = -1.0f;
}

juce::Font MarkdownRenderer::getTextFont() const
{
    const auto size = getStyleData().fontSize;
    return getStyleData().font.withHeight (std::isfinite (size) && size > 0.0f ? size : MarkdownStyleData::defaultFontHeight);
}

void MarkdownRenderer::layout (float width)
{
    lines.clearQuick();
    const auto font = getTextFont();

    const auto paragraphs = getMarkdownCode().isEmpty() ? juce::StringArray() : juce::StringArray::fromLines (getMarkdownCode());

    for (const auto& paragraph : paragraphs)
    {
        auto words = juce::StringArray::fromTokens (paragraph, " \t", {});
        words.removeEmptyStrings();

        if (words.isEmpty())
        {
            lines.add ({});
            continue;
        }

        // Greedy: a word that does not fit on its own still takes a line of its own. Each word
        // is measured once, with the space before it, and each line joined once: measuring
        // and copying the growing line for every word took time of the square of its length.
        int lineStart = 0;
        float lineWidth = getStringWidth (font, words[0]);

        for (int i = 1; i < words.size(); ++i)
        {
            const auto wordWidth = getStringWidth (font, " " + words[i]);

            if (lineWidth + wordWidth > width)
            {
                lines.add (words.joinIntoString (" ", lineStart, i - lineStart));
                lineStart = i;
                lineWidth = getStringWidth (font, words[i]);
            }
            else
            {
                lineWidth += wordWidth;
            }
        }

        lines.add (words.joinIntoString (" ", lineStart, words.size() - lineStart));
    }

    // A text ending with a line break has no paragraph after it.
    while (! lines.isEmpty() && lines[lines.size() - 1].isEmpty() && getMarkdownCode().endsWithChar ('\n'))
        lines.remove (lines.size() - 1);

    lastWidth = width;
    lastHeight = (float) lines.size() * font.getHeight() * lineHeightFactor;
}

float MarkdownRenderer::getHeightForWidth (float width, bool forceUpdate)
{
    if (! std::isfinite (width))
        width = 0.0f;

    if (forceUpdate || width != lastWidth)
        layout (width);

    return lastHeight;
}

void MarkdownRenderer::draw (juce::Graphics& g, juce::Rectangle<float> area)
{
    if (! (area.getWidth() > 0.0f))
        return;

    getHeightForWidth (area.getWidth());

    const auto font = getTextFont();
    const auto lineHeight = font.getHeight() * lineHeightFactor;

    g.setFont (font);
    g.setColour (getStyleData().textColour);

    auto y = area.getY();

    for (const auto& line : lines)
    {
        g.drawText (line, juce::Rectangle<float> (area.getX(), y, area.getWidth(), lineHeight),
                    juce::Justification::centredLeft, false);
        y += lineHeight;
    }
}

} // namespace orvo
