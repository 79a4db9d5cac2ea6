/*
 * Checks blending of one image, or one flat colour, onto another by comparing single pixels with
 * tabled bytes. The first test pins the value of each mode on opaque pixels; the later ones build
 * on that and vary opacity, offset, image format and threading. Images come from shared helpers,
 * are changed in place by the blend call and are then read back byte by byte. Pixels are written
 * as blue, green, red, alpha, and a mode is known only by its index, so the table's row order has
 * to follow the list of mode names.
 */
#include "ui/image_effects/BlendModes.h"
#include "tests/ui/image_effects/ImageEffectsTestImages.h"

#include <gtest/gtest.h>

namespace orvo::testing
{

namespace
{
    constexpr int numPairs = 7;
    // Source first, destination second. The pairs 200/50 and 50/200 are the same values swapped,
    // which exposes a mode that takes its operands the wrong way round: Overlay gives 78 then 167,
    // while HardLight gives 167 then 78. The pairs of 0 and 255 reach the ends of the range, where
    // a division by zero or an overflow would show.
    const std::pair<int, int> pairs[numPairs] = { { 0, 0 }, { 255, 255 }, { 128, 128 }, { 200, 50 }, { 50, 200 }, { 0, 255 }, { 255, 0 } };

    /** The blend value of each mode for the source and destination channel pairs above. */
    const struct { const char* name; int values[numPairs]; } modeTable[] = {
        { "Normal",      {   0, 255, 128, 200,  50,   0, 255 } },
        { "Lighten",     {   0, 255, 128, 200, 200, 255, 255 } },
        { "Darken",      {   0, 255, 128,  50,  50,   0,   0 } },
        { "Multiply",    {   0, 255,  64,  39,  39,   0,   0 } },
        { "Average",     {   0, 255, 128, 125, 125, 127, 127 } },
        { "Add",         {   0, 255, 255, 250, 250, 255, 255 } },
        { "Subtract",    {   0, 255,   1,   0,   0,   0,   0 } },
        { "Difference",  {   0,   0,   0, 150, 150, 255, 255 } },
        { "Negation",    {   0,   0, 254, 250, 250, 255, 255 } },
        { "Screen",      {   1, 255, 192, 211, 211, 255, 255 } },
        { "Exclusion",   {   0,   0, 128, 172, 172, 255, 255 } },
        { "Overlay",     {   0, 255, 129,  78, 167, 255,   0 } },
        { "SoftLight",   {   0, 255, 128,  64, 183, 255,   0 } },
        { "HardLight",   {   0, 255, 129, 167,  78,   0, 255 } },
        { "ColorDodge",  {   0, 255, 255, 249, 232, 255, 255 } },
        { "ColorBurn",   {   0, 255,   1,   0,   0,   0,   0 } },
        { "LinearDodge", {   0, 255, 255, 250, 250, 255, 255 } },
        { "LinearBurn",  {   0, 255,   1,   0,   0,   0,   0 } },
        { "LinearLight", {   0, 255, 128,  45, 194, 254,   0 } },
        { "VividLight",  {   0, 255, 128, 115, 115,   0,   0 } },
        { "PinLight",    {   0, 255, 128, 100, 144, 254,   0 } },
        { "HardMix",     {   0, 255, 255,   0,   0,   0,   0 } },
        { "Reflect",     {   0, 255, 129, 195,  45, 255, 255 } },
        { "Glow",        {   0, 255, 129,  45, 195, 255, 255 } },
        { "Phoenix",     { 255, 255, 255, 105, 105,   0,   0 } },
    };
}

// Opaque source and destination at alpha 1 leave exactly the mode's blend value in each
// colour byte. Each pixel carries three different pairs, so a mix-up of channels shows.
TEST (BlendModes, EveryModeGivesItsBlendValueOnOpaquePixelsInBothColourFormats)
{
    // Has to be an ASSERT: the loops below index the name list and the table up to 24, so a
    // different count must end the test first.
    ASSERT_EQ (ImageEffects::getBlendModeNames().size(), 25);

    for (auto format : { juce::Image::ARGB, juce::Image::RGB })
    {
        for (int mode = 0; mode < 25; ++mode)
        {
            const auto& row = modeTable[mode];
            // Ties the row to its mode index. A mode inserted or moved in only one of the two
            // lists stops here by name instead of failing later as wrong arithmetic.
            ASSERT_EQ (ImageEffects::getBlendModeNames()[mode], juce::String (row.name));

            auto src = makeFilledImage (format, numPairs, 1, { 0, 0, 0, 255 });
            auto dst = makeFilledImage (format, numPairs, 1, { 0, 0, 0, 255 });

            for (int i = 0; i < numPairs; ++i)
            {
                // Blue takes pair i, green the next and red the one after, wrapping at the end.
                // Pixel 3 under Normal thus holds source bytes 200, 50, 0 and must come out the
                // same, while pixel 6 uses pairs 6, 0 and 1.
                const auto& p0 = pairs[i];
                const auto& p1 = pairs[(i + 1) % numPairs];
                const auto& p2 = pairs[(i + 2) % numPairs];
                setBytes (src, i, 0, { p0.first, p1.first, p2.first, 255 });
                setBytes (dst, i, 0, { p0.second, p1.second, p2.second, 255 });
            }

            ImageEffects::applyBlend (dst, src, mode, 1.0f);

            for (int i = 0; i < numPairs; ++i)
            {
                const auto b = bytesAt (dst, i, 0);
                EXPECT_EQ (b[0], row.values[i]) << row.name << " pair " << i;
                // The expected value follows the same rotation as the inputs; change one and the
                // other has to change with it.
                EXPECT_EQ (b[1], row.values[(i + 1) % numPairs]) << row.name << " pair " << (i + 1) % numPairs;
                EXPECT_EQ (b[2], row.values[(i + 2) % numPairs]) << row.name << " pair " << (i + 2) % numPairs;

                if (format == juce::Image::ARGB)
                {
                    EXPECT_EQ (b[3], 255) << row.name;
                }
            }

            // The single-value function must agree with the same row, so that it and the image
            // loop cannot drift apart. Its arguments go source first, then destination.
            for (int i = 0; i < numPairs; ++i)
                EXPECT_EQ (ImageEffects::getBlendValue (mode, pairs[i].first, pairs[i].second), row.values[i]) << row.name;
        }
    }
}

// The blend value is mixed in by the source's opacity; a destination that is not opaque is
// mixed by its own alpha too, and its alpha byte never changes.
TEST (BlendModes, TheBlendValueIsMixedByTheOpacitiesAndKeepsTheDestinationAlpha)
{
    // Colour is averaged by the weights of both layers. For the half alpha destination the source
    // weighs 0.5 and the destination 0.502 × 0.5 = 0.251, so (200 × 0.5 + 100 × 0.251) / 0.751 =
    // 166.6, stored as 166. With the half transparent source, 200 + (100 - 200) × 128/255 = 149.8
    // becomes 149: fractions are cut off, not rounded. Where both weights are 0 there is nothing
    // to divide by, and the expected colour is 0 even if the destination held 40.
    const struct { const char* what; int mode; PixelBytes src, dst; float alpha; PixelBytes expected; } cases[] = {
        { "opaque, alpha 1",              0, { 200, 200, 200, 255 }, { 100, 100, 100, 255 }, 1.0f, { 200, 200, 200, 255 } },
        { "opaque, alpha 0.5",            0, { 200, 200, 200, 255 }, { 100, 100, 100, 255 }, 0.5f, { 150, 150, 150, 255 } },
        { "opaque, alpha 0",              3, { 200, 200, 200, 255 }, { 100, 100, 100, 255 }, 0.0f, { 100, 100, 100, 255 } },
        { "half transparent source",      0, { 100, 100, 100, 128 }, { 200, 200, 200, 255 }, 1.0f, { 149, 149, 149, 255 } },
        { "transparent source",           9, {   0,   0,   0,   0 }, {  10,  20,  30, 255 }, 1.0f, {  10,  20,  30, 255 } },
        { "onto a cleared pixel",         0, { 200,  50,   7, 255 }, {   0,   0,   0,   0 }, 1.0f, { 200,  50,   7,   0 } },
        { "nothing onto a cleared pixel", 0, {   0,   0,   0,   0 }, {   0,   0,   0,   0 }, 1.0f, {   0,   0,   0,   0 } },
        { "transparent over a clear one", 0, {   0,   0,   0,   0 }, {  40,  40,  40,   0 }, 1.0f, {   0,   0,   0,   0 } },
        { "half alpha destination",       0, { 200, 200, 200, 255 }, { 100, 100, 100, 128 }, 0.5f, { 166, 166, 166, 128 } },
        { "alpha above 1 counts as 1",    0, { 200, 200, 200, 255 }, { 100, 100, 100, 255 }, 7.0f, { 200, 200, 200, 255 } },
        { "alpha below 0 counts as 0",    0, { 200, 200, 200, 255 }, { 100, 100, 100, 255 }, -2.0f, { 100, 100, 100, 255 } },
        { "alpha NaN counts as 0",        0, { 200, 200, 200, 255 }, { 100, 100, 100, 255 }, std::nanf (""), { 100, 100, 100, 255 } },
    };

    for (const auto& c : cases)
    {
        auto src = makeFilledImage (juce::Image::ARGB, 1, 1, c.src);
        auto dst = makeFilledImage (juce::Image::ARGB, 1, 1, c.dst);
        ImageEffects::applyBlend (dst, src, c.mode, c.alpha);
        // Compares all four bytes, so a changed destination alpha fails as well as a wrong colour.
        EXPECT_EQ (bytesAt (dst, 0, 0), c.expected) << c.what << ": " << toString (bytesAt (dst, 0, 0));
    }
}

TEST (BlendModes, TheOffsetMovesTheSourceAndOnlyTheOverlapChanges)
{
    auto src = makeFilledImage (juce::Image::ARGB, 100, 100, { 255, 255, 255, 255 });
    // A marker in an otherwise white source, which shows exactly which source pixel lands where.
    setBytes (src, 10, 0, { 1, 2, 3, 255 });
    auto dst = makeFilledImage (juce::Image::ARGB, 100, 100, { 9, 9, 9, 255 });

    // Destination (x, y) reads source (x + 10, y - 5), so the overlap is columns 0 to 89 and rows
    // 5 to 99.
    ImageEffects::applyBlend (dst, src, 0, 1.0f, { -10, 5 });

    EXPECT_EQ (bytesAt (dst, 0, 5), (PixelBytes { 1, 2, 3, 255 })) << "reads the source from (10, 0)";
    // The last pixel inside the overlap; the two checks after it sit just outside, one column to
    // the right and one row above.
    EXPECT_EQ (bytesAt (dst, 89, 99), (PixelBytes { 255, 255, 255, 255 }));
    EXPECT_EQ (bytesAt (dst, 90, 5), (PixelBytes { 9, 9, 9, 255 }));
    EXPECT_EQ (bytesAt (dst, 0, 4), (PixelBytes { 9, 9, 9, 255 }));

    // An offset of 100 starts right after the last column, 99, and -100 ends right above row 0, so
    // an off-by-one in the clipping would touch an edge. Modes 25 and -1 lie one step beyond
    // either end of the valid range 0 to 24.
    const struct { const char* what; int mode; juce::Point<int> offset; } unchanged[] = {
        { "right of the image", 0, { 100, 0 } },
        { "above the image",    0, { 0, -100 } },
        { "far away",           0, { -2000000000, 2000000000 } },
        { "mode 25",            25, { 0, 0 } },
        { "mode -1",            -1, { 0, 0 } },
    };

    for (const auto& c : unchanged)
    {
        auto d = makeFilledImage (juce::Image::ARGB, 100, 100, { 9, 9, 9, 255 });
        ImageEffects::applyBlend (d, src, c.mode, 1.0f, c.offset);

        // The source is nearly all opaque white, so a stray write to one of these corners or the
        // centre would replace the 9s.
        for (auto p : { juce::Point<int> (0, 0), juce::Point<int> (50, 50), juce::Point<int> (99, 99) })
            EXPECT_EQ (bytesAt (d, p.x, p.y), (PixelBytes { 9, 9, 9, 255 })) << c.what;
    }
}

TEST (BlendModes, ImagesOfOtherFormatsAndNullImagesAreConvertedOrLeftAlone)
{
    // An RGB source onto an ARGB destination counts as opaque.
    auto rgb = makeFilledImage (juce::Image::RGB, 3, 3, { 200, 200, 200, -1 });
    auto argb = makeFilledImage (juce::Image::ARGB, 3, 3, { 100, 100, 100, 255 });
    // With the source taken as opaque, alpha 0.5 lands midway between 100 and 200.
    ImageEffects::applyBlend (argb, rgb, 0, 0.5f);
    EXPECT_EQ (bytesAt (argb, 2, 2), (PixelBytes { 150, 150, 150, 255 }));

    // A single-channel destination has no branch.
    auto single = makeFilledImage (juce::Image::SingleChannel, 3, 3, { 77, 0, 0, 0 });
    ImageEffects::applyBlend (single, argb, 0, 1.0f);
    EXPECT_EQ (bytesAt (single, 1, 1)[0], 77);

    juce::Image null;
    ImageEffects::applyBlend (null, argb, 0, 1.0f);
    EXPECT_FALSE (null.isValid());

    auto dst = makeFilledImage (juce::Image::ARGB, 3, 3, { 1, 2, 3, 255 });
    // A null source has no pixels to read, and the destination must keep its own.
    ImageEffects::applyBlend (dst, juce::Image(), 0, 1.0f);
    EXPECT_EQ (bytesAt (dst, 0, 0), (PixelBytes { 1, 2, 3, 255 }));
}

TEST (BlendModes, AColourIsBlendedOntoEveryPixelByItsOwnAlpha)
{
    auto image = makeFilledImage (juce::Image::ARGB, 5, 3, { 10, 20, 30, 255 });
    // The colour is given as red, green, blue but the bytes read back start with blue, hence 50,
    // 100, 200.
    ImageEffects::applyBlendColour (image, 0, juce::Colour (200, 100, 50), nullptr);

    for (auto p : { juce::Point<int> (0, 0), juce::Point<int> (4, 2) })
        EXPECT_EQ (bytesAt (image, p.x, p.y), (PixelBytes { 50, 100, 200, 255 }));

    // The cast selects the overload that takes alpha as 0 to 255; a plain 0 would be ambiguous
    // with the float one. Black at zero alpha must leave the previous result standing.
    ImageEffects::applyBlendColour (image, 0, juce::Colour (0, 0, 0).withAlpha ((juce::uint8) 0), nullptr);
    EXPECT_EQ (bytesAt (image, 2, 1), (PixelBytes { 50, 100, 200, 255 }));

    // Multiply by the colour on an RGB image.
    auto rgb = makeFilledImage (juce::Image::RGB, 1, 1, { 128, 255, 200, -1 });
    // Blue 128 × 128 / 255 = 64.3 gives 64, green stays 255, and red 200 × 50 / 255 = 39.2 gives
    // 39.
    ImageEffects::applyBlendColour (rgb, 3, juce::Colour (50, 255, 128), nullptr);
    EXPECT_EQ (bytesAt (rgb, 0, 0), (PixelBytes { 64, 255, 39, -1 }));

    // A mode index out of range is ignored here too, so the bytes of the step before remain.
    ImageEffects::applyBlendColour (rgb, 99, juce::Colours::white, nullptr);
    EXPECT_EQ (bytesAt (rgb, 0, 0), (PixelBytes { 64, 255, 39, -1 }));
}

// With a pool the rows of a large area run on several threads; the pixels are the same.
TEST (BlendModesConcurrency, APoolGivesTheSamePixelsAsTheCallingThread)
{
    juce::ThreadPool pool (4);
    // The fixed seed gives the same pixels on each run, so a mismatch can be reproduced.
    juce::Random r (42);
    auto src = makeFilledImage (juce::Image::ARGB, 300, 7, { 0, 0, 0, 0 });
    auto dst = makeFilledImage (juce::Image::ARGB, 300, 7, { 0, 0, 0, 0 });

    for (int y = 0; y < 7; ++y)
    {
        for (int x = 0; x < 300; ++x)
        {
            const int a = r.nextInt (256);
            // The colour bytes stay at or below alpha, as premultiplied ARGB requires. The bound
            // of nextInt is exclusive, so a + 1 lets a colour reach alpha and keeps the argument
            // above 0 when a is 0.
            setBytes (src, x, y, { r.nextInt (a + 1), r.nextInt (a + 1), r.nextInt (a + 1), a });
            setBytes (dst, x, y, { r.nextInt (256), r.nextInt (256), r.nextInt (256), 255 });
        }
    }

    for (int mode : { 3, 12, 19 })
    {
        // Both need their own copy: assigning a juce::Image shares its pixels, and the second
        // blend would then run on the result of the first.
        auto alone = dst.createCopy(), pooled = dst.createCopy();
        ImageEffects::applyBlend (alone, src, mode, 0.75f, {}, nullptr);
        ImageEffects::applyBlend (pooled, src, mode, 0.75f, {}, &pool);

        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 300; ++x)
                ASSERT_EQ (bytesAt (alone, x, y), bytesAt (pooled, x, y)) << mode << " at " << x << ", " << y;
    }
}

} // namespace orvo::testing
