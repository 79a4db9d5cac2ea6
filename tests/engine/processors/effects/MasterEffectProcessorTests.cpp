/*
 * Follows a single master effect through its states: on, fading, off and suspended. The fixture
 * puts one effect into a generator's chain, and process() feeds it constant blocks, so each output
 * sample shows the wet and dry shares directly. Fades and silence are counted in blocks, so the
 * expected values depend on the sample rate and block size below. The remaining tests cover
 * sub-blocks, channel routing and saved state.
 */
#include "tests/engine/processors/support/EffectsTestModules.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

using namespace orvo::testing;

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr int fadeBlocks = 8;   // floor (44100 / 512 * 0.1)

/** A generator with one master effect in its effect chain, prepared at 44.1 kHz. */
struct MasterEffect  : public ::testing::Test
{
    // The flag makes the generator a send container, which changes how a bypassed effect fades.
    explicit MasterEffect (bool sendContainer = false)
        : synth (&mc, "Synth", 8, sendContainer)
    {
        effect = new EffectsMasterEffect (&mc, "Master");
        // Added before the generator is prepared, so that prepareToPlay also reaches the effect
        // and sets its fade length and silence limit.
        synth.getEffectChain()->getHandler()->add (effect, nullptr);
        synth.prepareToPlay (sampleRate, blockSize);
    }

    ~MasterEffect() override
    {
        synth.getEffectChain()->getHandler()->clear();
    }

    /** Fills a stereo block with the value and runs the effect over it. */
    juce::AudioSampleBuffer process (float inputValue)
    {
        juce::AudioSampleBuffer buffer (2, blockSize);

        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), inputValue, blockSize);

        // The effect works in place, so the returned buffer holds its output.
        effect->processWholeBuffer (buffer);
        return buffer;
    }

    EffectsTestController mc;
    EffectsTestSynth synth;
    EffectsMasterEffect* effect = nullptr;
};

// TEST_F needs a fixture that can be built without arguments; this one fixes the flag to true.
struct SendContainerEffect  : public MasterEffect
{
    SendContainerEffect() : MasterEffect (true) {}
};

//==============================================================================
TEST (EffectProcessor, SilenceLimitIsHalfASecondOfBlocks)
{
    struct Case { double rate; int block; int expectedLimit; };
    // 44100 / 512 * 0.5 = 43.07 is rounded down to 43, and 256 samples give 86. Blocks of 16 would
    // need 1378, but the limit stops at 500.
    const Case cases[] = { { 44100.0, 512, 43 }, { 44100.0, 256, 86 }, { 44100.0, 16, 500 } };

    EffectsTestController mc;

    for (const auto& c : cases)
    {
        EffectsMasterEffect effect (&mc, "Effect");
        effect.prepareToPlay (c.rate, c.block);
        EXPECT_EQ (effect.getSilenceLimitInBlocks(), c.expectedLimit) << c.block;
    }

    EffectsMasterEffect effect (&mc, "Effect");
    effect.prepareToPlay (48000.0, 512);
    // 48000 / 512 * 0.1 = 9.375, rounded down like the eight blocks at 44.1 kHz.
    EXPECT_EQ (effect.getFadeLengthInBlocks(), 9);
}

TEST (EffectProcessor, MonophonicEffectAppliesInSubBlocksOf64Samples)
{
    EffectsTestController mc;
    EffectsMonoEffect effect (&mc, "Mono");
    effect.prepareToPlay (sampleRate, blockSize);

    juce::AudioSampleBuffer buffer (2, 256);
    // The split counts from the start sample: 150 = 64 + 64 + 22, whatever the offset of 8. The
    // last piece is shorter, so an effect must not rely on a full 64.
    effect.renderNextBlock (buffer, 8, 150);

    EXPECT_EQ (effect.subBlockLengths, (std::vector<int> { 64, 64, 22 }));
}

