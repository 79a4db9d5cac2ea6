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
    juce::Image reference (juce::Image::ARGB, 100, 40, true), outline (juce::Image::ARGB, 100, 40, true);
    {
        juce::Graphics g (reference);
        g.setColour (colour);
        g.setFont (LatoFonts::getBold (14.0f));
        g.drawText ("8", badge, juce::Justification::centred, false);

        // the outline is as white as the digits: its rounded corners reach inside
        juce::Graphics o (outline);
        o.setColour (juce::Colours::white);
        o.drawRoundedRectangle (badge.reduced (1).toFloat(), 4.0f, 1.0f);
    }

    const auto inside = badge.reduced (2);
    int inked = 0, mismatches = 0;

    for (int y = inside.getY(); y < inside.getBottom(); ++y)
    {
        for (int x = inside.getX(); x < inside.getRight(); ++x)
        {
            if (outline.getPixelAt (x, y).getAlpha() != 0)
                continue;

            // Only the glyphs' cores and clear background count: the shadow under the text
            // shifts the anti-aliased edges. The whitish digits lift the red of the green tint.
            const auto tagInk = image.getPixelAt (x, y).getRed() > 220;
            const auto referenceAlpha = reference.getPixelAt (x, y).getAlpha();

            inked += referenceAlpha > 230 ? 1 : 0;
            mismatches += (referenceAlpha > 230 && ! tagInk) || (referenceAlpha == 0 && tagInk) ? 1 : 0;
        }
    }

    EXPECT_GT (inked, 10);
    EXPECT_EQ (mismatches, 0) << inked;
}

// The number is drawn in the outline's white at 0.7 over the shadow, whatever the tag colour:
// the tag's brightest pixel is that white laid over the shadow beneath it.
TEST (NumberTag, TheNumberIsWhiteAtSevenTenthsOverTheShadowNotTheTagColour)
{
    const juce::Colour colour (0xffff0000);
    NumberTag tag (3.0f, 14.0f, colour);
    tag.setBounds (0, 0, 100, 40);
    tag.setNumber (8);
    const auto image = paintTag (tag);

    const auto badge = NumberTag::getBadgeArea (tag.getLocalBounds(), 3, 14);
    juce::Image shadow (juce::Image::ARGB, 100, 40, true);
    {
        juce::Graphics g (shadow);
        juce::DropShadow (colour.withAlpha (0.3f), 6, {}).drawForRectangle (g, badge);
    }

    // inside the outline and its rounded corners: only the shadow and the digits
    const auto inside = badge.reduced (3);
    auto brightest = inside.getPosition();

    for (int y = inside.getY(); y < inside.getBottom(); ++y)
        for (int x = inside.getX(); x < inside.getRight(); ++x)
            if (image.getPixelAt (x, y).getGreen() > image.getPixelAt (brightest.x, brightest.y).getGreen())
                brightest = { x, y };

    const auto p = image.getPixelAt (brightest.x, brightest.y);
    const auto expected = shadow.getPixelAt (brightest.x, brightest.y).overlaidWith (juce::Colours::white.withAlpha (0.7f));

    EXPECT_NEAR (p.getRed(), expected.getRed(), 6) << brightest.toString();
    EXPECT_NEAR (p.getGreen(), expected.getGreen(), 6) << brightest.toString();
    EXPECT_NEAR (p.getBlue(), expected.getBlue(), 6) << brightest.toString();
    EXPECT_NEAR (p.getAlpha(), expected.getAlpha(), 6) << brightest.toString();
}
