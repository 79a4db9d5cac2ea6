/*
 * Checks the filter curve display from the response of one band, through the grid, tooltip and
 * path of the graph, to the static mapping between pixels and values. Bands are mostly fed pure
 * gains, whose magnitude can be worked out by hand. Coefficients reach a graph either directly
 * through setCoefficients or from sources registered at a FilterDataObject, in which case a
 * display index event makes the graph take them over. Path checks call updateFilterPath after each
 * change and before reading the path.
 */
#include "ui/data_editors/FilterGraph.h"

#include <gtest/gtest.h>

using namespace orvo;

namespace
{
    // With b0 as the one coefficient that is set, each stage multiplies by b0 at any frequency and
    // adds no phase. The total is b0 to the power of the order.
    FilterDataObject::DisplayCoefficients makeGain (float b0, int order)
    {
        FilterDataObject::DisplayCoefficients c;
        c.coefficients.coefficients[0] = b0;
        c.numStages = order;
        return c;
    }

    struct GainSource  : public FilterDataObject::Broadcaster
    {
        explicit GainSource (float g) : gain (g) {}
        FilterDataObject::DisplayCoefficients getDisplayCoefficients() override    { return makeGain (gain, 1); }
        float gain;
    };
}

TEST (FilterInfo, AGainCoefficientSetAnswersItsGainAtEveryFrequency)
{
    struct Case { float b0; int order; double gain; double expected; };
    // The second row applies 0.5 in two stages, 0.5 * 0.5 = 0.25. In the third the band's own gain
    // of 0.5 multiplies a response of 1.
    const Case cases[] = { { 1.0f, 1, 1.0, 1.0 }, { 0.5f, 2, 1.0, 0.25 }, { 1.0f, 1, 0.5, 0.5 } };

    for (const auto& c : cases)
    {
        FilterInfo band;
        band.setFromIIRCoefficients (makeGain (c.b0, c.order));
        band.setGain (c.gain);

        for (double f : { 0.0, 20.0, 1000.0, 15000.0 })
        {
            const auto [magnitude, phase] = band.getMagnitudeAndPhase (f);
            EXPECT_NEAR (magnitude, c.expected, 1.0e-9) << f;
            EXPECT_NEAR (phase, 0.0, 1.0e-9) << f;
        }
    }
}

TEST (FilterInfo, TypeSettersFillTheListsButNotTheResponse)
{
    FilterInfo band;
    band.setFromIIRCoefficients (makeGain (1.0f, 1));
    // This fills the numerator and denominator lists, but the response keeps coming from the set
    // delivered one line earlier, so 10 kHz still reads exactly 1.
    band.setFilterType (1000.0, 0);

    EXPECT_EQ (band.numNumeratorCoeffs, 3);
    EXPECT_EQ (band.denominator[0], 1.0);
    EXPECT_NE (band.numerator[0], 0.0);
    EXPECT_NEAR (band.getMagnitudeAndPhase (10000.0).first, 1.0, 1.0e-9) << "the delivered set still answers";

    // Clearing leaves the leading denominator at 1 rather than 0, so a quotient of the two lists
    // stays defined.
    band.clear();
    EXPECT_EQ (band.numerator[1], 0.0);
    EXPECT_EQ (band.denominator[0], 1.0);
    EXPECT_EQ (band.denominator[2], 0.0);
}

TEST (FilterGraph, TheGridHasADecadeOfLinesPerDecadeAndLabelsOfTheRange)
{
    FilterGraph graph;
    const auto f = graph.getGridFrequencies();
    const juce::Array<float> expected { 30, 40, 50, 60, 70, 80, 90, 100, 200, 300, 400, 500, 600, 700, 800, 900,
                                        1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000 };
    // The sizes have to agree before the loop, since juce::Array answers an index out of range
    // with a default value instead of failing.
    ASSERT_EQ (f.size(), expected.size());

    for (int i = 0; i < f.size(); ++i)
        EXPECT_NEAR (f[i], expected[i], 0.01f) << i;

    // A request for 24 reads back as 18. Seven lines fit a spacing of 6 dB from -18 to 18 with
    // both ends counted: 36 / 6 + 1.
    graph.setGainRange (24.0f);
    EXPECT_EQ (graph.getGainRange(), 18.0f);
    EXPECT_EQ (graph.getNumGridLines(), 7);
}

