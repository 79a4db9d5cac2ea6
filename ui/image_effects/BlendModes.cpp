/*
 * Blends an image or a single colour onto another image, channel by channel, in one of 25 modes.
 * The public functions check format and mode, clip the area and open the pixels; withMode() then
 * turns the runtime mode into a template argument once, and the rows run code compiled for that
 * mode alone. Each row works out an opacity per pixel or per colour and passes it to mixPixel(),
 * which combines the result of blend() with the old byte. Rows may run on a thread pool, so they
 * share only read-only settings and write to separate lines.
 */
#include "ui/image_effects/BlendModes.h"

#include "ui/image_effects/PixelAccess.h"

#include <utility>

namespace orvo::ImageEffects
{

namespace
{
    inline int addValue (int s, int d) noexcept         { return juce::jmin (255, s + d); }
    // Computes s + d - 255 with a floor of 0: 200 and 100 give 45, while 100 and 100 give 0.
    inline int subtractValue (int s, int d) noexcept    { return s + d < 255 ? 0 : s + d - 255; }
    // The test for 255 also prevents a division by zero. For s = 100 and d = 128 the result is
    // 25600 / 127 = 201.
    inline int dodgeValue (int s, int d) noexcept       { return d == 255 ? 255 : juce::jmin (255, (s * 256) / (255 - d)); }
    // The test for 0 prevents a division by zero. For s = 200 and d = 128 the result is 255 -
    // 14080 / 128 = 145.
    inline int burnValue (int s, int d) noexcept        { return d == 0 ? 0 : juce::jmax (0, 255 - ((255 - s) * 256) / d); }
    // Each half of the destination range is doubled to 0 .. 254 before use: d = 100 burns with
    // 200, d = 192 dodges with 128.
    inline int vividValue (int s, int d) noexcept       { return d < 128 ? burnValue (s, 2 * d) : dodgeValue (s, 2 * (d - 128)); }

    // Only the branch of the given mode is compiled. Channels of 0 .. 255 give results of 0 .. 255
    // in every branch, which the byte conversion in mixPixel() relies on. The last else is
    // Phoenix, so a newly added mode without its own branch would silently get that formula.
    template <int Mode>
    inline int blend (int s, int d) noexcept
    {
        if constexpr (Mode == Normal)           return s;
        else if constexpr (Mode == Lighten)     return juce::jmax (s, d);
        else if constexpr (Mode == Darken)      return juce::jmin (s, d);
        else if constexpr (Mode == Multiply)    return s * d / 255;
        else if constexpr (Mode == Average)     return (s + d) / 2;
        else if constexpr (Mode == Add || Mode == LinearDodge)         return addValue (s, d);
        else if constexpr (Mode == Subtract || Mode == LinearBurn)     return subtractValue (s, d);
        else if constexpr (Mode == Difference)  return std::abs (s - d);
        else if constexpr (Mode == Negation)    return 255 - std::abs (255 - s - d);
        else if constexpr (Mode == Screen)      return 255 - (((255 - s) * (255 - d)) >> 8);
        else if constexpr (Mode == Exclusion)   return s + d - (2 * s * d) / 255;
        else if constexpr (Mode == Overlay)     return d < 128 ? (2 * s * d) / 255 : 255 - (2 * (255 - s) * (255 - d)) / 255;
        else if constexpr (Mode == SoftLight)
        {
            // Compresses the source to 64 .. 191, which softens its effect. For s = 200, h is 164,
            // and d = 64 then gives 328 * 64 / 255 = 82.
            const int h = (s >> 1) + 64;

            if (d < 128)
                return (int) ((float) (2 * h) * ((float) d / 255.0f));

            return (int) (255.0f - ((float) (2 * (255 - h)) * (float) (255 - d)) / 255.0f);
        }
        else if constexpr (Mode == HardLight)   return s < 128 ? (2 * d * s) / 255 : 255 - (2 * (255 - d) * (255 - s)) / 255;
        else if constexpr (Mode == ColorDodge)  return dodgeValue (s, d);
        else if constexpr (Mode == ColorBurn)   return burnValue (s, d);
        else if constexpr (Mode == LinearLight) return d < 128 ? subtractValue (s, 2 * d) : addValue (s, 2 * (d - 128));
        else if constexpr (Mode == VividLight)  return vividValue (s, d);
        else if constexpr (Mode == PinLight)    return d < 128 ? juce::jmin (s, 2 * d) : juce::jmax (s, 2 * (d - 128));
        else if constexpr (Mode == HardMix)     return vividValue (s, d) < 128 ? 0 : 255;
        else if constexpr (Mode == Reflect)     return d == 255 ? 255 : juce::jmin (255, (s * s) / (255 - d));
        else if constexpr (Mode == Glow)        return s == 255 ? 255 : juce::jmin (255, (d * d) / (255 - s));
        else                                    return juce::jmin (s, d) - juce::jmax (s, d) + 255;
    }

