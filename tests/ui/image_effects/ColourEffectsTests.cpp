/*
 * Runs colour effects on uniformly filled images and compares the pixels with expected bytes in
 * blue, green, red, alpha order. Effects come in two forms, one taking an image and one taking a
 * target bound to it; both are wrapped as the same kind of function so that one table can hold
 * them. Further tests cover truncation, white, saturation, the gradient map and threading. The
 * effects work in place, so each case starts from a new image.
 */
#include "ui/image_effects/ColourEffects.h"
#include "tests/ui/image_effects/ImageEffectsTestImages.h"

#include <gtest/gtest.h>

#include <functional>

namespace orvo::testing
{

namespace
{
    using ImageEffect = std::function<void (juce::Image&)>;

    /** Runs a target-level effect on an image bound with a scratch stack. */
    ImageEffect onTarget (std::function<void (ImageEffects::ImageTarget&)> f)
    {
        // The effect is captured by value because the returned function outlives this call.
        return [f] (juce::Image& image)
        {
            // Declared before the target, which holds its address, so that it is destroyed after
            // it. Both are gone before the caller reads the image.
            ImageEffects::ScratchStack stack;
            ImageEffects::ImageTarget target (&stack, image, 1.0f);
            f (target);
        };
    }

    /** Blue 40, green 100, red 200, opaque: a pixel whose three channels all differ. */
    constexpr PixelBytes input { 40, 100, 200, 255 };
}

// Each colour effect on one pixel value, in both colour formats and at sizes from 1 x 1 to
// odd ones: every pixel comes out the same; alpha stays unless the effect says otherwise.
TEST (ColourEffects, EachEffectGivesItsFormulaOnEveryPixelOfBothColourFormats)
{
    // The expected bytes are exact, rounding included. Gamma 2 gives 255 × (200/255)² = 156.9,
    // rounded to 157, whereas contrast 50 scales the distance from the middle by 1.5² = 2.25 and
    // cuts 65.7 down to 65. Greyscale weights the channels to 123, while desaturate's 112 equals
    // the truncated thirds 66 + 33 + 13. The neutral saturation is 100, not 0. The strong
    // lightness overlays may lose a step, as in alpha 254 at lightness 80.
    const struct { const char* name; ImageEffect effect; PixelBytes expected; } cases[] = {
        { "sepia",                [] (juce::Image& i) { ImageEffects::applySepia (i); },                 { 113, 145, 163, 255 } },
        { "sepia on a target",    onTarget ([] (auto& t) { ImageEffects::applySepia (t); }),            { 113, 145, 163, 255 } },
        { "greyscale",            [] (juce::Image& i) { ImageEffects::applyGreyscale (i); },             { 123, 123, 123, 255 } },
        { "desaturate",           onTarget ([] (auto& t) { ImageEffects::desaturate (t); }),            { 112, 112, 112, 255 } },
        { "gamma 2",              [] (juce::Image& i) { ImageEffects::applyGamma (i, 2.0f); },           {   6,  39, 157, 255 } },
        { "gamma 0.5 on target",  onTarget ([] (auto& t) { ImageEffects::applyGamma (t, 0.5f); }),      { 101, 160, 226, 255 } },
        { "gamma 1",              [] (juce::Image& i) { ImageEffects::applyGamma (i, 1.0f); },           input },
        { "contrast 50",          [] (juce::Image& i) { ImageEffects::applyContrast (i, 50.0f); },       {   0,  65, 255, 255 } },
        { "invert",               [] (juce::Image& i) { ImageEffects::applyInvert (i); },                { 215, 155,  55, 255 } },
        { "fill",                 [] (juce::Image& i) { ImageEffects::fillColour (i, juce::Colour (1, 2, 3)); },  { 3, 2, 1, 255 } },
        { "hsl neutral",          [] (juce::Image& i) { ImageEffects::applyHSL (i, 0.0f, 100.0f, 0.0f); },  input },
        { "hsl lightness 100",    [] (juce::Image& i) { ImageEffects::applyHSL (i, 0.0f, 100.0f, 100.0f); }, { 254, 254, 254, 255 } },
        { "hsl lightness -100",   [] (juce::Image& i) { ImageEffects::applyHSL (i, 0.0f, 100.0f, -100.0f); }, { 0, 0, 0, 255 } },
        { "hsl lightness 80",     [] (juce::Image& i) { ImageEffects::applyHSL (i, 0.0f, 100.0f, 80.0f); },  { 211, 223, 243, 254 } },
        { "hsl lightness 40",     [] (juce::Image& i) { ImageEffects::applyHSL (i, 0.0f, 100.0f, 40.0f); },  { 125, 161, 221, 255 } },
        { "hsl hue 360",          onTarget ([] (auto& t) { ImageEffects::applyHSL (t, 360.0f, 100.0f, 0.0f); }), input },
        { "vignette",             onTarget ([] (auto& t) { ImageEffects::applyVignette (t, 1.0f, 2.0f, 3.0f); }), input },
    };

    for (const auto& c : cases)
    {
        for (auto format : { juce::Image::ARGB, juce::Image::RGB })
        {
            // The odd widths matter for RGB: 17 pixels take 51 bytes, and rows may be padded to a
            // multiple of four, so a loop that ignores the line stride would go wrong from the
            // second row.
            for (auto size : { juce::Point<int> (1, 1), juce::Point<int> (3, 5), juce::Point<int> (17, 2) })
            {
                auto image = makeFilledImage (format, size.x, size.y, input);
                c.effect (image);

                auto expected = c.expected;

                // RGB has no alpha byte; the lightness overlay mixes as if it were opaque.
                if (format == juce::Image::RGB)
                    expected[3] = -1;

                for (int y = 0; y < size.y; ++y)
                    for (int x = 0; x < size.x; ++x)
                        ASSERT_EQ (bytesAt (image, x, y), expected) << c.name << (format == juce::Image::RGB ? " RGB " : " ARGB ")
                                                                   << size.x << "x" << size.y << ": " << toString (bytesAt (image, x, y));
            }
        }

        // No branch for single-channel images.
        auto single = makeFilledImage (juce::Image::SingleChannel, 3, 3, { 99, 0, 0, 0 });
        c.effect (single);
        EXPECT_EQ (bytesAt (single, 2, 2)[0], 99) << c.name;
    }
}

TEST (ColourEffects, ContrastZeroTruncatesTwentyByteValuesOneLower)
{
    // One pixel per byte value, so that the x position is also the input value.
    auto image = makeFilledImage (juce::Image::RGB, 256, 1, { 0, 0, 0, -1 });

    for (int x = 0; x < 256; ++x)
        setBytes (image, x, 0, { x, x, x, -1 });

    ImageEffects::applyContrast (image, 0.0f);

    int numLower = 0;

    for (int x = 0; x < 256; ++x)
    {
        const auto b = bytesAt (image, x, 0)[0];
        // Scaling to a fraction and back can end just below the whole number, and truncation then
        // drops it by one. A larger error, or a value that rises, is not accepted.
        EXPECT_TRUE (b == x || b == x - 1) << x;
        numLower += b == x - 1 ? 1 : 0;
    }

    // Pins the count, so that switching to rounding or reordering the float arithmetic shows up as
    // a change of output.
    EXPECT_EQ (numLower, 20);

    for (auto [in, out] : { std::pair (1, 0), std::pair (2, 1), std::pair (5, 4), std::pair (9, 8), std::pair (255, 255) })
        EXPECT_EQ (bytesAt (image, in, 0)[0], out) << in;
}

TEST (ColourEffects, WhiteStaysWhiteExceptUnderSepia)
{
    // Sepia's weights for blue add up to 0.937, so white gives 238.9, cut to 238; the sums for
    // green and red exceed 1 and are limited to 255. The two grey effects must reach the full 255
    // without losing a step.
    const struct { const char* name; ImageEffect effect; PixelBytes expected; } cases[] = {
        { "sepia",      [] (juce::Image& i) { ImageEffects::applySepia (i); },      { 238, 255, 255, 255 } },
        { "greyscale",  [] (juce::Image& i) { ImageEffects::applyGreyscale (i); },  { 255, 255, 255, 255 } },
        { "desaturate", onTarget ([] (auto& t) { ImageEffects::desaturate (t); }), { 255, 255, 255, 255 } },
    };

    for (const auto& c : cases)
    {
        auto image = makeFilledImage (juce::Image::ARGB, 2, 2, { 255, 255, 255, 255 });
        c.effect (image);
        EXPECT_EQ (bytesAt (image, 1, 1), c.expected) << c.name;
    }
}

TEST (ColourEffects, SaturationScalesTheDistanceFromTheLuminance)
{
    // Luminance of (r 110, g 100, b 100) is 102.
    const struct { float saturation; PixelBytes expected; } cases[] = {
        { 0.0f,   { 102, 102, 102, 255 } },
        { 100.0f, { 100, 100, 110, 255 } },
        { 200.0f, {  94,  94, 134, 255 } },   // four times the distance
    };

    for (const auto& c : cases)
    {
        auto image = makeFilledImage (juce::Image::ARGB, 1, 1, { 100, 100, 110, 255 });
        // At 200, red lies 8 above the luminance and moves to 102 + 32 = 134, while blue and green
        // lie 2 below and move to 102 - 8 = 94.
        ImageEffects::applyHSL (image, 0.0f, c.saturation, 0.0f);
        EXPECT_EQ (bytesAt (image, 0, 0), c.expected) << c.saturation << ": " << toString (bytesAt (image, 0, 0));
    }

    // A transparent pixel gets no lightness overlay.
    auto clear = makeFilledImage (juce::Image::ARGB, 1, 1, { 0, 0, 0, 0 });
    // Lightness 100 would turn an opaque pixel almost white, so bytes of 0 here show that the
    // overlay follows the pixel's own alpha.
    ImageEffects::applyHSL (clear, 0.0f, 100.0f, 100.0f);
    EXPECT_EQ (bytesAt (clear, 0, 0), (PixelBytes { 0, 0, 0, 0 }));

    // A hue shift that is no number leaves the hue alone instead of looping for ever.
    auto image = makeFilledImage (juce::Image::ARGB, 1, 1, input);
    // Taking 360 from infinity leaves infinity, so a loop that wraps the hue by subtraction would
    // never finish.
    ImageEffects::applyHSL (image, std::numeric_limits<float>::infinity(), 100.0f, 0.0f);
    EXPECT_EQ (bytesAt (image, 0, 0), input);
}

TEST (ColourEffects, TheGradientMapReachesOnlyTheColourAt255Over256)
{
    const auto dark = juce::Colour (0, 0, 0), bright = juce::Colour (0, 0, 255);
    juce::ColourGradient gradient;
    gradient.addColour (0.0, dark);
    gradient.addColour (1.0, bright);

    // The expected blue for white is read from a reference gradient rather than written down, so
    // the test follows JUCE's own interpolation. Byte 255 is looked up at 255/256, just short of
    // the end stop.
    const struct { PixelBytes in; int expectedBlue; } cases[] = {
        { { 0, 0, 0, 255 },       0 },
        { { 255, 255, 255, 255 }, gradient.getColourAtPosition (255.0 / 256.0).getBlue() },
    };

    for (const auto& c : cases)
    {
        auto image = makeFilledImage (juce::Image::ARGB, 3, 1, c.in);
        ImageEffects::applyGradientMap (image, dark, bright, nullptr);
        EXPECT_EQ (bytesAt (image, 2, 0), (PixelBytes { c.expectedBlue, 0, 0, 255 }));
    }

    // Makes sure the looked-up value really differs from the end colour; otherwise the case above
    // could not tell 255/256 from 1.
    EXPECT_LT (cases[1].expectedBlue, 255);

    // The target form uses only the first two stops, spread over 0 .. 1.
    juce::ColourGradient threeStops (dark, 0.0f, 0.0f, juce::Colours::red, 1.0f, 0.0f, false);
    // Stops are kept in order of position, so this one lands between black and red and becomes the
    // second. If the target form used the last stop or kept the 0.5 position, white would come out
    // reddish.
    threeStops.addColour (0.5, bright);
    auto image = makeFilledImage (juce::Image::ARGB, 1, 1, { 255, 255, 255, 255 });
    ImageEffects::applyGradientMap (image, dark, bright, nullptr);
    auto viaTarget = makeFilledImage (juce::Image::ARGB, 1, 1, { 255, 255, 255, 255 });
    onTarget ([&] (auto& t) { ImageEffects::applyGradientMap (t, threeStops); }) (viaTarget);
    EXPECT_EQ (bytesAt (viaTarget, 0, 0), bytesAt (image, 0, 0));
}

TEST (ColourEffectsConcurrency, APoolGivesTheSamePixelsForLargeImages)
{
    juce::ThreadPool pool (3);

    // One size is wide with few rows, the other narrow with many, so the split of rows over
    // threads is tried with very different row counts.
    for (auto size : { juce::Point<int> (256, 3), juce::Point<int> (2, 300) })
    {
        auto alone = makeFilledImage (juce::Image::ARGB, size.x, size.y, input);
        // One differing pixel, so that a row processed twice or skipped is not hidden by uniform
        // content. Position (1, 2) exists in both sizes, and its colours stay within its alpha of
        // 4.
        setBytes (alone, 1, 2, { 1, 2, 3, 4 });
        // Copied only after the odd pixel is set, so that both images start out identical yet do
        // not share pixels.
        auto pooled = alone.createCopy();

        // Hue, saturation and lightness all differ from their neutral 0, 100 and 0, so no part of
        // the effect is idle in the comparison.
        ImageEffects::applyHSL (alone, 45.0f, 150.0f, 20.0f, nullptr);
        ImageEffects::applyHSL (pooled, 45.0f, 150.0f, 20.0f, &pool);

        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                ASSERT_EQ (bytesAt (alone, x, y), bytesAt (pooled, x, y)) << x << ", " << y;
    }
}

} // namespace orvo::testing
