/*
 * Runs audio through the analyser and checks the slices it returns: their number and size, how
 * much of the input's energy they keep, and that they stay finite. The fast transform's order sets
 * the slice length as a power of two, so order 13 gives 8192 samples and order 8 gives 256. Test
 * signals come from a generator with a fixed seed, so the energy limits meet the same input on
 * every run.
 */
#include "engine/modules/dsp/SpectralNoiseAnalyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvo
{
namespace
{

juce::AudioSampleBuffer whiteNoise (int numChannels, int numSamples)
{
    juce::AudioSampleBuffer b (numChannels, numSamples);
    juce::Random r (7);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, 2.0f * r.nextFloat() - 1.0f);

    return b;
}

SpectralNoiseSettings withFastOrder (int order)
{
    SpectralNoiseSettings s;
    s.fastFFTOrder = order;
    return s;
}

TEST (SpectralNoiseAnalyser, AudioIsCutIntoWholeFramesOfTheFastTransformsLength)
{
    struct Case { int numChannels, numSamples, order; size_t numSlices; int sliceLength; };

    // 40000 / 8192 is 4.88 and 40000 / 256 is 156.25, so 4 and 156 whole frames come out and the
    // rest is dropped. With no samples the list ends up empty, and the slice length of 0 in those
    // rows is never compared.
    const Case cases[] = {
        { 1, 40000, 13, 4, 8192 },
        { 2, 40000, 8, 156, 256 },
        { 1, 1000, 13, 1, 8192 },   // shorter than a frame: one padded slice
        { 1, 0, 13, 0, 0 },
        { 0, 0, 13, 0, 0 }
    };

    for (const auto& c : cases)
    {
        SpectralNoiseAnalyser a (44100.0, withFastOrder (c.order));
        SpectralNoiseAnalyser::SliceList slices;
        slices.emplace_back (1, 3);     // what was there before goes

        a.process (whiteNoise (c.numChannels, c.numSamples), slices);

        ASSERT_EQ (slices.size(), c.numSlices) << c.numSamples << " samples, order " << c.order;

        for (const auto& s : slices)
        {
            EXPECT_EQ (s.getNumSamples(), c.sliceLength);
            EXPECT_EQ (s.getNumChannels(), c.numChannels);
        }
    }
}

TEST (SpectralNoiseAnalyser, SlicesKeepTheNoiseOfTheAudioAndLoseItsTones)
{
    struct Case { const char* name; bool tonal; double minKept, maxKept; };
    // Limits for the slices' energy divided by the input's. They lie well apart, so an analyser
    // that passed its input through would fail on the sine, and one that returned silence would
    // fail on the noise.
    const Case cases[] = { { "noise", false, 0.6, 1.01 }, { "sine", true, 0.0, 0.3 } };

    for (const auto& c : cases)
    {
        auto audio = whiteNoise (1, 32768);

        // The sine replaces the noise completely, so almost nothing in this case should count as
        // noise.
        if (c.tonal)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (0, i, (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / 44100.0));

        SpectralNoiseAnalyser a (44100.0, withFastOrder (13));
        SpectralNoiseAnalyser::SliceList slices;
        a.process (audio, slices);
        ASSERT_EQ (slices.size(), 4u);

        double inputEnergy = 0.0, sliceEnergy = 0.0;

        for (size_t s = 0; s < slices.size(); ++s)
        {
            for (int i = 0; i < 8192; ++i)
            {
                // Slice s is matched with the input from s * 8192 on: the frames follow each other
                // without overlap, and four of them cover all 32768 samples.
                inputEnergy += juce::square ((double) audio.getSample (0, (int) s * 8192 + i));
                sliceEnergy += juce::square ((double) slices[s].getSample (0, i));
            }
        }

        const auto kept = sliceEnergy / inputEnergy;
        EXPECT_GE (kept, c.minKept) << c.name;
        EXPECT_LE (kept, c.maxKept) << c.name;
    }
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

TEST (SpectralNoiseAnalyser, SamplesThatAreNoNumbersOrInfiniteLeaveTheSlicesFinite)
{
    // A damaged file: the transform would spread one such sample over its whole slice.
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        auto audio = whiteNoise (2, 1024);
        audio.setSample (0, 100, bad);
        // Sample 700 falls into slice 2 (512 to 767) and sample 100 into slice 0, so slices with
        // and without a bad sample are both checked. The minus sign adds negative infinity to the
        // cases.
        audio.setSample (1, 700, -bad);

        SpectralNoiseAnalyser analyser (44100.0, withFastOrder (8));
        SpectralNoiseAnalyser::SliceList slices;
        analyser.process (audio, slices);
        ASSERT_EQ (slices.size(), (size_t) 4);

        for (size_t s = 0; s < slices.size(); ++s)
        {
            auto finite = true;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < slices[s].getNumSamples(); ++i)
                    finite = finite && std::isfinite (slices[s].getSample (c, i));

            EXPECT_TRUE (finite) << bad << ", slice " << s;
        }
    }
}

} // namespace
} // namespace orvo
