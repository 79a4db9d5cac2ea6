/*
 * Compares the StackBlur functions byte by byte with a slow but plain reference blur, and pins
 * down radius clamping, flat images, channel separation and null images. Images are built in plain
 * software memory, split into one vector of bytes per channel, blurred in place and split again
 * for the comparison. The reference takes its division constants from StackBlur itself, so it
 * can't reveal a wrong constant; the first test proves those tables separately, and the comparison
 * rests on it.
 */
#include "engine/foundation/graphics/StackBlur.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using orvo::StackBlur;

namespace
{
    // One pixel format with the blur function that belongs to it. numChannels has to equal the
    // bytes per pixel, since readPlanes reads that many bytes from the start of a pixel.
    struct Format
    {
        const char* name;
        juce::Image::PixelFormat format;
        int numChannels;
        std::function<void (juce::Image&, int)> blur;
    };

    const Format formats[] =
    {
        { "ARGB",   juce::Image::ARGB,          4, StackBlur::blurARGB },
        { "RGB",    juce::Image::RGB,           3, StackBlur::blurRGB },
        { "single", juce::Image::SingleChannel, 1, StackBlur::blurSingleChannel },
    };

    // Bytes in the order they lie in a pixel, one vector per channel, row by row.
    using Planes = std::vector<std::vector<int>>;

    // Pixel (x, y) lands at index y * width + x of each plane, an order referenceBlur and the
    // fixed indexes in the tests below depend on.
    Planes readPlanes (const juce::Image& image, int numChannels)
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        Planes planes ((size_t) numChannels);

        for (int y = 0; y < data.height; ++y)
            for (int x = 0; x < data.width; ++x)
                for (int c = 0; c < numChannels; ++c)
                    planes[(size_t) c].push_back (data.getPixelPointer (x, y)[c]);

        return planes;
    }

    juce::Image makeImage (juce::Image::PixelFormat format, int w, int h, std::function<int (int, int, int)> byteAt)
    {
        // The false leaves the memory uncleared, so the loops below must write every byte of every
        // pixel. The software type keeps the pixels in ordinary memory instead of a native image.
        juce::Image image (format, w, h, false, juce::SoftwareImageType());
        juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < data.pixelStride; ++c)
                    data.getPixelPointer (x, y)[c] = (juce::uint8) byteAt (x, y, c);

        return image;
    }

    juce::Image makeNoise (juce::Image::PixelFormat format, int w, int h, int seed)
    {
        // A fixed seed and a fixed loop order give the same noise on each run. The generator is
        // captured by reference, which works because makeImage has finished calling the function
        // when it returns.
        juce::Random random (seed);
        return makeImage (format, w, h, [&random] (int, int, int) { return random.nextInt (256); });
    }

    // The blur written out directly: a weighted sum over the clamped window of every pixel,
    // first along the rows, then along the columns.
    std::vector<int> referenceBlur (std::vector<int> plane, int w, int h, int radius)
    {
        // Multiplying by mul and shifting right replaces a division by (radius + 1)^2, the sum of
        // the window's weights. For radius 2 the weights are 1, 2, 3, 2, 1, which add up to 9.
        const auto mul = (juce::uint64) StackBlur::getMultiplier (radius);
        const auto shift = StackBlur::getShift (radius);

        auto pass = [&] (int lineCount, int length, std::function<int& (int, int)> at)
        {
            for (int line = 0; line < lineCount; ++line)
            {
                // The line is copied first because results are written back into the same plane;
                // without the copy, later pixels would sum values that are already blurred.
                std::vector<int> source;

                for (int i = 0; i < length; ++i)
                    source.push_back (at (line, i));

                for (int i = 0; i < length; ++i)
                {
                    juce::uint64 sum = 0;

                    // Positions outside the line take the nearest edge pixel, so the weights add
                    // up to the same total everywhere, even where the window is wider than the
                    // line.
                    for (int d = -radius; d <= radius; ++d)
                        sum += (juce::uint64) (radius + 1 - std::abs (d)) * (juce::uint64) source[(size_t) juce::jlimit (0, length - 1, i + d)];

                    // The shift drops the fraction in each pass, so the second pass works on whole
                    // numbers. Swapping the two passes could change the rounding and break the
                    // exact match.
                    at (line, i) = (int) ((sum * mul) >> shift);
                }
            }
        };

        pass (h, w, [&] (int y, int x) -> int& { return plane[(size_t) (y * w + x)]; });
        pass (w, h, [&] (int x, int y) -> int& { return plane[(size_t) (y * w + x)]; });
        return plane;
    }
}

