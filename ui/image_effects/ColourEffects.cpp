/*
 * Changes the colours of an image in place, one pixel at a time, with no pixel depending on
 * another. Most effects pass a small function to forEachColourPixel(), with constants and lookups
 * prepared beforehand so that they are not recomputed per pixel. The ImageTarget versions mostly
 * forward to the image versions without a thread pool; desaturate() works directly on the target's
 * open bitmap instead.
 */
#include "ui/image_effects/ColourEffects.h"

#include "ui/image_effects/PixelAccess.h"

namespace orvo::ImageEffects
{

namespace
{
    inline int luminance (const juce::uint8* p) noexcept
    {
        return (int) ((19595u * p[redByte] + 38470u * p[greenByte] + 7471u * p[blueByte]) >> 16);
    }

    inline int greyOf (const juce::uint8* p) noexcept
    {
        // Each weighted channel becomes a byte before the sum, so rounding happens three times.
        // The sum is an int, and callers limit it to 255 before they use it as a byte or an index.
        return clampByte (0.3 * p[redByte] + 0.5) + clampByte (0.59 * p[greenByte] + 0.5) + clampByte (0.11 * p[blueByte] + 0.5);
    }
}

//==============================================================================
void applySepia (juce::Image& image, juce::ThreadPool* pool)
{
    forEachColourPixel (image, pool, [] (juce::uint8* p, bool)
    {
        // All three channels are read before any is written, since each result needs the old
        // values of all three. The red weights add up to 1.351, so bright pixels depend on the
        // clamp.
        const double r = p[redByte], g = p[greenByte], b = p[blueByte];
        p[redByte]   = clampByte (0.769 * g + 0.393 * r + 0.189 * b);
        p[greenByte] = clampByte (0.686 * g + 0.349 * r + 0.168 * b);
        p[blueByte]  = clampByte (0.534 * g + 0.272 * r + 0.131 * b);
    });
}

void applySepia (ImageTarget& target)
{
    applySepia (target.image, nullptr);
}

void applyGreyscale (juce::Image& image, juce::ThreadPool* pool)
{
    forEachColourPixel (image, pool, [] (juce::uint8* p, bool)
    {
        const auto grey = (juce::uint8) juce::jmin (255, greyOf (p));
        p[redByte] = p[greenByte] = p[blueByte] = grey;
    });
}

void desaturate (ImageTarget& target)
{
    const auto format = target.bitmap.pixelFormat;

    if (format != juce::Image::ARGB && format != juce::Image::RGB)
        return;

    forEachBitmapPixel (target.bitmap, [] (juce::uint8* p)
    {
        // Dividing before adding keeps the sum within a byte but drops remainders: a grey of 100
        // becomes 33 * 3 = 99.
        const auto v = (juce::uint8) (p[blueByte] / 3 + p[redByte] / 3 + p[greenByte] / 3);
        p[redByte] = p[greenByte] = p[blueByte] = v;
    });
}

void applyGamma (juce::Image& image, float gamma, juce::ThreadPool* pool)
{
    const auto g = (double) gamma;

    forEachColourPixel (image, pool, [g] (juce::uint8* p, bool)
    {
        // A gamma above 1 darkens and one between 0 and 1 brightens: at 0.5 a byte of 64 becomes
        // about 128. The 0.5 added is for rounding.
        for (int c = 0; c < 3; ++c)
            p[c] = clampByte (std::pow (p[c] / 255.0, g) * 255.0 + 0.5);
    });
}

void applyGamma (ImageTarget& target, float gamma)
{
    applyGamma (target.image, gamma, nullptr);
}

void applyContrast (juce::Image& image, float amount, juce::ThreadPool* pool)
{
    const float f = (100.0f + amount) / 100.0f;
    // Squaring makes the amount act more strongly: 50 gives a factor of 2.25, which moves a byte
    // of 150 from 22.5 to 50.6 above the middle, to about 178.
    const double k = (double) (f * f);

    forEachColourPixel (image, pool, [k] (juce::uint8* p, bool)
    {
        for (int c = 0; c < 3; ++c)
            p[c] = clampByte (((p[c] / 255.0 - 0.5) * k + 0.5) * 255.0);
    });
}

void applyInvert (juce::Image& image, juce::ThreadPool* pool)
{
    forEachColourPixel (image, pool, [] (juce::uint8* p, bool)
    {
        for (int c = 0; c < 3; ++c)
            p[c] = (juce::uint8) (255 - p[c]);
    });
}

//==============================================================================
void applyHSL (juce::Image& image, float hue, float saturation, float lightness, juce::ThreadPool* pool)
{
    // Saturation is a percentage with 100 as neutral, and the part above 100 counts three times:
    // 150 becomes 250. The next step turns it into fixed point, where 1024 stands for 1.
    float s = saturation <= 100.0f ? saturation : (saturation - 100.0f) * 3.0f + 100.0f;
    s = s * 1024.0f / 100.0f;

    // The fixed-point step must stay inside the int range (and a NaN must not reach it).
    s = s == s ? juce::jlimit (-1.0e5f, 1.0e5f, s) : 0.0f;
    const float hueShift = hue / 360.0f;
    const float lightnessAmount = (lightness > 0.0f ? lightness : -lightness) * 255.0f / 100.0f;

    forEachColourPixel (image, pool, [=] (juce::uint8* p, bool hasAlpha)
    {
        const int y = luminance (p);
        int rgb[3];

        for (int c = 0; c < 3; ++c)
        {
            // Scales the channel's distance from the luminance. With a saturation of 50, s is 512;
            // a byte of 200 at luminance 100 gives (51200 + 102400) >> 10 = 150.
            const auto v = (int) ((float) (p[c] - y) * s + (float) (y * 1024));
            rgb[c] = clampInt (v >> 10);
        }

        const juce::Colour saturated ((juce::uint8) rgb[redByte], (juce::uint8) rgb[greenByte], (juce::uint8) rgb[blueByte]);
        float h = saturated.getHue() + hueShift;

        // A hue shift that is no number would never leave the loops below.
        if (! std::isfinite (h))
            h = saturated.getHue();

        // Wraps the hue into one turn in both directions: 1.2 becomes 0.2, and -0.25 becomes 0.75.
        h -= std::floor (h);

        // A tiny negative hue can round up to exactly 1 in the line above.
        if (h >= 1.0f)
            h = 0.0f;

        const juce::Colour shifted (h, saturated.getSaturation(), saturated.getBrightness(), 1.0f);
        int out[3] = { shifted.getBlue(), shifted.getGreen(), shifted.getRed() };
        int a = hasAlpha ? p[alphaByte] : 255;

        if (lightness != 0.0f)
        {
            const double alphaScale = hasAlpha ? a / 255.0 : 1.0;
            // Scaled by the pixel's own alpha, so lightness acts less on transparent pixels.
            const int amount = clampByte ((double) lightnessAmount * alphaScale);

            // Mixes towards white or black. With an amount of 51, a byte of 100 becomes 33405 >> 8
            // = 130 when lightening and 20400 >> 8 = 79 when darkening.
            for (auto& x : out)
                x = lightness > 0.0f ? (x * (255 - amount) + 255 * amount) >> 8
                                     : (x * (255 - amount)) >> 8;

            // Lays the amount over the old alpha, for darkening as well. An opaque pixel with an
            // amount of 51 stays opaque: 51 + (205 * 255 >> 8) = 255.
            if (hasAlpha)
                a = amount + (((256 - (amount >> 7) - amount) * a) >> 8);
        }

        for (int c = 0; c < 3; ++c)
            p[c] = (juce::uint8) out[c];

        if (hasAlpha)
            p[alphaByte] = (juce::uint8) a;
    });
}

void applyHSL (ImageTarget& target, float hue, float saturation, float lightness)
{
    applyHSL (target.image, hue, saturation, lightness, nullptr);
}

//==============================================================================
void applyGradientMap (juce::Image& image, const juce::ColourGradient& gradient, juce::ThreadPool* pool)
{
    // The colours of the 256 greyscale values, looked up once instead of per pixel.
    juce::Colour lookup[256];

    // Positions run from 0 to 255 / 256, so white reads just short of the gradient's end.
    for (int grey = 0; grey < 256; ++grey)
        lookup[grey] = gradient.getColourAtPosition ((double) ((float) grey * (1.0f / 256.0f)));

    forEachColourPixel (image, pool, [&lookup] (juce::uint8* p, bool)
    {
        const auto& c = lookup[juce::jlimit (0, 255, greyOf (p))];
        p[blueByte] = c.getBlue();
        p[greenByte] = c.getGreen();
        p[redByte] = c.getRed();
    });
}

void applyGradientMap (juce::Image& image, juce::Colour darkColour, juce::Colour brightColour, juce::ThreadPool* pool)
{
    juce::ColourGradient gradient;
    gradient.addColour (0.0, darkColour);
    gradient.addColour (1.0, brightColour);
    applyGradientMap (image, gradient, pool);
}

// Uses just the gradient's first two colours, placed at 0 and 1; their own positions and any
// further colours have no effect.
void applyGradientMap (ImageTarget& target, const juce::ColourGradient& gradient)
{
    applyGradientMap (target.image, gradient.getColour (0), gradient.getColour (1), nullptr);
}

void fillColour (juce::Image& image, juce::Colour colour, juce::ThreadPool* pool)
{
    const auto r = colour.getRed(), g = colour.getGreen(), b = colour.getBlue(), a = colour.getAlpha();

    // Replaces the pixels instead of blending, so a transparent colour also overwrites the alpha
    // of an ARGB image.
    forEachColourPixel (image, pool, [=] (juce::uint8* p, bool hasAlpha)
    {
        p[blueByte] = b;
        p[greenByte] = g;
        p[redByte] = r;

        if (hasAlpha)
            p[alphaByte] = a;
    });
}

void applyVignette (ImageTarget&, float, float, float)
{
}

} // namespace orvo::ImageEffects
