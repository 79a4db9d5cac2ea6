/*
 * Checks the helpers that turn audio blocks into spectra: window names and tables, the logarithmic
 * frequency axis, the split into phase and magnitude, and level scaling. Complex spectra are
 * interleaved, two samples per bin, so a buffer of 2n samples holds n bins and the shorter buffer
 * sets how many are processed. Many expected values come from JUCE's own window tables or from
 * closed formulas.
 */
#include "engine/foundation/spectrogram/SpectralTools.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>

using orvo::SpectralTools;

TEST (SpectralTools, WindowTypesHaveTheirDisplayNamesInValueOrder)
{
    const char* names[] = { "Rectangle", "Triangle", "Hamming", "Hann", "Blackman Harris", "Kaiser", "FlatTop" };

    const auto types = SpectralTools::listWindowTypes();
    ASSERT_EQ (types.size(), 7);

    for (int i = 0; i < types.size(); ++i)
    {
        EXPECT_EQ ((int) types[i], i);
        EXPECT_EQ (SpectralTools::getWindowTypeName (types[i]), names[i]);
    }

    // Values just outside 0 to 6 give an empty name.
    EXPECT_EQ (SpectralTools::getWindowTypeName ((SpectralTools::WindowType) 7), "");
    EXPECT_EQ (SpectralTools::getWindowTypeName ((SpectralTools::WindowType) -1), "");
}

TEST (SpectralTools, WindowingUsesJuceTablesAndZeroesUnknownTypes)
{
    using Windowing = juce::dsp::WindowingFunction<float>;
    constexpr int size = 64;

    struct Case
    {
        // An int, because the last case uses 9, a value without a window, to see that the data is
        // zeroed.
        int type;
        Windowing::WindowingMethod method;
        bool isIdentity, isZero;
    };

    const Case cases[] = {
        { SpectralTools::Rectangle, Windowing::rectangular, true, false },
        { SpectralTools::Hann, Windowing::hann, false, false },
        { SpectralTools::BlackmanHarris, Windowing::blackmanHarris, false, false },
        { SpectralTools::Kaiser, Windowing::kaiser, false, false },
        { 9, Windowing::rectangular, false, true },
    };

    for (const auto& c : cases)
    {
        std::vector<float> data (size, 2.0f), expected (size);
        SpectralTools::multiplyWithWindow ((SpectralTools::WindowType) c.type, data.data(), size, false);
        // The fourth argument leaves the table unnormalised, and 15 is the Kaiser beta; the other
        // windows here do not use it. Both have to match what multiplyWithWindow() does for the
        // products to agree.
        Windowing::fillWindowingTables (expected.data(), size, c.method, false, 15.0f);

        for (int i = 0; i < size; ++i)
        {
            const auto want = c.isZero ? 0.0f : (c.isIdentity ? 2.0f : 2.0f * expected[(size_t) i]);
            ASSERT_FLOAT_EQ (data[(size_t) i], want) << "type " << c.type << " at " << i;
        }
    }
}

TEST (SpectralTools, BufferWindowingTouchesOnlyTheFirstHalfOfItsChannel)
{
    juce::AudioSampleBuffer buffer (2, 16);

    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, 16);

    // Of the 16 samples only 0 to 7 are windowed: sample 0 falls to the Hann window's zero, while
    // 8 and 15 stay at 1. A window over all 16 would also bring sample 15 to 0.
    SpectralTools::multiplyWithWindow (SpectralTools::Hann, buffer, false, 1);

    EXPECT_FLOAT_EQ (buffer.getSample (1, 0), 0.0f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 8), 1.0f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 15), 1.0f);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 1.0f);

    // Channel 5 does not exist in a buffer of two; the call has to leave channel 0 alone.
    SpectralTools::multiplyWithWindow (SpectralTools::Hann, buffer, false, 5);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 1.0f);
}

TEST (SpectralTools, LogAxisSpansTwentyHertzToTwentyKilohertzInsideTheMargins)
{
    for (const auto width : { 105.0f, 400.0f, 1280.0f })
    {
        EXPECT_NEAR (SpectralTools::getFrequencyForLogX (2.5f, width), 20.0f, 1.0e-3f);
        EXPECT_NEAR (SpectralTools::getFrequencyForLogX (width - 2.5f, width), 20000.0f, 1.0e-1f);
        // 20 Hz to 20 kHz is three decades, and 1 kHz lies log10(50) = 1.699 decades up. At width
        // 105 that is 2.5 + 100 x 0.566, about x = 59.1.
        EXPECT_NEAR (SpectralTools::getLogXForFrequency (1000.0f, width), 2.5f + (width - 5.0f) * std::log10 (50.0f) / 3.0f, 1.0e-3f);

        for (const auto x : { 10.0f, width / 2.0f, width - 20.0f })
            EXPECT_NEAR (SpectralTools::getLogXForFrequency (SpectralTools::getFrequencyForLogX (x, width), width), x, 1.0e-3f);
    }
}

