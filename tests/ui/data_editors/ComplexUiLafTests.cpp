/*
 * Paints single elements of the node look and feel into small black images and probes pixels whose
 * colour follows from the geometry. The item colour is set either through the nodeColour override
 * or through a colour id on a parent component, and the level of detail comes from a LodView
 * placed above the painted component. Each Graphics lives in an inner block that ends before the
 * pixels are read. The flexible envelope tests share one hand-made graph, so their probe positions
 * depend on the coordinates in shapeGraph.
 */
#include "ui/data_editors/ComplexUiLaf.h"

#include <gtest/gtest.h>

#include <functional>

using lattix::complex_ui_laf;

namespace
{
// The ground is opaque, so a translucent colour shows up as brightness: white at alpha 0.5 reads
// as about 128 in each channel.
juce::Image blackImage (int w, int h)
{
    juce::Image img (juce::Image::ARGB, w, h, true);
    juce::Graphics g (img);
    g.fillAll (juce::Colours::black);
    return img;
}

// Alpha is left out of the comparison, since these images start opaque and painting over them
// keeps them so.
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

    // With neither an override nor a parent colour, the built-in default is returned.
    EXPECT_EQ (laf.getNodeColour (&child), juce::Colour (0xffdadada));

    parent.setColour (complex_ui_laf::nodeColourId, juce::Colours::red);
    EXPECT_EQ (laf.getNodeColour (&child), juce::Colours::red);

    // The parent is still red here, so this also shows that the override wins over a colour set on
    // a parent.
    laf.nodeColour = juce::Colours::blue;
    EXPECT_EQ (laf.getNodeColour (&child), juce::Colours::blue);
    EXPECT_FALSE (laf.isTablePathClosed());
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
        // The left edge of this rectangle lies at x = 20, where the stroke is probed. Pixel (50,
        // 25) is at least 15 pixels from every edge, so it shows the fill alone.
        p.addRectangle (20.0f, 10.0f, 60.0f, 30.0f);
        laf.drawFilterPath (g, graph, p);
    }

    EXPECT_EQ (img.getPixelAt (5, 5), juce::Colour (0xff262626));
    EXPECT_EQ (img.getPixelAt (0, 25), juce::Colour (0xff060609));
    // The stroke may cover its pixel in part, hence the wide tolerance. It still rules out the
    // bare background, whose green of 0x26 is 154 below the 0xc0 of the node colour.
    EXPECT_TRUE (near (img.getPixelAt (20, 25), juce::Colour (0xff40c040), 60));      // the stroke
    // A fill at alpha 0.1 lifts green from 38 to about 53 (38 + 0.1 x 154), well outside the
    // default tolerance of 3.
    EXPECT_TRUE (near (img.getPixelAt (50, 25), juce::Colour (0xff262626).interpolatedWith (juce::Colour (0xff40c040), 0.1f)));
}

TEST (ComplexUiLaf, GoniometerTrailsFadeByTheirIndex)
{
    complex_ui_laf laf;
    laf.nodeColour = juce::Colours::white;
    orvo::AhdsrGraph display;     // any ring-buffer display
    juce::RectangleList<float> dots;
    // The dot covers the whole image of 4 x 4, so the probed pixel has no antialiased edge.
    dots.add ({ 0.0f, 0.0f, 4.0f, 4.0f });

    // One alpha for each trail index. White over black makes the red channel 255 x alpha: index 1
    // gives about 128, index 4 about 19 and index 5 about 8, so a margin of 1.5 keeps neighbouring
    // indices apart.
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
        // A horizontal slider must leave the image untouched, so the black ground is the expected
        // result.
        laf.drawLinearSlider (g, 0, 0, 40, 100, 0.0f, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
    }
    EXPECT_EQ (horizontal.getPixelAt (20, 50), juce::Colours::black);

    auto bar = blackImage (40, 100);
    {
        juce::Graphics g (bar);
        // The three slider positions are passed as zero, yet the thumb is expected in the middle.
        // Its place must therefore come from the slider's own range and value.
        laf.drawLinearSlider (g, 0, 0, 40, 100, 0.0f, 0.0f, 0.0f, juce::Slider::LinearBarVertical, slider);
    }

    // a thumb of 6 pixels at 100 - 94 * 0.5 = 53
    EXPECT_EQ (bar.getPixelAt (20, 55), juce::Colour (0xffff0000));
    // The thumb spans y 53 to 59, so this pixel above it must stay black: the bar is not filled up
    // to its value.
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
            // Grey is passed as the button colour, while the probes expect a shade of the blue
            // node colour.
            laf.drawButtonBackground (g, b, juce::Colours::grey, false, false);
        }

        // Brightness 0.6 turns full blue into a blue of 153 (0.6 x 255).
        const auto expected = juce::Colour (0xff0000ff).withBrightness (0.6f);
        // The comparison is itself compared with the state: the inside must match when the button
        // is on and must differ when it is off.
        EXPECT_EQ (near (img.getPixelAt (30, 6), expected), on) << on;     // inside, above the text
        // The edge may be blended, so 80 is allowed. A black pixel would be 153 away and still
        // fail.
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
    // Each clearX lies inside the box of the other case: 160 is within 130..190 and 80 within
    // 50..110. A text in the wrong place therefore fails both probes.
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

