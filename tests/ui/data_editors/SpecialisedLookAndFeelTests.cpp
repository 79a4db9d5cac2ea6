/*
 * Checks look-and-feel classes by painting into off-screen images and reading single pixels, or by
 * asking for their fonts and layout directly. For filmstrips, createStrip writes the index of a
 * frame into its red channel, so the red value read back from a painted component tells which
 * frame was drawn. Some tests attach the look and feel to a component and paint that; others call
 * one drawing method with the state they need. Where it was attached, it is detached again at the
 * end of the test.
 */
#include "ui/data_editors/BlackTextButtonLookAndFeel.h"
#include "ui/data_editors/FilmstripLookAndFeel.h"
#include "ui/data_editors/LattixComboBoxLookAndFeel.h"
#include "ui/data_editors/OvPropertyPanelLookAndFeel.h"
#include "ui/data_editors/TableHeaderLookAndFeel.h"

#include <gtest/gtest.h>

using namespace orvo;

namespace
{
    // Paints into a transparent image of the component's size, so c needs a size above zero. A
    // pixel the component leaves alone keeps alpha 0.
    juce::Image paintComponent (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, true);
        return image;
    }

    /** A strip of frames whose red channel is the frame index. */
    juce::Image createStrip (int numFrames, int frameSize, bool vertical)
    {
        juce::Image strip (juce::Image::ARGB, vertical ? frameSize : frameSize * numFrames, vertical ? frameSize * numFrames : frameSize, true);

        for (int i = 0; i < numFrames; ++i)
            strip.clear (vertical ? juce::Rectangle<int> (0, i * frameSize, frameSize, frameSize)
                                  : juce::Rectangle<int> (i * frameSize, 0, frameSize, frameSize),
                         juce::Colour ((juce::uint8) i, 0, 0, (juce::uint8) 255));

        return strip;
    }

    // A frame has one flat colour, so a single pixel identifies it.
    int frameShown (juce::Component& c)  { return paintComponent (c).getPixelAt (2, 2).getRed(); }
}