TEST (SpectralTools, PhaseAndMagnitudeRebuildTheComplexSpectrum)
{
    constexpr int numBins = 8;
    juce::AudioSampleBuffer complex (1, 2 * numBins), phases (1, numBins), magnitudes (1, numBins), rebuilt (1, 2 * numBins);
    // The fixed seed gives the same bins on each run.
    juce::Random random (42);

    for (int i = 0; i < 2 * numBins; ++i)
        complex.setSample (0, i, random.nextFloat() * 2.0f - 1.0f);

    SpectralTools::computePhaseSpectrum (complex, phases);
    SpectralTools::computeMagnitudeSpectrum (complex, magnitudes);
    SpectralTools::buildComplexSpectrum (phases, magnitudes, rebuilt);

    for (int i = 0; i < 2 * numBins; ++i)
        EXPECT_NEAR (rebuilt.getSample (0, i), complex.getSample (0, i), 1.0e-5f);

    EXPECT_NEAR (magnitudes.getSample (0, 0), std::hypot (complex.getSample (0, 0), complex.getSample (0, 1)), 1.0e-6f);
}

TEST (SpectralTools, ShortBuffersLimitTheBinsThatAreWritten)
{
    juce::AudioSampleBuffer phases (1, 8), magnitudes (1, 8), shortOutput (1, 4);
    phases.clear();
    juce::FloatVectorOperations::fill (magnitudes.getWritePointer (0), 3.0f, 8);

    // Four output samples hold two bins. With phase 0 and magnitude 3 each bin is the pair 3, 0,
    // so samples 2 and 3 are the second bin.
    SpectralTools::buildComplexSpectrum (phases, magnitudes, shortOutput);
    EXPECT_FLOAT_EQ (shortOutput.getSample (0, 2), 3.0f);
    EXPECT_FLOAT_EQ (shortOutput.getSample (0, 3), 0.0f);

    juce::AudioSampleBuffer shortInput (1, 4), longOutput (1, 8);
    juce::FloatVectorOperations::fill (shortInput.getWritePointer (0), 1.0f, 4);
    longOutput.clear();

    // Two input bins of 1, 1 give the magnitude sqrt(2) at 0 and 1; output bins from 2 on keep
    // their cleared 0.
    SpectralTools::computeMagnitudeSpectrum (shortInput, longOutput);
    EXPECT_FLOAT_EQ (longOutput.getSample (0, 1), std::sqrt (2.0f));
    EXPECT_FLOAT_EQ (longOutput.getSample (0, 2), 0.0f);
}

TEST (SpectralTools, ScalingNormalisesAndConvertsDecibelsWithAFloor)
{
    struct Case
    {
        bool toDecibels, inverse;
        float input, expected;
    };

    // Four samples: the forward factor is 2 / 4, the inverse factor 4 / 4.
    const Case cases[] = {
        { false, false, 2.0f, 1.0f },
        { true, false, 2.0f, 0.0f },
        { true, false, 0.2f, -20.0f },
        { true, false, 0.0f, -100.0f },
        { true, false, 1.0e-9f, -100.0f },
        { true, true, -20.0f, 0.1f },
        { true, true, -100.0f, 0.0f },
        { false, true, 0.5f, 0.5f },
    };

    for (const auto& c : cases)
    {
        juce::AudioSampleBuffer buffer (1, 4);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), c.input, 4);

        // For 0.2 the forward path gives 0.2 x 0.5 = 0.1, which is -20 dB; 0 and 1.0e-9 would fall
        // lower and stop at -100.
        SpectralTools::scaleSpectrum (buffer, c.toDecibels, c.inverse);
        EXPECT_NEAR (buffer.getSample (0, 3), c.expected, 1.0e-5f)
            << c.input << (c.toDecibels ? " dB" : "") << (c.inverse ? " inverse" : "");
    }

    juce::AudioSampleBuffer empty;
    SpectralTools::scaleSpectrum (empty, true, false);
}
