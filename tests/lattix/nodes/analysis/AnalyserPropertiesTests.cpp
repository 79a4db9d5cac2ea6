/*
 * Checks the property objects behind the analysers: how they correct settings, how the FFT turns
 * samples into smoothed magnitudes, and how the FFT and the oscilloscope turn a read buffer into a
 * path. Settings go in through setProperty on the ring buffer, and the tests then read back three
 * places that must agree: the stored property, the object's own field and the size of the write
 * buffer. The FFT keeps its window and its last magnitudes between transforms, so the order of
 * calls matters in the tests that transform more than once. Expected values come from a direct
 * transform or from simple geometry.
 */
#include "lattix/nodes/analysis/AnalyserNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lattix::analyse;

namespace
{
/** A ring buffer with the property object of that class index, as an analyser binds it. */
orvo::SimpleRingBuffer::Ptr makeBuffer (int classIndex)
{
    registerPropertyTypes();
    orvo::SimpleRingBuffer::Ptr b (new orvo::SimpleRingBuffer());
    // Ends when the function returns, so the caller receives a buffer whose property object
    // already matches the class index.
    const orvo::SimpleRingBuffer::ScopedPropertyRefresh refresh (b.get());
    b->propertyObjectClassIndex = classIndex;
    return b;
}

// Only for buffers of class index 3001: for another kind the cast gives null, which must not be
// dereferenced. The reference is good as long as the buffer keeps this property object.
Helpers::FFT& fftOf (orvo::SimpleRingBuffer& b)
{
    return *dynamic_cast<Helpers::FFT*> (b.getPropertyObject().get());
}
}

TEST (AnalyserProperties, EachKindCorrectsLengthAndChannelsItsOwnWay)
{
    Helpers::FFT fft;
    Helpers::Oscilloscope osc;
    Helpers::GonioMeter gon;

    // A length of 500 shows the difference: the FFT raises it to 1024, the goniometer takes the
    // power of two 512 and the oscilloscope keeps it. The channel count is fixed at 1 for the FFT
    // and at 2 for the goniometer, while the oscilloscope limits it to 1 ... 2.
    struct Case { orvo::SimpleRingBuffer::PropertyObject* object; const char* id; int value, corrected; };

    for (auto c : { Case { &fft, "BufferLength", 500, 1024 }, Case { &osc, "BufferLength", 500, 500 }, Case { &gon, "BufferLength", 500, 512 },
                    Case { &fft, "BufferLength", 100000, 32768 }, Case { &osc, "BufferLength", 100000, 65536 }, Case { &gon, "BufferLength", 100000, 32768 },
                    Case { &fft, "NumChannels", 2, 1 }, Case { &osc, "NumChannels", 3, 2 }, Case { &osc, "NumChannels", 0, 1 },
                    Case { &gon, "NumChannels", 1, 2 }, Case { &gon, "NumChannels", 7, 2 } })
    {
        // validateInt corrects its argument in place, so it gets a copy and the message can still
        // print the original value.
        auto v = c.value;
        c.object->validateInt (c.id, v);
        EXPECT_EQ (v, c.corrected) << c.object->getClassIndex() << " " << c.id << " " << c.value;
    }
}

TEST (AnalyserProperties, EachClassIndexMakesItsKindAndSizesTheBuffer)
{
    auto fft = makeBuffer (3001);
    EXPECT_NE (dynamic_cast<Helpers::FFT*> (fft->getPropertyObject().get()), nullptr);
    EXPECT_EQ (fft->getWriteBuffer().getNumChannels(), 1);
    EXPECT_EQ (fft->getWriteBuffer().getNumSamples(), 8192);

    auto osc = makeBuffer (3002);
    EXPECT_NE (dynamic_cast<Helpers::Oscilloscope*> (osc->getPropertyObject().get()), nullptr);
    // One channel is the oscilloscope's state before a node is prepared; preparing one for stereo
    // raises it to two.
    EXPECT_EQ (osc->getWriteBuffer().getNumChannels(), 1);
    EXPECT_EQ (osc->getWriteBuffer().getNumSamples(), 8192);

    auto gon = makeBuffer (3003);
    EXPECT_NE (dynamic_cast<Helpers::GonioMeter*> (gon->getPropertyObject().get()), nullptr);
    EXPECT_EQ (gon->getWriteBuffer().getNumChannels(), 2);
}

