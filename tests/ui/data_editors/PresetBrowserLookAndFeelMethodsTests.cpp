/*
 * Paints single parts of a preset browser into transparent images and judges them by the alpha of
 * their pixels. Each drawing test passes a lambda to paintBrowserPart and then samples chosen
 * points or counts all painted pixels. The colours are set on the methods object beforehand, so
 * that a test can hide the parts it doesn't measure.
 */
#include "ui/data_editors/PresetBrowserLookAndFeelMethods.h"

#include <gtest/gtest.h>

using namespace orvo;

namespace
{
    // The image starts cleared, so any pixel with alpha afterwards was painted by the callback.
    juce::Image paintBrowserPart (int w, int h, const std::function<void (juce::Graphics&)>& f)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        f (g);
        return image;
    }

    int countBrowserPixels (const juce::Image& image)
    {
        int n = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y).getAlpha() != 0 ? 1 : 0;

        return n;
    }
}

TEST (PresetBrowserLookAndFeelMethods, ATransparentBackgroundIsNotPainted)
{
    PresetBrowserLookAndFeelMethods m;
    juce::Component c;
    c.setSize (50, 50);

    EXPECT_EQ (countBrowserPixels (paintBrowserPart (50, 50, [&] (juce::Graphics& g) { m.drawPresetBrowserBackground (g, c); })), 0);

    m.backgroundColour = juce::Colours::darkgrey;
    // An opaque colour covers the whole component: 50 x 50 = 2500 pixels.
    EXPECT_EQ (countBrowserPixels (paintBrowserPart (50, 50, [&] (juce::Graphics& g) { m.drawPresetBrowserBackground (g, c); })), 2500);
}

TEST (PresetBrowserLookAndFeelMethods, ARowsCloseIconSitsAtItsRight)
{
    // The icon is inset by 3 on a row 30 high, which leaves a square of 30 - 6 = 24 whose left
    // edge is at 200 - 3 - 24 = 173.
    EXPECT_EQ (PresetBrowserLookAndFeelMethods::getCloseIconArea ({ 0, 0, 200, 30 }), juce::Rectangle<float> (173.0f, 3.0f, 24.0f, 24.0f));

    PresetBrowserLookAndFeelMethods m;
    // Invisible text leaves the icon as the ink to be found; its centre is at 173 + 12 = 185 and 3
    // + 12 = 15.
    m.textColour = juce::Colours::transparentBlack;
    juce::Component c;

    const auto image = paintBrowserPart (200, 30, [&] (juce::Graphics& g)
    {
        m.drawPresetBrowserListItem (g, c, 1, 0, "Preset", { 0, 0, 200, 30 }, false, true, false);
    });

    EXPECT_GT (image.getPixelAt (185, 15).getAlpha(), 0) << "the cross's centre";
    EXPECT_EQ (image.getPixelAt (120, 15).getAlpha(), 0);
}

TEST (PresetBrowserLookAndFeelMethods, TagsAreFilledByTheirStateAndAnEmptyColumnShowsOnlyItsOutline)
{
    PresetBrowserLookAndFeelMethods m;
    m.highlightColour = juce::Colours::white;
    juce::Component c;

    struct Case { bool value, blinking; float alpha; };
    // The last two cases differ only in blinking, which accounts for 0.2 of the alpha.
    const Case cases[] = { { false, false, 0.1f }, { true, true, 0.6f }, { true, false, 0.4f } };

    for (const auto& tc : cases)
    {
        const auto image = paintBrowserPart (60, 20, [&] (juce::Graphics& g)
        {
            m.drawPresetBrowserTag (g, c, false, tc.blinking, tc.value, false, {}, { 0, 0, 60, 20 });
        });

        EXPECT_NEAR (image.getPixelAt (30, 10).getFloatAlpha(), tc.alpha, 0.01f) << tc.value << tc.blinking;
    }

    const auto column = paintBrowserPart (100, 100, [&] (juce::Graphics& g)
    {
        m.drawPresetBrowserColumnBackground (g, c, 100, 100, { 10, 10, 80, 80 }, {});
    });

    // x 10 is the left edge of the 80 x 80 list area, and (50, 50) is its middle.
    EXPECT_GT (column.getPixelAt (10, 50).getAlpha(), 0);
    EXPECT_EQ (column.getPixelAt (50, 50).getAlpha(), 0);

    EXPECT_FALSE (m.createPresetBrowserIcons ("searchIcon").isEmpty());
    EXPECT_TRUE (m.createPresetBrowserIcons ("unknown").isEmpty());
    EXPECT_EQ (m.getTagFont (c).getHeight(), 14.0f);
}

TEST (PresetBrowserLookAndFeelMethods, ALongNameEndsInsideTheRow)
{
    // Text running to the row's edge is clipped mid-letter; kept inside, it ends in an ellipsis.
    PresetBrowserLookAndFeelMethods m;
    m.textColour = juce::Colours::white;
    juce::Component c;

    for (const int column : { 0, 2 })
    {
        const auto image = paintBrowserPart (200, 30, [&] (juce::Graphics& g)
        {
            // Eight repeats give 136 characters, far more than 200 pixels can hold.
            m.drawPresetBrowserListItem (g, c, column, 0, juce::String::repeatedString ("Wide Preset Name ", 8),
                                         { 0, 1, 200, 28 }, false, false, false);
        });

        int inkAtEdge = 0, ink = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    (x >= 192 ? inkAtEdge : ink) += 1;

        // Without this lower bound a row that painted no text at all would pass the edge check.
        EXPECT_GT (ink, 100) << column;
        EXPECT_EQ (inkAtEdge, 0) << column;
    }
}
