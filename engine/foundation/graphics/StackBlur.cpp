/*
 * Blurs an image in place with weights that fall off linearly from the centre pixel, first along
 * the rows and then along the columns of that result. Running sums are updated from pixel to
 * pixel, so the work for each does not grow with the radius. The division by the total weight is a
 * multiplication and a shift taken from tables built at compile time. The public blur functions
 * differ only in the channel count and pixel format they pass on.
 */
#include "engine/foundation/graphics/StackBlur.h"

#include <array>

namespace orvo
{

namespace
{
    constexpr int numTableEntries = StackBlur::maxRadius + 1;
    constexpr int maxStackSize = 2 * StackBlur::maxRadius + 1;

    // Stands in for dividing by (r + 1)^2, the sum of the weights: for radius 2 they are 1, 2, 3,
    // 2, 1, which make 9.
    struct DivisionTables
    {
        std::array<juce::uint32, numTableEntries> multipliers {};
        std::array<int, numTableEntries> shifts {};
    };

    // The shift is the smallest one that gives a multiplier above 256, and the multiplier is
    // rounded up: then (c * (r + 1)^2 * multiplier) >> shift is exactly c for every byte c.
    constexpr DivisionTables makeDivisionTables()
    {
        DivisionTables t;

        for (int r = 0; r < numTableEntries; ++r)
        {
            const auto divisor = (juce::uint64) (r + 1) * (juce::uint64) (r + 1);
            int shift = 0;

            // For r = 1 the divisor is 4, so the shift becomes 11 and the multiplier 2048 / 4 =
            // 512.
            while (((juce::uint64) 1 << shift) <= 256 * divisor)
                ++shift;

            t.shifts[(size_t) r] = shift;
            t.multipliers[(size_t) r] = (juce::uint32) ((((juce::uint64) 1 << shift) + divisor - 1) / divisor);
        }

        return t;
    }

    constexpr auto divisionTables = makeDivisionTables();

    static_assert (divisionTables.multipliers[0] == 512 && divisionTables.shifts[0] == 9);
    static_assert (divisionTables.multipliers[254] == 259 && divisionTables.shifts[254] == 24);

    /** One pass of the blur along a row or a column of length pixels, stride bytes apart. */
    template <int numChannels>
    void blurLine (juce::uint8* start, int length, int stride, int radius) noexcept
    {
        const auto stackSize = 2 * radius + 1;
        const auto multiplier = (juce::uint64) divisionTables.multipliers[(size_t) radius];
        const auto shift = divisionTables.shifts[(size_t) radius];

        // Positions outside the line give its edge pixel, so a radius larger than the line works
        // too. The line needs at least one pixel.
        auto pixelAt = [start, length, stride] (int index)
        {
            return start + juce::jlimit (0, length - 1, index) * stride;
        };

        // A ring holding the original values of the window's pixels, needed because the line is
        // overwritten as it is read.
        juce::uint8 stack[maxStackSize][numChannels];
        // sum is the weighted total, sumOut the plain total of the centre and the pixels before
        // it, sumIn that of the pixels after it.
        juce::uint32 sum[numChannels] = {}, sumIn[numChannels] = {}, sumOut[numChannels] = {};

        // The window of pixel 0: the edge pixel repeated r times to the left, weights 1..r+1.
        for (int i = 0; i <= radius; ++i)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                stack[i][c] = start[c];
                sum[c] += start[c] * (juce::uint32) (i + 1);
                sumOut[c] += start[c];
            }
        }

        for (int i = 1; i <= radius; ++i)
        {
            const auto* p = pixelAt (i);

            for (int c = 0; c < numChannels; ++c)
            {
                stack[radius + i][c] = p[c];
                sum[c] += p[c] * (juce::uint32) (radius + 1 - i);
                sumIn[c] += p[c];
            }
        }

        // The ring index of the centre pixel.
        auto stackPointer = radius;

        for (int x = 0; x < length; ++x)
        {
            auto* out = start + x * stride;

            for (int c = 0; c < numChannels; ++c)
                out[c] = (juce::uint8) ((sum[c] * multiplier) >> shift);

            if (x == length - 1)
                break;

            // The oldest entry (x - r) leaves, the pixel x + r + 1 takes its place.
            auto oldest = stackPointer + stackSize - radius;

            // With radius 2 and the centre at 2, this gives 2 + 5 - 2 = 5, which wraps to slot 0.
            if (oldest >= stackSize)
                oldest -= stackSize;

            // Still unblurred, as only pixels up to x have been written.
            const auto* incoming = pixelAt (x + radius + 1);

            for (int c = 0; c < numChannels; ++c)
            {
                // Subtracting sumOut lowers each weight up to the centre by one, and adding sumIn
                // raises the later ones, so the order matters. For pixels 10, 20, 40 and radius 1,
                // sum starts at 50; 50 - 20 + 60 = 90, which is 10 + 2 * 20 + 40.
                sum[c] -= sumOut[c];
                sumOut[c] -= stack[oldest][c];
                stack[oldest][c] = incoming[c];
                sumIn[c] += incoming[c];
                sum[c] += sumIn[c];
            }

            if (++stackPointer >= stackSize)
                stackPointer = 0;

            // The new centre changes sides, from the pixels whose weight grows to those whose
            // weight shrinks.
            for (int c = 0; c < numChannels; ++c)
            {
                sumOut[c] += stack[stackPointer][c];
                sumIn[c] -= stack[stackPointer][c];
            }
        }
    }

    template <int numChannels>
    void blurImage (juce::Image& image, juce::Image::PixelFormat expectedFormat, int radius)
    {
        // Another format has a different pixel size: the passes would read past the pixels.
        if (! image.isValid() || image.getFormat() != expectedFormat)
        {
            // A null image is ignored quietly; a wrong format also stops debug builds.
            jassert (image.isNull());
            return;
        }

        radius = juce::jlimit (StackBlur::minRadius, StackBlur::maxRadius, radius);

        juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

        // A larger stride is fine: the extra bytes of each pixel are stepped over and left
        // unchanged.
        if (data.pixelStride < numChannels)
            return;

        for (int y = 0; y < data.height; ++y)
            blurLine<numChannels> (data.getLinePointer (y), data.width, data.pixelStride, radius);

        // Works on the output of the row pass, which is what makes the blur two-dimensional.
        for (int x = 0; x < data.width; ++x)
            blurLine<numChannels> (data.getPixelPointer (x, 0), data.height, data.lineStride, radius);
    }
}

//==============================================================================
void StackBlur::blurARGB (juce::Image& image, int radius)
{
    // Alpha is blurred like the colours, which suits JUCE's premultiplied pixels.
    blurImage<4> (image, juce::Image::ARGB, radius);
}

void StackBlur::blurRGB (juce::Image& image, int radius)
{
    blurImage<3> (image, juce::Image::RGB, radius);
}

void StackBlur::blurSingleChannel (juce::Image& image, int radius)
{
    blurImage<1> (image, juce::Image::SingleChannel, radius);
}

juce::uint32 StackBlur::getMultiplier (int radius) noexcept
{
    // Clamped from 0, not from minRadius, as the tables have an entry for 0. Use it with
    // getShift() for the same radius.
    return divisionTables.multipliers[(size_t) juce::jlimit (0, maxRadius, radius)];
}

int StackBlur::getShift (int radius) noexcept
{
    return divisionTables.shifts[(size_t) juce::jlimit (0, maxRadius, radius)];
}

} // namespace orvo
