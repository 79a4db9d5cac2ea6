/*
 * These tests run the image filters on tiny images with known stored bytes and compare the results
 * byte by byte. Image-level calls take a juce::Image handle, while target-level calls run through
 * onTargetCopy, which wraps a fresh copy in an ImageTarget so that one source can serve several
 * comparisons. Expected values are either worked out by hand or produced by the image-level
 * version of the same filter. Limits and odd input, such as radius zero, an empty path, NaN and
 * infinity, are checked beside the normal cases.
 */
#include "ui/image_effects/FilterEffects.h"
#include "ui/image_effects/ImageLimits.h"
#include "tests/ui/image_effects/ImageEffectsTestImages.h"

#include <gtest/gtest.h>

namespace orvo::testing
{

namespace
{
    /** A 3 x 3 image of the format with one value in the centre and another around it. */
    juce::Image centreImage (juce::Image::PixelFormat format, int centre, int around, int alpha = 255)
    {
        auto image = makeFilledImage (format, 3, 3, { around, around, around, alpha });
        setBytes (image, 1, 1, { centre, centre, centre, alpha });
        return image;
    }

    // Compares through bytesAt, so it sees the stored, premultiplied bytes and a difference in
    // alpha alone counts as well.
    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (bytesAt (a, x, y) != bytesAt (b, x, y))
                    return false;

        return a.getWidth() == b.getWidth() && a.getHeight() == b.getHeight();
    }

    /** A target-level effect run on a copy of the image; returns the copy. */
    template <typename F>
    juce::Image onTargetCopy (const juce::Image& source, F&& f, float scale = 1.0f)
    {
        // A plain copy of a juce::Image shares its pixels, so without createCopy the effect would
        // change the source that later comparisons rely on.
        auto image = source.createCopy();
        ImageEffects::ScratchStack stack;
        // The target is declared last and so destroyed first, while the stack and image it was
        // given still exist.
        ImageEffects::ImageTarget target (&stack, image, scale);
        f (target);
        return image;
    }
}

TEST (FilterEffects, The3x3FiltersRepeatTheEdgesAndKeepAlpha)
{
    // Repeated edges make the numbers work out. Blur is the mean of nine pixels: each 3 x 3
    // neighbourhood here contains the 90 once, so 90 / 9 = 10 everywhere. Sharpen is five times
    // the pixel minus its four direct neighbours: the centre gives 250 - 40 = 210, the corner 50 -
    // 40 = 10, and the edge 50 - (10 + 10 + 10 + 50) = -30, which is limited to 0.
    const struct { const char* name; bool sharpen; int centre, around; int expectedCentre, expectedCorner, expectedEdge; } cases[] = {
        { "blur",    false, 90, 0,  10, 10, 10 },
        { "sharpen", true,  50, 10, 210, 10, 0 },
    };

    for (const auto& c : cases)
    {
        for (auto format : { juce::Image::ARGB, juce::Image::RGB })
        {
            auto image = centreImage (format, c.centre, c.around, 255);
            // This copies the handle and not the pixels, so a filter that wrote in place would
            // change original too.
            auto original = image;

            if (c.sharpen)
                ImageEffects::sharpen3x3 (image);
            else
                ImageEffects::blur3x3 (image);

            const int alpha = format == juce::Image::ARGB ? 255 : -1;
            EXPECT_EQ (bytesAt (image, 1, 1), (PixelBytes { c.expectedCentre, c.expectedCentre, c.expectedCentre, alpha })) << c.name;
            EXPECT_EQ (bytesAt (image, 0, 0), (PixelBytes { c.expectedCorner, c.expectedCorner, c.expectedCorner, alpha })) << c.name;
            EXPECT_EQ (bytesAt (image, 1, 0), (PixelBytes { c.expectedEdge, c.expectedEdge, c.expectedEdge, alpha })) << c.name;

            // The handle was replaced: another handle keeps the old pixels.
            EXPECT_EQ (bytesAt (original, 1, 1)[0], c.centre) << c.name;
        }
    }

    // A 1 x 1 image is its own neighbourhood; single-channel images have no branch.
    auto one = makeFilledImage (juce::Image::ARGB, 1, 1, { 30, 60, 90, 200 });
    // All neighbours repeat the one pixel, so blue stays 9 * 30 / 9 = 30 here and 5 * 30 - 4 * 30
    // = 30 when sharpened.
    ImageEffects::blur3x3 (one);
    EXPECT_EQ (bytesAt (one, 0, 0), (PixelBytes { 30, 60, 90, 200 }));
    ImageEffects::sharpen3x3 (one);
    EXPECT_EQ (bytesAt (one, 0, 0), (PixelBytes { 30, 60, 90, 200 }));

    auto single = makeFilledImage (juce::Image::SingleChannel, 3, 3, { 5, 0, 0, 0 });
    auto singleBefore = single;
    ImageEffects::blur3x3 (single);
    // Equality of juce::Image compares the pixel data the handles refer to, not the bytes, so this
    // holds only if the blur left the handle alone.
    EXPECT_EQ (single, singleBefore);
}

