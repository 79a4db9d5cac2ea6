#pragma once

#include <juce_graphics/juce_graphics.h>

namespace orvo::ImageEffects
{

/** The blend modes, numbered as the blending layers and the script image name them. */
enum BlendMode
{
    Normal = 0, Lighten, Darken, Multiply, Average, Add, Subtract, Difference, Negation, Screen,
    Exclusion, Overlay, SoftLight, HardLight, ColorDodge, ColorBurn, LinearDodge, LinearBurn,
    LinearLight, VividLight, PinLight, HardMix, Reflect, Glow, Phoenix,
    numBlendModes
};

/** The names of the modes; a mode's value is its position. */
const juce::StringArray& getBlendModeNames();

/** The blend value of a mode for one source and one destination channel (0 .. 255 each); 0
    for a value outside the modes. For tests and single pixels: the entries below choose the
    mode once per call, not per pixel.
*/
int getBlendValue (int mode, int source, int destination) noexcept;

/** Blends the source onto the destination in place, channel by channel, with the source's
    top-left corner at the offset, mixed by the source's alpha times the given alpha (limited
    to 0 .. 1). The destination's alpha bytes are kept. A source of another format is
    converted first; a destination that is neither ARGB nor RGB, a mode outside 0 .. 24 or an
    empty overlap leaves the destination unchanged. The pool serves areas of 256 pixels or
    more in one dimension.
*/
void applyBlend (juce::Image& destination, const juce::Image& source, int mode, float alpha,
                 juce::Point<int> offset = {}, juce::ThreadPool* pool = nullptr);

/** Blends one colour (its stored bytes, mixed by its alpha) onto every pixel of the image. */
void applyBlendColour (juce::Image& image, int mode, juce::Colour colour, juce::ThreadPool* pool = nullptr);

} // namespace orvo::ImageEffects
