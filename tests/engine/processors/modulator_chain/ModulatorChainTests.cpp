/*
 * Checks the values a modulation chain computes when voices start, which voices it reports as
 * playing, and how it responds to events, bypassing and mode changes. Tests make chains in a given
 * mode, add modulators with fixed values, then send a note-on and start a voice. That order
 * matters: the note-on makes the voice-start modulators compute pending values, which starting the
 * voice then combines into the chain's value for that voice. How they combine depends on the mode,
 * so several tests run through tables of modes and expected results.
 */
#include "engine/processors/modulator_chain/ModulatorChain.h"

#include "tests/engine/processors/support/ModchainTestModules.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

using testing::ModchainEnvelope;
using testing::ModchainOwner;
using testing::ModchainTestController;
using testing::ModchainVoiceStart;
using testing::makeModchainNoteOn;

// Holds the controller and an eight-voice owner whose slots keep the chains alive, so the
// references tests get from makeChain() last as long as the fixture.
class ModulatorChainTest  : public ::testing::Test
{
protected:
    ModulatorChain& makeChain (int mode)
    {
        // The number of existing slots makes the name, so several chains in one test are called
        // Chain0, Chain1 and so on.
        return *owner.addSlot ("Chain" + juce::String ((int) owner.slots.size()), mode).getChain();
    }

    template <class ModulatorType, typename... Args>
    ModulatorType* addTo (ModulatorChain& chain, Args&&... args)
    {
        // The chain takes over the new modulator in the add, which appends it at the end. The
        // returned pointer is for inspection and must not be deleted.
        auto* m = new ModulatorType (&mc, "Mod" + juce::String (counter++), std::forward<Args> (args)...);
        chain.getHandler()->add (m, nullptr);
        return m;
    }

    /** Lets the voice-start modulators compute their values and starts the voice. */
    float startNote (ModulatorChain& chain, int voice, int eventId = 1)
    {
        // The event has to come first, since starting the voice picks up what the modulators
        // computed for it. The returned start value can differ from getVoiceStartValue(), for
        // example by the offset of a combined chain.
        chain.handleEvent (makeModchainNoteOn (eventId));
        return chain.startVoice (voice);
    }

    ModchainTestController mc;
    ModchainOwner owner { &mc, 8 };
    int counter = 0;
};

TEST_F (ModulatorChainTest, EmptyChainStartsVoicesFromTheInitialValueOfItsMode)
{
    // The initial value is what a voice reads before it has started, the start value what
    // startVoice() returns. They differ in two modes: CopyMode goes from 1 to 2, which is exp2
    // (1), and OffsetMode from 0 to 1.
    struct Case { int mode; float initialValue; float startValue; };

    const Case cases[] = { { Modulation::GainMode,     1.0f, 1.0f },
                           { Modulation::PitchMode,    1.0f, 1.0f },
                           { Modulation::PanMode,      0.0f, 0.0f },
                           { Modulation::CopyMode,     1.0f, 2.0f },
                           { Modulation::OffsetMode,   0.0f, 1.0f },
                           { Modulation::CombinedMode, 1.0f, 1.0f } };

    for (const auto& c : cases)
    {
        auto& chain = makeChain (c.mode);
        chain.prepareToPlay (44100.0, 64);

        EXPECT_FLOAT_EQ (chain.getVoiceStartValue (0), c.initialValue) << "mode " << c.mode;
        EXPECT_FLOAT_EQ (chain.startVoice (0), c.startValue) << "mode " << c.mode;
        // Without envelopes to decide it, a voice counts as playing from its start until it is
        // stopped.
        EXPECT_TRUE (chain.isPlaying (0));

        chain.stopVoice (0);
        EXPECT_FALSE (chain.isPlaying (0));
    }
}

