/*
 * Drives a graph viewer without a window: synthetic mouse, wheel, key and menu input goes in, and
 * the visible range, value texts, hover state or painted pixels are checked. The visible range is
 * a fraction of the whole data, from 0 to 1, and its length is one over the zoom factor. Drag
 * zooms and undo steps are animated, so those tests run the animator by hand before they read the
 * range. Direct zoom calls and the wheel take effect at once.
 */
#include "script_editor/ZoomableDataViewer.h"

#include <gtest/gtest.h>

namespace orvo
{

namespace zoomable_data_viewer_tests
{
    juce::var info (int index, const juce::String& name)
    {
        // The var takes shared ownership of the reference-counted object, so nothing here has to
        // delete it.
        auto* o = new juce::DynamicObject();
        o->setProperty ("index", index);
        o->setProperty ("graph", name);
        return juce::var (o);
    }

    juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {},
                              juce::Point<float> down = { -1.0f, -1.0f })
    {
        // A negative x in the press point means "not given", and the press is then put at the
        // current position. Drag tests pass the real press point so that the event carries a
        // distance.
        const auto downPos = down.x < 0.0f ? p : down;
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, juce::Time::getCurrentTime(), downPos, juce::Time::getCurrentTime(), 1, false);
    }

    juce::Image paintDataViewer (juce::Component& c)
    {
        // The image starts fully transparent, so a pixel that nothing painted keeps an alpha of 0.
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, true);
        return image;
    }

    void runAnimator (AbstractZoomableView& v)
    {
        auto& a = v.getZoomAnimator();
        // The real timer is stopped first so that the ticks made here are the ones that count. The
        // cap of 100 keeps a stuck animation from hanging the test.
        a.stopTimer();

        for (int i = 0; i < 100 && a.progress < 1.0; ++i)
            a.timerCallback();

        a.timerCallback();   // the tick that lands on the target
    }

    /** 0.5 everywhere but 1.0 at the end, so that 0.5 sits in the middle of the Y range. */
    std::vector<float> halfWithPeak (size_t n)
    {
        std::vector<float> v (n, 0.5f);
        v.back() = 1.0f;
        return v;
    }

    /** A viewer whose graph area is 500 pixels wide, from (10, 52) to (510, 290). */
    struct DataViewer  : public ::testing::Test
    {
        DataViewer()                    { viewer.setSize (520, 300); }

        void setGraph (int index, const juce::String& name, const std::vector<float>& v)
        {
            viewer.setData (info (index, name), v.data(), v.size());
        }

        ZoomableDataViewer viewer;
    };

    struct RecordingViewer  : public ZoomableDataViewer
    {
        // Without integer values the ruler places its ticks by tenths of the visible range instead
        // of by whole units.
        void useDecadeGrid()                    { integerValues = false; }

        juce::String getTextForValue (float v) override
        {
            // Records the raw value before it is formatted, so tests can compare tick positions
            // without depending on the text format.
            labels.add (v);
            return ZoomableDataViewer::getTextForValue (v);
        }

        juce::Array<float> labels;
    };


//==============================================================================
TEST_F (DataViewer, SetZoomClampsAndKeepsTheAnchoredEnd)
{
    setGraph (0, "g", std::vector<float> (1000, 1.0f));

    // A factor below 1 would show more than the whole data, so it ends at 1 with the full range
    // visible.
    viewer.setZoom (0.5, 0);
    EXPECT_EQ (viewer.getZoomFactor(), 1.0);
    EXPECT_EQ (viewer.getVisibleRange(), juce::Range<double> (0.0, 1.0));

    viewer.setZoom (1e9, 0);
    EXPECT_EQ (viewer.getZoomFactor(), 8e7);

    struct Case { int anchor; bool keepsStart; };
    const Case cases[] = { { 0, true }, { 520, false } };

    for (const auto& c : cases)
    {
        viewer.setZoom (1.0, 0);
        // Zooming to 2 about a quarter of the way across leaves both ends of the range strictly
        // inside 0 to 1. Holding an end in the next step is then the anchor's doing and not that
        // of the data's limits.
        viewer.setZoom (2.0, 130);
        const auto before = viewer.getVisibleRange();
        viewer.setZoom (4.0, c.anchor);
        const auto after = viewer.getVisibleRange();

        if (c.keepsStart)
            EXPECT_NEAR (after.getStart(), before.getStart(), 1e-12);
        else
            EXPECT_NEAR (after.getEnd(), before.getEnd(), 1e-12);

        // Whichever end is held, zoom 4 shows a quarter of the data.
        EXPECT_NEAR (after.getLength(), 0.25, 1e-12);
    }
}

