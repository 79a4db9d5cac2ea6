#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace orvo
{

/** How rendered markdown looks: the fonts, the base size, the colours and per-element margins.

    Every parser, renderer and help button holds a copy; it is a plain value.
*/
struct MarkdownStyleData
{
    /** The top and bottom margin of one element kind; key 0 matches no element. */
    struct Margin
    {
        int elementKey = 0;
        float top = 0.0f;
        float bottom = 0.0f;
    };

    MarkdownStyleData() = default;

    /** The defaults with dark text on a light background. */
    static MarkdownStyleData createBrightStyle();

    juce::Font font { 13.0f };
    juce::Font boldFont { 14.0f, juce::Font::bold };
    float fontSize = 18.0f;

    juce::Colour codeBgColour { 0x33888888 };
    juce::Colour linkBgColour { 0x008888ff };
    juce::Colour textColour { 0xffffffff };
    juce::Colour codeColour { 0xffffffff };
    juce::Colour linkColour { 0xffaaaaff };
    juce::Colour headlineColour { 0xff90ffb1 };
    juce::Colour bgColour { 0xff333333 };
    juce::Colour tableBgColour { 0x33808080 };
    juce::Colour tableHeaderBgColour { 0x33808080 };
    juce::Colour tableLineColour { 0x33808080 };
    bool useSpecialBoldFont = false;

    /** Factors of fontSize for headlines of levels 1 to 4. */
    std::array<float, 4> headlineFontSize { 2.375f, 1.9375f, 1.5f, 1.2f };

    std::array<Margin, 8> margins {};
};

} // namespace orvo