namespace
{
/** A view that lowers the detail of its children, as a zoomed-out network does. */
struct LodView  : public juce::Component,
                  public orvo::LODManager
{
};
}

TEST (ComplexUiLaf, TheLevelOfDetailComesFromTheNearestManagerParent)
{
    // The outer view is declared first, so it is destroyed after the components nested in it.
    LodView outer, inner;
    juce::Component plain, child;
    outer.addChildComponent (inner);
    inner.addChildComponent (plain);
    plain.addChildComponent (child);

    EXPECT_EQ (complex_ui_laf::getLevelOfDetail (&child), 0);

    outer.setLODLevel (2);
    // The search stops at the first manager going up from the child, even if that manager's level
    // is 0. Levels are not added up or compared along the way.
    EXPECT_EQ (complex_ui_laf::getLevelOfDetail (&child), 0) << "the nearer manager says 0";

    inner.setLODLevel (1);
    EXPECT_EQ (complex_ui_laf::getLevelOfDetail (&child), 1);

    juce::Component alone;
    EXPECT_EQ (complex_ui_laf::getLevelOfDetail (&alone), 0);
    // A component without a manager above it and a null pointer both count as full detail.
    EXPECT_EQ (complex_ui_laf::getLevelOfDetail (nullptr), 0);
}

