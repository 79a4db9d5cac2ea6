/*
 * Feeds known values to the plotter and checks its scale, its rectangles and the rules its
 * property object puts on the ring buffer. The fixture fills the read buffer itself and calls
 * refresh, leaving out the write side. The transform test takes the full path instead: write, a
 * synchronous updater message, then the read buffer. The last test resizes the buffer on a second
 * thread while the plotter refreshes on the first.
 */
#include "engine/foundation/complex_data/FilterDataObject.h"
#include "ui/data_editors/ModPlotter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

using namespace orvo;

namespace
{
    /** A plotter 104 px wide (100 columns) over a buffer of 100 values. */
    struct PlotterFixture
    {
        PlotterFixture()
        {
            // The plot keeps a margin of 2 px on each side, which leaves 100 columns and a height
            // of 80.
            plotter.setSize (104, 84);
            plotter.setComplexDataUIBase (buffer.get());
        }

        // Replaces the content of the read buffer with f (0) to f (99), one value per column, and
        // refreshes at once, so results can be checked straight after the call.
        void show (const std::function<float (int)>& f)
        {
            auto& b = buffer->getReadBuffer();
            b.setSize (1, 100);

            for (int i = 0; i < 100; ++i)
                b.setSample (0, i, f (i));

            plotter.refresh();
        }

        // Declared before the plotter, so it exists before the plotter is attached to it and is
        // released after the plotter is gone.
        SimpleRingBuffer::Ptr buffer { new SimpleRingBuffer() };
        ModPlotter plotter;
    };
}

TEST (ModPlotter, UnipolarValuesStayUnipolarUntilTheFirstNegativeOne)
{
    // One plotter takes all three sets in a row, because the state under test is carried from one
    // refresh to the next.
    PlotterFixture f;
    f.show ([] (int i) { return (float) i / 100.0f; });
    EXPECT_FALSE (f.plotter.isBipolarScale());
    EXPECT_EQ (f.plotter.getRectangles().getNumRectangles(), 99) << "the first column is 0";

    f.show ([] (int i) { return i == 50 ? -0.1f : 0.5f; });
    EXPECT_TRUE (f.plotter.isBipolarScale());

    f.show ([] (int) { return 0.5f; });
    EXPECT_TRUE (f.plotter.isBipolarScale()) << "for good";
}

TEST (ModPlotter, ABipolarScaleRunsFromTheLowestValueToTheInitialMaximum)
{
    PlotterFixture f;
    f.show ([] (int i) { return i == 0 ? -0.5f : (i == 99 ? 1.0f : 0.25f); });

    EXPECT_EQ (f.plotter.getValueRange(), juce::Range<float> (-0.5f, 1.0f));

    // Column 0 holds -0.5: the bottom, no rectangle; the last column holds 1.0: the full height.
    const auto bounds = f.plotter.getRectangles().getBounds();
    EXPECT_EQ (bounds.getY(), 2.0f);
    // Column 0 has no rectangle, so index 0 belongs to column 1, at x = 2 + 1 = 3.
    EXPECT_EQ (f.plotter.getRectangles().getRectangle (0).getX(), 3.0f);
}

TEST (ModPlotter, ABufferReplacedByAnotherKindOfDataLeavesOnlyTheBackground)
{
    PlotterFixture f;
    f.show ([] (int) { return 0.5f; });

    {
        // A data object of another type, held by this scope alone on the test's side. The checks
        // after the scope run once that reference has been given up.
        FilterDataObject::Ptr other (new FilterDataObject());
        f.plotter.setComplexDataUIBase (other.get());
        EXPECT_EQ (f.plotter.getRingBuffer(), nullptr);
    }

    EXPECT_EQ (f.plotter.getFixedBounds(), juce::Rectangle<int> (0, 0, 256, 80));
    EXPECT_EQ (f.plotter.getColourForAnalyserBase (RingBufferComponentBase::fillColour), juce::Colour (0xff999999));
}

