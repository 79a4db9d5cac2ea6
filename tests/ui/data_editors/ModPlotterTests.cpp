#include "engine/foundation/complex_data/FilterDataObject.h"
#include "ui/data_editors/ModPlotter.h"

#include <gtest/gtest.h>

using namespace orvo;

namespace
{
    /** A plotter 104 px wide (100 columns) over a buffer of 100 values. */
    struct PlotterFixture
    {
        PlotterFixture()
        {
            plotter.setSize (104, 84);
            plotter.setComplexDataUIBase (buffer.get());
        }

        void show (const std::function<float (int)>& f)
        {
            auto& b = buffer->getReadBuffer();
            b.setSize (1, 100);

            for (int i = 0; i < 100; ++i)
                b.setSample (0, i, f (i));

            plotter.refresh();
        }

        SimpleRingBuffer::Ptr buffer { new SimpleRingBuffer() };
        ModPlotter plotter;
    };
}

TEST (ModPlotter, UnipolarValuesStayUnipolarUntilTheFirstNegativeOne)
{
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
    EXPECT_EQ (f.plotter.getRectangles().getRectangle (0).getX(), 3.0f);
}

TEST (ModPlotter, ABufferReplacedByAnotherKindOfDataLeavesOnlyTheBackground)
{
    PlotterFixture f;
    f.show ([] (int) { return 0.5f; });

    {
        FilterDataObject::Ptr other (new FilterDataObject());
        f.plotter.setComplexDataUIBase (other.get());
        EXPECT_EQ (f.plotter.getRingBuffer(), nullptr);
    }

    EXPECT_EQ (f.plotter.getFixedBounds(), juce::Rectangle<int> (0, 0, 256, 80));
    EXPECT_EQ (f.plotter.getColourForAnalyserBase (RingBufferComponentBase::fillColour), juce::Colour (0xff999999));
}