TEST (ComplexUiLaf, ReducedDetailSkipsGridsFillsAndTheBallAndSquaresTheThumbs)
{
    // each case paints once at full detail and once reduced; the probe tells the two apart
    struct Case
    {
        const char* name;
        // The painter must put its component into the host before it draws, because the level of
        // detail is looked up through the parents.
        std::function<void (juce::Graphics&, complex_ui_laf&, juce::Component& host)> paint;
        juce::Point<int> probe;
        // The expected result at level 0 and at level 1, in that order.
        bool paintedAtFullDetail, paintedReduced;
    };

    const juce::Colour item (0xffff0000);

    const Case cases[] = {
        { "filter grid", [] (juce::Graphics& g, complex_ui_laf& laf, juce::Component& host)
          {
              // Ownership stays with the test: the loop below deletes the host's children after
              // each pass.
              auto* graph = new orvo::FilterGraph (0);
              host.addAndMakeVisible (graph);
              graph->setBounds (host.getLocalBounds());
              juce::Path grid;
              // The line covers rows 24 and 25 completely, so the probe at y = 25 meets full
              // coverage.
              grid.addRectangle (0.0f, 24.0f, 100.0f, 2.0f);
              laf.drawFilterGridLines (g, *graph, grid);
          }, { 50, 25 }, true, false },
        { "analyser fill", [] (juce::Graphics& g, complex_ui_laf& laf, juce::Component& host)
          {
              auto* graph = new orvo::AhdsrGraph();
              host.addAndMakeVisible (graph);
              graph->setBounds (host.getLocalBounds());
              juce::Path p;
              // The same rectangle serves the fill and the stroke case. The fill is probed in the
              // middle, and the stroke on the left edge at x = 20, which has to survive the
              // reduced level.
              p.addRectangle (20.0f, 10.0f, 60.0f, 30.0f);
              laf.drawAnalyserPath (g, *graph, p);
          }, { 50, 25 }, true, false },
        { "analyser stroke", [] (juce::Graphics& g, complex_ui_laf& laf, juce::Component& host)
          {
              auto* graph = new orvo::AhdsrGraph();
              host.addAndMakeVisible (graph);
              graph->setBounds (host.getLocalBounds());
              juce::Path p;
              p.addRectangle (20.0f, 10.0f, 60.0f, 30.0f);
              laf.drawAnalyserPath (g, *graph, p);
          }, { 20, 25 }, true, true },
        { "ahdsr ball", [] (juce::Graphics& g, complex_ui_laf& laf, juce::Component& host)
          {
              auto* graph = new orvo::AhdsrGraph();
              host.addAndMakeVisible (graph);
              graph->setBounds (host.getLocalBounds());
              laf.drawAhdsrBall (g, *graph, { 30.0f, 30.0f });
          }, { 30, 30 }, true, false },
        { "thumb corner", [] (juce::Graphics& g, complex_ui_laf& laf, juce::Component& host)
          {
              // Here the reduced level paints more than full detail: a rounded thumb leaves its
              // corner pixel dark, and a square one fills it.
              auto* slider = new juce::Slider();
              host.addAndMakeVisible (slider);
              slider->setRange (0.0, 1.0);
              slider->setValue (0.5, juce::dontSendNotification);
              // a thumb of 6 pixels at 100 - 94 x 0.5 = 53, from x = 3: its top-left pixel
              laf.drawLinearSlider (g, 0, 0, 40, 100, 0.0f, 0.0f, 0.0f, juce::Slider::LinearBarVertical, *slider);
          }, { 3, 53 }, false, true },
    };

    for (const auto& c : cases)
    {
        for (int level : { 0, 1 })
        {
            // The look and feel, the view and the image are new in each pass, so nothing carries
            // over between levels or cases.
            complex_ui_laf laf;
            laf.nodeColour = item;
            LodView view;
            view.setBounds (0, 0, 100, 100);
            view.setLODLevel (level);

            auto img = blackImage (100, 100);
            {
                juce::Graphics g (img);
                c.paint (g, laf, view);
            }

            // A brightness of 0.02 is about 5 of 255, low enough for faint fills to count as
            // painted.
            const auto painted = img.getPixelAt (c.probe.x, c.probe.y).getBrightness() > 0.02f;
            EXPECT_EQ (painted, level == 0 ? c.paintedAtFullDetail : c.paintedReduced) << c.name << " at level " << level;
            // A component does not delete its children when it is destroyed, so the ones made with
            // new by the painter are deleted here.
            view.deleteAllChildren();
        }
    }
}

TEST (ComplexUiLaf, ReducedDetailDrawsTheTableCurvePlainInsteadOfDashed)
{
    for (int level : { 0, 1 })
    {
        complex_ui_laf laf;
        laf.nodeColour = juce::Colour (0xffff0000);
        LodView view;
        orvo::TableEditor editor;
        // The editor has to sit inside the view, or its level would stay 0 in both passes.
        view.addAndMakeVisible (editor);
        view.setBounds (0, 0, 200, 100);
        editor.setBounds (0, 0, 200, 100);
        view.setLODLevel (level);
        editor.setDisplayedIndex (0.0f);     // no thick part left of the ruler

        juce::Path curve;
        // A level line makes every column of row 37 comparable: a dark pixel can then mean only a
        // gap in the stroke.
        curve.startNewSubPath (0.0f, 37.0f);
        curve.lineTo (200.0f, 37.0f);

        auto img = blackImage (200, 100);
        {
            juce::Graphics g (img);
            laf.drawTablePath (g, editor, curve, editor.getLocalBounds().toFloat(), 2.0f);
        }

        int gaps = 0;

        // These 30 columns hold nearly four periods of 8 pixels, so about half of them fall into
        // gaps. Asking for 8 leaves room for dash ends that are blurred by antialiasing.
        for (int x = 10; x < 40; ++x)
            gaps += img.getPixelAt (x, 37).getRed() < 40 ? 1 : 0;

        if (level == 0)
            EXPECT_GE (gaps, 8) << "dashes of 4 with gaps of 4";
        else
            EXPECT_EQ (gaps, 0);
    }
}

