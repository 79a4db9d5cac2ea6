/*
 * Compares buttons that keep JUCE's shadow with buttons given a ShapeButtonShadow, by painting
 * both into images and reading the pixels. From three pixels a side upwards the two must look
 * identical; below that nothing may be painted outside the button.
 */
#include "engine/foundation/ui/ShapeButtonShadow.h"

#include <gtest/gtest.h>

namespace
{
    struct ShadowedButton : public juce::ShapeButton
    {
        ShadowedButton (int width, int height, bool ownShadow)
            : juce::ShapeButton ("b", juce::Colours::red, juce::Colours::red, juce::Colours::red)
        {
            juce::Path square;
            square.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
            // The last argument turns on JUCE's own shadow, which sets the component effect.
            // applyTo must come afterwards, or this call would replace the effect it installs.
            setShape (square, false, false, true);

            if (! ownShadow)
                orvo::ShapeButtonShadow::applyTo (*this);

            setSize (width, height);
        }
    };

    juce::Image paint (juce::Component& c)
    {
        // Leaves a clear margin of 4 pixels on each side, so that a shadow spilling over the
        // button's edge is caught in the image.
        juce::Image image (juce::Image::ARGB, c.getWidth() + 8, c.getHeight() + 8, true);
        juce::Graphics g (image);
        g.setOrigin ({ 4, 4 });
        c.paintEntireComponent (g, false);
        return image;
    }

    // Walks the size of the first image only, so both must be equally large, as they are when
    // painted from buttons of the same size.
    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }
}

TEST (ShapeButtonShadow, ReplacesTheButtonsOwnShadow)
{
    ShadowedButton own (20, 20, true), ours (20, 20, false);

    EXPECT_EQ (dynamic_cast<orvo::ShapeButtonShadow*> (own.getComponentEffect()), nullptr);
    EXPECT_NE (dynamic_cast<orvo::ShapeButtonShadow*> (ours.getComponentEffect()), nullptr);
}

TEST (ShapeButtonShadow, AButtonOfThreePixelsAndMoreLooksAsWithJucesShadow)
{
    for (auto [w, h] : { std::pair { 3, 3 }, { 3, 40 }, { 40, 3 }, { 24, 16 } })
    {
        ShadowedButton own (w, h, true), ours (w, h, false);
        EXPECT_TRUE (samePixels (paint (own), paint (ours))) << w << " x " << h;
    }
}

TEST (ShapeButtonShadow, AButtonOfOneOrTwoPixelsPaintsOnlyInsideItself)
{
    // JUCE's blur reads and writes past images this narrow: the sanitizer build catches that.
    for (auto [w, h] : { std::pair { 1, 1 }, { 2, 2 }, { 1, 40 }, { 40, 2 }, { 2, 300 } })
    {
        ShadowedButton button (w, h, false);
        const auto image = paint (button);
        // The button's area within the image, moved by the same 4 pixels as the origin in paint().
        const juce::Rectangle<int> inside (4, 4, w, h);
        int outsidePixels = 0;

        // One narrow side is enough for this rule, so 1 by 40 and 40 by 2 are tried as well as the
        // small squares.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (! inside.contains (x, y) && ! image.getPixelAt (x, y).isTransparent())
                    ++outsidePixels;

        EXPECT_EQ (outsidePixels, 0) << w << " x " << h;
    }
}