TEST (FilterEffects, SharpnessRunsItsPassesIntoTheTargetsOwnPixels)
{
    // With 90 inside 9, one blur gives (90 + 8 * 9) / 9 = 18 in the centre, so each further pass
    // changes the picture and a wrong number of passes shows.
    const auto source = centreImage (juce::Image::ARGB, 90, 9);

    auto sharpenedOnce = source.createCopy();
    ImageEffects::sharpen3x3 (sharpenedOnce);
    auto softenedTwice = source.createCopy();
    ImageEffects::blur3x3 (softenedTwice);
    ImageEffects::blur3x3 (softenedTwice);

    // The sign of the delta picks the filter and its size the number of passes: 1 sharpens once,
    // -2 blurs twice and 0 leaves the pixels alone.
    const struct { int delta; juce::Image expected; } cases[] = {
        { 0, source },
        { 1, sharpenedOnce },
        { -2, softenedTwice },
    };

    // onTargetCopy returns the image it gave to the target. Passes that ended in some other image
    // would leave that copy equal to the source and fail the non-zero cases.
    for (const auto& c : cases)
        EXPECT_TRUE (samePixels (onTargetCopy (source, [&] (auto& t) { ImageEffects::applySharpness (t, c.delta); }), c.expected)) << c.delta;

    // A huge delta is limited to the largest number of passes rather than stalling the paint.
    auto limited = source.createCopy();

    for (int i = 0; i < ImageEffects::ImageLimits::maxSharpnessPasses; ++i)
        ImageEffects::blur3x3 (limited);

    // The lowest int has no positive counterpart, so the limit has to apply before the sign is
    // dropped or the negation overflows.
    EXPECT_TRUE (samePixels (onTargetCopy (source, [] (auto& t) { ImageEffects::applySharpness (t, std::numeric_limits<int>::min()); }), limited));
}

TEST (FilterEffects, BlurOfRadiusZeroBlursOnlyAtImageLevel)
{
    for (auto format : { juce::Image::ARGB, juce::Image::RGB, juce::Image::SingleChannel })
    {
        auto source = makeFilledImage (format, 9, 7, { 0, 0, 0, 0 });
        // One bright pixel in the middle of an empty image makes any spreading visible in its
        // neighbours.
        setBytes (source, 4, 3, { 255, 255, 255, 255 });

        auto imageLevel = source.createCopy();
        ImageEffects::applyBlur (imageLevel, 0);
        EXPECT_LT (bytesAt (imageLevel, 4, 3)[0], 255) << "radius 0 blurs as 2";
        EXPECT_GT (bytesAt (imageLevel, 5, 3)[0], 0);

        // At target level radius 0 really means no blur, unlike applyBlur above, which treats it
        // as 2. Callers that move between the two levels must allow for this.
        EXPECT_TRUE (samePixels (onTargetCopy (source, [] (auto& t) { ImageEffects::gaussianBlur (t, 0); }), source));
        EXPECT_TRUE (samePixels (onTargetCopy (source, [] (auto& t) { ImageEffects::boxBlur (t, 0); }), source));

        auto twoOnTarget = onTargetCopy (source, [] (auto& t) { ImageEffects::gaussianBlur (t, 2); });
        EXPECT_TRUE (samePixels (twoOnTarget, imageLevel));
        // At this radius the box and the Gaussian entry points have to give identical bytes, not
        // just similar ones.
        EXPECT_TRUE (samePixels (onTargetCopy (source, [] (auto& t) { ImageEffects::boxBlur (t, 10); }),
                                 onTargetCopy (source, [] (auto& t) { ImageEffects::gaussianBlur (t, 10); })));

        // A negative radius reads as the largest.
        auto negative = source.createCopy(), largest = source.createCopy();
        ImageEffects::applyBlur (negative, -3);
        ImageEffects::applyBlur (largest, 254);
        EXPECT_TRUE (samePixels (negative, largest));
    }

    // Alpha is blurred with the colours.
    auto argb = makeFilledImage (juce::Image::ARGB, 5, 5, { 0, 0, 0, 0 });
    setBytes (argb, 2, 2, { 255, 255, 255, 255 });
    ImageEffects::applyBlur (argb, 2);
    // Colour that spread into a neighbour whose alpha stayed 0 would not be valid premultiplied
    // data, so alpha has to spread too.
    EXPECT_GT (bytesAt (argb, 3, 2)[3], 0);
    EXPECT_LT (bytesAt (argb, 2, 2)[3], 255);
}