TEST (AnalyserProperties, TheFftOverlapLengthensTheBufferAndRangesAndNamesAreChecked)
{
    auto b = makeBuffer (3001);
    auto& fft = fftOf (*b);

    // The buffer holds one FFT length plus the overlapping part: 8192 + 0.875 * 8192 = 8192 + 7168
    // = 15360. The BufferLength property goes on reporting the FFT size alone.
    b->setProperty ("Overlap", 0.875);
    EXPECT_EQ (b->getWriteBuffer().getNumSamples(), 15360);
    EXPECT_EQ ((int) b->getProperty ("BufferLength"), 8192);
    EXPECT_EQ (juce::roundToInt (fft.overlap * 8192), 7168);

    // 0.875 is also the upper limit, so 3.0 ends there.
    b->setProperty ("Overlap", 3.0);
    EXPECT_EQ (fft.overlap, 0.875f);

    // The overlap goes back to 0 first, so that the write buffer is exactly as long as the FFT.
    b->setProperty ("Overlap", 0.0);
    b->setProperty ("BufferLength", 2048);
    EXPECT_EQ (b->getWriteBuffer().getNumSamples(), 2048);
    EXPECT_EQ ((int) b->getProperty ("BufferLength"), 2048);

    // The end lies below the start. juce::Range raises such an end to the start, which leaves an
    // empty range at -60.
    b->setProperty ("DecibelRange", juce::Array<juce::var> { -60.0, -80.0 });
    EXPECT_EQ (fft.decibelRange, juce::Range<float> (-60.0f, -60.0f));
    b->setProperty ("DecibelRange", 5.0);
    EXPECT_EQ (fft.decibelRange, juce::Range<float> (-60.0f, -60.0f)) << "only an array changes the range";

    b->setProperty ("WindowType", "Hann");
    EXPECT_EQ (fft.windowType, 3);
    // An unknown name changes neither the index in use nor the stored text, so the two stay in
    // step.
    b->setProperty ("WindowType", "Gaussian");
    EXPECT_EQ (fft.windowType, 3);
    EXPECT_EQ (b->getProperty ("WindowType").toString(), "Hann");

    b->setProperty ("YGamma", 100.0);
    // The limit stays just below 1: at exactly 1 the old magnitudes would be kept in full and new
    // input would have no effect.
    b->setProperty ("Decay", 2.0);
    EXPECT_EQ (fft.yGamma, 32.0f);
    EXPECT_EQ (fft.decay, 0.99999f);

    // the stored list starts complete
    for (auto id : { "BufferLength", "WindowType", "Overlap", "DecibelRange", "UsePeakDecay", "UseDecibelScale", "YGamma", "Decay", "UseLogarithmicFreqAxis" })
        EXPECT_TRUE (Helpers::FFT().getPropertyList().contains (id)) << id;
}

TEST (AnalyserProperties, AnFftLengthBeyondEveryIntegerIsTheLargestAndNoNumberChangesNothing)
{
    // stored numbers reach the FFT as they were written: a pasted or typed length may be any double
    struct Case { double length; int fftSizeAfter; };
    // 3.0e9 is above the largest int, 2147483647, and C++ does not define the conversion of such a
    // double, so the value has to be limited before it becomes an int. NaN and the huge negative
    // number must leave the earlier 2048 in place.
    const Case cases[] = {
        { 1.0e300, 32768 },
        { 3.0e9, 32768 },
        { std::numeric_limits<double>::infinity(), 32768 },
        { std::nan (""), 2048 },
        { -1.0e300, 2048 },
    };

    for (auto c : cases)
    {
        auto b = makeBuffer (3001);
        b->setProperty ("BufferLength", 2048);

        b->setProperty ("BufferLength", c.length);

        // the overlap sizes the buffer from the FFT's own size again
        b->setProperty ("Overlap", 0.5);
        EXPECT_EQ ((int) b->getProperty ("BufferLength"), c.fftSizeAfter) << c.length;
        // With an overlap of 0.5 the buffer is 1.5 FFT lengths: 32768 gives 49152 and 2048 gives
        // 3072.
        EXPECT_EQ (b->getWriteBuffer().getNumSamples(), juce::roundToInt (c.fftSizeAfter * 1.5)) << c.length;
    }
}