TEST (FilterGraph, TheTooltipOfAUnityBandReadsZeroDecibels)
{
    FilterGraph graph (0, FilterGraph::line);
    graph.setSize (500, 300);
    graph.addFilter (0);
    graph.setCoefficients (0, 44100.0, makeGain (1.0f, 1));

    // The axis is logarithmic from 20 Hz to 20 kHz, so the middle of 500 px is the geometric mean,
    // sqrt (20 * 20000) = 632.5 Hz.
    EXPECT_EQ (graph.getTooltipTextAt (250.0f), "632.5Hz, 0.0dB");

    // An all-zero band is not drawn but still counts in the tooltip.
    FilterDataObject::Ptr data (new FilterDataObject());
    GainSource silent (0.0f), unity (1.0f);
    // The order of registration gives the band index: unity becomes band 0 and silent band 1,
    // which the enabled checks below rely on.
    FilterDataObject::addFilterSource (&unity, data.get());
    FilterDataObject::addFilterSource (&silent, data.get());
    data->onComplexDataEvent (ComplexDataUIUpdaterBase::EventType::DisplayIndex, 0);

    FilterGraph attached;
    attached.setComplexDataUIBase (data.get());
    attached.onComplexDataEvent (ComplexDataUIUpdaterBase::EventType::DisplayIndex, 0);
    ASSERT_EQ (attached.getNumBands(), 2);
    EXPECT_TRUE (attached.getBand (0)->enabled);
    EXPECT_FALSE (attached.getBand (1)->enabled);
    // The tooltip multiplies the magnitudes of both bands, 1 * 0 = 0, and zero in decibels is
    // minus infinity.
    EXPECT_TRUE (attached.getTooltipTextAt (250.0f).contains ("inf")) << "the zero band multiplies the product to nothing";

    FilterDataObject::removeFilterSource (&silent, data.get());
    FilterDataObject::removeFilterSource (&unity, data.get());
}

TEST (FilterGraph, ABypassedGraphShowsTheFlatShape)
{
    FilterGraph graph (0, FilterGraph::filledArea);
    graph.setSize (200, 100);
    graph.addEqBand (2);
    // A factor of 4 is about +12 dB, so the curve has to rise above the centre line while the
    // graph is not bypassed.
    graph.setCoefficients (0, 44100.0, makeGain (4.0f, 1));
    graph.updateFilterPath();
    const auto boosted = graph.getFilterPath().getBounds();

    graph.setBypassed (true);
    graph.updateFilterPath();
    // The flat line lies at half the height, y = 50. The filled shape reaches one pixel past the
    // component at the left, right and bottom: x from -1 to 201, y down to 101.
    EXPECT_EQ (graph.getFilterPath().getBounds(), juce::Rectangle<float> (-1.0f, 50.0f, 202.0f, 51.0f));
    EXPECT_LT (boosted.getY(), 50.0f) << "the boost rose above the centre";
}

TEST (FilterGraph, ABandSetByItsTypeDrawsItsCurve)
{
    FilterGraph graph (0, FilterGraph::line);
    graph.setSize (300, 100);
    graph.fillToBottom = false;
    graph.addFilter (0);
    graph.updateFilterPath();

    // A low-pass at 100 Hz: flat at the left, far below the centre at the right.
    EXPECT_FALSE (graph.getFilterPath().isEmpty());

    juce::Image image (juce::Image::ARGB, 300, 100, true);

    {
        juce::Graphics g (image);
        graph.paintEntireComponent (g, true);
    }

    // Both samples lie in the same column, one on the centre line and one 30 px above it.
    // Comparing brightness keeps the check independent of the exact colours.
    EXPECT_GT (image.getPixelAt (3, 50).getBrightness(), image.getPixelAt (3, 20).getBrightness()) << "the curve near 0 dB at the left";
}

TEST (FilterGraph, CoordinatesMapBackAndForth)
{
    FilterGraph graph;
    graph.setSize (505, 300);

    // The tolerance grows with the frequency, 0.002 Hz at 20 Hz and 2 Hz at 20 kHz, because equal
    // steps on a logarithmic axis are equal ratios.
    for (float f : { 20.0f, 632.5f, 20000.0f })
        EXPECT_NEAR (graph.xToFrequency (graph.frequencyToX (f)), f, f * 1.0e-4f);

    EXPECT_EQ (FilterGraph::yToGain (0.0f, 100.0f, 18.0f), 18.0f);
    EXPECT_EQ (FilterGraph::yToGain (100.0f, 100.0f, 18.0f), -18.0f);
    // A height of 0 answers 0 dB instead of dividing by it.
    EXPECT_EQ (FilterGraph::yToGain (10.0f, 0.0f, 18.0f), 0.0f);
    EXPECT_EQ (FilterGraph::gainToY (0.0f, 100.0f, 18.0f), 50.0f);
    // 40 dB lies outside the range of 18 and is held at the top edge; without the limit, y would
    // be 50 - 40 / 18 * 50, about -61.
    EXPECT_EQ (FilterGraph::gainToY (40.0f, 100.0f, 18.0f), 0.0f);
}
