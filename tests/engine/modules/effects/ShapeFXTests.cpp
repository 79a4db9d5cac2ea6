/*
 * Checks a waveshaping effect at three levels: its shape functions and shaper slots called
 * directly, whole blocks rendered through the effect, and its parameters as stored, limited and
 * restored. Expected values come from closed formulas, from the table the test has just written,
 * or from a second render. Tests of the rendered shape use a struct that switches the other stages
 * off and feeds a constant until the smoothers have settled, so one output sample stands for the
 * shape. Tests that need the mix or the oversampling in place from the first sample set those
 * parameters and then call prepareToPlay() again.
 */
#include "engine/modules/effects/ShapeFX.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace orvo
{
namespace shape_fx_tests
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

using Parameters = ShapeFX::Parameters;

/** The effect with every stage but the shaper out of the way: no filters, no limiter, no
    autogain, smoothers and ramps settled.
*/
struct BareShaper
{
    BareShaper()
    {
        // Parameters are set ahead of prepareToPlay(), so the effect is prepared with these stages
        // already off. What a test sets later has to settle during the render.
        set (ShapeFX::BypassFilters, 1.0f);
        set (ShapeFX::LimitInput, 0.0f);
        set (ShapeFX::Autogain, 0.0f);
        effect.prepareToPlay (sampleRate, blockSize);
    }

    void set (int index, float value)   { effect.setAttribute (index, value, dispatch::DispatchType::ignore); }

    /** Renders a constant input long enough for the 40 ms smoothers; returns the last output. */
    std::pair<float, float> renderConstant (float left, float right, int numBlocks = 60)
    {
        juce::AudioSampleBuffer b (2, blockSize);

        // 60 blocks of 512 samples are 30720 samples, or 640 ms at 48 kHz: sixteen times the 40 ms
        // of the smoothers.
        for (int i = 0; i < numBlocks; ++i)
        {
            // Filled again for every block because applyEffect() works in place; otherwise the
            // shaped output would be shaped once more in the next round.
            juce::FloatVectorOperations::fill (b.getWritePointer (0), left, blockSize);
            juce::FloatVectorOperations::fill (b.getWritePointer (1), right, blockSize);
            effect.applyEffect (b, 0, blockSize);
        }

        return { b.getSample (0, blockSize - 1), b.getSample (1, blockSize - 1) };
    }

    // Declared ahead of the effect, which is given its address: the controller has to be built
    // first and destroyed last.
    testing::TestMainController mc;
    ShapeFX effect { &mc, "Shape" };
};

// Gives -1, 0 or 1. Zero yields 0, since both comparisons are false.
float sgn (float x)     { return (float) ((x > 0.0f) - (x < 0.0f)); }

//==============================================================================
TEST (ShapeFX, EverySlotShapesByItsFormulaInBlocksAndSingleValues)
{
    struct Case { int slot; const char* name; std::function<float (float)> f; };

    const Case cases[] = {
        { 0,  "unused",     [] (float x) { return x; } },
        { 1,  "Linear",     [] (float x) { return x; } },
        { 2,  "Atan",       [] (float x) { return std::atan (x); } },
        { 3,  "Tanh",       [] (float x) { return std::tanh (x); } },
        { 4,  "Sin",        [] (float x) { return std::sin (x); } },
        { 5,  "Asinh",      [] (float x) { return std::asinh (x); } },
        { 6,  "Saturate",   [] (float x) { return x; } },      // amount 0 at 0 dB
        { 7,  "Square",     [] (float x) { return juce::jlimit (-1.0f, 1.0f, sgn (x) * x * x); } },
        { 8,  "SquareRoot", [] (float x) { return sgn (x) * std::sqrt (std::abs (x)); } },
        { 9,  "unused",     [] (float x) { return x; } },
        { 13, "unused",     [] (float x) { return x; } },
        { 20, "unused",     [] (float x) { return x; } },
        { 33, "unused",     [] (float x) { return x; } },
    };

    // Goes beyond full scale on purpose: Square turns -4 into -16 and limits it to -1, while
    // SquareRoot gives -2 with no limit.
    const float inputs[] = { -4.0f, -1.0f, -0.5f, -0.1f, 0.0f, 0.25f, 0.7f, 1.0f, 2.0f };

    testing::TestMainController mc;
    ShapeFX effect (&mc, "Shape");

    ASSERT_EQ (effect.getShaperNames().size(), ShapeFX::numShapers);

    for (const auto& c : cases)
    {
        // These shapers are called without the effect's input gain, bias or mix around them, so
        // the formulas take the plain input.
        auto* shaper = effect.getShaper (c.slot);
        EXPECT_EQ (effect.getShaperNames()[c.slot], juce::String (c.name)) << c.slot;

        float left[std::size (inputs)], right[std::size (inputs)];

        for (size_t i = 0; i < std::size (inputs); ++i)
        {
            // The right channel holds the mirrored inputs, so a shaper that mixed up its channels
            // or lost the sign would fail.
            left[i] = inputs[i];
            right[i] = -inputs[i];
        }

        // Shapes both arrays in place. The comparisons below therefore go back to inputs[] for the
        // original values.
        shaper->processBlock (left, right, (int) std::size (inputs));

        for (size_t i = 0; i < std::size (inputs); ++i)
        {
            const auto x = inputs[i];
            EXPECT_NEAR (shaper->getSingleValue (x), c.f (x), 1.0e-6f) << c.name << " at " << x;
            EXPECT_NEAR (left[i], c.f (x), 1.0e-6f) << c.name << " block at " << x;
            EXPECT_NEAR (right[i], c.f (-x), 1.0e-6f) << c.name << " block at " << -x;
        }
    }
}

TEST (ShapeFX, ShapeFunctionsGiveTheirValuesAtChosenInputs)
{
    using F = ShapeFX::ShapeFunctions;

    struct Case { const char* name; float (*f) (float); float x, expected; };

    // Chebichev2 agrees with the fifth Chebyshev polynomial, 16x^5 - 20x^3 + 5x. At 2 that is 512
    // - 160 + 10 = 362, so this row would fail if the result were clamped to 1 as Square's is.
    const Case cases[] = {
        { "Square of 2 is clamped",     F::Square::f,     2.0f,   1.0f },
        { "Square of -0.5",             F::Square::f,     -0.5f,  -0.25f },
        { "SquareRoot of -4",           F::SquareRoot::f, -4.0f,  -2.0f },
        { "SquareRoot of 0",            F::SquareRoot::f, 0.0f,   0.0f },
        { "TanCos of 1",                F::TanCos::f,     1.0f,   std::atan (2.0f) * std::cos (0.5f) },
        { "TanCos of -0.3",             F::TanCos::f,     -0.3f,  std::atan (-0.6f) * std::cos (-0.15f) },
        { "Chebichev1 of 1",            F::Chebichev1::f, 1.0f,   -0.6875f },
        { "Chebichev1 of 4",            F::Chebichev1::f, 4.0f,   1.0f },
        { "Chebichev2 of 1",            F::Chebichev2::f, 1.0f,   1.0f },
        { "Chebichev2 of 0.5",          F::Chebichev2::f, 0.5f,   0.5f },      // cos (5 acos 0.5)
        { "Chebichev2 is not limited",  F::Chebichev2::f, 2.0f,   362.0f },
        { "Chebichev3 of 1",            F::Chebichev3::f, 1.0f,   1.0f },
        { "Chebichev3 of 0.5",          F::Chebichev3::f, 0.5f,   0.5f },      // cos (7 acos 0.5)
        { "Chebichev3 of -1",           F::Chebichev3::f, -1.0f,  -1.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (c.f (c.x), c.expected, 1.0e-4f) << c.name;
}

TEST (ShapeFX, TheSaturatorHardensWithTheGainUpToAnAmountOf0999)
{
    // The amount grows by 0.0165 per dB: 30 dB gives 0.495 and 60 dB gives 0.99. 61 dB would give
    // 1.0065 and is held at 0.999, which keeps the divisor 1 - amount in k above zero; k then ends
    // at 1998. Negative gains give negative amounts, as -6 dB does with -0.099.
    struct Case { float gainDb, amount; };
    const Case cases[] = { { 0.0f, 0.0f }, { 30.0f, 0.495f }, { 60.0f, 0.99f }, { 61.0f, 0.999f }, { 90.0f, 0.999f }, { -6.0f, -0.099f } };

    testing::TestMainController mc;
    ShapeFX effect (&mc, "Shape");
    effect.setAttribute (ShapeFX::Mode, (float) ShapeFX::SaturateMode, dispatch::DispatchType::ignore);
    auto* saturator = dynamic_cast<ShapeFX::InternalSaturator*> (effect.getShaper (ShapeFX::SaturateMode));
    ASSERT_NE (saturator, nullptr);

    for (const auto& c : cases)
    {
        effect.setAttribute (ShapeFX::Gain, c.gainDb, dispatch::DispatchType::ignore);
        EXPECT_NEAR (saturator->amount, c.amount, 1.0e-4f) << c.gainDb;
        EXPECT_NEAR (saturator->k, 2.0f * c.amount / (1.0f - c.amount), 1.0e-2f) << c.gainDb;
    }

    // At 60 dB k is 2 * 0.99 / 0.01 = 198. The values fit (1 + k) x / (1 + k |x|): for 0.5 that is
    // 199 * 0.5 / 100 = 0.995, and for 1 it is 199 / 199 = 1.
    effect.setAttribute (ShapeFX::Gain, 60.0f, dispatch::DispatchType::ignore);
    EXPECT_NEAR (saturator->getSingleValue (1.0f), 1.0f, 1.0e-5f);
    EXPECT_NEAR (saturator->getSingleValue (0.5f), 0.995f, 1.0e-5f);
    EXPECT_NEAR (saturator->getSingleValue (-0.5f), -0.995f, 1.0e-5f);
}

TEST (ShapeFX, TheCurveShaperReadsTheTableOverTheMagnitudeWithTheInputsSign)
{
    testing::TestMainController mc;
    ShapeFX effect (&mc, "Shape");
    auto* table = effect.getTableUnchecked (0);
    auto* values = table->getWritePointer();

    // The curve ends at 0.8 and is not a straight line, so neither a shaper that passes its input
    // through nor one that ignores the table could match it.
    for (int i = 0; i < 512; ++i)
        values[i] = std::sqrt ((float) i / 511.0f) * 0.8f;

    auto* shaper = effect.getShaper (ShapeFX::CurveMode);

    struct Case { float x, expected; };
    // The magnitude times 511 is the position in the table. 200.5 falls between two entries and
    // gives their mean, negated for the negative input; 3.0 lies past the end and gives the last
    // entry.
    const Case cases[] = {
        { 0.0f,               0.0f },
        { 1.0f,               values[511] },
        { -1.0f,              -values[511] },
        { 3.0f,               values[511] },
        { 100.0f / 511.0f,    values[100] },
        { -200.5f / 511.0f,   -(values[200] + values[201]) * 0.5f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (shaper->getSingleValue (c.x), c.expected, 1.0e-5f) << c.x;
}

TEST (ShapeFX, EveryShaperStaysInsideItsTableAtNonFiniteAndHugeInputs)
{
    testing::TestMainController mc;
    ShapeFX effect (&mc, "Shape");
    auto* values = effect.getTableUnchecked (0)->getWritePointer();

    // Runs from 0.5 to 0.75 and holds no zero, so the 0 expected for NaN cannot be mistaken for an
    // entry of the table.
    for (int i = 0; i < 512; ++i)
        values[i] = 0.5f + 0.25f * (float) i / 511.0f;

    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    // The curve answers the end of its table for infinite inputs and nothing for NaN.
    struct Case { float x, expected; };
    // 1.0e30 is finite, but scaled to a table position it is far beyond an int, so it has to be
    // limited before it is used as an index.
    const Case cases[] = { { inf, values[511] }, { -inf, -values[511] }, { 1.0e30f, values[511] }, { nan, 0.0f } };

    for (const auto& c : cases)
        EXPECT_EQ (effect.getShaper (ShapeFX::CurveMode)->getSingleValue (c.x), c.expected) << c.x;

    // No slot fails on them: a block of such inputs goes through every shaper.
    for (int slot = 0; slot < ShapeFX::numShapers; ++slot)
    {
        // Index 3 of the left channel is an ordinary zero among the extreme values. Its result has
        // to equal the single value at 0, which shows that its neighbours did not affect it.
        float left[] = { inf, -inf, nan, 0.0f, 1.0e30f, -1.0e30f };
        float right[] = { nan, 0.0f, inf, -inf, -1.0e30f, 1.0e30f };
        effect.getShaper (slot)->processBlock (left, right, 6);
        EXPECT_EQ (left[3], effect.getShaper (slot)->getSingleValue (0.0f)) << slot;
    }
}

//==============================================================================
TEST (ShapeFX, EveryModeRendersItsShapeOfTheDrivenAndBiasedInput)
{
    using F = ShapeFX::ShapeFunctions;

    // An empty f marks the case with a bias, whose expected value differs per channel and is
    // worked out in the loop.
    struct Case { int mode; float gainDb, biasLeft, biasRight; std::function<float (float)> f; };

    // About 1.9953. In the Tanh case the left input becomes 0.3 * 1.9953 + 0.1 = 0.6986 before
    // shaping; with the bias added ahead of the gain it would be 0.798.
    const auto g6 = juce::Decibels::decibelsToGain (6.0f);

    const Case cases[] = {
        { ShapeFX::LinearMode,     0.0f, 0.0f,  0.0f, [] (float x) { return x; } },
        { ShapeFX::AtanMode,       6.0f, 0.0f,  0.0f, [=] (float x) { return std::atan (x * g6); } },
        { ShapeFX::TanhMode,       6.0f, 0.1f,  -0.2f, nullptr },
        { ShapeFX::SinMode,        0.0f, 0.0f,  0.0f, [] (float x) { return std::sin (x); } },
        { ShapeFX::AsinhMode,      6.0f, 0.0f,  0.0f, [=] (float x) { return std::asinh (x * g6); } },
        { ShapeFX::SquareMode,     6.0f, 0.0f,  0.0f, [=] (float x) { return F::Square::f (x * g6); } },
        { ShapeFX::SquareRootMode, 0.0f, 0.0f,  0.0f, [] (float x) { return F::SquareRoot::f (x); } },
        { 17,                      0.0f, 0.0f,  0.0f, [] (float x) { return x; } },
    };

    for (const auto& c : cases)
    {
        // A new effect for each case, so no smoother starts from the values of the case before.
        BareShaper s;
        s.set (ShapeFX::Mode, (float) c.mode);
        s.set (ShapeFX::Gain, c.gainDb);
        s.set (ShapeFX::BiasLeft, c.biasLeft);
        s.set (ShapeFX::BiasRight, c.biasRight);

        const auto [l, r] = s.renderConstant (0.3f, -0.45f);

        if (c.f != nullptr)
        {
            EXPECT_NEAR (l, c.f (0.3f), 1.0e-4f) << c.mode;
            EXPECT_NEAR (r, c.f (-0.45f), 1.0e-4f) << c.mode;
        }
        else
        {
            // The bias is added after the input gain, per channel.
            EXPECT_NEAR (l, std::tanh (0.3f * g6 + c.biasLeft), 1.0e-4f) << c.mode;
            EXPECT_NEAR (r, std::tanh (-0.45f * g6 + c.biasRight), 1.0e-4f) << c.mode;
        }
    }
}

TEST (ShapeFX, AutogainOfTheLinearShapeIsOneAndOfSilenceZero)
{
    testing::TestMainController mc;
    ShapeFX effect (&mc, "Shape");

    // Holds with nothing set: the effect starts out with a linear shape at unity gain.
    EXPECT_FLOAT_EQ (effect.getAutogainFactor(), 1.0f);

    effect.setAttribute (ShapeFX::Mode, (float) ShapeFX::AtanMode, dispatch::DispatchType::ignore);
    effect.setAttribute (ShapeFX::Gain, 12.0f, dispatch::DispatchType::ignore);

    float sum = 0.0f;
    const auto g = juce::Decibels::decibelsToGain (12.0f);

    // The same 128 points from 0 to 1 without any shaping add up to (0 + 1 + ... + 127) / 127 =
    // 64. The factor is thus the level of the unshaped ramp divided by that of the shaped one.
    for (int i = 0; i < 128; ++i)
        sum += std::abs (std::atan ((float) i / 127.0f * g));

    EXPECT_NEAR (effect.getAutogainFactor(), 64.0f / sum, 1.0e-4f);

    // At -100 dB JUCE's conversion gives a gain of 0, so the shaped ramp adds up to 0 and 64 / sum
    // would be infinite. The factor has to be 0 instead, while the parameter still reads back as
    // set.
    effect.setAttribute (ShapeFX::Gain, -100.0f, dispatch::DispatchType::ignore);
    EXPECT_EQ (effect.getAutogainFactor(), 0.0f);
    EXPECT_EQ (effect.getAttribute (ShapeFX::Gain), -100.0f);
}

TEST (ShapeFX, SilencedGainWithAutogainLeavesOnlyTheDryPart)
{
    BareShaper s;
    s.set (ShapeFX::Autogain, 1.0f);
    s.set (ShapeFX::Gain, -120.0f);
    s.set (ShapeFX::Mix, 0.25f);
    // Prepared again after the last change, so the render starts from these settings.
    s.effect.prepareToPlay (sampleRate, blockSize);

    // The wet quarter is silent and the dry part keeps 0.75: 0.4 becomes 0.3 and -0.2 becomes
    // -0.15. An infinite autogain factor times a silent signal would give NaN here.
    const auto [l, r] = s.renderConstant (0.4f, -0.2f);
    EXPECT_NEAR (l, 0.75f * 0.4f, 1.0e-5f);
    EXPECT_NEAR (r, 0.75f * -0.2f, 1.0e-5f);
}

TEST (ShapeFX, FullBitReductionRoundsUpToWholeStepsLessHalfAStep)
{
    BareShaper s;
    s.set (ShapeFX::Reduce, 16.0f);

    // steps = 1: x becomes ceil (x) - 0.5.
    const auto [l, r] = s.renderConstant (0.3f, -0.45f);
    // 0.3 rounds up to 1 and ends at 0.5. -0.45 rounds up to 0, not down to -1, and ends at -0.5.
    EXPECT_NEAR (l, 0.5f, 1.0e-5f);
    EXPECT_NEAR (r, -0.5f, 1.0e-5f);

    // The number of steps is 2 to the power of 16 - Reduce, so 13 leaves 8. On the right -0.45 * 8
    // = -3.6 rounds up to -3, which gives -3/8 - 1/16 = -0.4375.
    BareShaper eight;
    eight.set (ShapeFX::Reduce, 13.0f);

    // steps = 8: 0.3 becomes 3/8 - 1/16.
    const auto [l8, r8] = eight.renderConstant (0.3f, -0.45f);
    EXPECT_NEAR (l8, 0.375f - 0.0625f, 1.0e-5f);
    EXPECT_NEAR (r8, -0.375f - 0.0625f, 1.0e-5f);
}

TEST (ShapeFX, MixZeroGivesTheDryCopyDelayedByTheOversamplersLatency)
{
    for (const auto factor : { 1.0f, 4.0f, 16.0f })
    {
        BareShaper s;
        s.set (ShapeFX::Mode, (float) ShapeFX::AtanMode);
        s.set (ShapeFX::Oversampling, factor);
        s.set (ShapeFX::Mix, 0.0f);
        // Called after Oversampling and Mix are set, so the latency read next belongs to this
        // factor and the mix has no ramp left to run.
        s.effect.prepareToPlay (sampleRate, blockSize);

        const auto latency = s.effect.getLatencyInSamples();
        EXPECT_EQ (latency > 0, factor > 1.0f) << factor;

        juce::AudioSampleBuffer b (2, blockSize);
        // Noise differs from sample to sample, so a delay that is off by a single sample fails.
        // The fixed seed makes each run use the same values.
        juce::Random rng (7);

        for (int i = 0; i < blockSize; ++i)
        {
            b.setSample (0, i, rng.nextFloat() - 0.5f);
            b.setSample (1, i, rng.nextFloat() - 0.5f);
        }

        // A copy, because applyEffect() overwrites b and the comparison needs the samples that
        // went in.
        const juce::AudioSampleBuffer input (b);
        s.effect.applyEffect (b, 0, blockSize);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                // The delay line starts out empty, so the first latency samples are silent and the
                // input follows unchanged.
                const auto expected = i < latency ? 0.0f : input.getSample (c, i - latency);
                ASSERT_NEAR (b.getSample (c, i), expected, 1.0e-6f) << factor << " " << c << " " << i;
            }
    }
}

TEST (ShapeFX, ReduceBeyondItsRangeIsLimitedAndKeepsTheOutputInsideFullScale)
{
    // Without the limit, 17 would leave half a step and 40 only 2^-24 of one, and 0.3 would come
    // out at 2^23 instead of 0.5.
    struct Case { float value, stored, expectedLeft; };

    // 16 and more round to whole steps: 0.3 becomes 0.5. Below 0 the reduction is off.
    const Case cases[] = {
        { 16.0f, 16.0f, 0.5f },
        { 17.0f, 16.0f, 0.5f },
        { 40.0f, 16.0f, 0.5f },
        { std::numeric_limits<float>::infinity(), 16.0f, 0.5f },
        { -4.0f, 0.0f, 0.3f },
    };

    for (const auto& c : cases)
    {
        BareShaper s;
        s.set (ShapeFX::Reduce, c.value);
        EXPECT_EQ (s.effect.getAttribute (ShapeFX::Reduce), c.stored) << c.value;

        const auto [l, r] = s.renderConstant (0.3f, -0.45f);
        EXPECT_NEAR (l, c.expectedLeft, 1.0e-4f) << c.value;
        EXPECT_LE (std::abs (r), 1.0f) << c.value;
    }
}

TEST (ShapeFX, HalfMixedOversampledLinearShapeKeepsTheLevelOfTheInputAtEveryFrequency)
{
    // The dry half must line up with the oversampled wet half: were it off by some phase, the
    // two would cancel in part, most near the top of the band.
    for (const auto factor : { 2.0f, 4.0f, 16.0f })
    {
        // The high frequencies make the test sharp. Half a sample of misalignment is 60 degrees at
        // 16 kHz, which lowers an equal mix to cos 30 degrees, about -1.25 dB and outside the
        // tolerance; at 1 kHz it is under 4 degrees and hardly shows.
        for (const auto frequency : { 1000.0, 8000.0, 16000.0 })
        {
            BareShaper s;
            s.set (ShapeFX::Mode, (float) ShapeFX::LinearMode);
            s.set (ShapeFX::Oversampling, factor);
            s.set (ShapeFX::Mix, 0.5f);
            s.effect.prepareToPlay (sampleRate, blockSize);

            juce::AudioSampleBuffer b (2, blockSize);
            // The phase runs on across the blocks, so the sine has no jumps at their borders.
            double phase = 0.0, inputSquares = 0.0, outputSquares = 0.0;

            for (int block = 0; block < 40; ++block)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto x = 0.5f * (float) std::sin (phase);
                    phase += juce::MathConstants<double>::twoPi * frequency / sampleRate;
                    b.setSample (0, i, x);
                    b.setSample (1, i, x);

                    // The first 30 blocks, 320 ms, are left out so that smoothers and filters can
                    // settle. Input and output are both summed over the last ten.
                    if (block >= 30)
                        inputSquares += (double) x * x;
                }

                s.effect.applyEffect (b, 0, blockSize);

                if (block >= 30)
                    for (int i = 0; i < blockSize; ++i)
                        outputSquares += (double) b.getSample (0, i) * b.getSample (0, i);
            }

            // The sums are of squares, a measure of power, hence 10 and not 20 in front of the
            // logarithm.
            const auto gainDb = 10.0 * std::log10 (outputSquares / inputSquares);
            EXPECT_NEAR (gainDb, 0.0, 0.5) << factor << "x, " << frequency << " Hz";
        }
    }
}

TEST (ShapeFX, OversampledRendersFollowTheHostBlocksOnlyFarBelowAudibility)
{
    // A burst and then a decay towards silence, where the oversampling filters' state gets
    // small enough to be flushed to zero at the end of a block.
    constexpr int length = 48000;
    juce::AudioSampleBuffer input (2, length);

    for (int i = 0; i < length; ++i)
    {
        // At the last sample the envelope has fallen to about e^-24, or 4e-11, small enough for
        // the filter states to come close to zero.
        const auto x = std::sin ((float) i * 0.05f) * std::exp (-(float) i / 2000.0f);
        input.setSample (0, i, x);
        input.setSample (1, i, -x);
    }

    // Each call builds its own effect, so the renders share no filter state and differ in the
    // block size alone.
    auto render = [&input] (int block)
    {
        testing::TestMainController mc;
        ShapeFX effect (&mc, "Shape");
        effect.setAttribute (ShapeFX::Mode, (float) ShapeFX::TanhMode, dispatch::DispatchType::ignore);
        effect.setAttribute (ShapeFX::Oversampling, 16.0f, dispatch::DispatchType::ignore);
        effect.prepareToPlay (sampleRate, 512);

        juce::AudioSampleBuffer b (input);

        // The last block takes what is left: with 512 that is 384 samples, with 7 a single one. No
        // block is larger than the 512 given to prepareToPlay().
        for (int start = 0; start < length; start += block)
            effect.applyEffect (b, start, juce::jmin (block, length - start));

        return b;
    };

    const auto reference = render (512);

    for (const auto block : { 1, 7, 64, 500 })
    {
        const auto other = render (block);
        float largest = 0.0f;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                largest = juce::jmax (largest, std::abs (other.getSample (c, i) - reference.getSample (c, i)));

        // 1.0e-6 is -120 dB relative to full scale.
        EXPECT_LT (largest, 1.0e-6f) << block;
    }
}

TEST (ShapeFX, HighAndLowPassBelow20HzAreStoredAs20)
{
    testing::TestMainController mc;
    ShapeFX effect (&mc, "Shape");
    // Both cutoffs are limited when they are set, so what is read back is the limited value and
    // not the one passed in.
    effect.setAttribute (ShapeFX::HighPass, 5.0f, dispatch::DispatchType::ignore);
    effect.setAttribute (ShapeFX::LowPass, 0.0f, dispatch::DispatchType::ignore);
    EXPECT_EQ (effect.getAttribute (ShapeFX::HighPass), 20.0f);
    EXPECT_EQ (effect.getAttribute (ShapeFX::LowPass), 20.0f);
}

TEST (ShapeFX, ModesOutsideTheSlotsAndUnsupportedOversamplingAreLimited)
{
    // Slots run from 0 to 33, so 34 is the first value past the end. Oversampling keeps to powers
    // of two from 1 to 16: 3 becomes 4 and 32 becomes 16.
    struct Case { int index; float value, stored; };

    const Case cases[] = {
        { ShapeFX::Mode, 50.0f, 33.0f },
        { ShapeFX::Mode, -3.0f, 0.0f },
        { ShapeFX::Mode, 34.0f, 33.0f },
        { ShapeFX::Oversampling, 0.0f, 1.0f },
        { ShapeFX::Oversampling, -8.0f, 1.0f },
        { ShapeFX::Oversampling, 3.0f, 4.0f },
        { ShapeFX::Oversampling, 32.0f, 16.0f },
        { ShapeFX::Oversampling, 8.0f, 8.0f },

        // Beyond an int: limited before the truncation, which is undefined for them.
        { ShapeFX::Mode, std::numeric_limits<float>::infinity(), 33.0f },
        { ShapeFX::Mode, -std::numeric_limits<float>::infinity(), 0.0f },
        { ShapeFX::Mode, 1.0e20f, 33.0f },
        { ShapeFX::Mode, -3.0e9f, 0.0f },
        { ShapeFX::Oversampling, std::numeric_limits<float>::infinity(), 16.0f },
        { ShapeFX::Oversampling, 1.0e20f, 16.0f },
        { ShapeFX::Oversampling, 3.0e9f, 16.0f },
    };

    for (const auto& c : cases)
    {
        BareShaper s;
        s.set (c.index, c.value);
        EXPECT_EQ (s.effect.getAttribute (c.index), c.stored) << c.index << " " << c.value;

        // It renders without touching anything outside its shapers or oversampling stages.
        const auto [l, r] = s.renderConstant (0.3f, -0.3f, 2);
        EXPECT_TRUE (std::isfinite (l) && std::isfinite (r));
    }
}

TEST (ShapeFX, ARestoreWithoutKeysTakesTheDefaults)
{
    testing::TestMainController mc;
    ShapeFX original (&mc, "Shape");
    auto state = original.exportState();

    for (const auto* id : { "Mix", "Oversampling", "Mode", "LowPass", "Autogain", "LimitInput" })
        state.removeProperty (id, nullptr);

    ShapeFX restored (&mc, "Shape");
    // Mix and Oversampling are moved off their defaults first, so a restore that skipped a missing
    // key would leave 0.3 and 4 behind and fail.
    restored.setAttribute (ShapeFX::Mix, 0.3f, dispatch::DispatchType::ignore);
    restored.setAttribute (ShapeFX::Oversampling, 4.0f, dispatch::DispatchType::ignore);
    restored.restoreState (state);

    for (const auto index : { ShapeFX::Mix, ShapeFX::Oversampling, ShapeFX::Mode, ShapeFX::LowPass, ShapeFX::Autogain, ShapeFX::LimitInput })
        EXPECT_EQ (restored.getAttribute (index), restored.getDefaultValue (index)) << index;

    // Checked against fixed numbers as well, since the loop above would also accept a wrong
    // default as long as both calls agreed on it.
    EXPECT_EQ (restored.getAttribute (ShapeFX::Mix), 1.0f);
    EXPECT_EQ (restored.getAttribute (ShapeFX::Oversampling), 1.0f);
}

TEST (ShapeFX, AChangedCurveRecomputesTheDisplayAndFlagsIt)
{
    testing::TestMainController mc;
    ShapeFX effect (&mc, "Shape");
    effect.setAttribute (ShapeFX::Mode, (float) ShapeFX::TanhMode, dispatch::DispatchType::ignore);
    effect.setAttribute (ShapeFX::Gain, 6.0f, dispatch::DispatchType::ignore);
    // Setting the mode and the gain may have raised the flag already. Clearing it here means the
    // table's message has to be what raises it again.
    effect.getAndClearTableChangedFlag();

    // Sent synchronously, so the display has been recomputed by the time the next line reads the
    // flag. The mode is Tanh, so this happens even while the curve is not the active shape.
    effect.getTableUnchecked (0)->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, -1);

    EXPECT_TRUE (effect.getAndClearTableChangedFlag());

    const float* values = nullptr;
    int numValues = 0;
    float normalise = 0.0f;
    effect.getWaveformTableValues (0, &values, numValues, normalise);

    ASSERT_EQ (numValues, 512);
    const auto g = juce::Decibels::decibelsToGain (6.0f);

    // The 512 display values cover inputs from -1 up to just below 1: index 0 is -1, 256 is 0 and
    // 511 is 0.996. The divisor is 512 here, not the 511 of the curve table.
    for (const auto i : { 0, 100, 256, 511 })
        EXPECT_NEAR (values[i], std::tanh (((float) i / 512.0f * 2.0f - 1.0f) * g), 1.0e-5f) << i;

    EXPECT_FLOAT_EQ (normalise, effect.getAutogainFactor());
}

} // namespace shape_fx_tests
} // namespace orvo