TEST_F (ModulatorChainTest, VoiceStartValuesCombineByMode)
{
    // Local to this test, where it hides the engine's class of the same name. ownMode is the mode
    // given to the child, which in a combined chain can differ between children.
    struct Modulator { float value; float intensity; int ownMode; };
    struct Case { int mode; std::vector<Modulator> modulators; float expected; };

    // Gain children multiply: (1 - 0.5 + 0.5 * 0) * (1 - 0.5 + 0.5 * 1) = 0.5. A pitch value of 0
    // becomes (0 - 0.5) * 2 = -1 octave, so exp2 (-1) = 0.5. Offset children add up: 0.6 * 0.5 +
    // 0.2 * 1 = 0.5. In the combined case the gain child gives 1 - 0.5 + 0.5 * 0.4 = 0.7.
    const Case cases[] = {
        { Modulation::GainMode,     { { 0.0f, 0.5f, 0 }, { 1.0f, 0.5f, 0 } }, 0.5f },
        { Modulation::PitchMode,    { { 1.0f, 1.0f, 1 } }, 2.0f },      // bipolar: one octave up
        { Modulation::PitchMode,    { { 0.5f, 1.0f, 1 } }, 1.0f },
        { Modulation::PitchMode,    { { 0.0f, 1.0f, 1 } }, 0.5f },
        { Modulation::PanMode,      { { 0.75f, 1.0f, 2 } }, 0.5f },     // bipolar
        { Modulation::CopyMode,     { { 1.0f, 0.5f, 3 } }, std::exp2 (1.5f) },
        { Modulation::OffsetMode,   { { 0.6f, 0.5f, 4 }, { 0.2f, 1.0f, 4 } }, 0.5f },
        { Modulation::CombinedMode, { { 0.4f, 0.5f, 0 }, { 0.5f, 1.0f, 4 } }, 0.7f },  // the offset child is kept apart
    };

    for (const auto& c : cases)
    {
        auto& chain = makeChain (c.mode);
        chain.prepareToPlay (44100.0, 64);

        for (const auto& m : c.modulators)
        {
            auto* vs = addTo<ModchainVoiceStart> (chain, 8, m.ownMode, m.value);
            vs->setIntensity (m.intensity);
        }

        startNote (chain, 2);
        // Reads the stored value and not the result of startNote(), which in a combined chain has
        // the offset added. The tolerance allows for float rounding in the products and powers.
        EXPECT_NEAR (chain.getVoiceStartValue (2), c.expected, 1.0e-5f) << "mode " << c.mode;
    }
}

TEST_F (ModulatorChainTest, CombinedChainKeepsTheVoiceStartOffsetApart)
{
    auto& chain = makeChain (Modulation::CombinedMode);
    chain.prepareToPlay (44100.0, 64);

    addTo<ModchainVoiceStart> (chain, 8, Modulation::OffsetMode, 0.5f)->setIntensity (0.5f);

    // f = 1 (no gain children), s = 0.25: the start value carries the offset on top.
    EXPECT_FLOAT_EQ (startNote (chain, 0), 1.25f);
    // A chain in another mode returns null here, so the pointer is checked before it is read.
    ASSERT_NE (chain.getCombinedOffsets(), nullptr);
    EXPECT_FLOAT_EQ (chain.getCombinedOffsets()->voiceStartOffset, 0.25f);
}

TEST_F (ModulatorChainTest, EnvelopeStartValuesCombineWithTheVoiceStartValues)
{
    auto& gain = makeChain (Modulation::GainMode);
    addTo<ModchainEnvelope> (gain, 8, Modulation::GainMode, 0.5f);
    auto* mono = addTo<ModchainEnvelope> (gain, 1, Modulation::GainMode, 0.25f);

    // The polyphonic envelope scales the neutral voice-start value: 1 * 0.5 = 0.5. The monophonic
    // one is kept out and reported separately; multiplied in, it would give 0.125.
    EXPECT_FLOAT_EQ (startNote (gain, 3), 0.5f);
    EXPECT_FLOAT_EQ (gain.getMonophonicStartValue(), 0.25f);
    // The monophonic envelope is still told which voice started, although its value does not enter
    // that voice's result.
    EXPECT_EQ (mono->startedVoices, std::vector<int> { 3 });

    auto& pan = makeChain (Modulation::PanMode);
    addTo<ModchainEnvelope> (pan, 8, Modulation::PanMode, 1.0f);

    // Bipolar, intensity 1: a value of 1 pans fully.
    EXPECT_FLOAT_EQ (startNote (pan, 0), 1.0f);
}

