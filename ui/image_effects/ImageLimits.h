#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace orvo::ImageEffects
{

/** Bounds for values that scripts hand to the effects: a script can ask for any number, and
    a loop of that length would stall or exhaust the interface.
*/
struct ImageLimits
{
    /** The most 3x3 passes one sharpness step runs (each pass copies the whole image). */
    static constexpr int maxSharpnessPasses = 100;

    /** A float as given when finite, else 0. */
    static float finiteOrZero (float v) noexcept
    {
        return std::isfinite (v) ? v : 0.0f;
    }

    ImageLimits() = delete;
};

} // namespace orvo::ImageEffects
