/*
 * Runs a table of brightness and contrast settings over small filled images in both colour formats
 * and compares a pixel with the expected bytes. The effect is treated as one shift, worked out
 * from the pixel's luminance and added alike to blue, green and red, with each channel then
 * limited to 0 to 255. Alpha has to survive unchanged, and a single-channel image must not be
 * touched.
 */
#include "ui/image_effects/BrightnessContrast.h"
#include "tests/ui/image_effects/ImageEffectsTestImages.h"

#include <gtest/gtest.h>

namespace orvo::testing
{

TEST (BrightnessContrast, PixelsMoveByTheShiftOfTheirLuminance)
{
    // Contrast pivots around 127: at 50 the distance doubles, so 100 goes to 127 - 54 = 73, and at
    // -50 it halves, so 27 goes to 127 - 50 = 77. At -100 the luminance becomes 127 everywhere;
    // pure red has about 76, so 51 is added to each channel and red stays limited to 255.
    const struct { const char* what; float brightness, contrast; PixelBytes in, expected; } cases[] = {
        { "neutral",              0.0f,   0.0f, {  40, 100, 200, 255 }, {  40, 100, 200, 255 } },
        { "brightness 20",       20.0f,   0.0f, {  40, 100, 200, 255 }, {  60, 120, 220, 255 } },
        { "brightness clamps",   20.0f,   0.0f, { 250, 250, 250, 255 }, { 255, 255, 255, 255 } },
        { "threshold below",      0.0f, 100.0f, { 127, 127, 127, 255 }, {   0,   0,   0, 255 } },
        { "threshold above",      0.0f, 100.0f, { 128, 128, 128, 200 }, { 255, 255, 255, 200 } },
        { "flat grey",            0.0f, -100.0f, { 10, 10, 10, 255 },   { 127, 127, 127, 255 } },
        { "flat red",             0.0f, -100.0f, { 0, 0, 255, 255 },    {  51,  51, 255, 255 } },
        { "steeper dark",         0.0f,  50.0f, { 100, 100, 100, 255 }, {  73,  73,  73, 255 } },
        { "steeper bright",       0.0f,  50.0f, { 200, 200, 200, 255 }, { 255, 255, 255, 255 } },
        { "flatter",              0.0f, -50.0f, {  27,  27,  27, 255 }, {  77,  77,  77, 255 } },
        { "contrast not a number", 0.0f, std::nanf (""), { 40, 100, 200, 255 }, { 40, 100, 200, 255 } },
        { "huge brightness",     1.0e30f, 0.0f, {  40, 100, 200, 255 }, { 255, 255, 255, 255 } },
    };

    for (const auto& c : cases)
    {
        for (auto format : { juce::Image::ARGB, juce::Image::RGB })
        {
            auto image = makeFilledImage (format, 3, 2, c.in);
            ImageEffects::applyBrightnessContrast (image, c.brightness, c.contrast);
            auto expected = c.expected;

            if (format == juce::Image::RGB)
                expected[3] = -1;

            // Reads the last pixel of the 3 x 2 image, which a loop that ends a row or column
            // early would miss.
            EXPECT_EQ (bytesAt (image, 2, 1), expected) << c.what << ": " << toString (bytesAt (image, 2, 1));
        }
    }

    auto single = makeFilledImage (juce::Image::SingleChannel, 2, 2, { 10, 0, 0, 0 });
    ImageEffects::applyBrightnessContrast (single, 50.0f, 50.0f);
    EXPECT_EQ (bytesAt (single, 1, 1)[0], 10);
}

} // namespace orvo::testing
