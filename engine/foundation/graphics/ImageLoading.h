#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

namespace orvo
{

/** Decodes pictures from outside bytes without trusting them.

    The framework's decoders, built against the system's libraries, do not survive damaged
    data: the PNG one leaves libpng's error handler by jumping into a stack frame that has
    already returned, and the JPEG one lets libjpeg's fatal-error handler return, after which
    libjpeg goes on with a broken state. Both formats are decoded here with error handlers
    that end the decoding. The GIF one allocates the picture at whatever size it claims and
    reads outside its own buffers: GIFs are decoded here as well (their first picture). Other
    formats go to the framework's decoders.
*/
struct ImageLoading
{
    /** The most pixels a decoded picture may have (a square of 8192 pixels a side). */
    static constexpr juce::uint64 maxPixels = (juce::uint64) 8192 * 8192;

    /** The widest and highest a decoded picture may be. */
    static constexpr juce::uint32 maxSideLength = 16384;

    /** The picture the bytes hold, or an invalid image for damaged or unknown data. When
        given, errorMessage says why a picture was refused.
    */
    static juce::Image loadFrom (const void* data, size_t numBytes, juce::String* errorMessage = nullptr);

    /** The picture in the file, or an invalid image. */
    static juce::Image loadFrom (const juce::File& file);

    /** True for bytes the framework would take for PNG data. */
    static bool isPng (const void* data, size_t numBytes) noexcept;

    /** True for bytes the framework would take for JPEG data. */
    static bool isJpeg (const void* data, size_t numBytes) noexcept;

    /** Fails, saying so, when a picture of the size is too large to decode. */
    static juce::Result checkSize (juce::uint64 width, juce::uint64 height);
};

} // namespace orvo
