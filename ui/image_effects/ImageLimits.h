#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace orvo::ImageEffects
{

/** Bounds for values that scripts hand to the effects: a script can ask for any number, and
    an image or a loop of that size would stall or exhaust the interface.
*/
struct ImageLimits
{
    /** The largest side of an image an effect makes on a script's request (noise maps). */
    static constexpr int maxImageSide = 8192;

    /** The most 3x3 passes one sharpness step runs (each pass copies the whole image). */
    static constexpr int maxSharpnessPasses = 100;

    /** A side limited to 0 .. maxImageSide. */
    static int limitSide (int side) noexcept
    {
        return juce::jlimit (0, maxImageSide, side);
    }

    /** A float as given when finite, else 0. */
    static float finiteOrZero (float v) noexcept
    {
        return std::isfinite (v) ? v : 0.0f;
    }

    ImageLimits() = delete;
};

} // namespace orvo::ImageEffects
