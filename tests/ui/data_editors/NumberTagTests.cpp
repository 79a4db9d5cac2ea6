#include "ui/data_editors/NumberTag.h"
#include "ui/data_editors/LatoFonts.h"

#include <gtest/gtest.h>

using namespace orvo;

namespace
{
    /** Counts how many pixels of the image are not transparent. */
    int countPaintedPixels (const juce::Image& image)
    {
        int painted = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    ++painted;

        return painted;
    }

    juce::Image paintTag (NumberTag& tag)
    {
        juce::Image image (juce::Image::ARGB, tag.getWidth(), tag.getHeight(), true);
        juce::Graphics g (image);
        tag.paint (g);
        return image;
    }
}

TEST (NumberTag, TheBadgeSitsInTheTopRightCornerInsetByTheOffset)
{
    struct Case { juce::Rectangle<int> area; juce::Rectangle<int> badge; };

    const Case cases[] = {
        { { 0, 0, 100, 40 }, { 83, 3, 14, 14 } },
        { { 10, 20, 100, 40 }, { 93, 23, 14, 14 } },
        { { 0, 0, 5, 40 }, { 3, 3, 0, 14 } },      // narrower than twice the offset
        { { 0, 0, 10, 10 }, { 3, 3, 4, 4 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (NumberTag::getBadgeArea (c.area, 3, 14), c.badge) << c.area.toString();
}

TEST (NumberTag, OnlyPositiveNumbersAreDrawnAndOnlyInsideTheBadge)
{
    NumberTag tag (3.0f, 14.0f, juce::Colour (0xff90ffb1));
    tag.setBounds (0, 0, 100, 40);
    bool clicksOnTag = true, clicksOnChildren = true;
    tag.getInterceptsMouseClicks (clicksOnTag, clicksOnChildren);
    EXPECT_FALSE (clicksOnTag || clicksOnChildren);

    for (auto n : { 0, -3 })
    {
        tag.setNumber (n);
        EXPECT_EQ (countPaintedPixels (paintTag (tag)), 0) << n;
    }

    tag.setNumber (4);
    auto image = paintTag (tag);
    EXPECT_GT (countPaintedPixels (image), 0);

    // Nothing in the left half: the badge and its shadow stay in the top-right corner.
    EXPECT_EQ (countPaintedPixels (image.getClippedImage ({ 0, 0, 60, 40 })), 0);
}

TEST (NumberTag, ALookAndFeelWithoutTheTagsDrawingHidesTheBadge)
{
    NumberTag tag (3.0f, 14.0f, juce::Colour (0xff90ffb1));
    tag.setBounds (0, 0, 100, 40);
    tag.setNumber (2);

    juce::LookAndFeel_V4 plain;
    tag.setLookAndFeel (&plain);
    EXPECT_EQ (countPaintedPixels (paintTag (tag)), 0);
    tag.setLookAndFeel (nullptr);
}

// The digits come in the built-in bold face, so that the badge reads the same on every
// machine: the fully inked pixels inside the outline are those of that face's text.
TEST (NumberTag, TheNumberIsDrawnInTheBuiltInBoldFace)
{
    const juce::Colour colour (0xff90ffb1);
    NumberTag tag (3.0f, 14.0f, colour);
    tag.setBounds (0, 0, 100, 40);
    tag.setNumber (8);
    const auto image = paintTag (tag);

    const auto badge = NumberTag::getBadgeArea (tag.getLocalBounds(), 3, 14);
    juce::Image reference (juce::Image::ARGB, 100, 40, true);
    {
        juce::Graphics g (reference);
        g.setColour (colour);
        g.setFont (LatoFonts::getBold (14.0f));
        g.drawText ("8", badge, juce::Justification::centred, false);
    }

    const auto inside = badge.reduced (2);
    int inked = 0, mismatches = 0;

    for (int y = inside.getY(); y < inside.getBottom(); ++y)
    {
        for (int x = inside.getX(); x < inside.getRight(); ++x)
        {
            // Only the glyphs' cores and clear background count: the shadow under the text
            // shifts the anti-aliased edges.
            const auto p = image.getPixelAt (x, y);
            const auto tagInk = p.getAlpha() > 230 && p.getGreen() - p.getRed() > 60;
            const auto referenceAlpha = reference.getPixelAt (x, y).getAlpha();

            inked += referenceAlpha > 230 ? 1 : 0;
            mismatches += (referenceAlpha > 230 && ! tagInk) || (referenceAlpha == 0 && tagInk) ? 1 : 0;
        }
    }

    EXPECT_GT (inked, 10);
    EXPECT_EQ (mismatches, 0) << inked;
}
