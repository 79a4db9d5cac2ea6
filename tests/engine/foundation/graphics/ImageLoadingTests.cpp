#include "engine/foundation/graphics/ImageLoading.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <vector>

namespace orvo
{
namespace
{

juce::Image createGradient (juce::Image::PixelFormat format)
{
    juce::Image image (format, 16, 8, true);

    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 16), (juce::uint8) (y * 32), 200, (juce::uint8) (255 - x * 8)));

    return image;
}

juce::MemoryBlock encode (juce::ImageFileFormat& format, const juce::Image& image)
{
    juce::MemoryOutputStream out;
    format.writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::MemoryBlock prefix (const juce::MemoryBlock& bytes, size_t size)
{
    return juce::MemoryBlock (bytes.getData(), juce::jmin (size, bytes.getSize()));
}

TEST (ImageLoading, DecodesLikeTheFrameworkForGoodFiles)
{
    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;

    const juce::MemoryBlock files[] = {
        encode (png, createGradient (juce::Image::ARGB)),
        encode (png, createGradient (juce::Image::RGB)),
        encode (jpeg, createGradient (juce::Image::RGB)),
    };

    for (const auto& bytes : files)
    {
        const auto expected = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
        const auto image = ImageLoading::loadFrom (bytes.getData(), bytes.getSize());

        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getFormat(), expected.getFormat());
        ASSERT_EQ (image.getBounds(), expected.getBounds());

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getARGB(), expected.getPixelAt (x, y).getARGB()) << x << "," << y;
    }
}

TEST (ImageLoading, RefusesDamagedJpegsWithoutStopping)
{
    // libjpeg reports these through its fatal-error handler, which the framework's decoder
    // lets return, so that libjpeg goes on with a broken state.
    juce::JPEGImageFormat jpeg;
    const auto good = encode (jpeg, createGradient (juce::Image::RGB));

    juce::MemoryBlock found;
    ASSERT_TRUE (juce::File (ORVO_TEST_DATA_DIR).getChildFile ("images/damaged-huffman-table.jpg").loadFileAsData (found));

    auto noFrame = good;
    static_cast<juce::uint8*> (noFrame.getData())[3] = 0xc0;   // a frame header where the first segment belongs

    const juce::MemoryBlock cases[] = { found, prefix (good, 2), prefix (good, 30), prefix (good, 100), noFrame };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto image = ImageLoading::loadFrom (cases[i].getData(), cases[i].getSize());
        EXPECT_FALSE (image.isValid()) << "case " << i;
    }
}

TEST (ImageLoading, ATruncatedJpegGivesItsFirstRows)
{
    // libjpeg fills a missing end with an end marker and warns; the picture keeps its size.
    juce::JPEGImageFormat jpeg;
    const auto good = encode (jpeg, createGradient (juce::Image::RGB));
    const auto cut = prefix (good, good.getSize() - 10);

    const auto image = ImageLoading::loadFrom (cut.getData(), cut.getSize());
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 16);
}

TEST (ImageLoading, RefusesEmptyAndUnknownBytes)
{
    EXPECT_FALSE (ImageLoading::loadFrom (nullptr, 10).isValid());
    EXPECT_FALSE (ImageLoading::loadFrom ("\x89PNG", 0).isValid());
    EXPECT_FALSE (ImageLoading::loadFrom ("\x89PNG", 4).isValid());
    EXPECT_FALSE (ImageLoading::loadFrom ("not a picture at all", 20).isValid());
    EXPECT_FALSE (ImageLoading::loadFrom (juce::File()).isValid());
}

/** A GIF of one picture: the screen's and the picture's sizes as given, then a few bytes of
    image data (those of a white 1 x 1 picture).
*/
juce::MemoryBlock makeGif (juce::uint16 screenWidth, juce::uint16 screenHeight, juce::uint16 width, juce::uint16 height)
{
    juce::MemoryOutputStream out;
    out.write ("GIF89a", 6);
    out.writeShort ((short) screenWidth);
    out.writeShort ((short) screenHeight);

    // A global palette of two colours, white and black.
    const unsigned char screen[] = { 0x80, 0, 0, 0xff, 0xff, 0xff, 0, 0, 0 };
    out.write (screen, sizeof (screen));

    out.writeByte (',');
    out.writeShort (0);
    out.writeShort (0);
    out.writeShort ((short) width);
    out.writeShort ((short) height);
    out.writeByte (0);

    const unsigned char pixels[] = { 0x02, 0x02, 0x44, 0x01, 0x00, ';' };
    out.write (pixels, sizeof (pixels));
    return out.getMemoryBlock();
}

