#pragma once

#include <juce_graphics/juce_graphics.h>

namespace orvo
{

/** Blurs an image in place with the stack blur: a triangular kernel that approximates a
    Gaussian, in integer arithmetic, at a cost per pixel that does not grow with the radius.

    The image effects of scripted drawing use it for blur and shadows and pick the routine by
    the image's pixel format. Every byte of a pixel is blurred on its own, alpha included, and
    premultiplication is left as it is. Not meant for the audio thread.
*/
struct StackBlur
{
    /** Radii are clamped into this range. */
    static constexpr int minRadius = 2;
    static constexpr int maxRadius = 254;

    /** For ARGB images (four bytes per pixel). */
    static void blurARGB (juce::Image& image, int radius);

    /** For RGB images (three bytes per pixel). */
    static void blurRGB (juce::Image& image, int radius);

    /** For single-channel images (one byte per pixel). */
    static void blurSingleChannel (juce::Image& image, int radius);

    /** The weighted sum of a radius is divided by (radius + 1)^2 as
        (sum * getMultiplier (radius)) >> getShift (radius); exact for every byte value.
    */
    static juce::uint32 getMultiplier (int radius) noexcept;
    static int getShift (int radius) noexcept;

    StackBlur() = delete;
};

} // namespace orvo
