/*
 * Covers the layout helpers of LattixExtraComponentBase and the drawing of simple_visualiser
 * through small local subclasses. The layout tests compare computed rectangles and indices. The
 * visualiser tests call timerCallback() by hand, which makes rebuildPath() fill curvePath, then
 * paint into an image and read pixels back. A visualiser gets its parameter values and node colour
 * from the component it is added to, and falls back to defaults without one.
 */
#include "lattix/nodes/editors/LattixExtraComponentBase.h"
#include "lattix/nodes/editors/SimpleVisualiser.h"

#include <gtest/gtest.h>

using namespace lattix;

namespace
{
struct Column  : public LattixExtraComponentBase
{
    // Position i of the list names the element shown there, so element 2 maps to index 0 and
    // element 0 to index 1.
    juce::Array<int> getVerticalPositionList() const override   { return { 2, 0 }; }
};

/** Draws a rising diagonal from the parameter source's value 0, or a flat line. */
struct Diagonal  : public simple_visualiser
{
    Diagonal() : simple_visualiser (nullptr) {}

    void rebuildPath (juce::Path& p) override
    {
        // The value is only recorded and doesn't shape the path. It starts at -1, so reading 0
        // afterwards proves that this ran.
        lastValue = getParameterValue (0);
        // The path is drawn in a unit square with y pointing down, so going from (0, 1) to (1, 0)
        // rises on screen.
        p.startNewSubPath (0.0f, 1.0f);
        p.lineTo (1.0f, flat ? 1.0f : 0.0f);
    }