TEST_F (DataViewer, ShiftDragZoomsIntoTheSelectionUndoablyInEitherDirection)
{
    setGraph (0, "g", std::vector<float> (1000, 1.0f));

    struct Case { float from, to; };
    // Positions are fractions of the full 520-pixel width, not of the graph area: 130 / 520 = 0.25
    // and 390 / 520 = 0.75. The second case drags right to left and must select the same range.
    const Case cases[] = { { 130.0f, 390.0f }, { 390.0f, 130.0f } };

    for (const auto& c : cases)
    {
        viewer.setZoom (1.0, 0);
        const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier);
        const juce::Point<float> down (c.from, 100.0f);

        viewer.mouseDown (mouseAt (viewer, down, shift));
        EXPECT_TRUE (viewer.isDragZoomActive());
        viewer.mouseDrag (mouseAt (viewer, { c.to, 100.0f }, shift, down));
        viewer.mouseUp (mouseAt (viewer, { c.to, 100.0f }, shift, down));
        EXPECT_FALSE (viewer.isDragZoomActive());
        // Releasing the mouse just starts the animation; the range reaches the selection once the
        // animator has run.
        EXPECT_TRUE (viewer.getZoomAnimator().isTimerRunning());

        runAnimator (viewer);
        EXPECT_NEAR (viewer.getVisibleRange().getStart(), 0.25, 1e-9);
        EXPECT_NEAR (viewer.getVisibleRange().getEnd(), 0.75, 1e-9);
        EXPECT_NEAR (viewer.getZoomFactor(), 2.0, 1e-9);

        // The undo is animated too, so the old range is back only after another run.
        ASSERT_TRUE (viewer.getUndoManager()->undo());
        runAnimator (viewer);
        EXPECT_NEAR (viewer.getVisibleRange().getStart(), 0.0, 1e-9);
        EXPECT_NEAR (viewer.getZoomFactor(), 1.0, 1e-9);
    }

    // A shift-click without a drag zooms nowhere.
    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
    // Press and release at the same point select nothing, so no animation may start.
    viewer.mouseDown (mouseAt (viewer, { 200.0f, 100.0f }, shift));
    viewer.mouseUp (mouseAt (viewer, { 200.0f, 100.0f }, shift));
    EXPECT_FALSE (viewer.getZoomAnimator().isTimerRunning());
}

TEST_F (DataViewer, BackAndForwardButtonsUndoAndRedoZoomSteps)
{
    setGraph (0, "g", std::vector<float> (1000, 1.0f));

    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
    const juce::Point<float> down (130.0f, 100.0f);
    viewer.mouseDown (mouseAt (viewer, down, shift));
    viewer.mouseDrag (mouseAt (viewer, { 390.0f, 100.0f }, shift, down));
    viewer.mouseUp (mouseAt (viewer, { 390.0f, 100.0f }, shift, down));
    runAnimator (viewer);
    // The undo and redo below need this finished zoom step as their starting point.
    ASSERT_NEAR (viewer.getZoomFactor(), 2.0, 1e-9);

    // A press with flag 128 goes back one zoom step and one with 256 goes forward again. The press
    // alone triggers this, with no release needed.
    viewer.mouseDown (mouseAt (viewer, { 10.0f, 100.0f }, juce::ModifierKeys (128)));
    runAnimator (viewer);
    EXPECT_NEAR (viewer.getZoomFactor(), 1.0, 1e-9);

    viewer.mouseDown (mouseAt (viewer, { 10.0f, 100.0f }, juce::ModifierKeys (256)));
    runAnimator (viewer);
    EXPECT_NEAR (viewer.getZoomFactor(), 2.0, 1e-9);
}