namespace
{
using FlexGraph = orvo::flex_ahdsr_base::FlexAhdsrGraph;

/** A graph with a hand-made envelope: a rise over 10..50, a fall to 60 over 50..90, the
    sustain over 90..140 and the release over 140..190 (in a 200 x 100 view).
*/
void shapeGraph (FlexGraph& graph)
{
    // The areas below repeat the x ranges of the path points, so a changed point needs its area
    // and the probes in the tests changed as well.
    graph.setBounds (0, 0, 200, 100);
    graph.fullPath.clear();
    graph.fullPath.startNewSubPath (10.0f, 90.0f);
    graph.fullPath.lineTo (50.0f, 10.0f);
    graph.fullPath.lineTo (90.0f, 60.0f);
    graph.fullPath.lineTo (140.0f, 60.0f);
    graph.fullPath.lineTo (190.0f, 90.0f);

    // Emptying the areas first leaves the slots not set below, such as 0 and 2, without any
    // extent.
    graph.areas = {};
    graph.areas[1] = { 10.0f, 10.0f, 40.0f, 80.0f };
    graph.areas[3] = { 50.0f, 10.0f, 40.0f, 80.0f };
    // The sustain area starts at y = 60, the height of the flat part of the path, while the other
    // three start at the peak at y = 10.
    graph.areas[4] = { 90.0f, 60.0f, 50.0f, 30.0f };
    graph.areas[5] = { 140.0f, 10.0f, 50.0f, 80.0f };
}
}

TEST (ComplexUiLaf, TheFlexibleEnvelopeIsDrawnDarkInTheNodeColourWithFaintGuides)
{
    complex_ui_laf laf;
    juce::Component host;
    host.setColour (complex_ui_laf::nodeColourId, juce::Colour (0xff40c0ff));
    FlexGraph graph;
    host.addAndMakeVisible (graph);
    shapeGraph (graph);

    const juce::Colour dark (0xff262626);
    auto img = blackImage (200, 100);
    {
        juce::Graphics g (img);
        laf.drawFlexAhdsrBackground (g, graph);
    }

    // This point lies above the envelope, which has already fallen to y = 60 here, so it shows the
    // plain background.
    EXPECT_EQ (img.getPixelAt (100, 20), dark);
    EXPECT_EQ (img.getPixelAt (0, 50), juce::Colour (0xff060609)) << "the outline";
    EXPECT_GT (img.getPixelAt (115, 60).getBlue(), 0x80) << "the envelope in the node colour";

    // The guides go onto a copy of the finished background, so their faint white is blended over
    // the same dark colour that the expected value starts from.
    auto guides = img.createCopy();
    {
        juce::Graphics g (guides);
        laf.drawFlexAhdsrFullPath (g, graph);
    }

    // white at 0.05 over the dark: a little brighter at the segment edges, inside the 10-pixel inset
    // a 1-pixel line on a pixel edge lights the two pixels beside it by half each
    const auto faint = dark.interpolatedWith (juce::Colours::white, 0.025f);
    // The blend lifts the dark 38 to about 43 (38 + 0.025 x 217). A tolerance of 1 is needed to
    // tell the guide from the background.
    EXPECT_TRUE (near (guides.getPixelAt (50, 40), faint, 1)) << "the attack's right edge";
    EXPECT_TRUE (near (guides.getPixelAt (140, 40), faint, 1)) << "the sustain's end";
    EXPECT_TRUE (near (guides.getPixelAt (30, 10), faint, 1)) << "the attack's top";
    // This probe lies below the attack, far from the sustain segment, so the level guide has to
    // reach back across the earlier segments.
    EXPECT_TRUE (near (guides.getPixelAt (30, 60), faint, 1)) << "the sustain level";
    EXPECT_EQ (guides.getPixelAt (70, 40), dark) << "no guide inside a segment";
    EXPECT_EQ (guides.getPixelAt (50, 5), dark) << "nothing in the inset";
}