    bool flat = false;
    double lastValue = -1.0;
};

struct FixedSource  : public juce::Component,
                 public ParameterSourceObject
{
    juce::ValueTree getValueTree() const override           { return {}; }
    juce::UndoManager* getUndoManager() const override      { return nullptr; }
    PrepareSpecs getCurrentSpecs() const override              { return {}; }
    double getParameterValue (int) const override           { return 0.75; }
    ParameterRange getParameterRange (int) const override   { return { -1.0, 1.0 }; }
};

/** The brightest pixel of the column around the row: a thin line covers parts of pixels. */
juce::Colour brightestAround (const juce::Image& img, int x, int y)
{
    // Starts as transparent black with brightness 0, which is what comes back if none of the five
    // rows is brighter.
    juce::Colour best;

    for (int row = y - 2; row <= y + 2; ++row)
        if (img.getPixelAt (x, row).getBrightness() > best.getBrightness())
            best = img.getPixelAt (x, row);

    return best;
}

juce::Image paintOf (juce::Component& c)
{
    // The image starts cleared, so pixels that nothing paints stay transparent.
    juce::Image img (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (img);
    c.paintEntireComponent (g, false);
    return img;
}
}

TEST (LattixExtraComponentBase, PositionsSplitTheAreaIntoCentredSquares)
{
    Column c;
    c.setSize (120, 40);

    struct Case { bool vertical; int kind; juce::Rectangle<float> area; int n; juce::Rectangle<float> first, last; };
    // In the first case 120 / 3 gives slots of 40, and a 20-pixel square is centred at 10 in the
    // first and at 90 in the last. In the second case the slots stay 40 wide in an area of 60, so
    // the second is cut to 40..60 and the third is empty at 60. The column splits the height
    // instead: 40 / 2 gives rows of 20, centred across the width at 50.
    const Case cases[] = {
        { false, 0, {}, 3, { 10.0f, 10.0f, 20.0f, 20.0f }, { 90.0f, 10.0f, 20.0f, 20.0f } },              // local bounds
        { false, 0, { 0.0f, 0.0f, 60.0f, 40.0f }, 3, { 10.0f, 10.0f, 20.0f, 20.0f }, { 60.0f, 10.0f, 0.0f, 20.0f } },  // slots never pass the area
        { true, 0, {}, 2, { 20.0f, 10.0f, 20.0f, 20.0f }, { 80.0f, 10.0f, 20.0f, 20.0f } },              // the flag alone keeps rows
        { true, 2, {}, 2, { 50.0f, 0.0f, 20.0f, 20.0f }, { 50.0f, 20.0f, 20.0f, 20.0f } },               // a column
    };

    for (const auto& k : cases)
    {
        c.verticalLayout = k.vertical;
        c.layoutKind = k.kind;
        const auto p = c.getPositions (k.n, 20.0f, k.area);
        ASSERT_EQ (p.size(), k.n);
        EXPECT_EQ (p.getFirst(), k.first) << k.vertical << k.kind;

        // A zero width in the table marks the case with cut slots, where only the centres of the
        // last two are compared.
        if (k.last.getWidth() > 0.0f)
            EXPECT_EQ (p.getLast(), k.last) << k.vertical << k.kind;
        else     // the second slot shrinks to the rest of the area, the third finds none
            EXPECT_EQ (juce::Point<float> (p[1].getCentreX(), p.getLast().getCentreX()), juce::Point<float> (50.0f, 60.0f));
    }

    EXPECT_TRUE (c.getPositions (0, 20.0f, {}).isEmpty());
}

TEST (LattixExtraComponentBase, OnlyTheColumnArrangementReordersElements)
{
    Column c;
    EXPECT_EQ (c.getPositionIndex (2), 2);
    c.verticalLayout = true;
    EXPECT_EQ (c.getPositionIndex (2), 2);
    c.layoutKind = 2;
    EXPECT_EQ (c.getPositionIndex (2), 0);
    EXPECT_EQ (c.getPositionIndex (0), 1);
    EXPECT_EQ (c.getPositionIndex (5), 5);     // not in the list
}

TEST (LattixExtraComponentBase, AnEditorAsksForNoExtraAreaUnlessItSaysSo)
{
    struct Wide  : public LattixExtraComponentBase
    {
        juce::Rectangle<int> getExtraBounds() const override    { return { 0, 0, 40, 10 }; }
    };

    Column plain;
    Wide wide;
    const LattixExtraComponentBase& asBase = wide;

    EXPECT_TRUE (plain.getExtraBounds().isEmpty());
    EXPECT_EQ (asBase.getExtraBounds(), juce::Rectangle<int> (0, 0, 40, 10));
}

TEST (SimpleVisualiser, DrawsItsCurveStretchedInsideTheBackgroundInTheNodeColour)
{
    Diagonal d;
    EXPECT_EQ (d.getWidth(), 100);
    EXPECT_EQ (d.getHeight(), 60);
    d.timerCallback();

    // The unit square is stretched into the 100 x 60 bounds less 4 pixels on each side, which
    // gives 92 x 52.
    EXPECT_EQ (d.curvePath.getBounds(), juce::Rectangle<float> (4.0f, 4.0f, 92.0f, 52.0f));
    EXPECT_EQ (d.lastValue, 0.0);     // no parameter source

    auto img = paintOf (d);
    // The diagonal passes x = 80 at about y = 13, so row 10 shows plain background. The pixel at x
    // = 0 lies in the border outside the curve's area.
    EXPECT_EQ (img.getPixelAt (80, 10), juce::Colour (0xff262626));
    EXPECT_EQ (img.getPixelAt (0, 30), juce::Colour (0xff060609));

    // the diagonal passes the centre
    const auto centre = brightestAround (img, 50, 30);
    EXPECT_GT (centre.getRed(), 0x60);
    EXPECT_EQ (centre.getRed(), centre.getBlue());

    FixedSource source;
    source.setSize (100, 60);
    source.addAndMakeVisible (d);
    // Set on the parent rather than on the visualiser, so a red curve shows that the colour is
    // looked up through the parent.
    source.setColour (LattixExtraComponentBase::nodeColourId, juce::Colours::red);
    d.timerCallback();
    EXPECT_EQ (d.lastValue, 0.75);
    EXPECT_EQ (d.getParameterRange (0).end, 1.0);

    img = paintOf (d);
    EXPECT_GT (brightestAround (img, 50, 30).getRed(), 0x60);
    EXPECT_LT (brightestAround (img, 50, 30).getGreen(), 0x40);
}

TEST (SimpleVisualiser, AStraightLineKeepsItsPlaceAndNoSourceGivesTheDefaultRange)
{
    Diagonal d;
    d.flat = true;
    d.timerCallback();
    // A path without height can't be stretched to fit, so it keeps its unit coordinates instead of
    // being scaled.
    EXPECT_EQ (d.curvePath.getBounds(), juce::Rectangle<float> (0.0f, 1.0f, 1.0f, 0.0f));

    const auto r = d.getParameterRange (3);
    EXPECT_EQ (r.start, 0.0);
    EXPECT_EQ (r.end, 1.0);

    d.drawsBackground = false;
    const auto img = paintOf (d);
    EXPECT_TRUE (img.getPixelAt (80, 10).isTransparent());
}
