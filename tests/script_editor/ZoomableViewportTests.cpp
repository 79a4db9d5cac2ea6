/*
 * Exercises a viewport that scrolls and zooms one content component and can show a modal window
 * over it. Position is held in scroll bar units from 0 to 1, which the viewport converts to and
 * from pixels, so many checks read either the bars or the content's bounds. The first layout and
 * mouse drags take effect through the message loop, which those tests must run. Timer-driven
 * motion is instead stopped and ticked by hand to make its steps predictable.
 */
#include "script_editor/ZoomableViewport.h"

#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace orvo
{

namespace zoomable_viewport_tests
{
    using orvo::testing::runMessageLoopUntil;
    using orvo::testing::runMessageLoopFor;

    struct Canvas  : public juce::Component
    {
        Canvas()                        { setSize (1000, 800); }
        // Red here and blue for the window let pixel checks tell the content from the window.
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::red); }
    };

    struct Window  : public juce::Component
    {
        Window (int w, int h, bool* deletedFlag = nullptr) : deleted (deletedFlag)
        {
            setName ("Popup");
            setSize (w, h);
        }

        ~Window() override
        {
            // The flag belongs to the test and must outlive the window, since the destructor
            // writes to it.
            if (deleted != nullptr)
                *deleted = true;
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::blue); }

        bool* deleted = nullptr;
    };

    struct CountingListener  : public ZoomableViewport::ZoomListener
    {
        void zoomChanged (float z) override                         { ++zooms; lastZoom = z; }
        void positionChanged (juce::Point<int>) override            { ++moves; }

        int zooms = 0, moves = 0;
        float lastZoom = 0.0f;
    };

    juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {},
                              juce::Component* origin = nullptr)
    {
        auto* o = origin != nullptr ? origin : &c;
        // The press position equals the current one, so the event itself holds no drag distance.
        // The viewport can find it only from the mouseDown() that came before.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, o, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false);
    }

    juce::MouseWheelDetails wheelOf (float dx, float dy)
    {
        // The struct has no default values, so each field is set here.
        juce::MouseWheelDetails w;
        w.deltaX = dx;
        w.deltaY = dy;
        w.isReversed = false;
        w.isSmooth = false;
        w.isInertial = false;
        return w;
    }

    juce::Image paintViewport (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, true);
        return image;
    }

    /** A 400 x 300 viewport on a 1000 x 800 canvas after its first layout. */
    struct Viewport  : public ::testing::Test
    {
        Viewport()
        {
            vp.setSize (400, 300);
            // The first layout is not complete when setSize() returns; running the loop briefly
            // lets it finish before a test looks at positions.
            runMessageLoopFor (20);
        }

        // The canvas must stay declared before the viewport, because members are initialised in
        // this order and the viewport is given the pointer.
        Canvas* canvas = new Canvas();
        ZoomableViewport vp { canvas };
    };


//==============================================================================
TEST_F (Viewport, FirstLayoutCentresTheContentAtZoomOne)
{
    EXPECT_FLOAT_EQ (vp.getZoomFactor(), 1.0f);
    // Content larger than the viewport gets negative offsets, here (-300, -250).
    EXPECT_EQ (canvas->getBoundsInParent().getPosition(), juce::Point<int> ((400 - 1000) / 2, (300 - 800) / 2));
}

TEST_F (Viewport, ScrollUnitsPutTheEdgesAtTheQuarterMarks)
{
    // s = 0: left edge at three quarters of the width; s = 1: right edge at one quarter.
    EXPECT_DOUBLE_EQ (vp.getPositionForScroll (0.0, false), 300.0);
    // The left edge goes from 300 to 100 - 1000 = -900 over the whole scroll range, so x = 300 -
    // 1200 * s. At s = 0.5 this is -300, the centred position.
    EXPECT_DOUBLE_EQ (vp.getPositionForScroll (1.0, false) + 1000.0, 100.0);
    EXPECT_DOUBLE_EQ (vp.getPositionForScroll (0.5, false), (300.0 + (100.0 - 1000.0)) / 2.0);
    EXPECT_DOUBLE_EQ (vp.getScrollForPosition (vp.getPositionForScroll (0.3, true), true), 0.3);

    // Sending the notification synchronously moves the content before the next line reads it.
    vp.getHorizontalScrollBar().setCurrentRangeStart (0.0, juce::sendNotificationSync);
    EXPECT_EQ (canvas->getBoundsInParent().getX(), 300);
}