TEST (AnalyserProperties, TheFftGivesTheWindowedMagnitudesOfADirectTransform)
{
    auto b = makeBuffer (3001);
    auto& fft = fftOf (*b);
    b->setProperty ("BufferLength", 1024);
    b->setProperty ("Decay", 0.0);

    for (auto window : { "Rectangle", "Hann", "Blackman Harris" })
    {
        b->setProperty ("WindowType", window);
        fft.window.setSize (1, 0);      // made again for the new type

        juce::AudioSampleBuffer data (1, 1024);

        for (int i = 0; i < 1024; ++i)
            data.setSample (0, i, 0.7f * std::sin (juce::MathConstants<float>::twoPi * 37.0f * (float) i / 1024.0f) + 0.2f * std::cos (0.5f * (float) i));

        // The transform overwrites data, so the direct sum below needs this copy of the samples.
        const juce::AudioSampleBuffer input (data);
        fft.transformReadBuffer (data);

        // Covers both ends of the spectrum, the sine's bin 37 with its two neighbours, and one bin
        // far from it.
        for (int k : { 1, 10, 36, 37, 38, 200, 511 })
        {
            double re = 0.0, im = 0.0;

            for (int i = 0; i < 1024; ++i)
            {
                // Takes the window that the transform has just built, so the check covers the
                // transform and its scaling, not the shape of the window.
                const auto x = (double) fft.window.getSample (0, i) * input.getSample (0, i);
                re += x * std::cos (juce::MathConstants<double>::twoPi * k * i / 1024.0);
                im -= x * std::sin (juce::MathConstants<double>::twoPi * k * i / 1024.0);
            }

            const auto expected = k < 512 ? std::sqrt (re * re + im * im) / 1024.0 : 0.0;
            // Bin k is stored at index k - 1, so bin 0, the constant part, has no place in the
            // result.
            EXPECT_NEAR (data.getSample (0, k - 1), expected, 1.0e-4) << window << " bin " << k;
        }

        // Only the rectangular window leaves the amplitude as it is. A real sine splits evenly
        // between its positive and negative frequency, so 0.7 gives 0.35 in bin 37, at index 36.
        if (juce::String (window) == "Rectangle")
        {
            EXPECT_NEAR (data.getSample (0, 36), 0.35f, 1.0e-3) << "a sine of 0.7 gives half its amplitude in its bin";
        }
    }
}

TEST (AnalyserProperties, TheFftSmoothsByTheDecayOrHoldsPeaks)
{
    auto b = makeBuffer (3001);
    auto& fft = fftOf (*b);
    b->setProperty ("BufferLength", 1024);
    b->setProperty ("WindowType", "Rectangle");
    b->setProperty ("Decay", 0.5);

    // 37 whole periods fit into the 1024 samples, so with the rectangular window all energy falls
    // into one bin, 0.5 for a gain of 1.
    auto sine = [] (float gain)
    {
        juce::AudioSampleBuffer data (1, 1024);

        for (int i = 0; i < 1024; ++i)
            data.setSample (0, i, gain * std::sin (juce::MathConstants<float>::twoPi * 37.0f * (float) i / 1024.0f));

        return data;
    };

    auto loud = sine (1.0f);
    // Each result is decay * old + (1 - decay) * new. Starting from 0 this gives 0.5 * 0.5 = 0.25,
    // and the second call 0.5 * 0.25 + 0.5 * 0.5 = 0.375.
    fft.transformReadBuffer (loud);
    EXPECT_NEAR (loud.getSample (0, 36), 0.25f, 1.0e-3);
    auto again = sine (1.0f);
    fft.transformReadBuffer (again);
    EXPECT_NEAR (again.getSample (0, 36), 0.375f, 1.0e-3);

    // The last magnitudes survive the change of mode: silence lets 0.375 fall to 0.375 * 0.5 =
    // 0.1875, then the new sine lifts it straight to 0.5.
    b->setProperty ("UsePeakDecay", true);
    auto quiet = sine (0.0f);
    fft.transformReadBuffer (quiet);
    EXPECT_NEAR (quiet.getSample (0, 36), 0.1875f, 1.0e-3) << "a peak falls by the decay";
    auto peak = sine (1.0f);
    fft.transformReadBuffer (peak);
    EXPECT_NEAR (peak.getSample (0, 36), 0.5f, 1.0e-3) << "a higher value is taken at once";
}

