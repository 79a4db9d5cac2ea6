#pragma once

#include <juce_graphics/juce_graphics.h>

namespace mcl
{

/** The zoom of an editor view transform (a scaling followed by a translation). */
inline float getViewScale (const juce::AffineTransform& t) noexcept
{
    return std::sqrt (std::abs (t.getDeterminant()));
}

} // namespace mcl
