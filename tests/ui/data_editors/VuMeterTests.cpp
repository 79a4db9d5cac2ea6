/*
 * Feeds peaks to a meter and reads back the stored levels or the painted pixels. The stereo tests
 * read levels between -100 and 0, in decibels or linear, while the mono test reads plain gains.
 * Call order matters, since the level after setPeak can depend on the one before it.
 */
#include "ui/data_editors/VuMeter.h"

#include <gtest/gtest.h>

using namespace orvo;

TEST (VuMeter, AStereoPeakFallsThreeDecibelsPerUpdate)
{
    VuMeter m (0.0f, 0.0f, VuMeter::StereoHorizontal);
    m.setType (VuMeter::StereoHorizontal);
    EXPECT_EQ (m.getLeftLevel(), -100.0f);

    m.setPeak (1.0f, 1.0f);
    EXPECT_EQ (m.getLeftLevel(), 0.0f);

    // Silence lowers the level by 3 per call: 33 calls reach -99, and the 34th stops at the floor
    // of -100 instead of -102.
    for (int i = 1; i <= 40; ++i)
    {
        m.setPeak (0.0f, 0.0f);
        EXPECT_EQ (m.getLeftLevel(), juce::jmax (-100.0f, -3.0f * (float) i)) << i;
    }
}

TEST (VuMeter, StereoLevelsAreDecibelsOrLinear)
{
    struct Case { bool linear; float expected; };
    // A gain of 0.5 is 20 * log10 (0.5) = -6.0206 dB; in linear mode it lies halfway between -100
    // and 0.
    const Case cases[] = { { false, -6.0206f }, { true, -50.0f } };

    for (const auto& c : cases)
    {
        VuMeter m;
        m.setType (VuMeter::StereoVertical);
        m.setLinearMode (c.linear);
        m.setPeak (0.5f, 0.5f);
        EXPECT_NEAR (m.getLeftLevel(), c.expected, 0.001f);
        EXPECT_NEAR (m.getRightLevel(), c.expected, 0.001f);
    }
}

TEST (VuMeter, AMonoMeterStoresNoNegativeLevels)
{
    VuMeter m (0.3f, 0.0f, VuMeter::MonoVertical);
    m.setPeak (-0.5f);
    EXPECT_EQ (m.getLeftLevel(), 0.0f);
    m.setPeak (0.7f);
    EXPECT_EQ (m.getLeftLevel(), 0.7f);
}

TEST (VuMeter, TheMonoBarIsTransparentUntilItsLedColourIsSet)
{
    VuMeter m (1.0f, 0.0f, VuMeter::MonoHorizontal);
    m.setSize (100, 20);

    const auto paintAt = [&m] (int x, int y)
    {
        juce::Image image (juce::Image::ARGB, 100, 20, true);
        juce::Graphics g (image);
        m.paint (g);
        return image.getPixelAt (x, y);
    };

    EXPECT_EQ (paintAt (50, 10), juce::Colour (0xff000000)) << "only the background";

    m.setColour (VuMeter::ledColour, juce::Colours::white);
    EXPECT_GT (paintAt (50, 5).getBrightness(), 0.2f);

    // A level of 0.25 fills about 25 of the 100 pixels, so x = 75 stays black. Drawn from the
    // right, the bar covers roughly 75 to 100, which includes x = 90.
    m.setPeak (0.25f);
    EXPECT_EQ (paintAt (75, 10), juce::Colour (0xff000000)) << "beyond a quarter bar";

    m.setDrawFromRight (true);
    EXPECT_GT (paintAt (90, 5).getBrightness(), 0.2f) << "grows from the right";
}