TEST_F (DataViewer, WheelScrollsByAThirdAndZoomsWithAModifier)
{
    setGraph (0, "g", std::vector<float> (1000, 1.0f));
    viewer.setZoom (4.0, 260);
    const auto before = viewer.getVisibleRange();

    // The braces zero the other wheel fields, which would otherwise be indeterminate.
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -1.0f;
    viewer.mouseWheelMove (mouseAt (viewer, { 100, 100 }), wheel);
    // At zoom 4 the visible length is 0.25, so a full notch moves the start by 0.33 * 0.25 =
    // 0.0825. Zooming about the centre left room on both sides for that.
    EXPECT_NEAR (viewer.getVisibleRange().getStart(), before.getStart() + 0.33 * 0.25, 1e-9);

    wheel.deltaY = 1.0f;
    viewer.mouseWheelMove (mouseAt (viewer, { 100, 100 }, juce::ModifierKeys::commandModifier), wheel);
    // With the command modifier the same wheel zooms instead, by a factor of 1.2 for a full notch:
    // 4 * 1.2 = 4.8.
    EXPECT_NEAR (viewer.getZoomFactor(), 4.8, 1e-9);

    viewer.mouseDoubleClick (mouseAt (viewer, { 100, 100 }));
    EXPECT_EQ (viewer.getZoomFactor(), 1.0);
}

TEST_F (DataViewer, KeysRampMovementsAndOpposingKeysCancel)
{
    setGraph (0, "g", std::vector<float> (1000, 1.0f));
    auto* keys = viewer.getKeyListener();
    ASSERT_NE (keys, nullptr);

    for (auto c : { 'q', 'e', 'w', 'a', 's', 'd' })
        EXPECT_TRUE (keys->keyPressed (juce::KeyPress (c), &viewer)) << c;

    EXPECT_FALSE (keys->keyPressed (juce::KeyPress ('x'), &viewer));

    juce::Array<std::pair<int, double>> calls;
    keys->callback = [&] (AbstractZoomableView::WASDKeyListener::MovementType t, double v) { calls.add ({ (int) t, v }); };

    auto holdFor = [&] (std::initializer_list<char> held, bool shift, int ticks)
    {
        calls.clear();
        // Replacing the shift query keeps the test independent of the real keyboard.
        keys->isShiftDown = [shift] { return shift; };
        // The lambda's copy of the initializer_list still refers to the caller's array, so it is
        // valid just while this holdFor() call lasts.
        keys->applyKeyStates ([held] (char c) { return std::find (held.begin(), held.end(), c) != held.end(); });
        keys->stopTimer();

        for (int i = 0; i < ticks; ++i)
            keys->timerCallback();

        // The sum of the reported steps stands for the distance travelled during the hold.
        double sum = 0.0;

        for (auto& c : calls)
            sum += c.second;

        return sum;
    };

    EXPECT_EQ (holdFor ({ 'a', 'd' }, false, 10), 0.0);
    // Opposing keys cancel before anything is reported; the sum is not zero through two equal and
    // opposite steps.
    EXPECT_TRUE (calls.isEmpty());

    const auto plain = holdFor ({ 'd' }, false, 10);
    // Speed carries over from one hold to the next. Letting it run down here means the shift run
    // starts from rest like the plain one, without which the factor of 3 would not come out.
    holdFor ({}, false, 10);   // ramp down
    const auto fast = holdFor ({ 'd' }, true, 10);
    holdFor ({}, false, 10);

    EXPECT_GT (plain, 0.0);
    EXPECT_NEAR (fast, 3.0 * plain, 1e-9);

    // Q and E are reported but change nothing here.
    keys->callback = [this] (AbstractZoomableView::WASDKeyListener::MovementType t, double v) { viewer.performMovement (t, v); };
    viewer.setZoom (4.0, 0);
    // Zoomed to 4 at the left end, the view has room to move right, so the D key below can have an
    // effect.
    const auto before = viewer.getVisibleRange();
    holdFor ({ 'q' }, false, 10);
    EXPECT_EQ (viewer.getVisibleRange(), before);

    holdFor ({ 'd' }, false, 10);
    EXPECT_GT (viewer.getVisibleRange().getStart(), before.getStart());
}