TEST_F (Viewport, ContentSmallerThanTheViewportShowsAFractionAboveOne)
{
    auto* small = new Canvas();
    small->setSize (100, 100);
    ZoomableViewport smallVp (small);
    smallVp.setSize (400, 300);
    runMessageLoopFor (20);
    // Changing the height by one pixel forces another layout now that the first is done. The
    // horizontal values depend on the width and stay the same.
    smallVp.setSize (400, 301);

    // The bar's size is viewport width over content width, 400 / 100 = 4, although scroll
    // positions still run from 0 to 1.
    EXPECT_NEAR (smallVp.getHorizontalScrollBar().getCurrentRangeSize(), 4.0, 1e-9);
    smallVp.getHorizontalScrollBar().setCurrentRangeStart (0.0, juce::sendNotificationSync);
    EXPECT_EQ (small->getBoundsInParent().getX(), 300);
    smallVp.getHorizontalScrollBar().setCurrentRangeStart (1.0, juce::sendNotificationSync);
    EXPECT_EQ (small->getBoundsInParent().getRight(), 100);
}

TEST_F (Viewport, CtrlWheelZoomsWithinItsLimitsAndChangeZoomReportsTheEnd)
{
    // A notch multiplies or divides by 1.15, so in and out are exact inverses, and shift cuts the
    // step to 1.03. The last two cases start on a limit and must stay there.
    struct Case { float start; float deltaY; bool shift; float expected; };
    const Case cases[] = {
        { 1.0f,  1.0f, false, 1.15f },
        { 1.0f, -1.0f, false, 1.0f / 1.15f },
        { 1.0f,  1.0f, true,  1.03f },
        { 0.25f, -1.0f, false, 0.25f },
        { 3.0f,  1.0f, false, 3.0f },
    };

    for (const auto& c : cases)
    {
        vp.setZoomFactor (c.start, {});
        auto mods = juce::ModifierKeys (juce::ModifierKeys::commandModifier
                                        | (c.shift ? juce::ModifierKeys::shiftModifier : 0));
        vp.mouseWheelMove (mouseAt (vp, { 200, 150 }, mods), wheelOf (0.0f, c.deltaY));
        EXPECT_NEAR (vp.getZoomFactor(), c.expected, 1e-5) << c.start << " " << c.deltaY;
    }

    vp.setZoomFactor (0.25f, {});
    // A false result tells the caller that the limit was already reached and the zoom is
    // unchanged.
    EXPECT_FALSE (vp.changeZoom (false));
    vp.setZoomFactor (3.0f, {});
    EXPECT_FALSE (vp.changeZoom (true));
    EXPECT_TRUE (vp.changeZoom (false));
    // One step of changeZoom() is a factor of 1.1, finer than a wheel notch.
    EXPECT_NEAR (vp.getZoomFactor(), 3.0f / 1.1f, 1e-5);

    vp.setMaxZoomFactor (1.5f);
    vp.setZoomFactor (4.0f, {});
    // The new maximum applies to direct calls as well, so 4 ends at 1.5.
    EXPECT_FLOAT_EQ (vp.getZoomFactor(), 1.5f);
}

TEST_F (Viewport, MagnifyCanGoBelowTheWheelsLowerLimit)
{
    vp.setZoomFactor (0.3f, {});
    vp.mouseMagnify (mouseAt (vp, { 200, 150 }), 0.5f);
    // The gesture multiplies the zoom directly, 0.3 * 0.5 = 0.15, and is not held at the 0.25
    // where the wheel stops.
    EXPECT_NEAR (vp.getZoomFactor(), 0.15f, 1e-6);
}