TEST_F (ModulatorChainTest, ConstantValueReplacesTheNeutralValueUnlessItIsNeutral)
{
    auto& pitch = makeChain (Modulation::PitchMode);

    // The constant is given in semitones and turned into a pitch factor: exp2 (12 / 12) = 2.
    pitch.setConstantModulationValue (12.0f);
    EXPECT_TRUE (pitch.hasConstantModulationValue());
    EXPECT_FLOAT_EQ (pitch.getInitialValue(), 2.0f);

    // The value is compared with the neutral value before any conversion. For pitch that is 1, so
    // passing 1 clears the constant and is not read as one semitone.
    pitch.setConstantModulationValue (1.0f);
    EXPECT_FALSE (pitch.hasConstantModulationValue());
    EXPECT_FLOAT_EQ (pitch.getInitialValue(), 1.0f);

    // Zero semitones also give a factor of exp2 (0) = 1, but 0 differs from the neutral 1, so it
    // counts as a constant that has been set.
    pitch.setConstantModulationValue (0.0f);
    EXPECT_TRUE (pitch.hasConstantModulationValue());
    EXPECT_FLOAT_EQ (pitch.getInitialValue(), 1.0f);

    auto& pan = makeChain (Modulation::PanMode);
    // Pan takes the constant unconverted, and its neutral value is 0, so here 0 is what clears it.
    pan.setConstantModulationValue (0.3f);
    EXPECT_FLOAT_EQ (pan.getInitialValue(), 0.3f);

    pan.setConstantModulationValue (0.0f);
    EXPECT_FALSE (pan.hasConstantModulationValue());
}

TEST_F (ModulatorChainTest, BypassedChainReturnsItsInitialValueAndPlaysNoVoice)
{
    auto& chain = makeChain (Modulation::GainMode);
    addTo<ModchainVoiceStart> (chain, 8, Modulation::GainMode, 0.25f);

    startNote (chain, 0);
    // Makes sure a value other than the neutral 1 is in place; otherwise the check after bypassing
    // could pass without the bypass doing anything.
    ASSERT_FLOAT_EQ (chain.getVoiceStartValue (0), 0.25f);

    chain.setBypassed (true, dispatch::DispatchType::sync);

    EXPECT_FLOAT_EQ (chain.getVoiceStartValue (0), 1.0f);
    EXPECT_FALSE (chain.isPlaying (0));
    EXPECT_FALSE (chain.isActive());
}

TEST_F (ModulatorChainTest, PolyphonicEnvelopesDecideWhetherAVoicePlays)
{
    auto& chain = makeChain (Modulation::GainMode);
    auto* env = addTo<ModchainEnvelope> (chain, 8, Modulation::GainMode);

    startNote (chain, 4);
    EXPECT_TRUE (chain.isPlaying (4));

    // Ends the envelope by hand, without stopping the voice. The chain must follow the envelope,
    // not just remember that the voice was started.
    env->playing[4] = false;
    EXPECT_FALSE (chain.isPlaying (4));

    // The stop still reaches the envelope although it no longer plays.
    chain.stopVoice (4);
    EXPECT_EQ (env->stoppedVoices, std::vector<int> { 4 });
}

TEST_F (ModulatorChainTest, EveryVoiceIndexKeepsItsOwnPlayingState)
{
    // The fixture's owner has only eight voices, so this test brings one with the full amount.
    ModchainOwner fullOwner (&mc, ModulatorChain::maxVoiceAmount);
    auto& chain = *fullOwner.addSlot ("Full", Modulation::GainMode).getChain();
    chain.getHandler()->add (new ModchainVoiceStart (&mc, "Start", ModulatorChain::maxVoiceAmount, Modulation::GainMode), nullptr);

    for (int v = 0; v < ModulatorChain::maxVoiceAmount; ++v)
        chain.startVoice (v);

    chain.stopVoice (200);

    // Covers both ends, the step from 127 to 128 and the direct neighbours of the stopped voice,
    // so a stop that spills over to one of them shows up. The list needs a maxVoiceAmount above
    // 201.
    for (const auto v : { 0, 127, 128, 199, 201, ModulatorChain::maxVoiceAmount - 1 })
        EXPECT_TRUE (chain.isPlaying (v)) << v;

    EXPECT_FALSE (chain.isPlaying (200));
    // One past the last voice is answered with false.
    EXPECT_FALSE (chain.isPlaying (ModulatorChain::maxVoiceAmount));
}

TEST_F (ModulatorChainTest, NoteOnsWhoseIdsDifferBy256ShareOneEventSlot)
{
    auto& chain = makeChain (Modulation::GainMode);
    auto& source = chain.getRuntimeTargetSource();

    // Before the first note-on there is no slot to report, which -1 stands for.
    EXPECT_EQ (source.getLastNoteOnEventSlot(), -1);

    startNote (chain, 0, 5);
    // The slot is the event id modulo 256, so 261 lands on 5 just like the first note. An event
    // slot therefore doesn't identify one voice: both voices report the same one.
    startNote (chain, 1, 5 + 256);

    EXPECT_EQ (source.getEventSlotForVoice (0), 5);
    EXPECT_EQ (source.getEventSlotForVoice (1), 5);
    EXPECT_EQ (source.getEventSlotState (5), ModulatorChain::EventSlotPlaying);
}