TEST (ImageLoading, RefusesPicturesThatClaimTooManyPixelsOrAreCutShortWithTheReason)
{
    // The 55-byte GIF a fuzzer made the framework's loader allocate more than 512 MiB with.
    juce::MemoryBlock found;
    ASSERT_TRUE (juce::File (ORVO_TEST_DATA_DIR).getChildFile ("images/huge-gif-picture.gif").loadFileAsData (found));

    // A GIF a fuzzer found: its picture's data ends inside a block, and the framework's loader
    // then reads before the start of its own block buffer.
    juce::MemoryBlock cutShort;
    ASSERT_TRUE (juce::File (ORVO_TEST_DATA_DIR).getChildFile ("images/cut-short-gif-data.gif").loadFileAsData (cutShort));

    auto truncated = makeGif (1, 1, 1, 1);
    truncated.setSize (truncated.getSize() - 3);

    juce::Image wide (juce::Image::RGB, (int) ImageLoading::maxSideLength + 1, 1, true);
    juce::MemoryOutputStream widePng;
    juce::PNGImageFormat().writeImageToStream (wide, widePng);

    const struct { const char* name; juce::MemoryBlock bytes; const char* reason; } cases[] =
    {
        { "found GIF",          found,                              "The picture claims 40000 x 40000 pixels" },
        { "wide GIF picture",   makeGif (1, 1, 20000, 1),           "The picture claims 20000 x 1 pixels" },
        { "large GIF picture",  makeGif (1, 1, 16000, 16000),       "The picture claims 16000 x 16000 pixels" },
        { "wide PNG",           widePng.getMemoryBlock(),           "The picture claims 16385 x 1 pixels" },
        { "GIF of a few codes", makeGif (1, 1, 8192, 8192),         "The GIF claims more pixels than its data can hold" },
        { "found cut-short GIF", cutShort,                          "The GIF's picture data is cut short" },
        { "truncated GIF",      truncated,                          "The GIF's picture data is cut short" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String error;
        EXPECT_FALSE (ImageLoading::loadFrom (c.bytes.getData(), c.bytes.getSize(), &error).isValid());
        EXPECT_TRUE (error.startsWith (c.reason)) << error;
    }
}

/** A GIF of the pixels (palette indexes, a row after another, in passes when interlaced)
    compressed by a plain LZW encoder, with a palette of 16 grey levels.
*/
juce::MemoryBlock encodeGif (int width, int height, const std::vector<int>& pixels, bool interlaced, int transparent)
{
    juce::MemoryOutputStream out;
    out.write ("GIF89a", 6);
    out.writeShort ((short) width);
    out.writeShort ((short) height);
    out.writeByte ((char) 0x83);   // a global palette of 16 colours
    out.writeByte (0);
    out.writeByte (0);

    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c)
            out.writeByte ((char) (i * 17));

    if (transparent >= 0)
    {
        const unsigned char control[] = { '!', 0xf9, 4, 1, 0, 0, (unsigned char) transparent, 0 };
        out.write (control, sizeof (control));
    }

    out.writeByte (',');
    out.writeShort (0);
    out.writeShort (0);
    out.writeShort ((short) width);
    out.writeShort ((short) height);
    out.writeByte (interlaced ? 0x40 : 0);

    // The encoder adds each string one code ahead of the decoder, so it widens its codes
    // one entry later.
    constexpr int minCodeSize = 4, clearCode = 1 << minCodeSize, endCode = clearCode + 1;
    std::vector<unsigned char> bits;
    int bitCount = 0, codeSize = minCodeSize + 1, nextCode = endCode + 1;

    auto emit = [&] (int code)
    {
        for (int i = 0; i < codeSize; ++i, ++bitCount)
        {
            if ((bitCount & 7) == 0)
                bits.push_back (0);

            if (((code >> i) & 1) != 0)
                bits.back() |= (unsigned char) (1 << (bitCount & 7));
        }
    };

    std::map<std::pair<int, int>, int> strings;
    emit (clearCode);
    int current = pixels[0];

    for (size_t i = 1; i < pixels.size(); ++i)
    {
        const auto found = strings.find ({ current, pixels[i] });

        if (found != strings.end())
        {
            current = found->second;
            continue;
        }

        emit (current);
        strings[{ current, pixels[i] }] = nextCode++;

        if (nextCode - 1 == (1 << codeSize) && codeSize < 12)
            ++codeSize;

        // A full table starts over, as codes have at most 12 bits.
        if (nextCode == 4096)
        {
            emit (clearCode);
            strings.clear();
            codeSize = minCodeSize + 1;
            nextCode = endCode + 1;
        }

        current = pixels[i];
    }

    emit (current);
    emit (endCode);

    out.writeByte (minCodeSize);

    for (size_t i = 0; i < bits.size(); i += 255)
    {
        const auto n = juce::jmin ((size_t) 255, bits.size() - i);
        out.writeByte ((char) n);
        out.write (bits.data() + i, n);
    }

    out.writeByte (0);
    out.writeByte (';');
    return out.getMemoryBlock();
}