TEST_F (DataViewer, IntegerRulerLabelsEveryHundredthUnitOverFiveHundredPixels)
{
    RecordingViewer recording;
    recording.setSize (520, 300);
    const auto v = halfWithPeak (1000);
    recording.setData (info (0, "g"), v.data(), v.size());

    // Clearing first drops labels asked for before now, so the list holds just those of the
    // paintRuler() call below.
    recording.labels.clear();
    juce::Image image (juce::Image::ARGB, 520, 300, true);
    juce::Graphics g (image);
    recording.paintRuler (g, { 10, 34, 500, 256 });

    // The 1000 samples span 500 pixels, so a label each 100 units means one per 50 pixels. Labels
    // run 0, 100, up to 900; any further one is not checked.
    ASSERT_GE (recording.labels.size(), 10);

    for (int i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ (recording.labels[i], 100.0f * (float) i);
}

TEST_F (DataViewer, DecadeRulerLabelsTenthsOfTheWholeRange)
{
    RecordingViewer recording;
    // The grid is chosen before the data arrives, so the data is set with the decade grid already
    // in force.
    recording.useDecadeGrid();
    recording.setSize (520, 300);
    const auto v = halfWithPeak (1000);
    recording.setData (info (0, "g"), v.data(), v.size());

    recording.labels.clear();
    juce::Image image (juce::Image::ARGB, 520, 300, true);
    juce::Graphics g (image);
    recording.paintRuler (g, { 10, 34, 500, 256 });

    // Ticks every 0.1 of the visible fraction, labelled in domain units.
    ASSERT_EQ (recording.labels.size(), 10);

    // Each label is a fraction scaled by the length of 1000, such as 0.3 * 1000 = 300, hence a
    // tolerance instead of an exact match.
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR (recording.labels[i], 100.0f * (float) i, 0.01f);
}

TEST_F (DataViewer, PlainDragMovesTheVisibleRangeWithTheMouse)
{
    setGraph (0, "g", std::vector<float> (1000, 1.0f));
    viewer.setZoom (4.0, 0);
    // The view starts at the left end of the data, so a drag to the left is the one that has
    // something to reveal.
    ASSERT_NEAR (viewer.getVisibleRange().getStart(), 0.0, 1e-12);

    const juce::Point<float> down (260.0f, 100.0f);
    viewer.mouseDown (mouseAt (viewer, down));
    viewer.mouseDrag (mouseAt (viewer, { 130.0f, 100.0f }, {}, down));

    // Dragging left by a quarter of the width shows a quarter of the visible width further on.
    EXPECT_NEAR (viewer.getVisibleRange().getStart(), 0.25 * 0.25, 1e-9);
    EXPECT_NEAR (viewer.getVisibleRange().getLength(), 0.25, 1e-9);

    viewer.mouseUp (mouseAt (viewer, { 130.0f, 100.0f }, {}, down));
}

TEST_F (DataViewer, GraphsWithTheSameIndexAreReplacedAndTheLongestSetsTheRange)
{
    setGraph (3, "first", { 1.0f, 2.0f });
    setGraph (3, "second", { -1.0f, 4.0f, 5.0f });
    // The second graph took the place of the first because the index, not the name, identifies a
    // graph.
    ASSERT_EQ (viewer.getNumGraphs(), 1);
    EXPECT_EQ (viewer.getGraph (0)->name, "second");
    EXPECT_EQ (viewer.getGraph (0)->numValues, 3u);
    EXPECT_EQ (viewer.getYRange(), juce::Range<float> (-1.0f, 5.0f));

    setGraph (4, "long", std::vector<float> (10, 0.5f));
    EXPECT_EQ (viewer.getNumGraphs(), 2);
    // The X range runs to the number of samples in the longest graph, here 10 against 3.
    EXPECT_EQ (viewer.getXRange(), juce::Range<float> (0.0f, 10.0f));
    EXPECT_EQ (viewer.getTotalLength(), 10.0);
}

TEST_F (DataViewer, AllZeroGraphDrawsNothingAtAll)
{
    setGraph (0, "zeros", std::vector<float> (100, 0.0f));
    // The Y range takes in zero as well as the values, so data of zeros leaves it with no height
    // to scale by.
    EXPECT_EQ (viewer.getYRange(), juce::Range<float> (0.0f, 0.0f));

    juce::Image image (juce::Image::ARGB, 520, 300, true);
    {
        // The inner scope ends the drawing context before the pixels are read.
        juce::Graphics g (image);
        viewer.paint (g);
    }

    // Not even a background may be painted. Checking one pixel in nine is enough to notice one.
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << " " << y;
}

TEST_F (DataViewer, FewVisibleSamplesGetSquareMarkers)
{
    struct Case { size_t n; bool squares; };
    const Case cases[] = { { 10, true }, { 20, false } };

    for (const auto& c : cases)
    {
        ZoomableDataViewer v;
        v.setSize (520, 300);
        const auto data = halfWithPeak (c.n);
        v.setData (info (0, "g"), data.data(), data.size());

        const auto image = paintDataViewer (v);
        const auto area = v.getGraphArea();
        // The first and last samples sit on the area's edges, so n samples have n - 1 gaps: 500 /
        // 9 = 55.6 pixels for 10 samples, 500 / 19 = 26.3 for 20.
        const auto pps = (double) area.getWidth() / (double) (c.n - 1);
        const auto x = juce::roundToInt (area.getX() + 2.0 * pps);
        const auto y = area.getY() + area.getHeight() / 2;

        // 2.5 pixels below the flat line: inside a 6 x 6 square, outside the 1.5-pixel line.
        const auto probe = image.getPixelAt (x, y + 2);
        const auto colour = v.getGraph (0)->getColour();
        // The tolerance allows for slight blending of the graph colour with what lies under it.
        const bool hasGraphColour = std::abs (probe.getRed() - colour.getRed()) < 25
                                  && std::abs (probe.getGreen() - colour.getGreen()) < 25
                                  && std::abs (probe.getBlue() - colour.getBlue()) < 25;
        EXPECT_EQ (hasGraphColour, c.squares) << c.n;

        // The line itself is there in both cases.
        const auto onLine = image.getPixelAt (x + 5, y);
        // Five pixels to the side is beyond the square's half-width of 3, so this finds the bare
        // line against the 0x1d background.
        EXPECT_GT (std::abs (onLine.getRed() - 0x1d) + std::abs (onLine.getGreen() - 0x1d), 40) << c.n;
    }
}

TEST_F (DataViewer, ValueTextsFollowTheChosenDomains)
{
    setGraph (0, "g", std::vector<float> (1000, 1.0f));

    viewer.handleMenuResult (ZoomableDataViewer::xDomainOffset + (int) ZoomableDataViewer::XRelative);
    // The argument is a sample position, and 500 of 1000 samples is half.
    EXPECT_EQ (viewer.getXText (500.0), "50.0%");
    viewer.handleMenuResult (ZoomableDataViewer::xDomainOffset + (int) ZoomableDataViewer::XTime);
    EXPECT_TRUE (viewer.getXText (250.0).startsWith ("250"));
    EXPECT_TRUE (viewer.getXText (250.0).endsWith ("ms"));
    viewer.handleMenuResult (ZoomableDataViewer::xDomainOffset + (int) ZoomableDataViewer::XAbsolute);
    EXPECT_EQ (viewer.getXText (12.34), "12.3");

    viewer.handleMenuResult (ZoomableDataViewer::yDomainOffset + (int) ZoomableDataViewer::YDecibel);
    // 20 * log10 (0.5) is -6.02. Silence stops at -100 dB instead of minus infinity, and a
    // negative value counts by its magnitude.
    EXPECT_EQ (viewer.getYText (0.5f), "-6.0dB");
    EXPECT_EQ (viewer.getYText (0.0f), "-100.0dB");
    EXPECT_EQ (viewer.getYText (-1.0f), "0.0dB");

    viewer.handleMenuResult (ZoomableDataViewer::yDomainOffset + (int) ZoomableDataViewer::YRelative);
    EXPECT_EQ (viewer.getYText (0.25f), "25.0%");   // the Y range is {0, 1}
    EXPECT_EQ (viewer.getYText (2.0f), "100.0%");
}

TEST_F (DataViewer, MenuTicksTheChosenDomainAndTogglesGraphs)
{
    setGraph (0, "a", { 1.0f, 2.0f });
    setGraph (1, "b", { 1.0f, 2.0f });

    auto tickedIds = [this]
    {
        juce::Array<int> ids;
        auto menu = viewer.createMenu();

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().isTicked)
                ids.add (it.getItem().itemID);

        return ids;
    };

    // The ids come in menu order: 30 and 31 are the two graphs, 10 and 20 the current choice in
    // each of the two domain groups.
    EXPECT_EQ (tickedIds(), juce::Array<int> ({ 30, 31, 10, 20 }));

    viewer.handleMenuResult (22);
    // Choosing 22 unticks 20, as they share a group; the other group and the graphs keep their
    // ticks.
    EXPECT_EQ (tickedIds(), juce::Array<int> ({ 30, 31, 10, 22 }));

    viewer.handleMenuResult (31);
    EXPECT_FALSE (viewer.getGraph (1)->visible);
    EXPECT_EQ (tickedIds(), juce::Array<int> ({ 30, 10, 22 }));

    // A menu closed without a choice returns 0, and 99 matches no entry. Neither may change
    // anything.
    viewer.handleMenuResult (0);
    viewer.handleMenuResult (99);
    EXPECT_EQ (tickedIds(), juce::Array<int> ({ 30, 10, 22 }));
}