TEST (FilterEffects, TheMaskKeepsThePixelsInsideThePathAndScalesEveryByte)
{
    juce::Path leftHalf;
    leftHalf.addRectangle (0.0f, 0.0f, 10.0f, 20.0f);
    const PixelBytes opaque { 40, 100, 200, 255 }, cleared { 0, 0, 0, 0 };

    // In the last case the path is 7.5 wide and the scale 2, so it covers 15 pixels. Pixel 14 is
    // therefore inside and stays opaque, while an unscaled path would have cleared it.
    const struct { const char* name; juce::Path path; bool invert; float scale; PixelBytes left, right; } cases[] = {
        { "inside kept",            leftHalf,     false, 1.0f, opaque, cleared },
        { "inverted",               leftHalf,     true,  1.0f, cleared, opaque },
        { "empty path",             juce::Path(), false, 1.0f, cleared, cleared },
        { "empty path inverted",    juce::Path(), true,  1.0f, opaque, opaque },
        { "scaled by the target",   [] { juce::Path p; p.addRectangle (0.0f, 0.0f, 7.5f, 10.0f); return p; }(), false, 2.0f, opaque, opaque },
    };

    for (const auto& c : cases)
    {
        auto image = makeFilledImage (juce::Image::ARGB, 20, 20, opaque);
        ImageEffects::ScratchStack stack;

        {
            ImageEffects::ImageTarget target (&stack, image, c.scale);
            ImageEffects::applyMask (target, c.path, c.invert, false);
        }

        EXPECT_EQ (bytesAt (image, 2, 5), c.left) << c.name;
        EXPECT_EQ (bytesAt (image, c.scale == 1.0f ? 15 : 14, 5), c.right) << c.name;
        // This holds for the empty path too, so even a mask that covers nothing uses one
        // single-channel scratch image.
        EXPECT_EQ (stack.size(), 1) << "the mask takes a scratch image";
        EXPECT_EQ (stack[0]->image.getFormat(), juce::Image::SingleChannel);
    }

    // An anti-aliased edge scales all four bytes alike, so the pixel stays premultiplied.
    juce::Path halfPixel;
    // The right edge at 2.5 cuts through column 2, which is half covered, so its bytes must land
    // between 0 and 200.
    halfPixel.addRectangle (0.0f, 0.0f, 2.5f, 4.0f);
    auto image = makeFilledImage (juce::Image::ARGB, 4, 4, { 200, 200, 200, 200 });
    ImageEffects::ScratchStack stack;
    ImageEffects::ImageTarget target (&stack, image, 1.0f);
    ImageEffects::applyMask (target, halfPixel, false, false);
    const auto edge = bytesAt (image, 2, 1);
    EXPECT_GT (edge[3], 0);
    EXPECT_LT (edge[3], 200);
    // Colour and alpha both start at 200, so they stay equal only if they are scaled by the same
    // coverage.
    EXPECT_EQ (edge[0], edge[3]);
}