TEST (ImageLoading, DecodesGifsAsTheFrameworkDoes)
{
    constexpr int width = 37, height = 23;
    std::vector<int> pixels;

    // Runs and repeats, so that the strings the LZW data names grow long.
    for (int i = 0; i < width * height; ++i)
        pixels.push_back (((i / 7) % 5 == 0) ? 3 : (i * i / 11) % 16);

    const struct { bool interlaced; int transparent; } cases[] = { { false, -1 }, { true, -1 }, { false, 3 }, { true, 5 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("interlaced " + juce::String ((int) c.interlaced) + ", transparent " + juce::String (c.transparent));
        const auto bytes = encodeGif (width, height, pixels, c.interlaced, c.transparent);

        const auto ours = ImageLoading::loadFrom (bytes.getData(), bytes.getSize());
        const auto framework = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
        ASSERT_TRUE (ours.isValid());
        ASSERT_TRUE (framework.isValid());
        EXPECT_EQ (ours.getFormat(), framework.getFormat());
        EXPECT_EQ (ours.getBounds(), framework.getBounds());

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ (ours.getPixelAt (x, y).getARGB(), framework.getPixelAt (x, y).getARGB()) << x << ", " << y;

        // The picture itself, as a check on the encoder.
        if (! c.interlaced)
        {
            EXPECT_EQ (ours.getPixelAt (5, 2).getRed(), (juce::uint8) (pixels[2 * width + 5] * 17));
        }
    }
}

TEST (ImageLoading, DecodesALargePictureOfOneColour)
{
    // The most pixels that LZW data gives per byte: a picture of one colour. The check of
    // pixels against the data's codes must not refuse it.
    constexpr int side = 2048;
    const std::vector<int> pixels ((size_t) side * side, 9);
    const auto bytes = encodeGif (side, side, pixels, false, -1);
    juce::String error;
    const auto image = ImageLoading::loadFrom (bytes.getData(), bytes.getSize(), &error);

    ASSERT_TRUE (image.isValid()) << error;
    EXPECT_EQ (image.getPixelAt (side - 1, side - 1).getRed(), (juce::uint8) (9 * 17));
}

TEST (ImageLoading, DecodesAGifOfAnAllowedSize)
{
    // The loader allocates only the picture: a large screen around it is harmless.
    const auto bytes = makeGif (65535, 65535, 1, 1);
    juce::String error ("unset");
    const auto image = ImageLoading::loadFrom (bytes.getData(), bytes.getSize(), &error);

    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 1, 1));
    EXPECT_EQ (image.getPixelAt (0, 0).getRed(), 255);
    EXPECT_TRUE (error.isEmpty());
}

} // namespace
} // namespace orvo
