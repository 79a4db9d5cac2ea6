/*
 * Checks that a synth producing no sound of its own still manages voice lifetime and buffer
 * layout. Voices are started by hand and rendered block by block, and after each block the tests
 * look at whether the voice has become inactive. A stub effect with a switchable tail shows what
 * keeps a voice alive, and the last test changes the matrix's source channels to see the buffers
 * follow.
 */
#include "engine/modules/synths/SilentSynth.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/effects/VoiceEffectProcessor.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

using testing::TestMainController;

/** A voice effect that rings while told so, reporting it as the network and script hosts
    report theirs, for the voice it renders.
*/
struct TailingVoiceEffect  : public VoiceEffectProcessor
{
    // Setup is completed in the constructor, so the effect is ready to be added to a chain as soon
    // as it exists.
    TailingVoiceEffect (MainController* mc, int numVoices) : VoiceEffectProcessor (mc, "Tail", numVoices)
    {
        completeChainSetup();
    }

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override          { return "TailingVoiceEffect"; }
    juce::String getDescription() const override       { return "a voice effect with a tail"; }
    float getAttribute (int) const override            { return 0.0f; }
    void applyAttribute (int, float) override          {}
    // This stays true even when the effect is quiet; whether it is ringing at the moment is
    // reported separately through tailActive.
    bool hasTail() const override                      { return true; }
    void renderNextBlock (juce::AudioSampleBuffer&, int, int) override {}

    // The flag is copied only when the effect is applied, so a change to sounding takes effect
    // with the next rendered block. The audio is left untouched.
    void applyEffect (int, juce::AudioSampleBuffer&, int, int) override    { tailActive = sounding; }

    bool sounding = true;
};

struct SilentSynthFixture  : public ::testing::Test
{
    static constexpr int blockSize = 64;
    TestMainController mc;
    // Declared after mc because it takes its address; members are destroyed in reverse order, so
    // the controller outlives the synth.
    SilentSynth synth { &mc, "Silent", 2 };

    // The cast is unchecked, and i must be 0 or 1 because the synth is built with two voices.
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
    // Fills the left channel with ones so that leftover voice buffer content would show up as a
    // magnitude above zero in the output.
    juce::FloatVectorOperations::fill (v.getVoiceBuffer().getWritePointer (0), 1.0f, blockSize);

    v.setStartEvent (OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 1));
    v.startNote (60, 1.0f, nullptr, 0);

    juce::AudioBuffer<float> output (2, blockSize);
    // A newly sized JUCE buffer has undefined contents, so it must be cleared for the silence
    // check to mean anything.
    output.clear();
    v.renderNextBlock (output, 0, blockSize);

    EXPECT_EQ (output.getMagnitude (0, blockSize), 0.0f);
    // No note-off is sent: without a voice effect, a single block is enough to end the voice.
    EXPECT_TRUE (v.isInactive());
}

TEST_F (SilentSynthFixture, AVoiceLastsWhileAVoiceEffectSoundsWhateverItsGainEnvelope)
{
    auto* tail = new TailingVoiceEffect (&mc, 2);
    // The effect joins the chain before prepareToPlay, so preparation runs with it in place. The
    // raw pointer is kept to switch the tail later.
    synth.getEffectChain()->getHandler()->add (tail, nullptr);
    synth.prepareToPlay (44100.0, blockSize);

    auto& v = voice (0);
    v.setStartEvent (OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 1));
    v.startNote (60, 1.0f, nullptr, 0);

    juce::AudioBuffer<float> output (2, blockSize);

    // The silent synth's gain chain is bypassed: only the effect's tail keeps the voice.
    for (bool sounding : { true, true, false })
    {
        // Set before rendering, because the effect reads it during the block. The voice should
        // therefore be active after blocks one and two and inactive after the third, with no
        // note-off involved.
        tail->sounding = sounding;
        output.clear();
        v.renderNextBlock (output, 0, blockSize);
        EXPECT_EQ (v.isInactive(), ! sounding) << (sounding ? "while the tail sounds" : "once it stops");
    }
}

TEST_F (SilentSynthFixture, VoiceBuffersFollowTheMatrixSourceChannelCount)
{
    synth.prepareToPlay (44100.0, blockSize);
    EXPECT_EQ (voice (1).getVoiceBuffer().getNumChannels(), 2);

    // There is no second prepareToPlay, so the matrix change alone has to bring the already
    // prepared buffers from 2 to 4 channels.
    synth.getMatrix().setNumSourceChannels (4);

    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (voice (i).getVoiceBuffer().getNumChannels(), 4) << i;
        // Adding channels must not cost block length; a larger buffer is acceptable, hence the
        // lower bound rather than equality.
        EXPECT_GE (voice (i).getVoiceBuffer().getNumSamples(), blockSize) << i;
    }

    // The synth's own buffer must match its voices' channel count too.
    EXPECT_EQ (synth.getInternalBuffer().getNumChannels(), 4);
}

} // namespace
} // namespace orvo