TEST (AnalyserProperties, TheFftPathPeaksAtTheSinesFrequencyAndAssumesTheStandardRateWithoutOne)
{
    auto b = makeBuffer (3001);
    b->setProperty ("BufferLength", 4096);
    b->setProperty ("Decay", 0.0);
    // No rate has been set, so the path must place its frequencies as if the rate were 44.1 kHz,
    // the one the sine below is made for.
    EXPECT_LE (b->getSamplerate(), 0.0);

    juce::AudioSampleBuffer data (1, 4096);

    for (int i = 0; i < 4096; ++i)
        data.setSample (0, i, std::sin (juce::MathConstants<float>::twoPi * 1000.0f * (float) i / 44100.0f));

    b->getPropertyObject()->transformReadBuffer (data);
    b->getReadBuffer().makeCopyOf (data);

    const juce::Rectangle<float> area (0.0f, 0.0f, 505.0f, 200.0f);
    const auto path = b->getPropertyObject()->createPath ({}, {}, area, 0.0);
    ASSERT_FALSE (path.isEmpty());
    EXPECT_EQ (path.getBounds(), area);

    // the highest point of the outline lies over 1 kHz: ln (50) / ln (1000) of the width
    const auto peakX = 2.5f + std::log (50.0f) / std::log (1000.0f) * 500.0f;
    float highestY = 1.0e9f, xOfHighest = 0.0f;
    // Flattening turns the path into straight segments, and x2, y2 is the end of each. As y grows
    // downwards, the highest point is the one with the smallest y.
    juce::PathFlatteningIterator it (path);

    while (it.next())
    {
        if (it.y2 < highestY)
        {
            highestY = it.y2;
            xOfHighest = it.x2;
        }
    }

    // Bins are 44100 / 4096 = 10.8 Hz apart, so the nearest one is at about 1001 Hz rather than
    // exactly 1 kHz. The tolerance of 4 pixels leaves room for that.
    EXPECT_NEAR (xOfHighest, peakX, 4.0f);
    EXPECT_LT (highestY, 40.0f);
}

TEST (AnalyserProperties, TheOscilloscopePathFollowsEachChannelInItsHalf)
{
    // a rising ramp on channel 0, a falling one on channel 1, 512 samples
    juce::AudioSampleBuffer data (2, 512);

    // Dividing by 511, the last index, makes both ramps reach -1 and 1 exactly, so the bounds can
    // be compared without a tolerance.
    for (int i = 0; i < 512; ++i)
    {
        data.setSample (0, i, -1.0f + 2.0f * (float) i / 511.0f);
        data.setSample (1, i, 1.0f - 2.0f * (float) i / 511.0f);
    }

    const juce::Rectangle<float> area (0.0f, 0.0f, 256.0f, 100.0f);
    const auto one = Helpers::Oscilloscope::createChannelPath (data.getReadPointer (0), 512, 0.0, area);
    EXPECT_EQ (one.getBounds(), area) << "the range -1 ... 1 fills the area";

    auto b = makeBuffer (3002);
    // This kind starts with one channel and 8192 samples, so the buffer is set to the size of the
    // test data first.
    b->setRingBufferSize (2, 512);
    b->getReadBuffer().makeCopyOf (data);
    // An inset of 2 on each side turns 260 by 104 into 2 ... 258 by 2 ... 102. Of those 100 pixels
    // in height, 8 form the gap and each channel gets 46.
    const auto both = b->getPropertyObject()->createPath ({}, {}, juce::Rectangle<float> (0.0f, 0.0f, 260.0f, 104.0f), 0.0);
    const auto bounds = both.getBounds();
    EXPECT_EQ (bounds.getX(), 2.0f);
    EXPECT_EQ (bounds.getRight(), 258.0f);
    EXPECT_EQ (bounds.getY(), 2.0f);
    EXPECT_EQ (bounds.getBottom(), 102.0f);

    // the upper half (2 ... 48) ends high with the rising channel, the lower one (56 ... 102)
    // low with the falling one, and nothing lies in the gap between them
    float minRight = 1000.0f, maxRight = -1000.0f;
    juce::PathFlatteningIterator it (both);

    while (it.next())
    {
        EXPECT_FALSE (it.y2 > 48.5f && it.y2 < 55.5f) << it.x2 << ", " << it.y2;

        // Looks at the right end alone, where the rising ramp is near the top of its half and the
        // falling one near the bottom of its own.
        if (it.x2 > 250.0f)
        {
            minRight = juce::jmin (minRight, it.y2);
            maxRight = juce::jmax (maxRight, it.y2);
        }
    }

    EXPECT_LT (minRight, 4.0f);
    EXPECT_GT (maxRight, 100.0f);
}