TEST_F (DataViewer, HoverMarksTheNearestSampleWithinThirtyPixels)
{
    setGraph (0, "g", halfWithPeak (11));   // 50 pixels per sample
    const auto area = viewer.getGraphArea();
    const auto x = (float) area.getX() + 100.0f;                          // sample 2
    const auto y = (float) area.getY() + (float) area.getHeight() * 0.5f; // value 0.5

    // The point is about 29.1 pixels from sample 2, just within reach, and the marker snaps to the
    // sample's x instead of the mouse's.
    viewer.mouseMove (mouseAt (viewer, { x + 3.0f, y + 29.0f }));
    ASSERT_NE (viewer.getHoverGraph(), nullptr);
    EXPECT_EQ (viewer.getHoverIndex(), 2);
    EXPECT_EQ (viewer.getHoverPosition().x, (int) x);
    EXPECT_EQ (viewer.getTooltip(), "g[2] = 0.5");

    juce::Rectangle<int> tip (0, 0, 80, 20);
    viewer.positionTooltip ({ 100, 200 }, tip);
    // The rectangle is moved in place: its centre goes to the viewer's position plus the hover
    // point, 30 pixels lower so that it does not cover the sample.
    EXPECT_EQ (tip.getCentreX(), 100 + viewer.getHoverPosition().x);
    EXPECT_EQ (tip.getCentreY(), 200 + viewer.getHoverPosition().y + 30);

    // Exactly 30 pixels away is already too far, and the earlier hover has to be cleared along
    // with its tooltip.
    viewer.mouseMove (mouseAt (viewer, { x, (float) viewer.getHoverPosition().y + 30.0f }));
    EXPECT_EQ (viewer.getHoverGraph(), nullptr);
    EXPECT_TRUE (viewer.getTooltip().isEmpty());

    viewer.mouseMove (mouseAt (viewer, { 2.0f, 2.0f }));
    EXPECT_EQ (viewer.getHoverGraph(), nullptr);
}