TEST_F (Viewport, PlainWheelScrollsMoreSlowlyWhenZoomedIn)
{
    auto& h = vp.getHorizontalScrollBar();
    auto& v = vp.getVerticalScrollBar();

    // The bars are set without a notification, as the checks below read just the bars and the
    // content need not follow.
    h.setCurrentRangeStart (0.5, juce::dontSendNotification);
    v.setCurrentRangeStart (0.5, juce::dontSendNotification);
    vp.mouseWheelMove (mouseAt (vp, { 10, 10 }), wheelOf (0.5f, 1.0f));
    // A full notch scrolls by 0.1 at zoom 1, so the half notch gives 0.05.
    EXPECT_NEAR (h.getCurrentRangeStart(), 0.5 - 0.05, 1e-9);
    EXPECT_NEAR (v.getCurrentRangeStart(), 0.5 - 0.1, 1e-9);

    vp.setZoomFactor (2.0f, {});
    h.setCurrentRangeStart (0.5, juce::dontSendNotification);
    vp.mouseWheelMove (mouseAt (vp, { 10, 10 }, juce::ModifierKeys::shiftModifier), wheelOf (0.0f, 1.0f));
    // Shift turns the vertical wheel into a horizontal scroll, and at zoom 2 the step shrinks by
    // the square root of the zoom, to about 0.071.
    EXPECT_NEAR (h.getCurrentRangeStart(), 0.5 - 0.1 / std::sqrt (2.0), 1e-9);
}

TEST_F (Viewport, ZoomKeepsTheContentPointUnderTheMouse)
{
    // The mouse last moved over content point (500, 400), shown at viewport (150, 100).
    vp.getHorizontalScrollBar().setCurrentRangeStart (vp.getScrollForPosition (150 - 500, false), juce::sendNotificationSync);
    // For content point p to appear at viewport point q the content's edge must be at q - p, which
    // is then turned into scroll units.
    vp.getVerticalScrollBar().setCurrentRangeStart (vp.getScrollForPosition (100 - 400, true), juce::sendNotificationSync);
    const auto shown = vp.getLocalPoint (canvas, juce::Point<float> (500, 400));
    ASSERT_NEAR (shown.x, 150.0f, 1.0f);
    ASSERT_NEAR (shown.y, 100.0f, 1.0f);

    // The event is in canvas coordinates; the watcher keeps the matching viewport position, which
    // serves as the fixed point of the next zoom.
    vp.getMouseWatcher().mouseMove (mouseAt (*canvas, { 500, 400 }));
    ASSERT_EQ (vp.getMouseWatcher().viewportPos, shown);

    vp.setZoomFactor (2.0f, {});
    const auto p = vp.getLocalPoint (canvas, juce::Point<float> (500, 400));
    // The tolerance covers rounding, since components sit on whole pixels.
    EXPECT_NEAR (p.x, shown.x, 2.0f);
    EXPECT_NEAR (p.y, shown.y, 2.0f);
}

TEST_F (Viewport, ZoomToRectangleFillsAndCentresTheArea)
{
    vp.zoomToRectangle ({ 100, 100, 200, 100 });
    EXPECT_FLOAT_EQ (vp.getZoomFactor(), 2.0f);   // min (400 / 200, 300 / 100, 3)

    // The middle of the rectangle, (200, 150) in content coordinates, must land on the middle of
    // the 400 x 300 viewport.
    const auto centre = vp.getLocalPoint (canvas, juce::Point<float> (200, 150));
    EXPECT_NEAR (centre.x, 200.0f, 2.0f);
    EXPECT_NEAR (centre.y, 150.0f, 2.0f);

    vp.zoomToRectangle ({ 0, 0, 4000, 4000 });
    // Fitting this area would take 300 / 4000 = 0.075, so the lower limit of 0.25 applies.
    EXPECT_FLOAT_EQ (vp.getZoomFactor(), 0.25f);
}