TEST (ComplexUiLaf, FlexibleSegmentsFillOnlyWhileActiveAndPointsShrinkWhileDown)
{
    complex_ui_laf laf;
    laf.nodeColour = juce::Colour (0xffff0000);
    FlexGraph graph;
    shapeGraph (graph);

    juce::Path segment;
    // The same rectangle as area 4 of the graph. The probe at (115, 75) is its centre, away from a
    // possible outline.
    segment.addRectangle (90.0f, 60.0f, 50.0f, 30.0f);

    struct Case { bool hover, active; bool filled; };
    // Hovering alone must not fill a segment, and hovering over an active one must not change its
    // fill, which stays near 25 (0.1 x 255).
    for (const auto& c : { Case { true, false, false }, Case { false, true, true }, Case { true, true, true } })
    {
        auto img = blackImage (200, 100);
        {
            juce::Graphics g (img);
            laf.drawFlexAhdsrSegment (g, graph, 4, segment, c.hover, c.active);
        }

        const auto red = img.getPixelAt (115, 75).getRed();
        EXPECT_EQ (red > 0, c.filled) << "hover " << c.hover << ", active " << c.active;

        if (c.filled)
        {
            EXPECT_NEAR (red, 0.1 * 255, 2);
        }
    }

    // diameters 10 hovered, 7 otherwise, one less while down: the probe's pixel is three
    // quarters inside a radius of 5 and a quarter inside 4.5
    struct Point { bool hover, down; bool reachesProbe; };
    for (const auto& c : { Point { true, false, true }, Point { true, true, false }, Point { false, false, false } })
    {
        auto img = blackImage (200, 100);
        {
            juce::Graphics g (img);
            // The point is centred on row 50, so its right edge decides the coverage of pixel 54:
            // 54.75 when hovered gives about 191, 54.25 when hovered and down gives about 64, and
            // 53.25 otherwise does not reach it.
            laf.drawFlexAhdsrCurvePoint (g, graph, 1, { 49.75f, 50.5f }, c.hover, c.down);
        }

        EXPECT_EQ (img.getPixelAt (54, 50).getRed() > 128, c.reachesProbe) << "hover " << c.hover << ", down " << c.down;
        EXPECT_GT (img.getPixelAt (50, 50).getRed(), 200);
    }

    auto text = blackImage (200, 100);
    {
        juce::Graphics g (text);
        laf.drawFlexAhdsrText (g, graph, "1000 ms");
    }
    EXPECT_TRUE (text.isValid());

    // Every third pixel in both directions is sampled, and ASSERT stops at the first one that is
    // lit instead of reporting each.
    for (int y = 0; y < 100; y += 3)
        for (int x = 0; x < 200; x += 3)
            ASSERT_EQ (text.getPixelAt (x, y), juce::Colours::black) << "no text";
}

TEST (ComplexUiLaf, TheFlexiblePositionThickensThePathLeftOfItOnly)
{
    complex_ui_laf laf;
    laf.nodeColour = juce::Colour (0xffff0000);
    FlexGraph graph;
    shapeGraph (graph);

    auto img = blackImage (200, 100);
    {
        juce::Graphics g (img);
        // The position is in the middle of the sustain, so the flat path continues on both sides
        // of x = 115 and the two sides can be compared on one row.
        laf.drawFlexAhdsrPosition (g, graph, 4, { 115.0f, 60.0f });
    }

    EXPECT_GT (img.getPixelAt (100, 60).getRed(), 200) << "left of the position";
    // Centred on y = 60, the stroke spans 58.5 to 61.5. Row 58 is half covered, giving a red of
    // about 128, and row 60 is covered fully.
    EXPECT_NEAR (img.getPixelAt (100, 58).getRed(), 128, 3) << "3 pixels wide: half of the row at its edge";
    EXPECT_EQ (img.getPixelAt (130, 60), juce::Colours::black) << "clipped right of it";
}

TEST (ComplexUiLaf, AFlexibleGraphPaintsThroughTheNodeLookAndFeel)
{
    complex_ui_laf laf;
    FlexGraph graph;
    graph.setSpecialLookAndFeel (&laf, false);
    graph.setBounds (0, 0, 120, 80);

    auto img = blackImage (120, 80);
    {
        juce::Graphics g (img);
        // Painting the component itself shows that the graph calls the look and feel, which the
        // other tests call directly.
        graph.paintEntireComponent (g, true);
    }

    EXPECT_EQ (img.getPixelAt (60, 40), juce::Colour (0xff262626));
    // The look and feel is a local object, so the graph lets go of it before the test ends.
    graph.setSpecialLookAndFeel (nullptr, false);
}
