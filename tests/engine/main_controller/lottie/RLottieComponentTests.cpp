/*
 * Drives a component that shows a Lottie animation through loading, seeking, playing, stopping and
 * drawing. The fixture initialises the manager and sizes the component, then each test loads what
 * it needs: the moving square directly, or as the Base64 text of a compressed frame. Results are
 * read from the animation's own frame number and from the component's normalised position. The
 * playing test has to pump the message loop to see frames pass.
 */
#include "engine/foundation/compression/ZCompressor.h"
#include "engine/main_controller/lottie/RLottieComponent.h"
#include "tests/engine/main_controller/support/MiscLottieTestAnimation.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvo;
using orvo::testing::MovingSquare;
using orvo::testing::getMovingSquareAnimation;
using orvo::testing::runMessageLoopUntil;

namespace
{

class RLottieComponentTest  : public ::testing::Test
{
protected:
    RLottieComponentTest()
    {
        manager.init();
        component.setSize (MovingSquare::size, MovingSquare::size);
    }

    // Declared before the component, which is built with its address: members are destroyed in
    // reverse order, so the component goes first.
    RLottieManager manager;
    RLottieComponent component { &manager };
};

//==============================================================================
TEST_F (RLottieComponentTest, StartsWithoutAnimation)
{
    EXPECT_EQ (component.getAnimation(), nullptr);
    EXPECT_EQ (component.getCurrentFrameNormalised(), 0.0);

    component.setFrameNormalised (0.5);
    component.play();
    EXPECT_FALSE (component.isPlaying());
    EXPECT_EQ (component.getCurrentFrameNormalised(), 0.0);
}

TEST_F (RLottieComponentTest, LoadsTheStoredFormAtDoubleResolutionAndDrawsIt)
{
    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (2, 19);
    juce::MemoryBlock frame;
    ASSERT_TRUE (compressor.compress (getMovingSquareAnimation(), frame).wasOk());

    component.loadAnimation (frame.toBase64Encoding(), true);

    auto* animation = component.getAnimation();
    ASSERT_NE (animation, nullptr);
    ASSERT_TRUE (animation->isValid());
    EXPECT_EQ (animation->getScaleFactor(), 2.0f);
    EXPECT_EQ (animation->getCanvas().getWidth(), 2 * MovingSquare::size);
    EXPECT_EQ (animation->getCurrentFrame(), 0);

    // At scale 1.0 the snapshot has the component's size, so the square's own coordinates apply
    // although the canvas is twice as wide.
    const auto snapshot = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    const auto pixel = snapshot.getPixelAt (MovingSquare::firstX, MovingSquare::y);
    EXPECT_GT (pixel.getRed(), 200);
    EXPECT_LT (pixel.getGreen(), 50);
}

TEST_F (RLottieComponentTest, NormalisedFramesMapToTheNearestFrame)
{
    struct Case { double normalised; int frame; };
    // 0.26 lands at 2.6 on the ten-frame scale and must give 3, where cutting off would give 2.
    // 2.0 and -1.0 are clamped to the ends.
    const Case cases[] = { { 0.0, 0 }, { 0.5, 5 }, { 0.26, 3 }, { 1.0, 10 }, { 2.0, 10 }, { -1.0, 0 } };

    component.loadAnimation (getMovingSquareAnimation(), false);

    for (const auto& c : cases)
    {
        component.setFrameNormalised (c.normalised);
        EXPECT_EQ (component.getAnimation()->getCurrentFrame(), c.frame) << c.normalised;
        // The position read back is that of the frame shown, not the number passed in: 0.26 comes
        // back as 3 / numFrames.
        EXPECT_DOUBLE_EQ (component.getCurrentFrameNormalised(), c.frame / (double) MovingSquare::numFrames);
    }
}

TEST_F (RLottieComponentTest, LoadingStartsAgainAtTheFirstFrame)
{
    component.loadAnimation (getMovingSquareAnimation(), false);
    component.setFrameNormalised (0.7);

    component.loadAnimation (getMovingSquareAnimation(), false);
    EXPECT_EQ (component.getAnimation()->getCurrentFrame(), 0);
}

TEST_F (RLottieComponentTest, PlayingAdvancesAtTheFrameRateAndWraps)
{
    component.loadAnimation (getMovingSquareAnimation(), false);
    // Frame 8 is close to the end, so both the next frame and the wrap to 0 come soon.
    component.setFrameNormalised (0.8);

    component.play();
    ASSERT_TRUE (component.isPlaying());

    auto* animation = component.getAnimation();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return animation->getCurrentFrame() == 9; }));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return animation->getCurrentFrame() == 0; }));

    component.stop();
    EXPECT_FALSE (component.isPlaying());

    const auto stoppedAt = animation->getCurrentFrame();
    orvo::testing::runMessageLoopFor (100);
    EXPECT_EQ (animation->getCurrentFrame(), stoppedAt);
}

TEST_F (RLottieComponentTest, AnInvalidAnimationDoesNotPlayOrCrash)
{
    component.loadAnimation ("not an animation", true);

    // Text that can't be loaded still leaves an animation object, so a null check is not enough:
    // callers must ask isValid().
    ASSERT_NE (component.getAnimation(), nullptr);
    EXPECT_FALSE (component.getAnimation()->isValid());

    component.play();
    EXPECT_FALSE (component.isPlaying());
    EXPECT_EQ (component.getCurrentFrameNormalised(), 0.0);

    component.createComponentSnapshot (component.getLocalBounds());
}

} // namespace