TEST_F (ModulatorChainTest, AllNotesOffEventStopsEveryVoice)
{
    auto& chain = makeChain (Modulation::GainMode);
    auto* env = addTo<ModchainEnvelope> (chain, 8, Modulation::GainMode);

    for (int v = 0; v < 8; ++v)
        startNote (chain, v);

    chain.handleEvent (OrvoEvent (OrvoEvent::Type::AllNotesOff, 0, 0, 1));

    for (int v = 0; v < 8; ++v)
    {
        // Searches for each voice and doesn't compare whole vectors, so the order in which voices
        // are stopped stays open.
        EXPECT_NE (std::find (env->stoppedVoices.begin(), env->stoppedVoices.end(), v), env->stoppedVoices.end()) << v;
    }
}

TEST_F (ModulatorChainTest, ModeChangeReachesTheChildrenOfAnOrdinaryChainOnly)
{
    auto& chain = makeChain (Modulation::GainMode);
    auto* a = addTo<ModchainVoiceStart> (chain, 8, Modulation::GainMode);
    auto* b = addTo<ModchainEnvelope> (chain, 8, Modulation::GainMode);

    // An ordinary chain passes its mode on, whether a child is a voice-start modulator or an
    // envelope.
    chain.setMode (Modulation::PanMode, juce::dontSendNotification);
    EXPECT_EQ (a->getMode(), Modulation::PanMode);
    EXPECT_EQ (b->getMode(), Modulation::PanMode);

    // Preparing a pan chain must not create the combined offsets; they belong to CombinedMode
    // alone.
    chain.prepareToPlay (44100.0, 64);
    EXPECT_EQ (chain.getCombinedOffsets(), nullptr);

    // Children of a combined chain have modes of their own, gain or offset, so the switch must
    // leave them as they are. The offsets are there right after it, without another
    // prepareToPlay().
    chain.setMode (Modulation::CombinedMode, juce::dontSendNotification);
    EXPECT_EQ (a->getMode(), Modulation::PanMode);
    EXPECT_NE (chain.getCombinedOffsets(), nullptr);
}

TEST_F (ModulatorChainTest, PostEventFunctionSeesEveryModulatorAfterItHandledTheEvent)
{
    auto& chain = makeChain (Modulation::GainMode);
    auto* a = addTo<ModchainVoiceStart> (chain, 8, Modulation::GainMode, 0.3f);
    auto* b = addTo<ModchainVoiceStart> (chain, 8, Modulation::GainMode, 0.6f);

    std::vector<std::pair<Modulator*, float>> seen;
    // Holds a reference to a local vector, while the chain outlives the test body, so no event may
    // reach the chain once the vector is gone. The cast is valid because both children are
    // voice-start modulators.
    chain.setPostEventFunction ([&seen] (Modulator* m, const OrvoEvent&)
    {
        seen.emplace_back (m, static_cast<VoiceStartModulator*> (m)->getPendingStartValue());
    });

    chain.handleEvent (makeModchainNoteOn (1));

    // Two calls for one event, in chain order. Each pending value already belongs to this note, so
    // the function runs after its modulator has handled the event, not before.
    ASSERT_EQ (seen.size(), 2u);
    EXPECT_EQ (seen[0].first, a);
    EXPECT_FLOAT_EQ (seen[0].second, 0.3f);
    EXPECT_EQ (seen[1].first, b);
    EXPECT_FLOAT_EQ (seen[1].second, 0.6f);
}

TEST_F (ModulatorChainTest, ChainIdentityAndDefaultColourFollowTheMode)
{
    auto& gain = makeChain (Modulation::GainMode);
    auto& pitch = makeChain (Modulation::PitchMode);

    EXPECT_EQ (gain.getType().toString(), "ModulatorChain");
    // The chain reports this fixed name and not the slot name that makeChain() passed to the
    // owner.
    EXPECT_EQ (gain.getName(), "Modulator Chain");
    // No colour was set on either chain, so these are the defaults that the mode selects.
    EXPECT_EQ (gain.getColour().getARGB(), 0xffbe952cu);
    EXPECT_EQ (pitch.getColour().getARGB(), 0xff7559a4u);
    EXPECT_FALSE (gain.getEditorState (Processor::Visible));
    EXPECT_TRUE (gain.checkModulatorStructure());
}

} // namespace
} // namespace orvo
