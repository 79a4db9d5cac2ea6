// Feeds arbitrary bytes to the picture decoder that pools and documentation pages use: PNG
// data goes through libpng's error-checked interface, the other formats to the framework's
// decoders. The seeds are small pictures in each format.
#include "engine/foundation/graphics/ImageLoading.h"
#include "fuzz/FuzzCorpus.h"

#include <cstddef>
#include <cstdint>

namespace
{
    juce::Image createSeedImage (bool withAlpha)
    {
        juce::Image image (withAlpha ? juce::Image::ARGB : juce::Image::RGB, 12, 7, true);

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 20), (juce::uint8) (y * 30), 90, (juce::uint8) (255 - x * 10)));

        return image;
    }

    juce::MemoryBlock encode (juce::ImageFileFormat& format, const juce::Image& image)
    {
        juce::MemoryOutputStream out;
        format.writeImageToStream (image, out);
        return out.getMemoryBlock();
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;

    orvo::fuzzing::FuzzCorpus::writeSeeds (*argc, *argv, {
        encode (png, createSeedImage (true)),
        encode (png, createSeedImage (false)),
        encode (jpeg, createSeedImage (false)),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto image = orvo::ImageLoading::loadFrom (data, size);

    // A picture that was decoded has a size the limit allows.
    if (image.isValid() && (juce::uint64) image.getWidth() * (juce::uint64) image.getHeight() > orvo::ImageLoading::maxPixels)
        __builtin_trap();

    return 0;
}
