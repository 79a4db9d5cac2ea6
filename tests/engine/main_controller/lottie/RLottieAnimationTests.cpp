/*
 * Checks how RLottieManager unpacks stored animation text and how RLottieAnimation loads, clamps,
 * scales and draws it. The sample is a red square that moves along one row, so a frame is
 * recognised by where red pixels are and where the image is clear. The manager must be initialised
 * before an animation is built with it, which the fixture does in its constructor.
 */
#include "engine/foundation/compression/ZCompressor.h"
#include "engine/main_controller/lottie/RLottieAnimation.h"
#include "tests/engine/main_controller/support/MiscLottieTestAnimation.h"

#include <gtest/gtest.h>

using namespace orvo;
using orvo::testing::MovingSquare;
using orvo::testing::getMovingSquareAnimation;

namespace
{

/** The stored form of a text: a zstd frame without dictionary at level 19, as memory-block text. */
juce::String compressToText (const juce::String& text)
{
    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (2, 19);
    juce::MemoryBlock frame;
    EXPECT_TRUE (compressor.compress (text, frame).wasOk());
    // JUCE writes a memory block as its size in bytes, a point and the encoded bytes. The
    // malformed texts in the tests below imitate this form.
    return frame.toBase64Encoding();
}

// The limits leave room for rounding and smoothing in the renderer, so an exact red is not needed.
bool isRed (juce::Colour c)
{
    return c.getAlpha() > 200 && c.getRed() > 200 && c.getGreen() < 50 && c.getBlue() < 50;
}

/** The animation's current frame drawn into an image of its size. */
juce::Image drawFrame (RLottieAnimation& animation)
{
    juce::Image image (juce::Image::ARGB, MovingSquare::size, MovingSquare::size, true);
    juce::Graphics g (image);
    animation.render (g, {});
    return image;
}

class RLottieAnimationTest  : public ::testing::Test
{
protected:
    RLottieAnimationTest()  { manager.init(); }

