/*
 * Tests the analyser displays mostly by recording what they ask to have drawn, so that the checks
 * read shapes, areas and order instead of pixels. A display gets its samples from a ring buffer
 * filled by a helper, paints once into a throwaway image, and leaves its calls in the recorder
 * that serves as its look and feel. Calls pile up over several paints until a test clears them.
 * Other tests hold the buffer's write lock to pin down when a frame is skipped, or check the
 * static grid and dot geometry directly. The last one swaps the shared look and feel factory and
 * has to empty it again.
 */
#include "engine/foundation/ui/FFTDisplayBase.h"
#include "engine/foundation/ui/GoniometerBase.h"
#include "engine/foundation/ui/OscilloscopeBase.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace orvo
{
namespace
{

/** Keeps what the displays ask to be drawn, in order. */
struct RecordingMethods  : public juce::LookAndFeel_V3,
                           public RingBufferComponentBase::LookAndFeelMethods
{
    // The defaults mark a call that drew no dots: trail stays -1, so it cannot be taken for trail
    // 0.
    struct Call
    {
        juce::String kind;
        juce::Path path;
        juce::Rectangle<float> area;
        int numDots = 0, trail = -1;
    };

    void drawAnalyserBackground (juce::Graphics&, RingBufferComponentBase&, juce::Rectangle<float> a) override   { calls.push_back ({ "background", {}, a }); }
    void drawAnalyserPath (juce::Graphics&, RingBufferComponentBase&, const juce::Path& p) override             { calls.push_back ({ "path", p, p.getBounds() }); }
    void drawAnalyserGrid (juce::Graphics&, RingBufferComponentBase&, const juce::Path& p) override             { calls.push_back ({ "grid", p, p.getBounds() }); }

    void drawGonioMeterDots (juce::Graphics&, RingBufferComponentBase&, const juce::RectangleList<float>& dots, int trail) override
    {
        // Only the count and the common bounds of the dots are kept, so tests on single dot
        // positions call createDots() themselves.
        calls.push_back ({ "dots", {}, dots.getBounds(), dots.getNumRectangles(), trail });
    }

    // Lets a test compare number and order of the calls in one assertion before it indexes into
    // them.
    juce::StringArray kinds() const
    {
        juce::StringArray k;

        for (const auto& c : calls)
            k.add (c.kind);

        return k;
    }

    std::vector<Call> calls;
};

/** A component of the display base that paints with the given routine and records it. */
template <class Base>
struct TestDisplay  : public juce::Component,
                      public Base
{
    TestDisplay (std::function<void (TestDisplay&, juce::Graphics&)> paintFunction)
        : paintWith (std::move (paintFunction))
    {
        // The base depends on the template parameter, so its methods are found only through
        // this->.
        this->setSpecialLookAndFeel (new RecordingMethods(), true);
        // The expected coordinates below rest on this size: the centre line is y 20, and a level v
        // lies at y = 20 - 20 * v.
        setSize (100, 40);
    }

    // Bases are destroyed in reverse order, so Base goes before juce::Component. Clearing the
    // pointer first keeps the component from still referring to a look and feel that goes with
    // Base.
    ~TestDisplay() override                     { setLookAndFeel (nullptr); }

    void refresh() override {}
    void paint (juce::Graphics& g) override     { paintWith (*this, g); }

    // Valid only while a RecordingMethods is installed: after setSpecialLookAndFeel (nullptr) the
    // cast gives null and must not be dereferenced.
    RecordingMethods& recorded()                { return *dynamic_cast<RecordingMethods*> (this->getSpecialLookAndFeel()); }

    void paintOnce()
    {
        juce::Image image (juce::Image::ARGB, getWidth(), getHeight(), true);
        juce::Graphics g (image);
        // Calls paint() directly, so no window or message loop is needed and each call gives
        // exactly one frame.
        paint (g);
    }

    std::function<void (TestDisplay&, juce::Graphics&)> paintWith;
};

using Scope = TestDisplay<OscilloscopeBase>;
using Gonio = TestDisplay<GoniometerBase>;
using Spectrum = TestDisplay<FFTDisplayBase>;

/** The points of the path's line segments, in order. */
std::vector<juce::Line<float>> linesOf (const juce::Path& p)
{
    std::vector<juce::Line<float>> lines;
    juce::Path::Iterator it (p);
    juce::Point<float> last;

    // Only straight segments are collected. A lineTo starts where the previous element ended, so a
    // start at (2, 10) and a line to (98, 10) give one line between those points.
    while (it.next())
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            last = { it.x1, it.y1 };
        else if (it.elementType == juce::Path::Iterator::lineTo)
        {
            lines.push_back ({ last, { it.x1, it.y1 } });
            last = { it.x1, it.y1 };
        }
    }

    return lines;
}

SimpleRingBuffer::Ptr makeBufferShowing (int numChannels, int numSamples, std::function<float (int channel, int index)> f)
{
    SimpleRingBuffer::Ptr b (new SimpleRingBuffer());
    b->setRingBufferSize (numChannels, numSamples);

    // As long as the ring itself, so one write replaces its whole content and index i of f is
    // sample i of the buffer.
    juce::AudioSampleBuffer block (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            block.setSample (c, i, f (c, i));

    b->write (block, 0, numSamples);
    // Sent synchronously, so a test can paint as soon as it has the buffer.
    b->getUpdater().sendDisplayIndexMessage (0.0f, juce::sendNotificationSync, true);
    return b;
}

} // namespace

TEST (OscilloscopeBase, TheGridMarksTheMiddleOfEachHalfAndTheBorderBetweenThem)
{
    struct Case { juce::Rectangle<int> area; float upper, lower, border, left, right; };

    // Each half is inset by 2 before its middle is taken. In the second case the height 21 splits
    // into 10 and 11: the upper half runs from 7 over 6 pixels, middle 10, the lower from 17 over
    // 7, middle 20.5. In the third nothing is left after the inset, so the lines shrink to points
    // at x 2.
    const Case cases[] = {
        { { 0, 0, 100, 40 }, 10.0f, 30.0f, 20.0f, 2.0f, 98.0f },
        { { 10, 5, 50, 21 }, 5.0f + 2.0f + 3.0f, 5.0f + 10.0f + 2.0f + 3.5f, 15.0f, 12.0f, 58.0f },
        { { 0, 0, 3, 4 }, 2.0f, 4.0f, 2.0f, 2.0f, 2.0f },      // too small for the insets
    };

    for (const auto& c : cases)
    {
        const auto lines = linesOf (OscilloscopeBase::createGrid (c.area));
        ASSERT_EQ (lines.size(), 3u);

        // The border line comes last in the path although it lies between the other two.
        const float ys[] = { c.upper, c.lower, c.border };

        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_FLOAT_EQ (lines[i].getStartY(), ys[i]) << c.area.toString() << " line " << (int) i;
            EXPECT_FLOAT_EQ (lines[i].getEndY(), ys[i]);
            EXPECT_FLOAT_EQ (lines[i].getStartX(), c.left);
            EXPECT_FLOAT_EQ (lines[i].getEndX(), c.right);
        }
    }
}

