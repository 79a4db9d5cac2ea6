#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace orvo::simple_css
{

class StyleSheet;

/** A colour property's value: a solid colour, or a linear gradient laid over the drawn area
    (then the colour is only a fallback). A gradient without stops means solid.
*/
struct ColourInfo
{
    bool isGradient() const noexcept    { return gradient.getNumColours() > 0; }

    juce::Colour colour;
    juce::ColourGradient gradient;

    //==============================================================================
    /** Reads "#rgb", "#rrggbb", "#aarrggbb", "0x...", "rgb(a)(...)", "hsl(a)(...)" (on a 0..255
        scale) and the CSS named colours; anything else gives transparent black.
    */
    static juce::Colour parseColour (const juce::String& text);

    /** The colour of a CSS named colour (exact, case-sensitive name), or nothing. */
    static std::optional<juce::Colour> findNamedColour (const juce::String& name);

    /** The colour or gradient of a stored colour text over the area, through the sheet's cache. */
    static ColourInfo parseColourInfo (const StyleSheet& sheet, juce::Rectangle<float> area,
                                       juce::Colour defaultColour, const juce::String& text);

    /** The gradient of the text between the parentheses of "linear-gradient(...)". */
    static juce::ColourGradient parseLinearGradient (juce::Rectangle<float> area, const juce::String& inner);

    static juce::String gradientToString (juce::Rectangle<float> area, const juce::ColourGradient& g);

    /** The text a transition stores: a bare hexadecimal ARGB word, or a gradient text. */
    static juce::String colourInfoToString (juce::Rectangle<float> area, const ColourInfo& c);

    static ColourInfo interpolateColourInfo (const ColourInfo& start, const ColourInfo& end, float t);
};

} // namespace orvo::simple_css
