/*
 * Checks the matrix peak meter from its decay arithmetic up to its drawing and its stored
 * settings. The fixture's tests write levels into the main chain's matrix, call the meter's timer
 * callback by hand and read the resulting peaks, so they count ticks instead of waiting for time
 * to pass. The drawing tests call the look and feel directly with values of their own and no
 * meter. Special care goes to levels and layout values that are infinite, not a number or
 * negative.
 */
#include "ui/floating_tiles/panels/MatrixPeakMeter.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "tests/ui/floating_tiles/panels/PanelTestSupport.h"

#include <cmath>
#include <limits>

namespace orvo::testing
{
namespace
{
/** A meter on the main chain's matrix with four source channels, on screen so that it ticks. */
struct MeterFixture  : public PanelFixture
{
    // The matrix gets its four channels before the meter is shown. With both smoothing values at
    // 1, the tests expect a level back unchanged after one tick.
    MeterFixture()
    {
        matrix.setNumSourceChannels (4, juce::dontSendNotification);
        matrix.setGainValueSmoothing (1.0f, 1.0f);

        meter.setBounds (0, 0, 40, 100);
        meter.addToDesktop (0);
        meter.setVisible (true);
    }

    // Channels that are not listed get 0, because the array starts out zeroed. The list may hold
    // at most maxChannels values.
    void setSourceLevels (std::initializer_list<float> levels)
    {
        float values[RoutableProcessor::MatrixData::maxChannels] = {};
        int i = 0;

        for (auto l : levels)
            values[i++] = l;

        matrix.setGainValues (values, true);
    }