TEST_F (DataViewer, HeaderShowsLegendAndHiddenGraphsAreNotDrawn)
{
    setGraph (0, "g", halfWithPeak (11));
    const auto area = viewer.getGraphArea();
    const auto colour = viewer.getGraph (0)->getColour();
    const auto y = area.getY() + area.getHeight() / 2;

    auto lineDrawn = [&]
    {
        const auto image = paintDataViewer (viewer);
        // 125 pixels in is halfway between samples 2 and 3, clear of any marker, so just the line
        // can colour this pixel.
        const auto p = image.getPixelAt (area.getX() + 125, y);
        return std::abs (p.getRed() - 0x1d) + std::abs (p.getGreen() - 0x1d) + std::abs (p.getBlue() - 0x1d) > 60;
    };

    EXPECT_TRUE (lineDrawn());

    // The swatch of a visible graph is filled in its colour.
    const auto image = paintDataViewer (viewer);
    const auto header = viewer.getHeaderArea();
    const auto swatch = image.getPixelAt (header.getX() + 12, header.getCentreY());
    EXPECT_LT (std::abs (swatch.getRed() - colour.getRed()), 25);

    // The graph offset plus 0 is the menu entry of the first graph, and choosing it switches the
    // graph off.
    viewer.handleMenuResult (ZoomableDataViewer::graphOffset);
    EXPECT_FALSE (lineDrawn());
}

} // namespace zoomable_data_viewer_tests
} // namespace orvo
