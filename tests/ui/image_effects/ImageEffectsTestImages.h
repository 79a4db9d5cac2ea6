#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace orvo::testing
{

/** The bytes of a pixel in memory order: blue, green, red, alpha (alpha only for ARGB). */
using PixelBytes = std::array<int, 4>;

/** An image of the format whose every pixel holds the bytes (premultiplied ARGB as stored). */
inline juce::Image makeFilledImage (juce::Image::PixelFormat format, int w, int h, PixelBytes bytes)
{
    juce::Image image (format, w, h, true);
    juce::Image::BitmapData bd (image, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < bd.pixelStride; ++c)
                bd.getPixelPointer (x, y)[c] = (juce::uint8) bytes[(size_t) c];

    return image;
}

inline void setBytes (juce::Image& image, int x, int y, PixelBytes bytes)
{
    juce::Image::BitmapData bd (image, juce::Image::BitmapData::readWrite);

    for (int c = 0; c < bd.pixelStride; ++c)
        bd.getPixelPointer (x, y)[c] = (juce::uint8) bytes[(size_t) c];
}

/** The stored bytes of a pixel; bytes the format lacks read as -1. */
inline PixelBytes bytesAt (const juce::Image& image, int x, int y)
{
    const juce::Image::BitmapData bd (image, juce::Image::BitmapData::readOnly);
    PixelBytes result { -1, -1, -1, -1 };

    for (int c = 0; c < bd.pixelStride; ++c)
        result[(size_t) c] = bd.getPixelPointer (x, y)[c];

    return result;
}

inline juce::String toString (PixelBytes b)
{
    return juce::String (b[0]) + " " + juce::String (b[1]) + " " + juce::String (b[2]) + " " + juce::String (b[3]);
}

} // namespace orvo::testing
