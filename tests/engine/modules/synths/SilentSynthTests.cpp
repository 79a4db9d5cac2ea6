#include "engine/modules/synths/SilentSynth.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

using testing::TestMainController;

struct SilentSynthFixture  : public ::testing::Test
{
    static constexpr int blockSize = 64;
    TestMainController mc;
    SilentSynth synth { &mc, "Silent", 2 };

    SilentVoice& voice (int i)  { return *static_cast<SilentVoice*> (synth.getVoice (i)); }
};

TEST_F (SilentSynthFixture, BypassesGainAndPitchAndLetsTheMatrixResize)
{
    EXPECT_TRUE (synth.getGainChain()->isBypassed());
    EXPECT_TRUE (synth.getPitchChain()->isBypassed());
    EXPECT_TRUE (synth.getMatrix().isResizeAllowed());
    EXPECT_EQ (synth.getName(), "Silent Synth");
}

TEST_F (SilentSynthFixture, RendersSilenceAndEndsWithoutVoiceEffectTails)
{
    auto& v = voice (0);
    v.prepareToPlay (44100.0, blockSize);
    juce::FloatVectorOperations::fill (v.getVoiceBuffer().getWritePointer (0), 1.0f, blockSize);

    v.setStartEvent (OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 1));
    v.startNote (60, 1.0f, nullptr, 0);

    juce::AudioBuffer<float> output (2, blockSize);
    output.clear();
    v.renderNextBlock (output, 0, blockSize);

    EXPECT_EQ (output.getMagnitude (0, blockSize), 0.0f);
    EXPECT_TRUE (v.isInactive());
}

TEST_F (SilentSynthFixture, VoiceBuffersFollowTheMatrixSourceChannelCount)
{
    synth.prepareToPlay (44100.0, blockSize);
    EXPECT_EQ (voice (1).getVoiceBuffer().getNumChannels(), 2);

    synth.getMatrix().setNumSourceChannels (4);

    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (voice (i).getVoiceBuffer().getNumChannels(), 4) << i;
        EXPECT_GE (voice (i).getVoiceBuffer().getNumSamples(), blockSize) << i;
    }

    EXPECT_EQ (synth.getInternalBuffer().getNumChannels(), 4);
}

} // namespace
} // namespace orvo