TEST (FilterEffects, NoiseAddsOneOffsetToTheThreeColourBytes)
{
    // An offset of at most 64 keeps 100 between 36 and 164, so no byte is clipped and the three
    // colours can be compared exactly.
    const auto source = makeFilledImage (juce::Image::ARGB, 16, 16, { 100, 100, 100, 255 });

    EXPECT_TRUE (samePixels (onTargetCopy (source, [] (auto& t) { ImageEffects::applyNoise (t, 0.0f); }), source));

    const auto noisy = onTargetCopy (source, [] (auto& t) { ImageEffects::applyNoise (t, 0.5f); });
    int numChanged = 0;

    for (int y = 0; y < 16; ++y)
    {
        for (int x = 0; x < 16; ++x)
        {
            const auto b = bytesAt (noisy, x, y);
            EXPECT_EQ (b[0], b[1]);
            EXPECT_EQ (b[1], b[2]);
            EXPECT_EQ (b[3], 255);
            EXPECT_LE (std::abs (b[0] - 100), 64);
            numChanged += b[0] != 100 ? 1 : 0;
        }
    }

    // The noise is random and an offset may be 0, so only a loose share of the 256 pixels is
    // required to change.
    EXPECT_GT (numChanged, 100);

    // Amounts that are no number add nothing.
    EXPECT_TRUE (samePixels (onTargetCopy (source, [] (auto& t) { ImageEffects::applyNoise (t, std::nanf ("")); }), source));
}

TEST (FilterEffects, ResizeKeepsTheFormatAndResamplesTheStoredBytes)
{
    for (auto format : { juce::Image::ARGB, juce::Image::RGB, juce::Image::SingleChannel })
    {
        const auto source = makeFilledImage (format, 7, 5, { 80, 90, 100, 255 });

        // The sizes cover shrinking, enlarging and the smallest possible result.
        for (auto size : { juce::Point<int> (3, 2), juce::Point<int> (15, 11), juce::Point<int> (1, 1) })
        {
            const auto result = ImageEffects::resize (source, size.x, size.y);
            ASSERT_TRUE (result.isValid());
            EXPECT_EQ (result.getFormat(), format);
            EXPECT_EQ (result.getWidth(), size.x);
            EXPECT_EQ (result.getHeight(), size.y);
            // The last pixel is the one where sampling beyond the source's edge would show first.
            EXPECT_EQ (bytesAt (result, size.x - 1, size.y - 1), bytesAt (source, 0, 0)) << "a flat image stays flat";
        }
    }

    // A ramp stays a ramp.
    auto ramp = makeFilledImage (juce::Image::RGB, 2, 1, { 0, 0, 0, -1 });
    setBytes (ramp, 1, 0, { 255, 255, 255, -1 });
    const auto wide = ImageEffects::resize (ramp, 8, 1);

    for (int x = 1; x < 8; ++x)
        EXPECT_GE (bytesAt (wide, x, 0)[0], bytesAt (wide, x - 1, 0)[0]) << x;

    // The ends need only stay within about a quarter of the range of the source's 0 and 255, which
    // leaves room for interpolation.
    EXPECT_LT (bytesAt (wide, 0, 0)[0], 64);
    EXPECT_GT (bytesAt (wide, 7, 0)[0], 191);

    const auto half = ImageEffects::rescale (makeFilledImage (juce::Image::ARGB, 3, 3, { 1, 1, 1, 1 }), 0.5f);
    // 3 * 0.5 is 1.5, and the size becomes 2 rather than being cut down to 1.
    EXPECT_EQ (half.getWidth(), 2);
    EXPECT_EQ (half.getHeight(), 2);

    // Sizes that cannot be made give an invalid image instead of a failure, so callers have to
    // check isValid.
    EXPECT_FALSE (ImageEffects::resize (juce::Image(), 4, 4).isValid());
    EXPECT_FALSE (ImageEffects::resize (ramp, 0, 4).isValid());
    EXPECT_FALSE (ImageEffects::rescale (ramp, std::numeric_limits<float>::infinity()).isValid());
}

} // namespace orvo::testing
