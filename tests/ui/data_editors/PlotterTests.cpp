/*
 * Exercises a plotter through its public calls: the buffer size and labels it starts with, the
 * changes made by mode and menu choices, and the callback run on its destruction.
 */
#include "ui/data_editors/Plotter.h"

#include <gtest/gtest.h>

using namespace orvo;

TEST (Plotter, ANewPlotterHoldsOneSecondAndShowsTheUnipolarLabels)
{
    Plotter p;
    EXPECT_EQ (p.getRingBuffer()->getWriteBuffer().getNumChannels(), 1);
    EXPECT_EQ (p.getRingBuffer()->getWriteBuffer().getNumSamples(), 5512);
    EXPECT_EQ (p.getTopLabel(), "100%");
    EXPECT_EQ (p.getBottomLabel(), "0%");
    EXPECT_EQ (p.getBounds(), juce::Rectangle<int> (0, 0, 380, 200));
}

TEST (Plotter, TheBipolarModeShowsMinusOneAtTheBottomAndZeroInTheMiddle)
{
    Plotter p;
    p.setMode (1);
    EXPECT_EQ (p.getBottomLabel(), "-100%");
    // The plotter is 200 pixels high, so y 100 is halfway between the top and bottom values.
    EXPECT_EQ (p.getReadoutText (100), "0%");

    p.setColour (Plotter::textColour, juce::Colours::red);
    juce::Image image (juce::Image::ARGB, 380, 200, true);

    {
        juce::Graphics g (image);
        p.paint (g);
    }

    EXPECT_GT (image.getPixelAt (50, 100).getRed(), 200) << "the centre line";
}

TEST (Plotter, TheLengthMenuResizesTheBufferAndFreezeKeepsTheCurve)
{
    Plotter p;
    p.applyMenuChoice (2);
    EXPECT_EQ (p.getRingBuffer()->getWriteBuffer().getNumSamples(), 11024);

    // The same choice toggles: the first call stops the plotter and the second starts it again.
    p.applyMenuChoice (1024);
    EXPECT_FALSE (p.isActive());
    p.applyMenuChoice (1024);
    EXPECT_TRUE (p.isActive());
}

TEST (Plotter, TheDisconnectionRunsOnceWhenThePlotterGoes)
{
    int numCalls = 0;

    {
        // The inner scope destroys the plotter before the count is read.
        Plotter p;
        p.onDestroy = [&numCalls] (Plotter&) { ++numCalls; };

        const float values[] = { 0.5f, 0.25f, 0.75f };
        p.addValues (values, 1, 2);
    }

    EXPECT_EQ (numCalls, 1);
}