    /** Mixes the blend values of one pixel into it by the opacity a; the alpha byte stays. */
    template <int Mode>
    inline void mixPixel (juce::uint8* dst, int sr, int sg, int sb, float a, bool destHasAlpha) noexcept
    {
        // Ordered blue, green, red, so that s[c] belongs to the same channel as dst[c].
        const int s[3] = { sb, sg, sr };

        // With an opaque destination a linear mix is enough: an old byte of 100, a blend value of
        // 200 and an opacity of 0.25 give 125. The format is tested first because an RGB pixel has
        // no alpha byte to read.
        if (! destHasAlpha || dst[alphaByte] == 255)
        {
            for (int c = 0; c < 3; ++c)
            {
                const int d = dst[c];
                const float v = (float) blend<Mode> (s[c], d);
                dst[c] = (juce::uint8) ((int) (v * a + (float) d * (1.0f - a)) & 0xff);
            }

            return;
        }

        const float da = (float) dst[alphaByte] / 255.0f;
        // The combined coverage of both layers, by which the weighted sum below is divided. For da
        // = 0.2, a = 0.5, a blend value of 200 and an old byte of 100, t is 0.6 and the result
        // (100 + 10) / 0.6 = 183.
        const float t = (1.0f - a) * da + a;

        // Reached only when both the pixel and the source are fully transparent; dividing by t
        // would give no number.
        if (t == 0.0f)
        {
            dst[0] = dst[1] = dst[2] = 0;
            return;
        }

        for (int c = 0; c < 3; ++c)
        {
            const int d = dst[c];
            const float v = (float) blend<Mode> (s[c], d);
            dst[c] = (juce::uint8) ((int) ((v * a + ((float) d * da) * (1.0f - a)) / t) & 0xff);
        }
    }

    /** What one row of applyBlend needs; shared read-only by the rows. */
    struct BlendArea
    {
        const juce::Image::BitmapData& src;
        juce::Image::BitmapData& dst;
        // (x0, y0) is the top-left corner of the overlap in the destination and (sx, sy) the same
        // point in the source; w is the width of the overlap in pixels.
        int sx, sy, x0, y0, w;
        float alpha;
        bool srcHasAlpha, dstHasAlpha;
    };

    template <int Mode>
    void blendRow (const BlendArea& area, int r) noexcept
    {
        const auto* s = area.src.getPixelPointer (area.sx, area.sy + r);
        auto* d = area.dst.getPixelPointer (area.x0, area.y0 + r);
        const float opaque = (255.0f * area.alpha) / 255.0f;

        for (int i = 0; i < area.w; ++i, s += area.src.pixelStride, d += area.dst.pixelStride)
        {
            // The source's alpha byte is read only if its format has one; otherwise the pixel
            // counts as fully opaque and the given alpha applies alone.
            const float a = area.srcHasAlpha ? ((float) s[alphaByte] * area.alpha) / 255.0f : opaque;
            mixPixel<Mode> (d, s[redByte], s[greenByte], s[blueByte], a, area.dstHasAlpha);
        }
    }

    template <int Mode>
    void blendColourRow (juce::Image::BitmapData& bitmap, int y, juce::Colour colour, bool hasAlpha) noexcept
    {
        auto* p = bitmap.getLinePointer (y);
        const float a = (float) colour.getAlpha() / 255.0f;
        const int r = colour.getRed(), g = colour.getGreen(), b = colour.getBlue();

        for (int x = 0; x < bitmap.width; ++x, p += bitmap.pixelStride)
            mixPixel<Mode> (p, r, g, b, a, hasAlpha);
    }

    /** Calls f with the mode as a compile-time constant; false for a value outside the modes. */
    template <typename Function, int... Modes>
    bool withMode (int mode, Function&& f, std::integer_sequence<int, Modes...>)
    {
        // The fold stops at the first match, so f runs at most once; the comma expression makes
        // that match count as true.
        return ((mode == Modes ? (f (std::integral_constant<int, Modes>()), true) : false) || ...);
    }

