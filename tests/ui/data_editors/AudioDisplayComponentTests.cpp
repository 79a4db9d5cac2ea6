/*
 * Tests a waveform display whose sample areas convert between sample ranges and pixel bounds in
 * both directions. A small subclass supplies one enabled main area, a generated buffer and a
 * listener that records which area changed. Edge drags are simulated by calling the area's mouse
 * handlers with an event that names the edge and setting the bounds in between. Other tests read
 * pixels from a snapshot or replace the look-and-feel to see what is drawn, and the last one
 * checks how a painting edge makes itself known to a shared look-and-feel.
 */
#include "ui/data_editors/AudioDisplayComponent.h"

#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

using namespace orvo;

namespace
{
    // Fills one channel with a sine of half amplitude, so the thumbnail has something other than
    // silence to show.
    juce::var makeBuffer (int numSamples)
    {
        juce::VariantBuffer::Ptr b (new juce::VariantBuffer (numSamples));

        for (int i = 0; i < numSamples; ++i)
            b->buffer.setSample (0, i, std::sin ((float) i * 0.1f) * 0.5f);

        // The var holds its own reference to the buffer, which keeps the samples alive after the
        // local pointer is gone.
        return juce::var (b.get());
    }

    /** A display of one enabled main area that places its areas at their ranges. */
    struct TestDisplay  : public AudioDisplayComponent,
                          public AudioDisplayComponent::Listener
    {
        // Sample count and width set the scale the tests calculate with: 4000 samples over 400
        // pixels are about 10 samples for a pixel.
        explicit TestDisplay (int numSamples, int width = 400)
        {
            // The area exists before the buffer and the size are set, because refreshing the
            // bounds works on the areas.
            areas.add (new SampleArea (0, *this));
            addAndMakeVisible (areas[0]);
            areas[0]->setAreaEnabled (true);
            addAreaListener (this);

            thumbnail->setBuffer (44100.0, makeBuffer (numSamples), {}, true);
            areas[0]->setSampleRange ({ 0, numSamples });
            setSize (width, 100);
        }

        // The display is its own listener. It has to leave the list here, before its Listener part
        // is destroyed.
        ~TestDisplay() override    { removeAreaListener (this); }

        void updateRanges (SampleArea* areaToSkip) override    { refreshSampleAreaBounds (areaToSkip); }
        double getSampleRate() const override                  { return 44100.0; }

        void rangeChanged (AudioDisplayComponent* d, int index) override
        {
            EXPECT_EQ (d, this);
            changedAreas.add (index);
        }

        SampleArea& main()    { return *getSampleArea (0); }

        /** Presses an edge, moves the area to the bounds (as the edge's resizer would) and releases. */
        void dragEdge (bool leftEdge, juce::Rectangle<int> boundsDuringDrag)
        {
            // The handlers belong to the area, but the event carries the edge as its component;
            // that is how the area learns which side is being dragged.
            auto& edge = leftEdge ? main().getLeftEdge() : main().getRightEdge();
            const auto e = makeEvent (edge);

            main().mouseDown (e);
            // The bounds change between press and release, since the release compares or converts
            // what the drag has left behind.
            main().setBounds (boundsDuringDrag);
            main().mouseDrag (e);
            main().mouseUp (e);
        }

        static juce::MouseEvent makeEvent (juce::Component& c)
        {
            auto source = juce::Desktop::getInstance().getMainMouseSource();
            const auto now = juce::Time::getCurrentTime();
            // The edge is both the event component and the originator. The event stands for a
            // single click at the origin without movement, so the drag shows in the area's bounds
            // and not in the mouse position.
            return { source, {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, {}, now, 1, false };
        }

        juce::Array<int> changedAreas;
    };

    juce::Image paintWhole (juce::Component& c)
    {
        // At scale 1 the image pixels match the component's coordinates, and an alpha of 0 means
        // that nothing was drawn there.
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    }
}

TEST (AudioDisplayComponent, TheMainAreaCoversItsRangeAndTellsTheThumbnail)
{
    TestDisplay display (4410);
    EXPECT_EQ (display.getTotalSampleAmount(), 4410);
    EXPECT_EQ (display.main().getBounds(), juce::Rectangle<int> (0, 0, 400, 100));

    // 400 * 1102 / 4409 is 99.98 and 400 * 3307 / 4409 is 300.02, so the area runs from pixel 100
    // to 300.
    display.main().setSampleRange ({ 1102, 3307 });
    display.refreshSampleAreaBounds();

    // x = round (400 * s / 4409)
    EXPECT_EQ (display.main().getBounds(), juce::Rectangle<int> (100, 0, 200, 100));
    EXPECT_EQ (display.main().getLeftEdge().getTooltip(), "1102");
    EXPECT_EQ (display.main().getRightEdge().getTooltip(), "3307");
    EXPECT_EQ (display.main().getLeftEdge().getBounds(), juce::Rectangle<int> (0, 0, 8, 100));
    // Edge bounds are relative to the area: the right handle is 8 wide and starts at 200 - 8 =
    // 192.
    EXPECT_EQ (display.main().getRightEdge().getBounds(), juce::Rectangle<int> (192, 0, 8, 100));
}

TEST (AudioDisplayComponent, ReleasingAnEdgeRecomputesTheRangeAndTellsTheListeners)
{
    TestDisplay display (4000);

    // Pixel 100 of 400 is a quarter of the way, so the range starts at sample 1000. The end stays
    // at 4000 because the right side did not move.
    display.dragEdge (true, { 100, 0, 300, 100 });
    EXPECT_EQ (display.main().getSampleRange(), juce::Range<int> (1000, 4000));

    // The area now ends at pixel 200, half of the width, which gives sample 2000. The start found
    // by the first drag is kept.
    display.dragEdge (false, { 100, 0, 100, 100 });
    EXPECT_EQ (display.main().getSampleRange(), juce::Range<int> (1000, 2000));

    // Two drags give two messages, both for area 0: one for each release, not one for each
    // movement.
    EXPECT_EQ (display.changedAreas, juce::Array<int> ({ 0, 0 }));
}

TEST (AudioDisplayComponent, ReleasingWithoutMovingSendsNothing)
{
    TestDisplay display (4000);
    const auto e = TestDisplay::makeEvent (display.main().getRightEdge());

    // Press and release follow each other with the bounds untouched, so there is no new range to
    // report.
    display.main().mouseDown (e);
    display.main().mouseUp (e);

    EXPECT_TRUE (display.changedAreas.isEmpty());
}

TEST (AudioDisplayComponent, AnAreaStaysWideEnoughInsideTheDisplayAndItsLimits)
{
    struct Case
    {
        const char* what;
        bool leftEdge;
        // dragged is what the resizer would set, and expected is what the area makes of it.
        juce::Rectangle<int> dragged, expected;
        bool constrained;
    };

    // The side being dragged gives way. An area from 290 to 300 that is pulled at its left edge
    // keeps its end at 300 and starts at 284, while one pulled at its right edge keeps its start.
    // The same holds for limits: a start at 20 moves up to 40, and an end at 390 comes back to
    // 360.
    const Case cases[] = {
        { "10 wide from the left edge: 16, ending where it ended", true, { 290, 0, 10, 100 }, { 284, 0, 16, 100 }, false },
        { "10 wide from the right edge: 16 from its start", false, { 100, 0, 10, 100 }, { 100, 0, 16, 100 }, false },
        { "beyond the left end", true, { -50, 0, 150, 100 }, { 0, 0, 100, 100 }, false },
        { "beyond the right end", false, { 300, 0, 200, 100 }, { 300, 0, 100, 100 }, false },
        { "the start below its limits", true, { 20, 0, 280, 100 }, { 40, 0, 260, 100 }, true },
        { "the end beyond its limits", false, { 100, 0, 290, 100 }, { 100, 0, 260, 100 }, true },
    };

    for (const auto& c : cases)
    {
        // With 4001 samples the last index is 4000, so one pixel is exactly 10 samples and the
        // limits fall on whole pixels.
        TestDisplay display (4001);

        if (c.constrained)
            display.main().setAllowedPixelRanges ({ 400, 2000 }, { 2000, 3600 });   // 40 ... 200 and 200 ... 360 pixels

        auto& edge = c.leftEdge ? display.main().getLeftEdge() : display.main().getRightEdge();
        // The press comes first because it is the step that names the dragged edge; checkBounds
        // receives no argument to tell it.
        display.main().mouseDown (TestDisplay::makeEvent (edge));
        display.main().setBounds (c.dragged);
        display.main().checkBounds();

        EXPECT_EQ (display.main().getBounds(), c.expected) << c.what;
    }
}

TEST (AudioDisplayComponent, VeryShortAudioGetsALinePerSample)
{
    struct Case
    {
        int numSamples;
        bool linesExpected;
    };

    // Over 400 pixels, 20 samples are about 21 pixels apart and get lines. 50 samples, about 8
    // pixels apart, do not.
    const Case cases[] = { { 20, true }, { 50, false } };

    for (const auto& c : cases)
    {
        TestDisplay display (c.numSamples);
        // The thumbnail and the main area are hidden so that a coloured pixel can come from the
        // display's own painting alone.
        display.getThumbnail()->setVisible (false);
        display.main().setVisible (false);

        const auto image = paintWhole (display);

        // Sample 1 of 20 sits at round (400 / 19) = 21; between two lines nothing is drawn.
        const auto x = display.main().getXForSample (1, true);
        EXPECT_EQ (image.getPixelAt (x, 50).getAlpha() > 0, c.linesExpected) << c.numSamples;
        EXPECT_EQ (image.getPixelAt (x + 5, 50).getAlpha(), 0) << c.numSamples;
    }
}

TEST (AudioDisplayComponent, APlaybackPositionBeyondTheEndIsDrawnAtTheEndOfTheMainArea)
{
    struct Ruler  : public AudioDisplayComponent::DefaultLookAndFeel
    {
        // Notes the position in place of drawing a line, so the test can compare a number instead
        // of searching the image.
        void drawThumbnailRuler (juce::Graphics&, OrvoAudioThumbnail&, int x) override    { xPositions.add (x); }
        juce::Array<int> xPositions;
    } ruler;

    TestDisplay display (4001);
    display.getThumbnail()->setLookAndFeel (&ruler);
    display.main().setSampleRange ({ 1000, 3000 });
    display.refreshSampleAreaBounds();

    // The position is a fraction of the main area and is limited to 1. The area ends at sample
    // 3000 of 4000, so the ruler belongs at pixel 300 and not at 400, the end of the display.
    display.setPlaybackPosition (1.5);
    paintWhole (display);
    display.getThumbnail()->setLookAndFeel (nullptr);

    EXPECT_EQ (display.getPlaybackPosition(), 1.0);
    EXPECT_EQ (ruler.xPositions, juce::Array<int> ({ 300 }));
}

TEST (AudioDisplayComponent, TheFadeAreaClampsItsCurveExponent)
{
    TestDisplay display (4000);
    auto& fade = *display.getSampleArea (0);

    // The exponent is kept between 0.125 and 16, and a value outside is moved to the nearer limit
    // instead of being ignored.
    fade.setGamma (0.01f);
    EXPECT_EQ (fade.getGamma(), 0.125f);
    fade.setGamma (100.0f);
    EXPECT_EQ (fade.getGamma(), 16.0f);
}

TEST (AudioDisplayComponent, TheFadeAreaFillsUnderItsCurve)
{
    struct Case
    {
        bool reversed;
        juce::Point<int> inside, outside;
    };

    // A straight fade over 100 x 100: rising from the bottom left, or falling to the bottom right.
    const Case cases[] = { { false, { 90, 80 }, { 10, 20 } }, { true, { 10, 80 }, { 90, 20 } } };

    for (const auto& c : cases)
    {
        TestDisplay display (4000);
        // This area is not one of the display's own. It refers to the display, so it is declared
        // after it and destroyed before it.
        AudioDisplayComponent::SampleArea fade (3, display);
        fade.setAreaEnabled (true);
        fade.setReversed (c.reversed);
        fade.setSize (100, 100);

        const auto image = paintWhole (fade);
        // On the rising fade the curve is at y = 10 above x = 90, so y = 80 lies in the filled
        // part. At x = 10 the curve is at y = 90 and y = 20 is above it. The reversed case mirrors
        // both points.
        EXPECT_GT (image.getPixelAt (c.inside.x, c.inside.y).getAlpha(), 0) << c.reversed;
        EXPECT_EQ (image.getPixelAt (c.outside.x, c.outside.y).getAlpha(), 0) << c.reversed;
    }
}

TEST (AudioDisplayComponent, OnlyAnEnabledAreaLetsItsEdgesTakeClicks)
{
    TestDisplay display (4000);

    const auto takesClicks = [] (juce::Component& c)
    {
        bool self = false, children = false;
        // Both flags are filled by reference, and the answer uses the one for the component
        // itself.
        c.getInterceptsMouseClicks (self, children);
        return self;
    };

    display.main().setAreaEnabled (false);
    EXPECT_FALSE (takesClicks (display.main().getLeftEdge()));

    // Toggling a disabled area has to enable it again, and both edges follow.
    display.main().toggleAreaEnabled();
    EXPECT_TRUE (takesClicks (display.main().getLeftEdge()));
    EXPECT_TRUE (takesClicks (display.main().getRightEdge()));
}

// A look-and-feel shared by several handles learns which one it draws from the handle being
// painted; that must hold for a paint inside another handle's paint, and be cleared again
// after a paint that threw and outside any paint.
TEST (AudioDisplayComponent, AHandleSaysWhichSideItIsOnlyWhileItPaints)
{
    using Edge = AudioDisplayComponent::SampleArea::AreaEdge;

    struct Recorder  : public juce::LookAndFeel_V4
    {
        void drawStretchableLayoutResizerBar (juce::Graphics& g, int, int, bool, bool, bool) override
        {
            // The drawing callback receives sizes and flags but no component, so the edge has to
            // be asked for here.
            auto* edge = Edge::getEdgeBeingPainted();
            seen.add (edge == nullptr ? "none" : edge->isLeftSide() ? "left" : "right");

            if (nested != nullptr)
            {
                // The pointer is cleared before the inner paint. That paint comes back into this
                // method, and with the pointer still set it would nest without end.
                auto* inner = std::exchange (nested, nullptr);
                static_cast<juce::Component&> (*inner).paint (g);
                // After the inner paint the outer edge must be reported again; a simple reset to
                // null at the end of a paint would fail here.
                seen.add (Edge::getEdgeBeingPainted() == edge ? "restored" : "lost");
            }

            if (throwOnce)
            {
                // Cleared before the throw, so a later paint with the same recorder succeeds.
                throwOnce = false;
                throw std::runtime_error ("paint failed");
            }
        }

        juce::StringArray seen;
        Edge* nested = nullptr;
        bool throwOnce = false;
    };

    TestDisplay a (4000), b (4000);
    // Declared after the displays and therefore destroyed before them, so the handles must be
    // given back before the test ends.
    Recorder laf;
    a.main().setEdgeLookAndFeel (&laf);
    b.main().setEdgeLookAndFeel (&laf);

    juce::Image image (juce::Image::ARGB, 8, 100, true);
    juce::Graphics g (image);
    // Calls paint through the Component base, without a window in between, so an exception reaches
    // the test directly.
    const auto paintEdge = [&] (Edge& e) { static_cast<juce::Component&> (e).paint (g); };

    EXPECT_EQ (Edge::getEdgeBeingPainted(), nullptr);

    paintEdge (a.main().getLeftEdge());
    paintEdge (a.main().getRightEdge());
    EXPECT_EQ (laf.seen.joinIntoString (" "), "left right");
    EXPECT_EQ (Edge::getEdgeBeingPainted(), nullptr);

    // Another display's right handle painted while the left one paints.
    laf.seen.clear();
    laf.nested = &b.main().getRightEdge();
    paintEdge (a.main().getLeftEdge());
    // The outer handle is noted first, then the inner one, and the check for the restored edge
    // follows when the inner paint has returned.
    EXPECT_EQ (laf.seen.joinIntoString (" "), "left right restored");
    EXPECT_EQ (Edge::getEdgeBeingPainted(), nullptr);

    laf.throwOnce = true;
    // The exception leaves the paint early, so the current edge must be cleared while the stack
    // unwinds and not by a last statement of the paint.
    EXPECT_THROW (paintEdge (b.main().getLeftEdge()), std::runtime_error);
    EXPECT_EQ (Edge::getEdgeBeingPainted(), nullptr);

    // Given back, the handles draw with the area's own look-and-feel again.
    laf.seen.clear();
    a.main().setEdgeLookAndFeel (nullptr);
    b.main().setEdgeLookAndFeel (nullptr);
    paintEdge (a.main().getLeftEdge());
    EXPECT_TRUE (laf.seen.isEmpty());
    // The right handle has not been painted since the change, so its look-and-feel is checked by
    // type.
    EXPECT_NE (dynamic_cast<AudioDisplayComponent::SampleArea::EdgeLookAndFeel*> (&a.main().getRightEdge().getLookAndFeel()), nullptr);
}
