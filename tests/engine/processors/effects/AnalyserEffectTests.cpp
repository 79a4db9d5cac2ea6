/*
 * Runs the analyser effect without a surrounding chain and checks that audio passes through it
 * unchanged while a copy goes into its ring buffer. Two attributes steer it: the buffer size, and
 * a preview type that selects the display object of the ring buffer. The tests also cover the
 * order in which both are exported, their restore, and values too large for an int.
 */
#include "engine/processors/effects/AnalyserEffect.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <limits>

namespace orvo
{
namespace analyser_tests
{

TEST (AnalyserEffect, TheAudioPassesUnchangedAndIsCopiedIntoTheRingBuffer)
{
    testing::TestMainController mc;
    AnalyserEffect fx (&mc, "Analyser");
    fx.prepareToPlay (48000.0, 256);

    auto* ring = fx.getRingBuffer();
    ASSERT_NE (ring, nullptr);
    EXPECT_EQ (ring->getSamplerate(), 48000.0);
    EXPECT_EQ (fx.getAttribute (AnalyserEffect::BufferSize), 8192.0f);

    for (const auto type : { 1, 2, 3, 4 })
    {
        fx.setAttribute (AnalyserEffect::PreviewType, (float) type, dispatch::DispatchType::ignore);
        // Removes the samples of the previous round. Otherwise the peak check below could pass on
        // old data.
        ring->clear();

        juce::AudioSampleBuffer b (2, 256);

        for (int i = 0; i < 256; ++i)
        {
            // The channels have different peaks, about 1.0 and 0.5, so a swapped channel or one
            // copied twice would be noticed.
            b.setSample (0, i, std::sin ((float) i * 0.1f));
            b.setSample (1, i, 0.5f * std::cos ((float) i * 0.1f));
        }

        // A deep copy taken before the call, because the effect works on b in place.
        const juce::AudioSampleBuffer input (b);
        fx.applyEffect (b, 0, 256);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (b.getSample (c, i), input.getSample (c, i)) << type;

        // The ring's own clear flag says nothing about what was written: read the samples.
        const auto& written = ring->getWriteBuffer();

        for (int c = 0; c < 2; ++c)
        {
            const auto* data = written.getReadPointer (c);
            float peak = 0.0f;

            // Scans the whole ring, as the test does not assume where the 256 samples were
            // written. The rest was cleared, so the peak must be that of the input.
            for (int i = 0; i < written.getNumSamples(); ++i)
                peak = juce::jmax (peak, std::abs (data[i]));

            EXPECT_NEAR (peak, input.getMagnitude (c, 0, 256), 1.0e-6f) << type << " " << c;
        }
    }
}

TEST (AnalyserEffect, PreviewTypesTwoToFourChooseTheDisplayKindAndOthersKeepIt)
{
    struct Case { int type, classIndex; };
    // The order matters because one effect runs through all the cases: 2 selects 3003 and 1 keeps
    // it, 3 selects 3002 and 0 keeps it, 4 selects 3001 and 5 keeps it.
    const Case cases[] = { { 2, 3003 }, { 1, 3003 }, { 3, 3002 }, { 0, 3002 }, { 4, 3001 }, { 5, 3001 } };

    testing::TestMainController mc;
    AnalyserEffect fx (&mc, "Analyser");
    auto* ring = fx.getRingBuffer();

    for (const auto& c : cases)
    {
        fx.setAttribute (AnalyserEffect::PreviewType, (float) c.type, dispatch::DispatchType::ignore);
        // The attribute reads back as set even for types that leave the display kind alone.
        EXPECT_EQ (fx.getAttribute (AnalyserEffect::PreviewType), (float) c.type);
        EXPECT_EQ (ring->propertyObjectClassIndex, c.classIndex) << c.type;
    }

    // The current type again leaves the buffer's property object alone.
    auto object = ring->getPropertyObject();
    fx.setAttribute (AnalyserEffect::PreviewType, 5.0f, dispatch::DispatchType::ignore);
    EXPECT_EQ (ring->getPropertyObject(), object);
}

TEST (AnalyserEffect, ExportsTheBufferSizeBeforeThePreviewTypeAndRestoresBoth)
{
    testing::TestMainController mc;
    AnalyserEffect fx (&mc, "Analyser");
    fx.setAttribute (AnalyserEffect::BufferSize, 4096.0f, dispatch::DispatchType::ignore);
    fx.setAttribute (AnalyserEffect::PreviewType, 3.0f, dispatch::DispatchType::ignore);

    const auto state = fx.exportState();
    // Returns the position of a property in the exported state, or -1 if it is missing.
    auto indexOf = [&state] (const char* id)
    {
        for (int i = 0; i < state.getNumProperties(); ++i)
            if (state.getPropertyName (i) == juce::Identifier (id))
                return i;

        return -1;
    };

    const auto sizeIndex = indexOf ("BufferSize");
    const auto typeIndex = indexOf ("PreviewType");
    // Without this check, a missing size at -1 would let a type at position 0 pass the next
    // comparison, since -1 + 1 = 0.
    ASSERT_GE (sizeIndex, 0);
    EXPECT_EQ (typeIndex, sizeIndex + 1);

    AnalyserEffect copy (&mc, "Analyser");
    copy.restoreState (state);
    EXPECT_EQ (copy.getAttribute (AnalyserEffect::BufferSize), 4096.0f);
    EXPECT_EQ (copy.getAttribute (AnalyserEffect::PreviewType), 3.0f);
    // Shows that restoring also applies the type to the ring buffer: type 3 stands for 3002, as
    // when it is set directly.
    EXPECT_EQ (copy.getRingBuffer()->propertyObjectClassIndex, 3002);
}

TEST (AnalyserEffect, InfiniteAndHugeValuesActAsTheLargestOnes)
{
    // Truncating such floats to an int is undefined: they are limited first.
    testing::TestMainController mc;
    const auto infinity = std::numeric_limits<float>::infinity();

    AnalyserEffect reference (&mc, "Analyser");
    // 1.0e9 still fits into an int. Comparing with its result avoids writing the largest buffer
    // size into the test.
    reference.setAttribute (AnalyserEffect::BufferSize, 1.0e9f, dispatch::DispatchType::ignore);

    // The largest 32-bit int is about 2.1e9, so 3.0e9 lies just beyond it, 1.0e20 far beyond, and
    // infinity has no integer value at all.
    for (const auto value : { infinity, 1.0e20f, 3.0e9f })
    {
        AnalyserEffect fx (&mc, "Analyser");
        fx.setAttribute (AnalyserEffect::BufferSize, value, dispatch::DispatchType::ignore);
        EXPECT_EQ (fx.getAttribute (AnalyserEffect::BufferSize), reference.getAttribute (AnalyserEffect::BufferSize)) << value;

        fx.setAttribute (AnalyserEffect::PreviewType, value, dispatch::DispatchType::ignore);
        // The preview type reads back as the limit itself, 1.0e9, while the buffer size is only
        // compared with the reference.
        EXPECT_EQ (fx.getAttribute (AnalyserEffect::PreviewType), 1.0e9f) << value;
    }
}

} // namespace analyser_tests
} // namespace orvo