    // Outlives the animations, which are locals of the test bodies and are given a pointer to it.
    RLottieManager manager;
};

//==============================================================================
TEST (RLottieManager, StartsUninitialisedUntilInitSucceeds)
{
    RLottieManager manager;

    EXPECT_TRUE (manager.getInitResult().failed());
    EXPECT_EQ (manager.getInitResult().getErrorMessage(),
               juce::String ("This Manager is not initialised. Call init() before using it"));

    EXPECT_TRUE (manager.init().wasOk());
    EXPECT_TRUE (manager.getInitResult().wasOk());
}

TEST (RLottieManager, DecompressIfNeededExpandsOnlyTheStoredForm)
{
    const auto json = getMovingSquareAnimation();
    EXPECT_EQ (RLottieManager::decompressIfNeeded (compressToText (json)), json);

    // Takes the 13 characters without the terminator. Its text form has a correct size and
    // encoding, so only the missing zstd frame tells it from a real stored form.
    juce::MemoryBlock notAFrame ("no zstd frame", 13);

    // Everything that is no stored form comes back unchanged, whatever its size claims.
    const juce::String unchanged[] = {
        json,
        "{ broken json",
        "",
        "plain text",
        notAFrame.toBase64Encoding(),
        "-1.abcd",
        "4000000000.abcd",
        "99999999999999999999999999.abcd",
        ".abcd",
    };

    // The sizes cover a negative one, one beyond an int, one beyond 64 bits and none at all before
    // the point. The input must come back in each case rather than an empty text.
    for (const auto& text : unchanged)
        EXPECT_EQ (RLottieManager::decompressIfNeeded (text), text) << text;
}

//==============================================================================
TEST_F (RLottieAnimationTest, LoadsItsFramesRateAndSize)
{
    RLottieAnimation animation (&manager, getMovingSquareAnimation());

    ASSERT_TRUE (animation.isValid());
    EXPECT_EQ (animation.getNumFrames(), MovingSquare::numFrames);
    EXPECT_DOUBLE_EQ (animation.getFrameRate(), MovingSquare::frameRate);
    EXPECT_EQ (animation.getCurrentFrame(), 0);
    // Before any scale or size is set, the canvas has the animation's own size.
    EXPECT_EQ (animation.getCanvas().getBounds(), juce::Rectangle<int> (MovingSquare::size, MovingSquare::size));
}

TEST_F (RLottieAnimationTest, TheStoredFormLoadsLikeItsJson)
{
    RLottieAnimation animation (&manager, compressToText (getMovingSquareAnimation()));

    ASSERT_TRUE (animation.isValid());
    EXPECT_EQ (animation.getNumFrames(), MovingSquare::numFrames);
}

TEST_F (RLottieAnimationTest, RendersTheSquareWhereTheFrameHasIt)
{
    RLottieAnimation animation (&manager, getMovingSquareAnimation());

    auto first = drawFrame (animation);
    EXPECT_TRUE (isRed (first.getPixelAt (MovingSquare::firstX, MovingSquare::y)));
    EXPECT_EQ (first.getPixelAt (MovingSquare::lastX, MovingSquare::y).getAlpha(), 0);

    // Frames count from 0, so the last one drawn is one less than the number of frames.
    animation.setFrame (MovingSquare::numFrames - 1);
    auto last = drawFrame (animation);
    EXPECT_TRUE (isRed (last.getPixelAt (MovingSquare::lastX, MovingSquare::y)));
    EXPECT_EQ (last.getPixelAt (MovingSquare::firstX, MovingSquare::y).getAlpha(), 0);

    // The frame past the last, where the clamp allows it, shows the last frame.
    animation.setFrame (MovingSquare::numFrames);
    auto end = drawFrame (animation);
    EXPECT_TRUE (isRed (end.getPixelAt (MovingSquare::lastX, MovingSquare::y)));
}

TEST_F (RLottieAnimationTest, FramePastTheLastShowsTheLastOneWhenDrawnStraightAway)
{
    // Straight from the first frame, with no other frame drawn in between.
    RLottieAnimation animation (&manager, getMovingSquareAnimation());
    // Leaves the square of frame 0 on the canvas. If the later draw did nothing, that old square
    // would still be at firstX, where the last check expects a clear pixel.
    drawFrame (animation);

    animation.setFrame (MovingSquare::numFrames);
    auto end = drawFrame (animation);

    EXPECT_TRUE (isRed (end.getPixelAt (MovingSquare::lastX, MovingSquare::y)));
    EXPECT_EQ (end.getPixelAt (MovingSquare::firstX, MovingSquare::y).getAlpha(), 0);
}

TEST_F (RLottieAnimationTest, FramesAreClampedToTheNumberOfFrames)
{
    struct Case { int requested, expected; };
    // The upper limit is the number of frames itself, 10, not the last index 9: 10 stays, 11
    // becomes 10, and -5 becomes 0.
    const Case cases[] = { { -5, 0 }, { 0, 0 }, { 4, 4 }, { 10, 10 }, { 11, 10 }, { 1000, 10 } };

    RLottieAnimation animation (&manager, getMovingSquareAnimation());

    for (const auto& c : cases)
    {
        animation.setFrame (c.requested);
        EXPECT_EQ (animation.getCurrentFrame(), c.expected) << c.requested;
    }
}

TEST_F (RLottieAnimationTest, TheCanvasHasTheScaledSizeAndIsDrawnAtTheSize)
{
    RLottieAnimation animation (&manager, getMovingSquareAnimation());

    animation.setScaleFactor (2.0f);
    EXPECT_EQ (animation.getCanvas().getWidth(), 2 * MovingSquare::size);

    // The scale factor of 2 stays in force: a size of 32 gives a canvas of 64, while the bounds
    // remain at 32.
    animation.setSize (32, 32);
    EXPECT_EQ (animation.getCanvas().getBounds(), juce::Rectangle<int> (64, 64));
    EXPECT_EQ (animation.getBounds(), juce::Rectangle<int> (32, 32));

    // Drawn at half the canvas: the square at frame 0 is centred at (8, 16) of the 32 x 32 area.
    juce::Image image (juce::Image::ARGB, 32, 32, true);
    {
        juce::Graphics g (image);
        animation.render (g, {});
    }

    EXPECT_TRUE (isRed (image.getPixelAt (8, 16)));
    EXPECT_EQ (image.getPixelAt (24, 16).getAlpha(), 0);

    // An empty size leaves nothing to draw into, and the animation counts as invalid from then on.
    animation.setSize (0, 0);
    EXPECT_FALSE (animation.isValid());
}

TEST_F (RLottieAnimationTest, TextThatIsNoAnimationGivesAnInvalidOne)
{
    // The texts fail at different stages. "12.abcdefgh" claims 12 bytes, but eight characters of
    // six bits hold only six. The last two are proper stored forms that unpack well, so their
    // content has to be turned down by the loading itself.
    const juce::String texts[] = {
        "",
        "{ \"not\": \"lottie\" ",
        "{}",
        "garbage",
        "12.abcdefgh",
        compressToText ("{\"v\":\"5.5.2\"}trailing"),
        compressToText ("plain words"),
    };

    for (const auto& text : texts)
    {
        RLottieAnimation animation (&manager, text);
        EXPECT_FALSE (animation.isValid()) << text;
        EXPECT_EQ (animation.getNumFrames(), 0) << text;

        animation.setFrame (3);
        // With no frames, the clamp leaves 0 as the only position.
        EXPECT_EQ (animation.getCurrentFrame(), 0);

        juce::Image image (juce::Image::ARGB, 8, 8, true);
        juce::Graphics g (image);
        // Has no expectation of its own: drawing an invalid animation just has to return.
        animation.render (g, {});
    }
}

TEST (RLottieAnimation, NothingLoadsWithoutAnInitialisedManager)
{
    RLottieManager uninitialised;

    // A manager that was never initialised and no manager at all are both answered with an invalid
    // animation, even for good JSON.
    EXPECT_FALSE (RLottieAnimation (&uninitialised, getMovingSquareAnimation()).isValid());
    EXPECT_FALSE (RLottieAnimation (nullptr, getMovingSquareAnimation()).isValid());
}

} // namespace