TEST (StackBlur, DivisionTablesDivideEveryByteValueBackExactly)
{
    // Radius 0 has weight 1, and 512 / 2^9 is exactly 1. Radius 254 has weight 255^2 = 65025, and
    // 259 * 65025 lies just above 2^24. With 258 the product would fall below it and a byte of 1
    // would come back as 0.
    EXPECT_EQ (StackBlur::getMultiplier (0), 512u);
    EXPECT_EQ (StackBlur::getShift (0), 9);
    EXPECT_EQ (StackBlur::getMultiplier (254), 259u);
    EXPECT_EQ (StackBlur::getShift (254), 24);

    for (int r = 0; r <= StackBlur::maxRadius; ++r)
    {
        const auto weight = (juce::uint64) ((r + 1) * (r + 1));

        for (juce::uint64 c = 0; c < 256; ++c)
            ASSERT_EQ ((c * weight * StackBlur::getMultiplier (r)) >> StackBlur::getShift (r), c) << "radius " << r;
    }
}

TEST (StackBlur, MatchesTheDirectWeightedSumWithEdgeRepetition)
{
    struct Size { int w, h; };
    // Covers single rows, columns and pixels, where a window soon consists of repeated edge
    // pixels. Radius 40 reaches past both ends of every size here.
    const Size sizes[] = { { 17, 11 }, { 1, 9 }, { 9, 1 }, { 1, 1 }, { 3, 4 } };

    for (const auto& f : formats)
    {
        for (const auto& size : sizes)
        {
            for (int radius : { 2, 3, 7, 40 })
            {
                auto image = makeNoise (f.format, size.w, size.h, radius + size.w);
                // Has to be read before the blur, which overwrites the image.
                const auto before = readPlanes (image, f.numChannels);

                f.blur (image, radius);
                const auto after = readPlanes (image, f.numChannels);

                for (int c = 0; c < f.numChannels; ++c)
                    EXPECT_EQ (after[(size_t) c], referenceBlur (before[(size_t) c], size.w, size.h, radius))
                        << f.name << " " << size.w << "x" << size.h << " radius " << radius << " channel " << c;
            }
        }
    }
}

TEST (StackBlur, RadiusIsClampedIntoItsRange)
{
    struct Case { int given, used; };
    const Case cases[] = { { 0, 2 }, { 1, 2 }, { -10, 2 }, { 300, 254 } };

    for (const auto& c : cases)
    {
        auto given = makeNoise (juce::Image::ARGB, 12, 10, 3);
        // A real copy is needed: juce::Image objects share their pixels when assigned, so a plain
        // copy would be blurred twice and compared with itself.
        auto used = given.createCopy();

        StackBlur::blurARGB (given, c.given);
        StackBlur::blurARGB (used, c.used);

        EXPECT_EQ (readPlanes (given, 4), readPlanes (used, 4)) << "radius " << c.given;
    }
}

TEST (StackBlur, UniformImageStaysUnchanged)
{
    for (const auto& f : formats)
    {
        for (int radius : { 2, 9, 254 })
        {
            // Gives the channels 37, 107, 177 and 247, which all fit a byte. The image is smaller
            // than the larger windows, so this also fails if edge weights get lost.
            auto image = makeImage (f.format, 7, 5, [] (int, int, int c) { return 37 + 70 * c; });
            const auto before = readPlanes (image, f.numChannels);

            f.blur (image, radius);

            EXPECT_EQ (readPlanes (image, f.numChannels), before) << f.name << " radius " << radius;
        }
    }
}

TEST (StackBlur, ChannelsAreBlurredIndependently)
{
    // Only the red byte of the middle pixel is set; alpha is opaque everywhere.
    auto image = makeImage (juce::Image::ARGB, 9, 9, [] (int x, int y, int c)
    {
        if (c == juce::PixelARGB::indexA)
            return 255;

        return (c == juce::PixelARGB::indexR && x == 4 && y == 4) ? 255 : 0;
    });

    StackBlur::blurARGB (image, 2);
    const auto planes = readPlanes (image, 4);

    for (int i = 0; i < 81; ++i)
    {
        EXPECT_EQ (planes[(size_t) juce::PixelARGB::indexA][(size_t) i], 255);
        EXPECT_EQ (planes[(size_t) juce::PixelARGB::indexG][(size_t) i], 0);
        EXPECT_EQ (planes[(size_t) juce::PixelARGB::indexB][(size_t) i], 0);
    }

    // Weights 3 (centre) of 9 in each direction: 255 * 3 / 9 = 85, then 85 * 3 / 9 = 28.
    EXPECT_EQ (planes[(size_t) juce::PixelARGB::indexR][4 * 9 + 4], 28);
    // The corner is 4 pixels from the red one in both directions, and radius 2 reaches only 2.
    EXPECT_EQ (planes[(size_t) juce::PixelARGB::indexR][0], 0);
}

TEST (StackBlur, NullImageIsLeftAlone)
{
    juce::Image none;
    StackBlur::blurARGB (none, 5);
    StackBlur::blurSingleChannel (none, 5);
    EXPECT_TRUE (none.isNull());
}