//==============================================================================
TEST_F (MasterEffect, BypassCrossfadesToTheDrySignalThenLeavesTheBufferAlone)
{
    effect->wetGain = 0.0f;     // the wet signal is silence, so the output is the dry share

    effect->setBypassed (true, dispatch::DispatchType::sync);
    EXPECT_EQ (effect->getFadeState(), MasterEffectProcessor::Fading);
    // Already true while the fade is still running; the end of the fade is read from getFadeState.
    EXPECT_TRUE (effect->isFadedBypassComplete());

    float lastEnd = 0.0f;

    for (int block = 0; block < fadeBlocks; ++block)
    {
        auto out = process (1.0f);
        // Each block starts where the last one ended. The dry share rises by 1/8 per block, about
        // 0.00024 per sample, so a jump of a whole step would exceed the tolerance.
        EXPECT_NEAR (out.getSample (0, 0), lastEnd, 0.01f) << block;
        EXPECT_GT (out.getSample (1, blockSize - 1), out.getSample (1, 0)) << block;
        lastEnd = out.getSample (0, blockSize - 1);
    }

    EXPECT_EQ (effect->getFadeState(), MasterEffectProcessor::FadeOff);
    // Cleared once, when the fade reaches the end, so that no old sound is left for the next time
    // the effect is switched on.
    EXPECT_EQ (effect->numStateClears, 1);
    EXPECT_EQ (effect->numApplied, fadeBlocks);

    auto untouched = process (1.0f);
    // Once faded out the effect is no longer called, and the input passes unchanged.
    EXPECT_EQ (effect->numApplied, fadeBlocks);
    EXPECT_EQ (untouched.getSample (0, 100), 1.0f);
    EXPECT_EQ (effect->numStateClears, 1);
}

TEST_F (MasterEffect, UnbypassingDuringTheFadeOutReversesFromTheCurrentLevel)
{
    effect->wetGain = 0.0f;
    effect->setBypassed (true, dispatch::DispatchType::sync);

    for (int block = 0; block < 3; ++block)
        process (1.0f);

    effect->setBypassed (false, dispatch::DispatchType::sync);
    EXPECT_EQ (effect->getFadeState(), MasterEffectProcessor::Fading);

    // Three of eight steps down: the wet share is 0.625 and the dry share starts at 0.375.
    auto firstBack = process (1.0f);
    EXPECT_NEAR (firstBack.getSample (0, 0), 0.375f, 0.001f);
    EXPECT_LT (firstBack.getSample (0, blockSize - 1), firstBack.getSample (0, 0));

    // Starts at 1 because firstBack was the first block. Only three steps lead back up, so eight
    // blocks are more than enough.
    for (int block = 1; block < fadeBlocks; ++block)
        process (1.0f);

    EXPECT_EQ (effect->getFadeState(), MasterEffectProcessor::FadeOn);
    // The effect never reached FadeOff, so its state was kept and its sound goes on without a gap.
    EXPECT_EQ (effect->numStateClears, 0);
}

TEST_F (MasterEffect, WithoutSoftBypassRampsTheStateJumps)
{
    mc.setAllowSoftBypassRamps (false);

    effect->setBypassed (true, dispatch::DispatchType::sync);
    // No block has been processed in between: the state changes within the call itself.
    EXPECT_TRUE (effect->isFadedOut());

    effect->setBypassed (false, dispatch::DispatchType::sync);
    EXPECT_EQ (effect->getFadeState(), MasterEffectProcessor::FadeOn);
}

TEST_F (SendContainerEffect, EffectInASendContainerFadesOnlyItsWetSignal)
{
    effect->wetGain = 0.5f;
    effect->setBypassed (true, dispatch::DispatchType::sync);

    auto out = process (1.0f);

    // No dry share is added: the block ramps the wet level (0.5) down from its full level.
    EXPECT_NEAR (out.getSample (0, 0), 0.5f, 0.001f);
    // One of eight steps down leaves 0.875 of the wet level, 0.4375. With a dry share of 0.125
    // added it would be 0.5625.
    EXPECT_NEAR (out.getSample (0, blockSize - 1), 0.5f * 0.875f, 0.001f);
}

