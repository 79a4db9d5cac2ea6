#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

namespace orvo
{

/** Decodes pictures from outside bytes without trusting them.

    The framework's PNG decoder, built against the system's libpng, leaves libpng's error
    handler by jumping into a stack frame that has already returned, so any damaged PNG stops
    the process. PNG data is decoded here through libpng's own error-checked interface
    instead; other formats go to the framework's decoders.
*/
struct ImageLoading
{
    /** The most pixels a decoded picture may have (a square of 8192 pixels a side). */
    static constexpr juce::uint64 maxPixels = (juce::uint64) 8192 * 8192;

    /** The picture the bytes hold, or an invalid image for damaged or unknown data. */
    static juce::Image loadFrom (const void* data, size_t numBytes);

    /** The picture in the file, or an invalid image. */
    static juce::Image loadFrom (const juce::File& file);

    /** True when the bytes start with the PNG signature. */
    static bool isPng (const void* data, size_t numBytes) noexcept;
};

} // namespace orvo