TEST (OscilloscopeBase, TheWaveformFillsTheDisplayBetweenMinusOneAndOne)
{
    Scope scope ([] (Scope& s, juce::Graphics& g) { s.drawWaveform (g); });

    scope.paintOnce();
    EXPECT_TRUE (scope.recorded().calls.empty()) << "no buffer, no drawing";

    auto b = makeBufferShowing (1, 512, [] (int, int i) { return i < 256 ? 0.5f : -0.25f; });
    scope.setComplexDataUIBase (b.get());
    scope.paintOnce();

    const auto& calls = scope.recorded().calls;
    ASSERT_EQ (scope.recorded().kinds(), juce::StringArray ({ "background", "grid", "path" }));
    EXPECT_EQ (calls[0].area, scope.getLocalBounds().toFloat());
    // The wave itself spans only y 10 to 25. Bounds as large as the display show that the path's
    // extent does not follow the signal level.
    EXPECT_EQ (calls[2].area, scope.getLocalBounds().toFloat());

    // The path starts on the centre line: 0.5 fills from y 10 down to it, -0.25 from it down
    // to y 25, and nothing reaches the top or the bottom.
    const auto& path = calls[2].path;
    // 512 samples share 100 pixels, so x 25 is about sample 128, in the 0.5 part, and x 75 about
    // sample 384, in the -0.25 part.
    EXPECT_TRUE (path.contains (25.0f, 15.0f));
    EXPECT_FALSE (path.contains (25.0f, 5.0f));
    EXPECT_FALSE (path.contains (25.0f, 25.0f));
    EXPECT_TRUE (path.contains (75.0f, 22.0f));
    EXPECT_FALSE (path.contains (75.0f, 18.0f));
    EXPECT_FALSE (path.contains (75.0f, 30.0f));
}

TEST (OscilloscopeBase, AFrameIsSkippedWhileAResizeHoldsTheBuffer)
{
    Scope scope ([] (Scope& s, juce::Graphics& g) { s.drawWaveform (g); });
    auto b = makeBufferShowing (1, 512, [] (int, int) { return 0.5f; });
    scope.setComplexDataUIBase (b.get());

    std::atomic<bool> held { false }, release { false };

    std::thread resizer ([&]
    {
        // The lock must be taken on another thread, since a thread that holds the write lock may
        // still draw.
        const SpinReadWriteLock::ScopedWriteLock sl (b->getDataLock());
        held = true;

        while (! release.load())
            std::this_thread::yield();
    });

    while (! held.load())
        std::this_thread::yield();

    // The lock is released only after this returns, so a paint that waited for it would hang here.
    scope.paintOnce();
    release = true;
    resizer.join();

    EXPECT_TRUE (scope.recorded().calls.empty());

    // The skip must not stick: the next paint after the release draws all three parts.
    scope.paintOnce();
    EXPECT_EQ (scope.recorded().calls.size(), 3u);
}

