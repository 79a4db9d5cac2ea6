#pragma once

#include "ui/image_effects/ParallelForRows.h"

#include <juce_graphics/juce_graphics.h>

namespace orvo::ImageEffects
{

/** Byte conversions of the effects: bytes are BGR(A) in memory, ARGB premultiplied, and every
    formula works on the stored bytes.
*/
inline juce::uint8 clampByte (double v) noexcept
{
    if (! (v >= 0.0))   // NaN too
        return 0;

    return v > 255.0 ? (juce::uint8) 255 : (juce::uint8) (int) v;
}

inline juce::uint8 clampInt (int v) noexcept
{
    return (juce::uint8) (v < 0 ? 0 : (v > 255 ? 255 : v));
}

/** Byte offsets of the channels in a pixel of either colour format. */
enum PixelByte { blueByte = 0, greenByte = 1, redByte = 2, alphaByte = 3 };

/** Images below this size in both dimensions always run on the calling thread. */
static constexpr int minSizeForPool = 256;

inline juce::ThreadPool* poolForSize (juce::ThreadPool* pool, int width, int height) noexcept
{
    return (width >= minSizeForPool || height >= minSizeForPool) ? pool : nullptr;
}

//==============================================================================
/** Pointers to the four channels of one ARGB pixel. */
struct PixelChannels
{
    explicit PixelChannels (juce::uint8* pixel) noexcept
        : a (pixel + alphaByte), r (pixel + redByte), g (pixel + greenByte), b (pixel + blueByte) {}

    juce::uint8 flag = 0;
    juce::uint8* a;
    juce::uint8* r;
    juce::uint8* g;
    juce::uint8* b;
};

/** Packs the colour bytes of 4-byte pixels into a buffer of 3-byte pixels and back, leaving
    the fourth byte alone.
*/
struct PackedRGB
{
    PackedRGB (juce::uint8* bufferToUse, int numPixelsToUse, juce::uint8* argbPixels) noexcept
        : data (bufferToUse), numPixels (numPixelsToUse), source (argbPixels)
    {
        for (int i = 0; i < numPixels; ++i)
            for (int c = 0; c < 3; ++c)
                data[i * 3 + c] = source[i * 4 + c];
    }

    void writeBack() const noexcept
    {
        for (int i = 0; i < numPixels; ++i)
            for (int c = 0; c < 3; ++c)
                source[i * 4 + c] = data[i * 3 + c];
    }

    juce::uint8* data;
    int numPixels;
    juce::uint8* source;
};

//==============================================================================
/** The frame of an image-level colour entry: ARGB and RGB only, rows through
    parallelForRows, the pool only for large images. The pixel function gets the pixel's first
    byte and whether it has an alpha byte; it is inlined into the row loop.
*/
template <typename PixelFunction>
void forEachColourPixel (juce::Image& image, juce::ThreadPool* pool, PixelFunction&& pixelFunction)
{
    const auto format = image.getFormat();

    if (format != juce::Image::ARGB && format != juce::Image::RGB)
        return;

    const int width = image.getWidth();
    const int height = image.getHeight();
    auto* poolToUse = poolForSize (pool, width, height);
    const bool hasAlpha = format == juce::Image::ARGB;

    juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readWrite);

    parallelForRows (0, height, 1, poolToUse, [&] (int y)
    {
        auto* p = bitmap.getLinePointer (y);

        for (int x = 0; x < width; ++x, p += bitmap.pixelStride)
            pixelFunction (p, hasAlpha);
    });
}

/** The same walk over an open bitmap on the calling thread (rows outer, columns inner). */
template <typename PixelFunction>
void forEachBitmapPixel (juce::Image::BitmapData& bitmap, PixelFunction&& pixelFunction)
{
    for (int y = 0; y < bitmap.height; ++y)
    {
        auto* p = bitmap.getLinePointer (y);

        for (int x = 0; x < bitmap.width; ++x, p += bitmap.pixelStride)
            pixelFunction (p);
    }
}

} // namespace orvo::ImageEffects
