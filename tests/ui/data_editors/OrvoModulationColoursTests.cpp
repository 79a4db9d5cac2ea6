/*
 * Checks how a stored value is mapped to one of ten modulation colours and how the selector
 * component shows and changes it. SelectorRig holds the selector with its value, paints it into an
 * image and builds mouse events, so the tests call the handlers directly. A move sets the hovered
 * index, a click then stores it, and painting shows both states as the opacity of a cell, which
 * cellAlpha works back from the pixels.
 */
#include "ui/data_editors/OrvoModulationColours.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvo;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace mod_colours_tests
{
struct SelectorRig
{
    SelectorRig()
    {
        selector.setBounds (0, 0, 400, 25);
    }

    juce::Image paint()
    {
        juce::Image img (juce::Image::ARGB, 400, 25, true);
        juce::Graphics g (img);
        selector.paintEntireComponent (g, false);
        return img;
    }

    /** The alpha a cell's centre was filled with: its pixel against the background pixel of
        the gap left of the cell, as the colour of the cell blended over that background.
    */
    float cellAlpha (int i)
    {
        const auto c = selector.getCellArea (i);
        const auto img = paint();
        const auto y = (int) c.getBottom() - 4;
        const auto bg = img.getPixelAt ((int) std::floor (c.getX()), y);
        const auto px = img.getPixelAt ((int) c.getCentreX(), y);
        const auto fill = OrvoModulationColours::getColour (i);

        // solve px = bg + a * (fill - bg) on the channel that differs most
        const float channels[3][3] = { { px.getFloatRed(), bg.getFloatRed(), fill.getFloatRed() },
                                       { px.getFloatGreen(), bg.getFloatGreen(), fill.getFloatGreen() },
                                       { px.getFloatBlue(), bg.getFloatBlue(), fill.getFloatBlue() } };
        // The channel with the largest difference keeps the rounding of 8-bit pixels small in the
        // result and the divisor away from zero. With a background of 0.2, a fill of 0.8 and a
        // pixel of 0.5 the alpha is 0.3 / 0.6 = 0.5.
        int best = 0;

        for (int k = 1; k < 3; ++k)
            if (std::abs (channels[k][2] - channels[k][1]) > std::abs (channels[best][2] - channels[best][1]))
                best = k;

        return (channels[best][0] - channels[best][1]) / (channels[best][2] - channels[best][1]);
    }

    // A single click without dragging, at a point in the selector's own coordinates.
    juce::MouseEvent eventAt (juce::Point<float> p)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        return { source, p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &selector, &selector,
                 juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false };
    }

    // Members are built in this order and destroyed in reverse: JUCE has to be running before the
    // selector exists and until it is gone, and the selector is built from the value.
    const juce::ScopedJuceInitialiser_GUI gui;
    juce::Value stored;
    OrvoModulationColours::Selector selector { stored, "ModColour" };
};
} // namespace mod_colours_tests

using namespace mod_colours_tests;

TEST (OrvoModulationColours, ShowsColourZeroForValuesThatNameNoColour)
{
    struct Case { juce::var v; int index; };
    // A string is not read as a number, so "3" gives 0, while the double 9.0 counts as 9.
    const Case cases[] = { { 12, 0 }, { -1, 0 }, { "3", 0 }, { juce::var(), 0 }, { juce::var::undefined(), 0 }, { 4, 4 }, { 9.0, 9 } };

    for (const auto& c : cases)
        EXPECT_EQ (OrvoModulationColours::getIndexFromValue (c.v), c.index) << c.v.toString();

    EXPECT_EQ (OrvoModulationColours::getColour (1), juce::Colour (0xffc65638));
    EXPECT_EQ (OrvoModulationColours::getColour (12), juce::Colour (0xff808080));
}

TEST (OrvoModulationColoursSelector, ClickStoresTheHoveredCellOrTenOutsideTheCells)
{
    SelectorRig rig;
    EXPECT_EQ (rig.selector.getHoverIndex(), OrvoModulationColours::Selector::noHover);

    const auto cell3 = rig.selector.getCellArea (3);
    rig.selector.mouseMove (rig.eventAt (cell3.getCentre()));
    EXPECT_EQ (rig.selector.getHoverIndex(), 3);
    rig.selector.mouseDown (rig.eventAt (cell3.getCentre()));
    EXPECT_EQ ((int) rig.stored.getValue(), 3);

    // the name label lies left of the content
    const auto content = rig.selector.getContentArea();
    // Makes sure that x = 2 below really lies outside the cells.
    ASSERT_GT (content.getX(), 4.0f);
    rig.selector.mouseMove (rig.eventAt ({ 2.0f, 12.0f }));
    rig.selector.mouseDown (rig.eventAt ({ 2.0f, 12.0f }));
    EXPECT_EQ ((int) rig.stored.getValue(), 10);
}

TEST (OrvoModulationColoursSelector, TheHoveredCellIsTheTenthOfTheContentWidthAndTheRightEdgeNamesNone)
{
    SelectorRig rig;
    const auto c = rig.selector.getContentArea();

    // fractions of the content width; exactly 1.0 gives cell 10, which names no colour
    struct Case { float x; int index; };
    // The fraction times ten, rounded down: 0.35 gives 3. Left of the content the result is 10 as
    // well, not -1.
    const Case cases[] = { { 0.0f, 0 }, { 0.05f, 0 }, { 0.35f, 3 }, { 0.95f, 9 }, { 1.0f, 10 }, { 1.1f, 10 }, { -0.1f, 10 } };

    for (const auto& k : cases)
    {
        rig.selector.mouseMove (rig.eventAt ({ c.getX() + k.x * c.getWidth(), c.getCentreY() }));
        EXPECT_EQ (rig.selector.getHoverIndex(), k.index) << k.x;
    }
}

TEST (OrvoModulationColoursSelector, PaintsHoveredAndSelectedCellsBrighter)
{
    SelectorRig rig;
    rig.stored = 5;
    const auto plain = rig.cellAlpha (0);
    // The expected values add up: 0.5 for a plain cell, 0.3 more when selected, 0.2 more when
    // hovered, so 1.0 for both.
    EXPECT_NEAR (plain, 0.5f, 0.03f);
    EXPECT_NEAR (rig.cellAlpha (5), 0.8f, 0.03f);

    rig.selector.mouseMove (rig.eventAt (rig.selector.getCellArea (3).getCentre()));
    EXPECT_NEAR (rig.cellAlpha (3), 0.7f, 0.03f);

    rig.selector.mouseMove (rig.eventAt (rig.selector.getCellArea (5).getCentre()));
    EXPECT_NEAR (rig.cellAlpha (5), 1.0f, 0.03f);

    rig.stored = 12;
    EXPECT_NEAR (rig.cellAlpha (0), 0.8f, 0.03f) << "an index outside the table selects colour 0";
}