TEST (FFTDisplayBase, GridLinesSitAtFiveFiftyAndFiveHundredOnALogAxisOfAThousand)
{
    const auto lines = linesOf (FFTDisplayBase::createGrid ({ 0, 0, 100, 50 }));
    ASSERT_EQ (lines.size(), 3u);

    const float frequencies[] = { 5.0f, 50.0f, 500.0f };

    for (size_t i = 0; i < 3; ++i)
    {
        // The axis covers 95 of the 100 pixels with 2.5 left free on either side. For 50: 3.912 /
        // 6.908 * 95 + 2.5 is about 56.3.
        const auto x = std::log (frequencies[i]) / std::log (1000.0f) * 95.0f + 2.5f;
        EXPECT_NEAR (lines[i].getStartX(), x, 1.0e-3f) << frequencies[i];
        EXPECT_NEAR (lines[i].getEndX(), x, 1.0e-3f);
        EXPECT_NEAR (lines[i].getStartY(), 0.0f, 1.0e-3f);
        EXPECT_NEAR (lines[i].getEndY(), 50.0f, 1.0e-3f);
    }
}

TEST (FFTDisplayBase, TheBackgroundAndGridAreDrawnAlsoWithoutABuffer)
{
    Spectrum spectrum ([] (Spectrum& s, juce::Graphics& g) { s.drawSpectrum (g); });
    spectrum.paintOnce();

    // Unlike the oscilloscope, which draws nothing without a buffer, the spectrum still makes all
    // three calls, the last with an empty path.
    EXPECT_EQ (spectrum.recorded().kinds(), juce::StringArray ({ "background", "grid", "path" }));
    EXPECT_TRUE (spectrum.recorded().calls[2].path.isEmpty());

    // With the default methods and colours the background stays transparent and the grid shows.
    Spectrum plain ([] (Spectrum& s, juce::Graphics& g) { s.drawSpectrum (g); });
    plain.setSpecialLookAndFeel (nullptr);
    juce::Image image (juce::Image::ARGB, 100, 40, true);
    {
        juce::Graphics g (image);
        plain.paint (g);
    }

    // The image starts cleared, so alpha 0 means untouched. At this width the line for 5 lies at x
    // 24.6, beside column 25, while column 10 is far from every line.
    EXPECT_EQ (image.getPixelAt (10, 20).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (25, 20).getAlpha(), 0);
}

TEST (GoniometerBase, EqualChannelsLieOnTheVerticalAndOppositeOnesOnTheHorizontalCentreLine)
{
    // The square takes the full height of 40 and is centred: (100 - 40) / 2 = 30. Its centre is
    // (50, 20), which gives the two values expected below.
    const juce::Rectangle<float> square (30.0f, 0.0f, 40.0f, 40.0f);
    EXPECT_EQ (GoniometerBase::getSquare ({ 0, 0, 100, 40 }), square);

    juce::AudioSampleBuffer b (2, 256);

    for (int i = 0; i < 256; ++i)
    {
        const auto v = std::sin ((float) i * 0.1f) * 0.8f;
        b.setSample (0, i, v);
        b.setSample (1, i, v);
    }

    const auto same = GoniometerBase::createDots (b, square);
    ASSERT_EQ (same.getNumRectangles(), GoniometerBase::numDots);

    for (auto r : same)
        EXPECT_FLOAT_EQ (r.getX(), 50.0f);

    for (int i = 0; i < 256; ++i)
        b.setSample (1, i, -b.getSample (0, i));

    for (auto r : GoniometerBase::createDots (b, square))
        EXPECT_FLOAT_EQ (r.getY(), 20.0f);

    // A mono or short buffer reads inside its own samples.
    juce::AudioSampleBuffer mono (1, 10);
    // A new buffer's samples are undefined until cleared.
    mono.clear();
    // The count does not shrink with the 10 samples, and silent dots that fall on one spot are
    // still counted singly.
    EXPECT_EQ (GoniometerBase::createDots (mono, square).getNumRectangles(), GoniometerBase::numDots);
}