TEST_F (MasterEffect, SilentInputSuspendsProcessingAfterHalfASecond)
{
    // Suspension applies to effects that allow it, so the test has to switch it on.
    effect->suspendable = true;
    const auto limit = effect->getSilenceLimitInBlocks();

    // With a limit of 43 this runs 53 blocks: 44 are applied and the last nine are skipped.
    for (int block = 0; block < limit + 10; ++block)
        process (0.0f);

    // The output is counted silent block by block; once the count exceeds the limit, a
    // silent input skips the effect.
    EXPECT_EQ (effect->numApplied, limit + 1);
    EXPECT_TRUE (effect->isSuspendedNow());

    process (0.5f);
    // The first block with a signal is processed at once, not one block late, so the start of a
    // sound is not lost.
    EXPECT_EQ (effect->numApplied, limit + 2);
    EXPECT_FALSE (effect->isSuspendedNow());
}

TEST_F (MasterEffect, ControllerSwitchKeepsEffectsFromSuspending)
{
    effect->suspendable = true;
    mc.setSilenceSuspensionDisabled (true);

    const auto numBlocks = effect->getSilenceLimitInBlocks() + 10;

    for (int block = 0; block < numBlocks; ++block)
        process (0.0f);

    // The same run as in the test before, but none of the 53 blocks may be skipped, even though
    // the effect itself allows it.
    EXPECT_EQ (effect->numApplied, numBlocks);
    EXPECT_FALSE (effect->isSuspendedNow());
}

TEST_F (MasterEffect, TailFlagFollowsTheOutputOfAnEffectWithATail)
{
    effect->withTail = true;

    process (0.5f);
    EXPECT_TRUE (effect->isTailActive());

    // The flag is set anew from each block's output, so one silent block is enough to clear it.
    process (0.0f);
    EXPECT_FALSE (effect->isTailActive());
}

TEST_F (MasterEffect, StereoEffectWithOnlyOneRoutedChannelRendersNothing)
{
    // There is no entry for Channel1, so the second source has no destination after the restore.
    juce::ValueTree onlyLeft ("RoutingMatrix");
    onlyLeft.setProperty ("NumSourceChannels", 2, nullptr);
    onlyLeft.setProperty ("Channel0", 0, nullptr);
    effect->getMatrix().restoreState (onlyLeft);

    effect->offset = 1.0f;
    auto out = process (0.25f);

    EXPECT_EQ (effect->numApplied, 0);
    // The input comes out as it went in: the effect does not fall back to processing the left side
    // alone.
    EXPECT_EQ (out.getSample (0, 0), 0.25f);
}

TEST_F (MasterEffect, RoutingMatrixIsSavedAsAChildOfTheEffect)
{
    effect->getMatrix().setNumSourceChannels (4, juce::dontSendNotification);
    effect->getMatrix().setNumDestinationChannels (4, juce::dontSendNotification);
    // Destination 0 belonged to source 0. The new connection takes it away, which is why source 0
    // reads -1 below.
    effect->getMatrix().addConnection (2, 0);

    const auto saved = effect->exportState();
    const auto matrixTree = saved.getChildWithName ("RoutingMatrix");
    ASSERT_TRUE (matrixTree.isValid());
    // The matrix comes after the other children, so code that reads those by index is not shifted
    // by it.
    EXPECT_EQ (saved.indexOf (matrixTree), saved.getNumChildren() - 1);

    EffectsMasterEffect restored (&mc, "Master");
    // The destination count is set by hand before the restore, while the source count of 4 has to
    // come from the saved state.
    restored.getMatrix().setNumDestinationChannels (4, juce::dontSendNotification);
    restored.restoreState (saved);

    EXPECT_EQ (restored.getMatrix().getNumSourceChannels(), 4);
    EXPECT_EQ (restored.getMatrix().getConnectionForSourceChannel (2), 0);
    EXPECT_EQ (restored.getMatrix().getConnectionForSourceChannel (0), -1);
    // Source 0 has no destination any more, so the stereo pair moves up to sources 1 and 2.
    EXPECT_EQ (restored.getLeftSourceChannel(), 1);
    EXPECT_EQ (restored.getRightSourceChannel(), 2);
}

} // namespace
} // namespace orvo
