/*
 * Checks the pixel size the helper derives from a context's scale, and that points and vertical
 * lines given in a child's coordinates land on whole pixels of the parent's image.
 */
#include "ui/data_editors/PixelSnapHelper.h"

#include <gtest/gtest.h>

using lattix::PixelSnapHelper;

TEST (PixelSnapHelper, PixelSizeFollowsTheContextScale)
{
    struct Case { float scale; bool chain; float expected; };
    // Without the chain flag the expected size is the whole part of the scale divided by the
    // scale, such as 2 / 2.5 = 0.8, but a scale of 0.5 expects 1.
    const Case cases[] = { { 1.0f, true, 1.0f }, { 2.0f, true, 0.5f }, { 1.5f, true, 1.0f / 1.5f },
                           { 1.5f, false, 1.0f / 1.5f }, { 2.5f, false, 2.0f / 2.5f }, { 0.5f, false, 1.0f } };

    for (const auto& c : cases)
    {
        juce::Image image (juce::Image::ARGB, 8, 8, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (c.scale));
        EXPECT_NEAR (PixelSnapHelper::getPixelSizeFor (g, c.chain), c.expected, 1.0e-5f) << c.scale << " " << c.chain;
    }
}

TEST (PixelSnapHelper, LinesLandOnWholePixelsOfTheTopLevelComponent)
{
    juce::Component parent, child;
    parent.setBounds (0, 0, 40, 20);
    parent.addAndMakeVisible (child);
    child.setBounds (3, 0, 30, 20);

    juce::Image image (juce::Image::ARGB, 40, 20, true);
    juce::Graphics g (image);
    // The origin matches the child's x in the parent, so 7.4 in the child is 10.4 in the image and
    // snaps to column 10.
    g.setOrigin (3, 0);
    g.setColour (juce::Colours::white);

    const PixelSnapHelper snapper (g, child);
    EXPECT_EQ (snapper.snap ({ 4.4f, 2.6f }), juce::Point<float> (4.0f, 3.0f));

    // a line between pixels would blur over two columns; snapped it fills one
    snapper.drawVerticalLine (7.4f, 0.0f, 20.0f);

    EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (11, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (9, 10).getAlpha(), 0);
}