TEST (ModPlotter, ItsPropertiesGiveOneChannelOfAPowerOfTwoLength)
{
    SimpleRingBuffer::Ptr b (new SimpleRingBuffer());
    b->setPropertyObject (new ModPlotter::ModPlotterPropertyObject());
    EXPECT_EQ (b->getWriteBuffer().getNumSamples(), 65536);
    EXPECT_EQ (b->getWriteBuffer().getNumChannels(), 1);

    // Lengths go up to the next power of two and are held between 4096 and 131072: 5000 gives
    // 8192, 3 gives 4096. The largest int has to end at the upper limit without overflowing while
    // it is rounded.
    const struct { int requested, length; } cases[] = {
        { 5000, 8192 }, { 3, 4096 }, { 4096, 4096 }, { 200000, 131072 }, { -5, 4096 }, { std::numeric_limits<int>::max(), 131072 },
    };

    for (const auto& c : cases)
    {
        // Two channels are requested each time and one is kept.
        b->setRingBufferSize (2, c.requested);
        EXPECT_EQ (b->getWriteBuffer().getNumSamples(), c.length) << c.requested;
        EXPECT_EQ (b->getWriteBuffer().getNumChannels(), 1);
    }

    ModPlotter::ModPlotterPropertyObject p;
    auto v = 8192;
    EXPECT_TRUE (p.validateInt ("BufferLength", v));
    v = 5000;
    EXPECT_FALSE (p.validateInt ("BufferLength", v));
    // The result does not read the same for both names: a usable length answers true, whereas a
    // channel count of 1 answers false and 2 answers true.
    v = 1;
    EXPECT_FALSE (p.validateInt ("NumChannels", v));
    v = 2;
    EXPECT_TRUE (p.validateInt ("NumChannels", v));
    EXPECT_TRUE (p.isModulationDisplay());
    EXPECT_EQ (p.getClassIndex(), 1000);

    std::unique_ptr<RingBufferComponentBase> editor (p.createComponent());
    EXPECT_NE (dynamic_cast<ModPlotter*> (editor.get()), nullptr);
}

TEST (ModPlotter, ItsPropertiesTransformTheFirstReadChannel)
{
    SimpleRingBuffer::Ptr b (new SimpleRingBuffer());
    SimpleRingBuffer::Ptr display (b);
    auto* p = new ModPlotter::ModPlotterPropertyObject();
    int seenLength = 0;
    // The marker of -1 cannot come from the 0.5 written below, so finding it in the read buffer
    // proves that the function ran on that data.
    p->transformFunction = [&seenLength] (float* data, int numSamples) { seenLength = numSamples; data[0] = -1.0f; };
    b->setPropertyObject (p);

    b->write (0.5, 10);
    // Sent synchronously, so the transform has already run when the checks follow. It sees the
    // whole length of 65536, although just 10 values were written.
    b->getUpdater().sendDisplayIndexMessage (0.0f, juce::sendNotificationSync, true);

    EXPECT_EQ (seenLength, 65536);
    EXPECT_EQ (b->getReadBuffer().getSample (0, 0), -1.0f);
}

TEST (ModPlotterConcurrency, ARefreshReadsAWholeReadBufferWhileAnotherThreadResizesIt)
{
    // A script or a node graph resizes the buffer off the message thread; the plotter's
    // refresh reads the read buffer meanwhile, whose channels the resize replaces.
    SimpleRingBuffer::Ptr b (new SimpleRingBuffer());
    b->setPropertyObject (new ModPlotter::ModPlotterPropertyObject());

    ModPlotter plotter;
    plotter.setSize (104, 84);
    plotter.setComplexDataUIBase (b.get());

    std::atomic<bool> done { false };

    std::thread resizer ([&]
    {
        // The two lengths alternate, so successive calls ask for a different size and the buffer
        // keeps being replaced.
        for (int round = 0; round < 300; ++round)
            b->setRingBufferSize (1, (round % 2) == 0 ? 4096 : 8192);

        done = true;
    });

    while (! done)
        plotter.refresh();

    // The thread uses b and done by reference, so it has to end before they go out of scope.
    resizer.join();
    // There is no value to compare. A failure would show as a crash, or as a data race under a
    // thread sanitizer.
    SUCCEED();
}
