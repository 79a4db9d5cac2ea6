/*
 * Checks the delay, chorus and phase effects through one shared table: identity, saving and
 * restoring, and recovery from NaN or infinite input. Each effect is made by type id through the
 * factory of an EffectFactoryRig, which has to outlive it. The state tests change attributes,
 * restore the export into a second, fresh effect and compare both as XML text. The recovery tests
 * render a steady sine, put bad samples into one block and then require finite, audible output
 * from the following blocks.
 */
#include "engine/modules/effects/ChorusEffect.h"
#include "engine/modules/effects/DelayEffect.h"
#include "engine/modules/effects/PhaseFX.h"
#include "tests/engine/modules/effects/TimeEffectTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvo
{
namespace
{

using testing::EffectFactoryRig;
using testing::stateText;

// One row per effect. The type is the id given to the factory and the name is what the effect
// shows, which can differ, as in "PhaseFX" and "Phase FX". The two flags are the expected answers
// of hasTail and canSuspendOnSilence.
struct EffectCase
{
    const char* type;
    const char* name;
    const char* description;
    bool tail;
    bool suspends;
    // Pairs of attribute index and value. A value equal to the initial one would prove nothing,
    // since a fresh effect has it without any restore.
    std::vector<std::pair<int, float>> changes;     ///< values away from the initial ones
};

// The table is built on the first call and kept, so the references that the loops take into it
// stay valid.
const std::vector<EffectCase>& effectCases()
{
    static const std::vector<EffectCase> cases = {
        { "Delay", "Delay", "A stereo delay effect", true, false,
          { { DelayEffect::TempoSync, 0.0f }, { DelayEffect::DelayTimeLeft, 123.0f }, { DelayEffect::DelayTimeRight, 456.5f },
            { DelayEffect::FeedbackLeft, 0.1f }, { DelayEffect::FeedbackRight, 0.7f }, { DelayEffect::LowPassFreq, 3000.0f },
            { DelayEffect::HiPassFreq, 150.0f }, { DelayEffect::Mix, 0.25f } } },
        { "Chorus", "Chorus", "A simple chorus effect.", false, false,
          { { ChorusEffect::Rate, 0.7f }, { ChorusEffect::Width, 0.2f }, { ChorusEffect::Feedback, 0.9f }, { ChorusEffect::Delay, 0.4f } } },
        { "PhaseFX", "Phase FX", "A general purpose phase effect used for phasers.", false, true,
          { { PhaseFX::Frequency1, 900.0f }, { PhaseFX::Frequency2, 300.0f }, { PhaseFX::Feedback, 0.2f }, { PhaseFX::Mix, 0.6f } } },
    };

    return cases;
}

TEST (TimeBasedEffects, AreCreatedByTheirTypeIdWithTheirIdentity)
{
    EffectFactoryRig rig;

    for (const auto& c : effectCases())
    {
        auto fx = rig.create<MasterEffectProcessor> (c.type, "fx");
        ASSERT_NE (fx, nullptr) << c.type;

        EXPECT_EQ (fx->getType().toString(), juce::String (c.type));
        EXPECT_EQ (fx->getName(), juce::String (c.name));
        EXPECT_EQ (fx->getDescription(), juce::String (c.description));
        EXPECT_EQ (fx->hasTail(), c.tail) << c.type;
        EXPECT_EQ (fx->canSuspendOnSilence(), c.suspends) << c.type;
    }
}

TEST (TimeBasedEffects, RestoreTheirStateByteForByte)
{
    EffectFactoryRig rig;

    for (const auto& c : effectCases())
    {
        auto original = rig.create<MasterEffectProcessor> (c.type, "fx");

        for (const auto& [index, value] : c.changes)
            original->setAttribute (index, value, dispatch::DispatchType::ignore);

        const auto saved = stateText (*original);

        // Starts from initial values, so the restored tree alone can make the two texts match.
        auto restored = rig.create<MasterEffectProcessor> (c.type, "fx");
        restored->restoreState (original->exportState());

        EXPECT_EQ (stateText (*restored), saved) << c.type;

        // The text comparison alone would also pass if an attribute were missing from both
        // exports. Reading each value back closes that gap, and exact equality demands that no
        // float is rounded on the way.
        for (const auto& [index, value] : c.changes)
            EXPECT_EQ (restored->getAttribute (index), value) << c.type << " attribute " << index;
    }
}

TEST (TimeBasedEffects, ASyncedDelayRestoresItsNoteValuesByteForByte)
{
    EffectFactoryRig rig;
    auto original = rig.create<DelayEffect> ("Delay");
    // TempoSync is left at its initial value, on, so the two delay times are positions in the list
    // of note values and not milliseconds. Position 0 is included as the lowest one.
    original->setAttribute (DelayEffect::DelayTimeLeft, 0.0f, dispatch::DispatchType::ignore);
    original->setAttribute (DelayEffect::DelayTimeRight, 18.0f, dispatch::DispatchType::ignore);

    auto restored = rig.create<DelayEffect> ("Delay");
    restored->restoreState (original->exportState());

    EXPECT_EQ (stateText (*restored), stateText (*original));
    EXPECT_EQ (restored->getAttribute (DelayEffect::DelayTimeRight), 18.0f);
}

TEST (TimeBasedEffects, RecoverFromOneNaNOrInfiniteInputSample)
{
    constexpr double renderRate = 44100.0;
    constexpr int blockSize = 512;
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };

    for (const auto& c : effectCases())
    {
        for (const auto bad : badValues)
        {
            // A new rig and effect for each bad value, so that damage left by NaN cannot be
            // mistaken for a result of infinity.
            EffectFactoryRig rig;
            auto fx = rig.create<MasterEffectProcessor> (c.type, "fx");
            ASSERT_NE (fx, nullptr) << c.type;
            fx->prepareToPlay (renderRate, blockSize);

            juce::AudioSampleBuffer block (2, blockSize);
            // Keeps counting across blocks, so the sine has no jumps at block borders. The step of
            // 0.0627 radians per sample is about 440 Hz at 44.1 kHz.
            int sampleIndex = 0;

            // Renders one block in place. A negative argument means an undisturbed block;
            // otherwise that one sample of the left channel is replaced.
            const auto renderSine = [&] (int badSample)
            {
                for (int i = 0; i < blockSize; ++i, ++sampleIndex)
                    for (int ch = 0; ch < 2; ++ch)
                        block.setSample (ch, i, 0.5f * std::sin (0.0627f * (float) sampleIndex));

                if (badSample >= 0)
                    block.setSample (0, badSample, bad);

                fx->applyEffect (block, 0, blockSize);
            };

            // Four blocks, 2048 samples, put ordinary signal into the effect's memory before the
            // bad sample arrives.
            for (int b = 0; b < 4; ++b)
                renderSine (-1);

            // The output of this block is not examined, as the bad sample itself may pass through
            // it.
            renderSine (100);

            // Two seconds: every delayed copy of the bad sample has come round several times.
            int numNonFinite = 0;

            // The cast applies before the division: 88200 / 512 gives 172 whole blocks, just under
            // two seconds.
            for (int b = 0; b < (int) (2.0 * renderRate) / blockSize; ++b)
            {
                renderSine (-1);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        numNonFinite += std::isfinite (block.getSample (ch, i)) ? 0 : 1;
            }

            EXPECT_EQ (numNonFinite, 0) << c.type << " after the input " << bad;

            // Guards against a recovery that only mutes the effect: zeros are finite too. The
            // input has an RMS level of about 0.35, so 0.05 leaves room for filtering and
            // cancellation. The buffer still holds the last block rendered.
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_GT (block.getRMSLevel (ch, 0, blockSize), 0.05f) << c.type << " after the input " << bad;
        }
    }
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
TEST (TimeBasedEffects, RecoverFromBadSamplesOnBothChannelsAtEveryFeedback)
{
    // Chorus feedback 0 is a coefficient of -0.95 and 1 one of 0.95; 0.5 feeds nothing back.
    struct Case { const char* type; std::vector<std::pair<int, float>> attributes; };
    // Feedback is taken to its ends because that is where a stored bad value lives longest: at
    // full feedback it does not fade by itself. The delay rows also vary the filters in the loop
    // and use very short times, down to 0 on the right.
    const Case cases[] = {
        { "Delay", { { DelayEffect::TempoSync, 0.0f }, { DelayEffect::DelayTimeLeft, 1.0f }, { DelayEffect::DelayTimeRight, 37.0f },
                     { DelayEffect::FeedbackLeft, 0.0f }, { DelayEffect::FeedbackRight, 0.0f } } },
        { "Delay", { { DelayEffect::TempoSync, 0.0f }, { DelayEffect::DelayTimeLeft, 1.0f }, { DelayEffect::DelayTimeRight, 37.0f },
                     { DelayEffect::FeedbackLeft, 1.0f }, { DelayEffect::FeedbackRight, -1.0f }, { DelayEffect::LowPassFreq, 20000.0f },
                     { DelayEffect::HiPassFreq, 20.0f } } },
        { "Delay", { { DelayEffect::TempoSync, 0.0f }, { DelayEffect::DelayTimeLeft, 3.0f }, { DelayEffect::DelayTimeRight, 0.0f },
                     { DelayEffect::FeedbackLeft, 1.0f }, { DelayEffect::FeedbackRight, 1.0f }, { DelayEffect::LowPassFreq, 2000.0f },
                     { DelayEffect::HiPassFreq, 300.0f } } },
        { "Chorus", { { ChorusEffect::Feedback, 0.0f } } },
        { "Chorus", { { ChorusEffect::Feedback, 0.5f } } },
        { "Chorus", { { ChorusEffect::Feedback, 1.0f } } },
        { "PhaseFX", { { PhaseFX::Feedback, 0.0f } } },
        { "PhaseFX", { { PhaseFX::Feedback, 1.0f }, { PhaseFX::Mix, 0.5f } } },
    };

    constexpr double renderRate = 48000.0;
    // An odd length, so block borders do not fall on round sample positions. 300 blocks of 333
    // samples are 99900 samples, about 2.1 seconds at 48 kHz.
    constexpr int blockSize = 333;
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };

    for (const auto& c : cases)
    {
        for (const auto bad : badValues)
        {
            EffectFactoryRig rig;
            auto fx = rig.create<MasterEffectProcessor> (c.type, "fx");
            ASSERT_NE (fx, nullptr) << c.type;

            // The attributes are set before prepareToPlay, so the effect is prepared with the
            // settings under test.
            for (const auto& [index, value] : c.attributes)
                fx->setAttribute (index, value, dispatch::DispatchType::ignore);

            fx->prepareToPlay (renderRate, blockSize);
            juce::AudioSampleBuffer block (2, blockSize);
            int sampleIndex = 0, numNonFinite = 0;

            for (int b = 0; b < 300; ++b)
            {
                // The channels get different pitches, about 382 Hz on the left and 458 Hz on the
                // right, so they do not carry identical signals.
                for (int i = 0; i < blockSize; ++i, ++sampleIndex)
                    for (int ch = 0; ch < 2; ++ch)
                        block.setSample (ch, i, 0.4f * std::sin ((0.05f + 0.01f * (float) ch) * (float) sampleIndex));

                // Both channels, the middle of a block; the left one twice in a row.
                if (b == 5)
                {
                    block.setSample (0, 150, bad);
                    block.setSample (0, 151, bad);
                    block.setSample (1, 200, bad);
                }

                fx->applyEffect (block, 0, blockSize);

                // The condition on b skips the counting up to and including block 5, which holds
                // the bad samples. From block 6 on, a single non-finite output sample fails the
                // case.
                for (int ch = 0; ch < 2 && b > 5; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        numNonFinite += std::isfinite (block.getSample (ch, i)) ? 0 : 1;
            }

            // The type id repeats across rows, so the message adds the row's index, worked out
            // from the address of the element within the array.
            EXPECT_EQ (numNonFinite, 0) << c.type << " case " << (&c - cases) << ", input " << bad;

            for (int ch = 0; ch < 2; ++ch)
                EXPECT_GT (block.getRMSLevel (ch, 0, blockSize), 0.05f) << c.type << " case " << (&c - cases) << ", input " << bad;
        }
    }
}

} // namespace
} // namespace orvo
