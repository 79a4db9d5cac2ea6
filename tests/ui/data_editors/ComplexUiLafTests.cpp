#include "ui/data_editors/ComplexUiLaf.h"

#include <gtest/gtest.h>

using lattix::complex_ui_laf;

namespace
{
juce::Image blackImage (int w, int h)
{
    juce::Image img (juce::Image::ARGB, w, h, true);
    juce::Graphics g (img);
    g.fillAll (juce::Colours::black);
    return img;
}

bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
}

TEST (ComplexUiLaf, TheItemColourComesFromTheOverrideThenTheParentsThenTheDefault)
{
    complex_ui_laf laf;
    juce::Component parent, child;
    parent.addChildComponent (child);

    EXPECT_EQ (laf.getNodeColour (&child), juce::Colour (0xffdadada));

    parent.setColour (complex_ui_laf::nodeColourId, juce::Colours::red);
    EXPECT_EQ (laf.getNodeColour (&child), juce::Colours::red);

    laf.nodeColour = juce::Colours::blue;
    EXPECT_EQ (laf.getNodeColour (&child), juce::Colours::blue);
    EXPECT_FALSE (laf.shouldClosePath());
}

TEST (ComplexUiLaf, DataBackgroundsAreDarkWithAnOutlineAndCurvesTakeTheNodeColour)
{
    complex_ui_laf laf;
    juce::Component parent;
    orvo::FilterGraph graph (0);
    parent.addChildComponent (graph);
    parent.setColour (complex_ui_laf::nodeColourId, juce::Colour (0xff40c040));
    graph.setBounds (0, 0, 100, 50);

    auto img = blackImage (100, 50);
    {
        juce::Graphics g (img);
        laf.drawFilterBackground (g, graph);

        juce::Path p;
        p.addRectangle (20.0f, 10.0f, 60.0f, 30.0f);
        laf.drawFilterPath (g, graph, p);
    }

    EXPECT_EQ (img.getPixelAt (5, 5), juce::Colour (0xff262626));
    EXPECT_EQ (img.getPixelAt (0, 25), juce::Colour (0xff060609));
    EXPECT_TRUE (near (img.getPixelAt (20, 25), juce::Colour (0xff40c040), 60));      // the stroke
    EXPECT_TRUE (near (img.getPixelAt (50, 25), juce::Colour (0xff262626).interpolatedWith (juce::Colour (0xff40c040), 0.1f)));
}

TEST (ComplexUiLaf, GoniometerTrailsFadeByTheirIndex)
{
    complex_ui_laf laf;
    laf.nodeColour = juce::Colours::white;
    orvo::AhdsrGraph display;     // any ring-buffer display
    juce::RectangleList<float> dots;
    dots.add ({ 0.0f, 0.0f, 4.0f, 4.0f });

    const float alphas[] = { 1.0f, 0.5f, 0.25f, 0.125f, 0.075f, 0.03f };

    for (int i = 0; i < 6; ++i)
    {
        auto img = blackImage (4, 4);
        {
            juce::Graphics g (img);
            laf.drawGonioMeterDots (g, display, dots, i);
        }

        EXPECT_NEAR (img.getPixelAt (2, 2).getRed(), 255.0f * alphas[i], 1.5f) << i;
    }
}

TEST (ComplexUiLaf, OnlyVerticalBarSlidersArePaintedWithTheThumbAtTheValue)
{
    complex_ui_laf laf;
    laf.nodeColour = juce::Colour (0xffff0000);
    juce::Slider slider;
    slider.setRange (0.0, 1.0);
    slider.setValue (0.5, juce::dontSendNotification);

    auto horizontal = blackImage (40, 100);
    {
        juce::Graphics g (horizontal);
        laf.drawLinearSlider (g, 0, 0, 40, 100, 0.0f, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
    }
    EXPECT_EQ (horizontal.getPixelAt (20, 50), juce::Colours::black);

    auto bar = blackImage (40, 100);
    {
        juce::Graphics g (bar);
        laf.drawLinearSlider (g, 0, 0, 40, 100, 0.0f, 0.0f, 0.0f, juce::Slider::LinearBarVertical, slider);
    }

    // a thumb of 6 pixels at 100 - 94 * 0.5 = 53
    EXPECT_EQ (bar.getPixelAt (20, 55), juce::Colour (0xffff0000));
    EXPECT_EQ (bar.getPixelAt (20, 30), juce::Colours::black);
    EXPECT_EQ (bar.getPixelAt (1, 55), juce::Colours::black);     // 3 pixels in from the left
}

TEST (ComplexUiLaf, AToggledButtonIsFilledAndAnOffButtonOutlined)
{
    complex_ui_laf laf;
    laf.nodeColour = juce::Colour (0xff0000ff);
    juce::TextButton b;
    b.setBounds (0, 0, 60, 24);

    for (auto on : { true, false })
    {
        b.setToggleState (on, juce::dontSendNotification);
        auto img = blackImage (60, 24);
        {
            juce::Graphics g (img);
            laf.drawButtonBackground (g, b, juce::Colours::grey, false, false);
        }

        const auto expected = juce::Colour (0xff0000ff).withBrightness (0.6f);
        EXPECT_EQ (near (img.getPixelAt (30, 6), expected), on) << on;     // inside, above the text
        EXPECT_TRUE (near (img.getPixelAt (30, 3), expected, 80)) << on;   // the edge
    }
}

TEST (ComplexUiLaf, ThumbnailTextsOtherThanDropSitAtTheTopRight)
{
    complex_ui_laf laf;
    orvo::OrvoAudioThumbnail th;
    th.setSize (200, 100);
    const juce::Rectangle<float> area (50.0f, 40.0f, 60.0f, 20.0f);

    // "Drop" fills 50..110 from y 37.5, the other text 130..190 from y 40
    struct Case { const char* text; int darkX, darkY, clearX; };
    const Case cases[] = { { "Drop", 80, 39, 160 }, { "Loading", 160, 42, 80 } };

    for (const auto& c : cases)
    {
        juce::Image img (juce::Image::ARGB, 200, 100, true);
        {
            juce::Graphics g (img);
            g.fillAll (juce::Colours::white);
            laf.drawThumbnailText (g, th, c.text, area);
        }

        // the box's corners are round: probe near its upper edge, away from the text
        EXPECT_LT (img.getPixelAt (c.darkX, c.darkY).getRed(), 0xc0) << c.text;
        EXPECT_EQ (img.getPixelAt (c.clearX, 42), juce::Colours::white) << c.text;
    }
}
