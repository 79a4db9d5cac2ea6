#include "engine/foundation/graphics/ImageLoading.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace orvo
{

namespace
{
    // Deflate expands at most about 1032 times; a header that needs more data than that from
    // the file's bytes lies about its size, and is refused before any pixel memory is taken.
    constexpr juce::uint64 maxInflation = 1040;

    juce::Image decodePng (const void* data, size_t numBytes)
    {
        png_image png;
        std::memset (&png, 0, sizeof (png));
        png.version = PNG_IMAGE_VERSION;

        // Every libpng error inside these calls ends in a return of 0, with the image freed.
        if (png_image_begin_read_from_memory (&png, data, numBytes) == 0)
            return {};

        const auto width = (juce::uint64) png.width, height = (juce::uint64) png.height;
        const auto leastRowBytes = 1 + (width + 7) / 8;   // a filter byte and one bit a pixel

        if (width == 0 || height == 0 || width * height > ImageLoading::maxPixels
             || height * leastRowBytes > maxInflation * (juce::uint64) numBytes + 4096)
        {
            png_image_free (&png);
            return {};
        }

        const bool hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
        png.format = PNG_FORMAT_BGRA;   // the byte order of juce::PixelARGB here, not premultiplied

        std::vector<png_byte> pixels ((size_t) PNG_IMAGE_SIZE (png));

        if (png_image_finish_read (&png, nullptr, pixels.data(), 0, nullptr) == 0)
            return {};

        juce::Image image (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, (int) width, (int) height, hasAlpha);
        image.getProperties()->set ("originalImageHadAlpha", image.hasAlphaChannel());

        const juce::Image::BitmapData dest (image, juce::Image::BitmapData::writeOnly);
        const auto* src = pixels.data();

        for (int y = 0; y < (int) height; ++y)
        {
            auto* line = dest.getLinePointer (y);

            for (int x = 0; x < (int) width; ++x, src += 4)
            {
                auto* pixel = line + x * dest.pixelStride;

                if (image.hasAlphaChannel())
                {
                    auto* argb = reinterpret_cast<juce::PixelARGB*> (pixel);
                    argb->setARGB (src[3], src[2], src[1], src[0]);
                    argb->premultiply();
                }
                else
                {
                    reinterpret_cast<juce::PixelRGB*> (pixel)->setARGB (255, src[2], src[1], src[0]);
                }
            }
        }

        return image;
    }
}

bool ImageLoading::isPng (const void* data, size_t numBytes) noexcept
{
    static constexpr unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

    // The framework's own test looks at three letters only: anything it would take is kept here.
    return data != nullptr && numBytes >= 4 && std::memcmp (static_cast<const char*> (data) + 1, signature + 1, 3) == 0;
}

juce::Image ImageLoading::loadFrom (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};

    if (isPng (data, numBytes))
        return decodePng (data, numBytes);

    return juce::ImageFileFormat::loadFrom (data, numBytes);
}

juce::Image ImageLoading::loadFrom (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
        return {};

    return loadFrom (bytes.getData(), bytes.getSize());
}

} // namespace orvo