TEST_F (Viewport, DraggingMovesTheContentWithTheMouseAndCoasts)
{
    const auto before = canvas->getBoundsInParent().getPosition();

    vp.mouseDown (mouseAt (vp, { 100, 100 }));
    vp.mouseDrag (mouseAt (vp, { 150, 120 }));
    // The drag is not applied inside mouseDrag() but later from the message loop, so the test
    // waits for the first movement.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return canvas->getBoundsInParent().getPosition() != before; }));
    EXPECT_NEAR (canvas->getBoundsInParent().getX() - before.x, 50, 1);
    EXPECT_NEAR (canvas->getBoundsInParent().getY() - before.y, 20, 1);

    // The back and forward buttons do not drag.
    const auto held = canvas->getBoundsInParent().getPosition();
    vp.mouseDrag (mouseAt (vp, { 250, 120 }, juce::ModifierKeys (128)));
    runMessageLoopFor (20);
    // Running the loop first gives a wrongly accepted drag the time to show itself.
    EXPECT_EQ (canvas->getBoundsInParent().getPosition(), held);

    vp.mouseUp (mouseAt (vp, { 150, 120 }));
}

TEST_F (Viewport, EdgeScrollingStartsOnlyAfterTheMouseWasInside)
{
    auto& timer = vp.getDragScrollTimer();

    // min (400, 300) / 6 = 50: the inner area is {50, 50, 300, 200}.
    timer.setPosition (mouseAt (vp, { 390, 150 }), false);
    // 390 is 40 past the inner area's right edge at 350. The offset is recorded even while
    // scrolling is not yet armed.
    EXPECT_EQ (timer.dx, 40);
    EXPECT_FALSE (timer.isTimerRunning());

    // Passing through the inner area arms the timer. A drag that begins near an edge therefore
    // does not scroll straight away.
    timer.setPosition (mouseAt (vp, { 200, 150 }), false);
    EXPECT_TRUE (timer.active);
    timer.setPosition (mouseAt (vp, { 390, 20 }), false);
    EXPECT_EQ (timer.dx, 40);
    // Offsets are signed: 20 lies 30 above the inner area's top edge at 50.
    EXPECT_EQ (timer.dy, -30);
    EXPECT_TRUE (timer.isTimerRunning());

    // One tick by hand: n = 40 / 80 = 0.5, v = 0.26 * 0.5^1.2.
    auto& h = vp.getHorizontalScrollBar();
    h.setCurrentRangeStart (0.5, juce::dontSendNotification);
    timer.stopTimer();
    timer.timerCallback();
    const auto v = 0.26 * std::pow (0.5, 1.2);
    // The offset sets a speed of about 0.113, and the tick then moves the bar by 0.03 of that
    // speed.
    EXPECT_NEAR (timer.vx, v, 1e-9);
    EXPECT_NEAR (h.getCurrentRangeStart(), 0.5 + v * 0.03, 1e-9);
    EXPECT_LT (timer.vy, 0.0);

    // The true flag marks the end of the drag, which disarms and stops the timer even though the
    // mouse is inside.
    timer.setPosition (mouseAt (vp, { 200, 150 }), true);
    EXPECT_FALSE (timer.active);
    EXPECT_FALSE (timer.isTimerRunning());
}

TEST_F (Viewport, CheckDragScrollFindsTheEnclosingViewport)
{
    auto* child = new juce::Component();
    // Adding a child does not hand over ownership, so the test deletes it at the end, which also
    // removes it from the canvas.
    canvas->addAndMakeVisible (child);
    child->setBounds (0, 0, 10, 10);

    // Set by hand so that the call visibly clears it. That proves the viewport was found by going
    // up from the event's component.
    vp.getDragScrollTimer().active = true;
    EXPECT_FALSE (ZoomableViewport::checkDragScroll (mouseAt (*child, { 0, 0 }), true));
    EXPECT_FALSE (vp.getDragScrollTimer().active);

    delete child;
}