    // Declared before the meter, whose initialiser takes its address; the processor in the base
    // class is ready before both.
    RoutableProcessor::MatrixData& matrix { processor.getMainSynthChain()->getMatrix() };
    MatrixPeakMeter::InternalComp meter { &processor, &matrix };
};
} // namespace

using MatrixPeakMeterTest = MeterFixture;

TEST (MatrixPeakMeter, DecayTimesOfZeroGiveFactorsOfExactlyOne)
{
    // A decay time of 0 or a rate of 0 must give exactly 1, not the result of a division by zero.
    EXPECT_EQ (MatrixPeakMeter::decayFactor (86.13f, 0.0f), 1.0f);
    EXPECT_EQ (MatrixPeakMeter::decayFactor (0.0f, 100.0f), 1.0f);
    // At a rate of 100 and a time of 1000 ms the product is 100, so the factor is exp (-0.0628),
    // or about 0.939.
    EXPECT_NEAR (MatrixPeakMeter::decayFactor (100.0f, 1000.0f), std::exp (-6.2831855f / 100.0f), 1e-6f);
    // A tiny product makes the exponent hugely negative, and the factor must then come out as 0
    // rather than as something that is no number.
    EXPECT_EQ (MatrixPeakMeter::decayFactor (1.0e-30f, 1.0f), 0.0f);
}

TEST_F (MatrixPeakMeterTest, ChannelIndexesPickAndLimitTheMeteredChannels)
{
    meter.useSourceChannels = true;
    // The order counts: meter channel 0 shows matrix channel 2 and meter channel 1 shows matrix
    // channel 0, which is why the peaks below are 0.3 and 0.1.
    meter.setChannelIndexes ({ 2, 0 });
    // Choosing channels also marks them in the matrix as shown, and channel 1 stays unmarked.
    EXPECT_TRUE (matrix.isEditorShown (2));
    EXPECT_TRUE (matrix.isEditorShown (0));
    EXPECT_FALSE (matrix.isEditorShown (1));

    setSourceLevels ({ 0.1f, 0.2f, 0.3f, 0.4f });
    meter.timerCallback();

    EXPECT_EQ (meter.getNumChannels(), 2);
    EXPECT_FLOAT_EQ (meter.getPeak (0), 0.3f);
    EXPECT_FLOAT_EQ (meter.getPeak (1), 0.1f);

    // An index past the matrix reads its last channel.
    meter.setChannelIndexes ({ 5 });
    meter.timerCallback();
    EXPECT_FLOAT_EQ (meter.getPeak (0), 0.4f);

    // An empty list takes back the marks the meter has set in the matrix.
    meter.setChannelIndexes ({});
    EXPECT_FALSE (matrix.anyEditorShown());
}

TEST_F (MatrixPeakMeterTest, AMaximumIsHeldForFortyTicksAndOnlyChangesRepaint)
{
    meter.showMaxPeak = true;
    meter.setChannelIndexes ({ 0 });

    setSourceLevels ({ 0.8f });
    meter.timerCallback();
    EXPECT_FLOAT_EQ (meter.getMaxPeak (0), 0.8f);

    setSourceLevels ({ 0.1f });

    // These 39 ticks still hold the maximum of 0.8; the next one is the fortieth after it was set
    // and releases it to 0.
    for (int i = 0; i < 39; ++i)
        meter.timerCallback();

    EXPECT_FLOAT_EQ (meter.getMaxPeak (0), 0.8f);
    meter.timerCallback();
    EXPECT_FLOAT_EQ (meter.getMaxPeak (0), 0.0f);

    // The level, still above the released maximum, is held anew; from then on nothing moves,
    // so nothing is repainted.
    meter.timerCallback();
    EXPECT_FLOAT_EQ (meter.getMaxPeak (0), 0.1f);
    // Counted after the maximum has risen to 0.1, so that the repaint for that change is not
    // included.
    const auto repaints = meter.getNumRepaintsRequested();

    for (int i = 0; i < 10; ++i)
        meter.timerCallback();

    EXPECT_EQ (meter.getNumRepaintsRequested(), repaints);
}

TEST_F (MatrixPeakMeterTest, ValuesThatAreNoNumberNeverStickInThePeaks)
{
    meter.showMaxPeak = true;
    meter.useSourceChannels = true;

    // One channel each for not a number, plus infinity and minus infinity, with a normal level
    // beside them.
    setSourceLevels ({ std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(), 0.25f });
    meter.timerCallback();

    ASSERT_EQ (meter.getNumChannels(), 4);

    for (int i = 0; i < 4; ++i)
    {
        // Comparisons with a value that is no number are false, so this range check rejects it
        // too.
        EXPECT_TRUE (meter.getPeak (i) >= 0.0f && meter.getPeak (i) <= 1.0f) << i;
        EXPECT_TRUE (std::isfinite (meter.getMaxPeak (i))) << i;
    }

    // A finite level after them is shown at once.
    setSourceLevels ({ 0.5f, 0.5f, 0.5f, 0.25f });
    // Read before the tick: the new level must cause a repaint, which would fail if a leftover
    // value from before made the comparison for changes come out false.
    const auto repaints = meter.getNumRepaintsRequested();
    meter.timerCallback();

    EXPECT_GT (meter.getNumRepaintsRequested(), repaints);
    EXPECT_FLOAT_EQ (meter.getPeak (0), 0.5f);
    EXPECT_FLOAT_EQ (meter.getPeak (1), 0.5f);

    // A negative skew factor from the layout turns silence into infinity.
    meter.skewFactor = -1.0f;
    setSourceLevels ({ 0.0f, 0.0f, 0.0f, 0.0f });
    meter.timerCallback();

    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (std::isfinite (meter.getPeak (i)) && std::isfinite (meter.getMaxPeak (i))) << i;
}

TEST (MatrixPeakMeter, SegmentsLightInProportionToTheLevel)
{
    juce::Component c;
    c.setSize (10, 102);
    // The drawing takes its colours from the component by these ids; the count below relies on
    // blue for unlit segments and red for lit ones.
    c.setColour (0, juce::Colours::black);
    c.setColour (1, juce::Colours::blue);
    c.setColour (2, juce::Colours::red);
    c.setColour (3, juce::Colours::white);

    juce::Image image (juce::Image::ARGB, 10, 102, true);
    juce::Graphics g (image);

    // Meter length 100 after the padding of 1: 20 segments of 4 + 1; half of them lit.
    const float value = 0.5f;
    MatrixPeakMeter::LookAndFeelMethods().drawMatrixPeakMeter (g, &value, nullptr, 1, true, 4.0f, 1.0f, &c);

    // A segment is counted at its last pixel, where the colour below differs, so its 4 pixels
    // count once. At y = 101 there is no pixel below to read.
    int lit = 0, unlit = 0;

    for (int y = 0; y < 102; ++y)
    {
        const auto p = image.getPixelAt (5, y);

        if (p == juce::Colours::red && (y == 101 || image.getPixelAt (5, y + 1) != juce::Colours::red))
            ++lit;
        else if (p == juce::Colours::blue && (y == 101 || image.getPixelAt (5, y + 1) != juce::Colours::blue))
            ++unlit;
    }

    EXPECT_EQ (lit, 10);
    EXPECT_EQ (unlit, 10);
}

TEST (MatrixPeakMeter, PaddingAndValuesFromTheLayoutNeverStallTheDrawing)
{
    // Padding and segment size come from layout JSON: a padding that cancels the segment size
    // once made every segment empty, and the segment loop never ended.
    juce::Component c;
    c.setSize (10, 102);
    juce::Image image (juce::Image::ARGB, 10, 102, true);
    juce::Graphics g (image);

    // The loop below passes the first n entries, so one channel has a normal level and the others
    // bring in the infinite one and the one that is no number.
    const float values[] = { 0.5f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };
    const float maxima[] = { std::numeric_limits<float>::infinity(), -1.0f, std::numeric_limits<float>::quiet_NaN() };

    // The step is segment plus padding: 1 - 1 and 4 - 4 give 0, 0.5 - 3 gives -2.5, and 1 -
    // 0.999999 gives about 0.000001, which would mean some hundred million steps over 100 pixels.
    struct Case { float segment, padding; };
    const Case cases[] = { { 1.0f, -1.0f }, { 4.0f, -4.0f }, { 1.0f, -0.999999f }, { 1.0f, -1.0e30f },
                           { 4.0f, std::numeric_limits<float>::infinity() }, { 0.5f, -3.0f } };

    for (const auto& k : cases)
        for (int n = 1; n <= 3; ++n)
            for (auto vertical : { true, false })
                MatrixPeakMeter::LookAndFeelMethods().drawMatrixPeakMeter (g, values, maxima, n, vertical, k.segment, k.padding, &c);

    // There is no result to compare: the test passes when the 36 drawings (6 cases, 3 channel
    // counts, 2 directions) have returned.
    SUCCEED();
}

using MatrixPeakMeterPanelTest = PanelFixture;

TEST_F (MatrixPeakMeterPanelTest, StoresItsOwnKeysAndRestoresTheDecayTimesAsZero)
{
    MatrixPeakMeter panel (&tile);
    auto stored = panel.storeToObject();

    // A new panel starts with an up decay time of 1. Restoring from an object without that key
    // gives 0 instead, so the two states differ.
    EXPECT_DOUBLE_EQ ((double) stored["UpDecayTime"], 1.0);
    EXPECT_EQ (juce::JSON::toString (stored["ChannelIndexes"], true), "[]");

    panel.restoreFromObject (objectWith ("{\"Type\": \"MatrixPeakMeter\", \"ChannelIndexes\": [2, 0]}"));
    stored = panel.storeToObject();
    EXPECT_DOUBLE_EQ ((double) stored["UpDecayTime"], 0.0);
    EXPECT_DOUBLE_EQ ((double) stored["DownDecayTime"], 0.0);
    // The indexes keep the order in which they were given, since that order assigns the meter's
    // channels.
    EXPECT_EQ (juce::JSON::toString (stored["ChannelIndexes"], true), "[2, 0]");
    EXPECT_TRUE ((bool) stored["ShowMaxPeak"]);
}

} // namespace orvo::testing