TEST (GoniometerBase, TheNewestDotsComeFirstAndThePreviousPaintsFadeBehind)
{
    Gonio gonio ([] (Gonio& s, juce::Graphics& g) { s.paintSpectrum (g); });
    auto b = makeBufferShowing (2, 512, [] (int, int) { return 0.25f; });
    gonio.setComplexDataUIBase (b.get());

    gonio.paintOnce();

    // A reference into the recorder, so it also shows the calls of the second paint after the
    // clear.
    const auto& calls = gonio.recorded().calls;
    ASSERT_EQ (gonio.recorded().kinds(), juce::StringArray ({ "grid", "dots", "dots", "dots", "dots", "dots", "dots" }));

    for (int k = 0; k < GoniometerBase::numTrails; ++k)
    {
        // Call 0 is the grid, so trail k is call k + 1. Trails without dots are still drawn, with
        // an empty list.
        EXPECT_EQ (calls[(size_t) k + 1].trail, k);
        EXPECT_EQ (calls[(size_t) k + 1].numDots, k == 0 ? GoniometerBase::numDots : 0) << k;
    }

    gonio.recorded().calls.clear();
    gonio.paintOnce();

    // Trail 0 is this paint's list, trail 5 the list of the paint before.
    EXPECT_EQ (calls[1].numDots, GoniometerBase::numDots);
    EXPECT_EQ (calls[6].numDots, GoniometerBase::numDots);

    // Only two paints have filled a list so far, so the trails between them are still empty.
    for (int k = 1; k < 5; ++k)
        EXPECT_EQ (calls[(size_t) k + 1].numDots, 0) << k;
}

TEST (GoniometerBase, AFrameIsSkippedWhileAResizeHoldsTheBuffer)
{
    Gonio gonio ([] (Gonio& s, juce::Graphics& g) { s.paintSpectrum (g); });
    auto b = makeBufferShowing (2, 512, [] (int, int) { return 0.25f; });
    gonio.setComplexDataUIBase (b.get());

    std::atomic<bool> held { false }, release { false };

    std::thread resizer ([&]
    {
        const SpinReadWriteLock::ScopedWriteLock sl (b->getDataLock());
        held = true;

        while (! release.load())
            std::this_thread::yield();
    });

    while (! held.load())
        std::this_thread::yield();

    gonio.paintOnce();
    release = true;
    resizer.join();

    // Not even the grid is drawn in a skipped frame.
    EXPECT_TRUE (gonio.recorded().calls.empty());
}

TEST (RingBufferComponentBase, TheThreadThatResizesTheBufferMayStillDrawIt)
{
    Scope scope ([] (Scope& s, juce::Graphics& g) { s.drawWaveform (g); });
    Gonio gonio ([] (Gonio& s, juce::Graphics& g) { s.paintSpectrum (g); });
    auto b = makeBufferShowing (2, 512, [] (int, int) { return 0.25f; });
    scope.setComplexDataUIBase (b.get());
    gonio.setComplexDataUIBase (b.get());

    {
        // A try-read on the thread that writes reports that it is not held, just as when another
        // thread writes. A display that went by that alone would skip these frames.
        const SpinReadWriteLock::ScopedWriteLock sl (b->getDataLock());
        scope.paintOnce();
        gonio.paintOnce();
    }

    EXPECT_EQ (scope.recorded().calls.size(), 3u);
    EXPECT_EQ (gonio.recorded().calls.size(), 1u + GoniometerBase::numTrails);
}

TEST (RingBufferComponentBase, ADisplayOwnsTheLookAndFeelOfTheInstalledFactory)
{
    struct Plain  : public juce::Component,
                    public OscilloscopeBase
    {
        void refresh() override {}
    };

    // The factory is shared by all displays and may be set already, so the test empties it first.
    RingBufferComponentBase::setDefaultLookAndFeelFactory ({});

    {
        Plain display;
        EXPECT_EQ (display.getSpecialLookAndFeel(), nullptr) << "no stand-in look without a factory";
    }

    int created = 0;

    // Has to be installed before the displays are constructed, as they get their look and feel
    // without any further call.
    RingBufferComponentBase::setDefaultLookAndFeelFactory ([&created] () -> std::unique_ptr<juce::LookAndFeel>
    {
        ++created;
        return std::make_unique<RecordingMethods>();
    });

    {
        Plain first, second;
        EXPECT_NE (dynamic_cast<RecordingMethods*> (first.getSpecialLookAndFeel()), nullptr);
        EXPECT_NE (first.getSpecialLookAndFeel(), second.getSpecialLookAndFeel()) << "each display owns its own";
        EXPECT_EQ (&first.getDrawingMethods(), dynamic_cast<RecordingMethods*> (first.getSpecialLookAndFeel()));
    }

    // One per display: asking for the drawing methods creates no further one.
    EXPECT_EQ (created, 2);
    // The factory holds a reference to the local counter, so it must not outlive this test.
    RingBufferComponentBase::setDefaultLookAndFeelFactory ({});
}

} // namespace orvo