TEST_F (RLottieAnimationTest, FrameCountsBeyondAnIntStayPositiveAndReachableFromTheTimeline)
{
    // An "op" past the int range once wrapped the count negative: the animation then stood
    // still at frame 0 and a timeline could not move it.
    const char* endFrames[] = { "1e12", "3e9", "2147483648" };

    // The last value is the smallest that no longer fits an int; the others lie further out and
    // use an exponent.
    for (auto* endFrame : endFrames)
    {
        // If the searched text were not in the sample, replace() would change nothing and the
        // count would stay at 10, so the check of the count also proves that the new end frame
        // went in.
        RLottieAnimation animation (&manager, getMovingSquareAnimation().replace ("\"ip\":0,\"op\":10,\"w\"",
                                                                              "\"ip\":0,\"op\":" + juce::String (endFrame) + ",\"w\""));
        ASSERT_TRUE (animation.isValid()) << endFrame;
        EXPECT_EQ (animation.getNumFrames(), RLottieAnimation::maxNumFrames) << endFrame;

        // The largest possible request is clamped to the frame count, which lies below the int
        // limit, so adding one to the current frame cannot overflow.
        animation.setFrame (std::numeric_limits<int>::max());
        EXPECT_EQ (animation.getCurrentFrame(), RLottieAnimation::maxNumFrames) << endFrame;
        EXPECT_LT (animation.getCurrentFrame(), std::numeric_limits<int>::max()) << "one more frame must still fit";
    }
}
