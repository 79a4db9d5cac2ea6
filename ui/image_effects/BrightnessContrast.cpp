/*
 * Applies a brightness and contrast curve through a lookup table built once per call. Row i of the
 * table holds, for luminance i, each byte value moved by the curve's shift at i; a pixel picks its
 * row by luminance and sends its three channels through it. At infinite slope, the table shrinks
 * to one row that maps luminance to black or white.
 */
#include "ui/image_effects/BrightnessContrast.h"

#include "ui/image_effects/PixelAccess.h"

#include <vector>

namespace orvo::ImageEffects
{

namespace
{
    /** A curve shift truncated to an int; values beyond the int range (a huge brightness)
        end up beyond every byte anyway.
    */
    inline int truncateShift (double v) noexcept
    {
        if (! (v == v))
            return 0;

        return (int) juce::jlimit (-1.0e6, 1.0e6, v);
    }
}

void applyBrightnessContrast (juce::Image& image, float brightness, float contrast, juce::ThreadPool* pool)
{
    const auto format = image.getFormat();

    if (format != juce::Image::ARGB && format != juce::Image::RGB)
        return;

    // num / den is the slope of the curve: a contrast of -50 gives 0.5, and 50 gives 2.
    double num = 1.0, den = 1.0;

    if (contrast < 0.0f)
    {
        num = (double) (contrast + 100.0f);
        den = 100.0;
    }
    else if (contrast > 0.0f)
    {
        num = 100.0;
        den = (double) (100.0f - contrast);
    }

    std::vector<juce::uint8> table (256 * 256);

    if (den == 0.0)
    {
        for (int j = 0; j < 256; ++j)
            table[(size_t) j] = 128.0f > (float) j + brightness ? 0 : 255;
    }
    else
    {
        for (int i = 0; i < 256; ++i)
        {
            int shift;

            // Up to contrast 0 the brightness is added after scaling; above it, it is scaled too.
            // With contrast 50 and brightness 10, i = 137 gives 20 * 2 + 127 - 137 = 30.
            if (den == 100.0)
                shift = truncateShift ((double) (i - 127) * num / den + 127.0 - i + (double) brightness);
            else
                shift = truncateShift ((double) ((float) (i - 127) + brightness) * num / den + 127.0 - i);

            for (int j = 0; j < 256; ++j)
                table[(size_t) (i * 256 + j)] = clampInt ((int) juce::jlimit (-1000000, 1000000, j + shift));
        }
    }

    const auto* t = table.data();
    const bool threshold = den == 0.0;

    forEachColourPixel (image, pool, [t, threshold] (juce::uint8* p, bool)
    {
        // The weights add up to 65536, so l stays within 0 .. 255 and its row within the table.
        const auto l = (19595u * p[redByte] + 38470u * p[greenByte] + 7471u * p[blueByte]) >> 16;

        if (threshold)
        {
            p[redByte] = p[greenByte] = p[blueByte] = t[l];
            return;
        }

        const auto* row = t + l * 256;
        p[redByte] = row[p[redByte]];
        p[greenByte] = row[p[greenByte]];
        p[blueByte] = row[p[blueByte]];
    });
}

} // namespace orvo::ImageEffects