    template <typename Function>
    bool withMode (int mode, Function&& f)
    {
        return withMode (mode, std::forward<Function> (f), std::make_integer_sequence<int, numBlendModes>());
    }

    inline float limitAlpha (float alpha) noexcept
    {
        // Outside 0 .. 1 the mix leaves the byte range; NaN would make every byte undefined.
        return alpha >= 0.0f ? juce::jmin (alpha, 1.0f) : 0.0f;
    }

    // mixPixel() writes three colour bytes per pixel, which a single-channel image does not have.
    inline bool isColourFormat (juce::Image::PixelFormat f) noexcept
    {
        return f == juce::Image::ARGB || f == juce::Image::RGB;
    }
}

//==============================================================================
const juce::StringArray& getBlendModeNames()
{
    // The order must follow the BlendMode enum, since a name is found by the mode's value.
    static const juce::StringArray names { "Normal", "Lighten", "Darken", "Multiply", "Average", "Add",
                                           "Subtract", "Difference", "Negation", "Screen", "Exclusion",
                                           "Overlay", "SoftLight", "HardLight", "ColorDodge", "ColorBurn",
                                           "LinearDodge", "LinearBurn", "LinearLight", "VividLight",
                                           "PinLight", "HardMix", "Reflect", "Glow", "Phoenix" };
    return names;
}

int getBlendValue (int mode, int source, int destination) noexcept
{
    int result = 0;
    withMode (mode, [&] (auto m) { result = blend<decltype (m)::value> (source, destination); });
    return result;
}

void applyBlend (juce::Image& destination, const juce::Image& source, int mode, float alpha,
                 juce::Point<int> offset, juce::ThreadPool* pool)
{
    const auto format = destination.getFormat();

    // Cast to unsigned, a negative mode becomes a huge number, so one comparison rejects both ends
    // of the range.
    if (! isColourFormat (format) || ! source.isValid() || (unsigned int) mode >= (unsigned int) numBlendModes)
        return;

    const int x0 = juce::jmax (offset.x, 0);
    const int y0 = juce::jmax (offset.y, 0);
    // Added in 64 bits, because a large offset could overflow an int. For a source 50 wide at
    // offset -10 on a destination 30 wide, right is 30, x0 is 0, w is 30, and reading starts at
    // source column 10.
    const auto right = juce::jmin ((juce::int64) destination.getWidth(), (juce::int64) source.getWidth() + offset.x);
    const auto bottom = juce::jmin ((juce::int64) destination.getHeight(), (juce::int64) source.getHeight() + offset.y);
    const auto w = right - x0;
    const auto h = bottom - y0;

    if (w <= 0 || h <= 0)
        return;

    const auto converted = source.getFormat() == format ? source : source.convertedToFormat (format);
    const juce::Image::BitmapData src (converted, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (destination, juce::Image::BitmapData::readWrite);

    // The negations cannot overflow here: a far negative offset leaves no overlap and has already
    // returned.
    const BlendArea area { src, dst, offset.x < 0 ? -offset.x : 0, offset.y < 0 ? -offset.y : 0, x0, y0, (int) w,
                           limitAlpha (alpha), converted.getFormat() == juce::Image::ARGB, format == juce::Image::ARGB };

    withMode (mode, [&] (auto m)
    {
        // The rows refer to area and both bitmaps on this stack frame, so they must all be
        // finished when this call returns.
        parallelForRows (0, (int) h, 1, poolForSize (pool, (int) w, (int) h), [&area] (int r)
        {
            blendRow<decltype (m)::value> (area, r);
        });
    });
}

void applyBlendColour (juce::Image& image, int mode, juce::Colour colour, juce::ThreadPool* pool)
{
    const auto format = image.getFormat();

    if (! isColourFormat (format) || (unsigned int) mode >= (unsigned int) numBlendModes)
        return;

    juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readWrite);
    const bool hasAlpha = format == juce::Image::ARGB;

    withMode (mode, [&] (auto m)
    {
        // No limit on the opacity is needed here, as a colour's alpha byte divided by 255 already
        // lies in 0 .. 1.
        parallelForRows (0, bitmap.height, 1, poolForSize (pool, bitmap.width, bitmap.height), [&] (int y)
        {
            blendColourRow<decltype (m)::value> (bitmap, y, colour, hasAlpha);
        });
    });
}

} // namespace orvo::ImageEffects
