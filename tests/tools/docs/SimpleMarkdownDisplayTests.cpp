/*
 * Checks how the display sizes itself and its content, and when it paints a background. The
 * expected text height comes from a separate MarkdownRenderer given the same text and width.
 */
#include "tools/docs/SimpleMarkdownDisplay.h"

#include <gtest/gtest.h>

namespace orvo
{

TEST (SimpleMarkdownDisplay, ResizeToFitMakesItOnePixelTallerThanTheTextAndUsesTheFullWidth)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    SimpleMarkdownDisplay d;
    d.resizeToFit = true;
    d.setSize (200, 10);
    d.setText ("first line\nsecond line\nthird line");

    MarkdownRenderer reference ("");
    reference.setNewText ("first line\nsecond line\nthird line");
    // The cast drops the fraction of the text's height, and the extra pixel makes up for it, so
    // the last line isn't cut off.
    const auto expected = (int) reference.getHeightForWidth (200.0f) + 1;

    EXPECT_EQ (d.getHeight(), expected);
    EXPECT_EQ (d.viewport.getViewedComponent()->getWidth(), 200);

    // Without it, the content leaves room for the scroll bar and the display keeps its size.
    SimpleMarkdownDisplay scrolling;
    scrolling.setSize (200, 10);
    scrolling.setText ("first line\nsecond line\nthird line");
    EXPECT_EQ (scrolling.getHeight(), 10);
    // 13 pixels are kept free for the scroll bar, which leaves 187 for the text.
    EXPECT_EQ (scrolling.viewport.getViewedComponent()->getWidth(), 200 - 13);
    EXPECT_GT (scrolling.viewport.getViewedComponent()->getHeight(), 10);
}

TEST (SimpleMarkdownDisplay, AnEmptyAreaKeepsTheContentAsItWas)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    SimpleMarkdownDisplay d;
    d.setSize (150, 80);
    d.setText ("text");
    const auto before = d.viewport.getViewedComponent()->getBounds();

    // Either side being zero is enough to skip the layout. Laying out at width 0 would put each
    // word on a line of its own.
    d.setSize (0, 80);
    EXPECT_EQ (d.viewport.getViewedComponent()->getBounds(), before);
    d.setSize (150, 0);
    EXPECT_EQ (d.viewport.getViewedComponent()->getBounds(), before);
}

TEST (SimpleMarkdownDisplay, PaintsItsBackgroundOnlyWhenItHasOne)
{
    const juce::ScopedJuceInitialiser_GUI gui;

    for (const auto colour : { juce::Colours::transparentBlack, juce::Colours::blue })
    {
        juce::Component parent;
        parent.setSize (100, 50);
        SimpleMarkdownDisplay d;
        d.backgroundColour = colour;
        parent.addAndMakeVisible (d);
        d.setBounds (parent.getLocalBounds());

        juce::Image image (juce::Image::ARGB, 100, 50, true);
        {
            juce::Graphics g (image);
            // Green stands for whatever lies behind the display: it must show through the
            // transparent background and vanish under the blue one.
            g.fillAll (juce::Colours::green);
            parent.paintEntireComponent (g, true);
        }

        EXPECT_EQ (image.getPixelAt (50, 40), colour.isTransparent() ? juce::Colours::green : juce::Colours::blue);
        parent.removeChildComponent (&d);
    }
}

} // namespace orvo
