/*
 * Checks the timed fade of scroll bars and the look and feel the fader lends them. The fixture
 * registers two bars with one fader, and tick() calls timerCallback directly, so the fade advances
 * without waiting for real time. The timer interval shows the phase: 500 ms while resting, 30 ms
 * while fading.
 */
#include "engine/foundation/ui/ScrollbarFader.h"

#include <gtest/gtest.h>

namespace
{
    // Component opacity is stored in 1/255 steps.
    constexpr float alphaTolerance = 0.5f / 255.0f + 1.0e-6f;

    struct ScrollbarFaderTest : public ::testing::Test
    {
        ScrollbarFaderTest()
        {
            // Only 10 of 100 units are visible, so both bars have something to scroll, which
            // scrollBarMoved needs before it shows them again.
            for (auto* bar : { &first, &second })
            {
                bar->setRangeLimits (0.0, 100.0);
                bar->setCurrentRange (0.0, 10.0);
                fader.addScrollBarToAnimate (*bar);
            }
        }

        void tick (int numTicks)
        {
            for (int i = 0; i < numTicks; ++i)
                fader.timerCallback();
        }

        // The fader is declared after the bars and so destroyed first, while the bars it hands
        // their look and feel back to still exist.
        juce::ScrollBar first { true }, second { false };
        orvo::ScrollbarFader fader;
    };
}

TEST_F (ScrollbarFaderTest, BarsFadeToTheMinimumInEighteenTicksAndStop)
{
    fader.startFadeOut();
    EXPECT_EQ (fader.getTimerInterval(), 500);
    EXPECT_FLOAT_EQ (first.getAlpha(), 1.0f);

    tick (1);
    EXPECT_EQ (fader.getTimerInterval(), 30);

    // That makes 17 ticks, one short of the end. Going from 1.0 to 0.1 in 18 ticks is 0.05 a tick
    // on average.
    tick (16);
    EXPECT_TRUE (fader.isTimerRunning());
    EXPECT_GT (first.getAlpha(), 0.1f + alphaTolerance);

    tick (1);
    EXPECT_FALSE (fader.isTimerRunning());
    EXPECT_NEAR (first.getAlpha(), 0.1f, 2.0f * alphaTolerance);
    EXPECT_FLOAT_EQ (second.getAlpha(), first.getAlpha());

    tick (3);
    EXPECT_NEAR (first.getAlpha(), 0.1f, 2.0f * alphaTolerance);
}

TEST_F (ScrollbarFaderTest, MovingABarShowsAllBarsAndRestartsTheRest)
{
    fader.startFadeOut();
    tick (5);
    ASSERT_LT (second.getAlpha(), 1.0f);

    fader.scrollBarMoved (&first, 5.0);

    EXPECT_FLOAT_EQ (first.getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (second.getAlpha(), 1.0f);
    EXPECT_EQ (fader.getTimerInterval(), 500);
}

TEST_F (ScrollbarFaderTest, MovingABarWithNothingToScrollKeepsTheFade)
{
    fader.startFadeOut();
    tick (5);
    const auto faded = first.getAlpha();

    // The visible range now equals the whole range, so this bar has nothing to scroll and its move
    // must not interrupt the fade.
    second.setCurrentRange (0.0, 100.0);
    fader.scrollBarMoved (&second, 0.0);

    EXPECT_FLOAT_EQ (first.getAlpha(), faded);
    EXPECT_EQ (fader.getTimerInterval(), 30);
}

TEST_F (ScrollbarFaderTest, TicksChangeNothingOnceTheFirstBarIsGone)
{
    auto bar = std::make_unique<juce::ScrollBar> (true);
    orvo::ScrollbarFader otherFader;
    juce::ScrollBar survivor (true);
    otherFader.addScrollBarToAnimate (*bar);
    otherFader.addScrollBarToAnimate (survivor);
    otherFader.startFadeOut();

    bar = nullptr;
    otherFader.timerCallback();
    EXPECT_FLOAT_EQ (survivor.getAlpha(), 1.0f);
}

TEST (ScrollbarFader, DestructionGivesTheBarsTheirLookAndFeelBack)
{
    juce::ScrollBar bar (true);
    auto& defaultLaf = bar.getLookAndFeel();

    {
        orvo::ScrollbarFader fader;
        fader.addScrollBarToAnimate (bar);
        EXPECT_NE (&bar.getLookAndFeel(), &defaultLaf);
    }

    EXPECT_EQ (&bar.getLookAndFeel(), &defaultLaf);
}

TEST (ScrollbarFader, FadedBarDrawsATranslucentThumbOnAnEmptyTrack)
{
    orvo::ScrollbarFader fader;
    juce::ScrollBar bar (true);
    bar.setBounds (0, 0, 12, 100);
    bar.setRangeLimits (0.0, 100.0);
    // Half of the range is visible from the start, so the thumb lies in the upper half: y = 25
    // hits it and y = 75 hits the bare track.
    bar.setCurrentRange (0.0, 50.0);
    fader.addScrollBarToAnimate (bar);

    juce::Image image (juce::Image::ARGB, 12, 100, true);
    {
        juce::Graphics g (image);
        // Passing true ignores the component's own opacity, so the 0.3 measured below comes from
        // the drawing itself.
        bar.paintEntireComponent (g, true);
    }

    const auto thumb = image.getPixelAt (6, 25);
    EXPECT_NEAR (thumb.getFloatAlpha(), 0.3f, 0.02f);
    EXPECT_EQ (thumb.getRed(), 255);

    EXPECT_EQ (image.getPixelAt (6, 75).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (1, 25).getAlpha(), 0) << "the thumb is inset from the edge";
}