TEST_F (Viewport, WASDKeysAreConsumedOnlyWithoutModifiersAndMoveWithInertia)
{
    auto& wasd = vp.getWASDScroller();

    EXPECT_TRUE (vp.keyPressed (juce::KeyPress ('w')));
    // Upper and lower case count as the same key.
    EXPECT_TRUE (vp.keyPressed (juce::KeyPress ('D')));
    EXPECT_FALSE (vp.keyPressed (juce::KeyPress ('w', juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (vp.keyPressed (juce::KeyPress ('x')));

    // Without a condition the keys do nothing.
    EXPECT_FALSE (vp.keyStateChanged (true));

    EXPECT_FALSE (wasd.setKeyStates (false, true, false, true, false));   // A and D cancel
    EXPECT_TRUE (wasd.setKeyStates (true, false, false, false, false));
    EXPECT_FLOAT_EQ (wasd.delta.y, 0.005f);
    EXPECT_TRUE (wasd.isTimerRunning());

    EXPECT_TRUE (wasd.setKeyStates (true, false, false, false, true));
    // Shift triples the movement, 3 * 0.005 = 0.015.
    EXPECT_FLOAT_EQ (wasd.delta.y, 0.015f);

    auto& v = vp.getVerticalScrollBar();
    wasd.stopTimer();
    v.setCurrentRangeStart (0.5, juce::dontSendNotification);
    wasd.timerCallback();
    // The first tick brings the velocity to a tenth of the target, 0.0015. This build-up is the
    // inertia; a positive y lowers the scroll position.
    EXPECT_NEAR (v.getCurrentRangeStart(), 0.5 - 0.015 * 0.1, 1e-7);   // W moves the view up

    // Released: the motion decays and stops.
    wasd.setKeyStates (false, false, false, false, false);

    // The loop ends on an exact zero, so the decay has to snap to zero at some point and not
    // merely get close to it.
    for (int i = 0; i < 100 && wasd.velocity != juce::Point<float>(); ++i)
        wasd.timerCallback();

    EXPECT_EQ (wasd.velocity, juce::Point<float>());
    EXPECT_FALSE (wasd.isTimerRunning());
}

TEST_F (Viewport, ModalWindowIsFramedCentredAndScaledWithTheZoom)
{
    struct Case { float zoom; int w; int h; float expectedScale; };
    const Case cases[] = {
        { 1.0f, 100, 60, 1.0f },
        { 2.0f, 100, 60, std::pow (2.0f, 0.7f) },
        { 3.0f, 200, 150, (300.0f - 50.0f) / 202.0f },   // limited by the 50 px margin
        { 1.0f, 600, 500, 1.0f },                        // larger than the viewport: never below 1
    };

    for (const auto& c : cases)
    {
        vp.setZoomFactor (c.zoom, {});
        // The viewport takes over the window, and setting the next one replaces the one before.
        vp.setCurrentModalWindow (new Window (c.w, c.h), { 10, 10, 50, 50 });

        auto* holder = vp.getModalHolder();
        ASSERT_NE (holder, nullptr);
        // The frame adds 10 pixels left, right and below and 42 above the window, which is why the
        // window sits at (10, 42).
        EXPECT_EQ (holder->getWidth(), c.w + 20);
        EXPECT_EQ (holder->getHeight(), c.h + 52);
        // In the third case 3^0.7 = 2.16 would not fit, so the height decides: 250 / 202 = 1.24,
        // against 350 / 220 = 1.59 for the width.
        EXPECT_NEAR (holder->getTransform().mat00, c.expectedScale, 1e-4) << c.zoom << " " << c.w;
        EXPECT_EQ (vp.getCurrentModalWindow()->getBounds(), juce::Rectangle<int> (10, 42, c.w, c.h));
        EXPECT_TRUE (vp.getBackdrop().isVisible());

        if (c.w < 400)
        {
            const auto hb = holder->getBoundsInParent();
            EXPECT_NEAR (hb.getCentreX(), 200, 2);
            EXPECT_NEAR (hb.getCentreY(), 150, 2);
        }
    }

    vp.setCurrentModalWindow (nullptr, {});
    EXPECT_EQ (vp.getModalHolder(), nullptr);
    EXPECT_FALSE (vp.getBackdrop().isVisible());
}

TEST_F (Viewport, BackdropMarksTheTargetWhereTheContentShowsIt)
{
    vp.setZoomFactor (2.0f, {});
    const juce::Rectangle<int> target (100, 50, 40, 20);
    vp.setCurrentModalWindow (new Window (100, 60), target);

    const auto expected = vp.getLocalArea (canvas, target).toFloat();
    EXPECT_EQ (vp.getBackdrop().area, expected);
    // The target is given in content coordinates, so at zoom 2 its width of 40 covers 80 pixels of
    // the backdrop.
    EXPECT_FLOAT_EQ (vp.getBackdrop().area.getWidth(), 80.0f);
    EXPECT_EQ (vp.getBackdrop().holderArea, vp.getModalHolder()->getBoundsInParent());
}

TEST_F (Viewport, ClickingTheBackdropDeletesTheWindow)
{
    bool deleted = false;
    vp.setCurrentModalWindow (new Window (100, 60, &deleted), { 0, 0, 10, 10 });
    ASSERT_FALSE (deleted);

    vp.getBackdrop().mouseDown (mouseAt (vp.getBackdrop(), { 5, 5 }));
    // The window is deleted during the click itself, not left for the message loop, so no pointer
    // to it may be used after this.
    EXPECT_TRUE (deleted);
    EXPECT_EQ (vp.getModalHolder(), nullptr);
    EXPECT_FALSE (vp.getBackdrop().isVisible());
    EXPECT_TRUE (vp.getBackdrop().holderArea.isEmpty());

    // Dismissing again with nothing open has to leave everything as it is.
    vp.setCurrentModalWindow (nullptr, {});
    EXPECT_EQ (vp.getModalHolder(), nullptr);
}

TEST_F (Viewport, ModalWindowPaintsOverADarkenedBlurredBackdrop)
{
    vp.setCurrentModalWindow (new Window (100, 60), { 0, 0, 10, 10 });
    const auto image = paintViewport (vp);
    const auto hb = vp.getModalHolder()->getBoundsInParent();

    // The window itself is blue; the content outside the holder is red, darkened.
    const auto inside = image.getPixelAt (hb.getX() + 10 + 50, hb.getY() + 42 + 30);
    EXPECT_GT (inside.getBlue(), 200);
    EXPECT_LT (inside.getRed(), 30);

    const auto outside = image.getPixelAt (5, 5);
    // The lower bound shows that the content is still visible, the upper one that it is darker
    // than its plain red.
    EXPECT_GT (outside.getRed(), 60);
    EXPECT_LT (outside.getRed(), 200);

    EXPECT_TRUE (vp.getModalHolder()->background.isValid());
    // The blurred background is prepared by the painting above, at half the holder's width.
    EXPECT_EQ (vp.getModalHolder()->background.getWidth(), hb.getWidth() / 2);
}

TEST_F (Viewport, AGoneZoomListenerIsSkipped)
{
    auto* gone = new CountingListener();
    CountingListener kept;

    vp.addZoomListener (gone);
    vp.addZoomListener (&kept);
    // Adding a listener twice must not make it called twice, which the count of one below
    // confirms.
    vp.addZoomListener (&kept);
    // Deleted without being removed first: the viewport has to notice this by itself and still
    // reach the next listener.
    delete gone;

    vp.setZoomFactor (1.5f, {});
    EXPECT_EQ (kept.zooms, 1);
    EXPECT_FLOAT_EQ (kept.lastZoom, 1.5f);
    // A zoom also shifts the content, so position changes are reported too; their number is left
    // open.
    EXPECT_GE (kept.moves, 1);

    vp.removeZoomListener (&kept);
    vp.setZoomFactor (1.2f, {});
    EXPECT_EQ (kept.zooms, 1);
}

TEST_F (Viewport, SwapSnapshotHidesTheContentAndFadesItBackIn)
{
    vp.makeSwapSnapshot (1.1f);
    EXPECT_FALSE (canvas->isVisible());
    EXPECT_TRUE (vp.isTimerRunning());

    // Stops the real timer so that the single tick below is made under the test's control.
    vp.stopTimer();
    vp.timerCallback();
    EXPECT_LT (canvas->getAlpha(), 1.01f);

    vp.clearSwapSnapshot();
    EXPECT_TRUE (canvas->isVisible());
    // The content comes back partly transparent, and the ticks below raise its alpha step by step.
    EXPECT_LT (canvas->getAlpha(), 1.0f);

    // The timer was stopped above, so clearing the snapshot must have started it again for this
    // loop to run at all.
    for (int i = 0; i < 20 && vp.isTimerRunning(); ++i)
        vp.timerCallback();

    EXPECT_FLOAT_EQ (canvas->getAlpha(), 1.0f);
    EXPECT_FALSE (vp.isTimerRunning());
}

} // namespace zoomable_viewport_tests
} // namespace orvo
