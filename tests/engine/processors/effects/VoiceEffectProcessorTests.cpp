/*
 * Tests how a voice effect stops work for silent voices and how it splits a voice's block. One
 * test plays the render loop's part, asking before each block whether to skip it and reporting the
 * block afterwards; the other reads the call log.
 */
#include "tests/engine/processors/support/EffectsTestModules.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

using namespace orvo::testing;

TEST (VoiceEffectProcessor, SilentVoiceSkipsTheEffectOnceItsCountExceedsTheLimit)
{
    EffectsTestController mc;
    EffectsVoiceEffect effect (&mc, "Voice", 4);
    effect.prepareToPlay (44100.0, 512);
    effect.startVoiceInChains (2, OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 1));

    juce::AudioSampleBuffer silence (2, 512);
    silence.clear();

    const auto limit = effect.getSilenceLimitInBlocks();
    int numRendered = 0;

    for (int block = 0; block < limit + 5; ++block)
    {
        // True means the block is to be skipped, so the report below runs for rendered blocks
        // only.
        if (effect.checkPreSuspension (2, silence, 0, 512))
            continue;

        ++numRendered;
        effect.checkPostSuspension (2, silence, 0, 512);
    }

    // Suspension starts when the count passes the limit, not when it reaches it. With a limit of
    // 10, for instance, 15 blocks would give 11 rendered and 4 skipped.
    EXPECT_EQ (numRendered, limit + 1);
    EXPECT_TRUE (effect.getVoiceState (2).suspended);
    EXPECT_TRUE (effect.isSuspendedNow());

    juce::AudioSampleBuffer signal (2, 512);
    signal.clear();
    // One sample other than zero is enough to wake the voice.
    signal.setSample (0, 10, 0.5f);

    EXPECT_FALSE (effect.checkPreSuspension (2, signal, 0, 512));
    EXPECT_FALSE (effect.isSuspendedNow());
}

TEST (VoiceEffectProcessor, VoiceIsProcessedInSubBlocksOf64Samples)
{
    EffectsTestController mc;
    EffectsCallLog log;
    EffectsVoiceEffect effect (&mc, "Voice", 4, &log);
    effect.prepareToPlay (44100.0, 512);

    juce::AudioSampleBuffer buffer (1, 512);
    buffer.clear();
    effect.processVoice (3, buffer, 0, 136);

    // 136 samples split into 64 + 64 + 8, hence three entries. The count follows the samples asked
    // for, not the 512 in the buffer.
    EXPECT_EQ (log, (EffectsCallLog (3, "voice3:Voice")));
}

} // namespace
} // namespace orvo
