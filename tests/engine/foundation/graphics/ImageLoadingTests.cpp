#include "engine/foundation/graphics/ImageLoading.h"

#include <gtest/gtest.h>

#include <iterator>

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

TEST (ImageLoading, RefusesPicturesThatClaimTooManyPixelsWithTheReason)
{
    // The 55-byte GIF a fuzzer made the framework's loader allocate more than 512 MiB with.
    juce::MemoryBlock found;
    ASSERT_TRUE (juce::File (ORVO_TEST_DATA_DIR).getChildFile ("images/huge-gif-picture.gif").loadFileAsData (found));

    juce::Image wide (juce::Image::RGB, (int) ImageLoading::maxSideLength + 1, 1, true);
    juce::MemoryOutputStream widePng;
    juce::PNGImageFormat().writeImageToStream (wide, widePng);

    const struct { const char* name; juce::MemoryBlock bytes; const char* reason; } cases[] =
    {
        { "found GIF",          found,                              "The picture claims 40000 x 40000 pixels" },
        { "wide GIF picture",   makeGif (1, 1, 20000, 1),           "The picture claims 20000 x 1 pixels" },
        { "large GIF picture",  makeGif (1, 1, 16000, 16000),       "The picture claims 16000 x 16000 pixels" },
        { "wide PNG",           widePng.getMemoryBlock(),           "The picture claims 16385 x 1 pixels" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String error;
        EXPECT_FALSE (ImageLoading::loadFrom (c.bytes.getData(), c.bytes.getSize(), &error).isValid());
        EXPECT_TRUE (error.startsWith (c.reason)) << error;
    }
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