TEST (FilmstripLookAndFeel, AKnobShowsTheFrameOfItsValue)
{
    FilmstripLookAndFeel laf;
    laf.setFilmstripImage (createStrip (100, 64, true), 100, true);
    EXPECT_EQ (laf.getStripWidth(), 64);
    // The height is that of one frame, not the 6400 px of the whole strip.
    EXPECT_EQ (laf.getStripHeight(), 64);

    juce::Slider s (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    s.setLookAndFeel (&laf);
    s.setRange (0.0, 1.0);
    s.setSize (64, 64);

    struct Case { double value; int frame; };
    // The range maps onto frames 0 to 99: 0.5 * 99 = 49.5, which is cut to 49.
    const Case cases[] = { { 0.0, 0 }, { 1.0, 99 }, { 0.5, 49 } };

    for (const auto& c : cases)
    {
        s.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (frameShown (s), c.frame) << c.value;
    }

    // The slider does not own its look and feel, so it lets go of it before either is destroyed.
    s.setLookAndFeel (nullptr);
}

TEST (FilmstripLookAndFeel, ASixFrameButtonShowsItsStateAndHover)
{
    FilmstripLookAndFeel laf;
    laf.setFilmstripImage (createStrip (6, 20, false), 6, false);

    juce::ToggleButton b;
    b.setSize (20, 20);

    struct Case { bool on, over, down; int frame; };
    // The expected frames come in pairs of off and on: idle at 0 and 1, pressed from 2, hovered
    // from 4. Hovered and on is therefore 4 + 1 = 5.
    const Case cases[] = { { true, true, false, 5 }, { false, false, true, 2 }, { false, false, false, 0 }, { true, false, false, 1 } };

    for (const auto& c : cases)
    {
        juce::Image image (juce::Image::ARGB, 20, 20, true);
        juce::Graphics g (image);
        b.setToggleState (c.on, juce::dontSendNotification);
        // Called directly, so hover and press are plain arguments; only the toggle state is read
        // from the button.
        laf.drawToggleButton (g, b, c.over, c.down);
        EXPECT_EQ (image.getPixelAt (2, 2).getRed(), c.frame) << c.on << c.over << c.down;
    }
}

TEST (FilmstripLookAndFeel, WithoutFramesAKnobIsTheVectorKnob)
{
    FilmstripLookAndFeel strip;
    GlobalOrvoLookAndFeel global;
    // The image itself is valid: the frame count of 0 is what makes the knob fall back to vector
    // drawing.
    strip.setFilmstripImage (createStrip (4, 16, true), 0, true);

    juce::Slider s (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    s.setSize (64, 64);

    // The first paint gives the knob its text box: both are compared after it.
    s.setLookAndFeel (&global);
    paintComponent (s);
    const auto b = paintComponent (s);
    s.setLookAndFeel (&strip);
    const auto a = paintComponent (s);
    s.setLookAndFeel (nullptr);

    // Every fourth pixel in both directions gives 256 samples, and ASSERT stops at the first
    // difference instead of reporting them all.
    for (int y = 0; y < 64; y += 4)
        for (int x = 0; x < 64; x += 4)
            ASSERT_EQ (a.getPixelAt (x, y), b.getPixelAt (x, y)) << x << ", " << y;
}

TEST (OvPropertyPanelLookAndFeel, TheLabelColumnIsAThirdUpToTheLabelWidth)
{
    OvPropertyPanelLookAndFeel laf;

    struct Case { int width; int labelWidth; };
    // The column is a third of the width, capped at 110: 150 / 3 = 50, while 900 / 3 = 300 is cut
    // to 110.
    const Case cases[] = { { 150, 50 }, { 900, 110 } };

    for (const auto& c : cases)
    {
        juce::BooleanPropertyComponent pc (juce::Value(), "name", "on");
        pc.setSize (c.width, 24);
        const auto content = laf.getPropertyComponentContentPosition (pc);
        // The content starts 1 px down and ends 1 px before the right edge. Of the 24 px of
        // height, 21 remain.
        EXPECT_EQ (content, juce::Rectangle<int> (c.labelWidth, 1, c.width - c.labelWidth - 1, 21)) << c.width;
    }

    laf.setAllFonts (juce::Font (20.0f));
    juce::Label l;
    EXPECT_EQ (laf.getLabelFont (l).getHeight(), 20.0f);
    EXPECT_EQ (laf.getPopupMenuFont().getHeight(), 20.0f);
}

TEST (TableHeaderLookAndFeel, AColumnOfNoWidthDrawsNothing)
{
    TableHeaderLookAndFeel laf;
    juce::TableHeaderComponent header;

    for (int width : { 0, 80 })
    {
        juce::Image image (juce::Image::ARGB, 100, 20, true);
        juce::Graphics g (image);
        laf.drawTableHeaderColumn (g, header, "Name", 1, width, 20, false, false, 0);
        // One check serves both widths: the pixel is painted exactly when the column has a width.
        EXPECT_EQ (image.getPixelAt (1, 1).getAlpha() != 0, width > 0) << width;

        if (width > 0)
        {
            EXPECT_EQ (image.getPixelAt (1, 1), laf.headerBackgroundColour);
        }
    }
}

TEST (LattixComboBoxLookAndFeel, TheDarkBackgroundFillsAndOutlines)
{
    juce::Image image (juce::Image::ARGB, 40, 20, true);

    {
        juce::Graphics g (image);
        LattixComboBoxLookAndFeel::drawDarkBackground (g, { 0.0f, 0.0f, 40.0f, 20.0f }, false);
    }

    // The middle shows the fill; the leftmost pixel at half height belongs to the outline.
    EXPECT_EQ (image.getPixelAt (20, 10), juce::Colour (0xff262626));
    EXPECT_EQ (image.getPixelAt (0, 10), juce::Colour (0xff060609));
}

TEST (BlackTextButtonLookAndFeel, AToggleButtonShowsItsOnIcon)
{
    BlackTextButtonLookAndFeel laf;
    juce::ToggleButton b ("Option");
    b.setLookAndFeel (&laf);
    b.setSize (120, 24);

    // The centre of the icon drawn at (0, 3).
    const auto off = paintComponent (b).getPixelAt (9, 12).getAlpha();
    b.setToggleState (true, juce::dontSendNotification);
    const auto on = paintComponent (b).getPixelAt (9, 12).getAlpha();
    // The icon must add clearly to the alpha, by more than 100 of 255, so a faint change of shade
    // does not pass.
    EXPECT_GT (on, off + 100);

    b.setLookAndFeel (nullptr);
}
