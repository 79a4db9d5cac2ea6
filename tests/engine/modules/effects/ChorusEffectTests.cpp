/*
 * Measures the chorus through its impulse response, a known signal and a comparison of block
 * sizes. Each test, or each block size, builds its own rig, so no delay line content or sweep
 * phase carries over. Attributes are set before rendering, and the buffer is processed in place.
 * The output is 0.53 of the input minus 0.47 of the delayed signal, which the expected values rest
 * on.
 */
#include "engine/modules/effects/ChorusEffect.h"
#include "tests/engine/modules/effects/TimeEffectTestHelpers.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

using testing::EffectFactoryRig;
using testing::renderInBlocks;

struct ChorusRig
{
    ChorusRig()
    {
        fx = rig.create<ChorusEffect> ("Chorus");
        // 512 is also the largest block rendered by these tests.
        fx->prepareToPlay (44100.0, 512);
    }

    void set (int index, float value)   { fx->setAttribute (index, value, dispatch::DispatchType::ignore); }

    juce::AudioSampleBuffer renderImpulse (int numSamples)
    {
        juce::AudioSampleBuffer b (2, numSamples);
        b.clear();
        b.setSample (0, 0, 1.0f);
        b.setSample (1, 0, 1.0f);
        renderInBlocks (*fx, b, 128);
        return b;
    }

    // Declared before fx, so it is destroyed after the effect it created.
    EffectFactoryRig rig;
    std::unique_ptr<ChorusEffect> fx;
};

TEST (ChorusEffect, FeedbackMapsToACoefficientFromMinusToPlusNinetyFivePercent)
{
    struct Case { float feedback; float coefficient; };
    // The coefficient is (2 * feedback - 1) * 0.95: 0.3 gives -0.4 * 0.95 = -0.38, and 0.5 is the
    // setting without feedback.
    const Case cases[] = { { 0.0f, -0.95f }, { 0.5f, 0.0f }, { 1.0f, 0.95f }, { 0.3f, -0.38f } };

    ChorusRig c;

    for (const auto& k : cases)
    {
        c.set (ChorusEffect::Feedback, k.feedback);
        EXPECT_NEAR (c.fx->getFeedbackCoefficient(), k.coefficient, 1.0e-6f) << k.feedback;
    }
}

TEST (ChorusEffect, ARateBelowOnePercentFreezesTheSweepAtTheDeepestDelay)
{
    ChorusRig c;
    c.set (ChorusEffect::Rate, 0.005f);
    c.set (ChorusEffect::Width, 1.0f);
    c.set (ChorusEffect::Delay, 1.0f);
    c.set (ChorusEffect::Feedback, 0.5f);     // no feedback

    EXPECT_EQ (c.fx->getPhaseIncrement(), 0.0f);
    EXPECT_EQ (c.fx->getSweepBase() + c.fx->getSweepDepth(), 2000.0f);

    // Long enough for the echo at sample 2000 and 199 samples after it, which must be silent: a
    // moving or interpolated read would smear the echo into its neighbours.
    const auto out = c.renderImpulse (2200);

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NEAR (out.getSample (ch, 0), 0.53f, 1.0e-6f) << "the dry share";
        EXPECT_NEAR (out.getSample (ch, 2000), -0.47f, 1.0e-6f) << "the delayed share, subtracted";
        EXPECT_LT (out.getMagnitude (ch, 1, 1999), 1.0e-7f);
        EXPECT_LT (out.getMagnitude (ch, 2001, 199), 1.0e-7f);
    }
}

TEST (ChorusEffect, WidthZeroReadsAtTheWritePosition)
{
    ChorusRig c;
    c.set (ChorusEffect::Width, 0.0f);
    c.set (ChorusEffect::Feedback, 0.5f);

    juce::AudioSampleBuffer b (2, 1000);

    for (int i = 0; i < 1000; ++i)
        for (int ch = 0; ch < 2; ++ch)
            b.setSample (ch, i, std::sin ((float) i * 0.05f + (float) ch));

    // A copy of the input, because rendering overwrites b.
    juce::AudioSampleBuffer input (b);
    renderInBlocks (*c.fx, b, 100);

    // With no delay the line gives the input back: 0.53 x - 0.47 x.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1000; ++i)
            EXPECT_NEAR (b.getSample (ch, i), 0.06f * input.getSample (ch, i), 1.0e-6f) << i;
}

TEST (ChorusEffect, RendersTheSameInAnyBlockSize)
{
    juce::AudioSampleBuffer reference;

    // The first size, 512, fills the empty reference, and the others must match it exactly. 7 and
    // 333 do not divide 3000, so their runs end on a shorter block, and a sweep updated once per
    // block would show up as a difference.
    for (int blockSize : { 512, 1, 7, 64, 333 })
    {
        ChorusRig c;
        c.set (ChorusEffect::Rate, 0.8f);
        c.set (ChorusEffect::Feedback, 0.8f);

        juce::AudioSampleBuffer b (2, 3000);
        juce::Random r (7);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 3000; ++i)
                b.setSample (ch, i, r.nextFloat() * 2.0f - 1.0f);

        renderInBlocks (*c.fx, b, blockSize);

        if (reference.getNumSamples() == 0)
            reference = b;
        else
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 3000; ++i)
                    ASSERT_EQ (b.getSample (ch, i), reference.getSample (ch, i)) << blockSize << " at " << i;
    }
}

} // namespace
} // namespace orvo
