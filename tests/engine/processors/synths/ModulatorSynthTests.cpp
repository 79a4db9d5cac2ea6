/*
 * Checks how a synth handles its four internal chains, its first-in-block voice flags and its
 * routing matrix. Each test builds its own controller and synth and calls the synth directly.
 * Events go in through preprocessBuffer and are read back from the synth's own buffer, while voice
 * start, stop and reset travel on to the modules in the effect chain. Tests that add a module
 * clear its chain before the synth goes out of scope.
 */
#include "tests/engine/processors/support/EffectsTestModules.h"

#include "engine/processors/midi/MidiProcessorChain.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

using namespace orvo::testing;

TEST (ModulatorSynth, InternalChainsComeInTheirFixedChildOrder)
{
    EffectsTestController mc;
    EffectsTestSynth synth (&mc, "Synth");

    // A wrong count has to end the test here, because the checks below dereference children by
    // index.
    ASSERT_EQ (synth.getNumChildProcessors(), 4);
    EXPECT_EQ (synth.getNumOwnChains(), 4);

    EXPECT_EQ (synth.getChildProcessor (0), synth.getMidiProcessorChain());
    EXPECT_EQ (synth.getChildProcessor (1), synth.getGainChain());
    EXPECT_EQ (synth.getChildProcessor (2), synth.getPitchChain());
    EXPECT_EQ (synth.getChildProcessor (3), synth.getEffectChain());
    // Index 4 is one past the last child, so the lookup has to answer null.
    EXPECT_EQ (synth.getChildProcessor (4), nullptr);

    EXPECT_EQ (synth.getChildProcessor (0)->getId(), "Midi Processor");
    EXPECT_EQ (synth.getGainChain()->getId(), "GainModulation");
    EXPECT_EQ (synth.getPitchChain()->getId(), "PitchModulation");
    EXPECT_EQ (synth.getGainChain()->getMode(), (int) Modulation::GainMode);
    EXPECT_EQ (synth.getPitchChain()->getMode(), (int) Modulation::PitchMode);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (synth.getChildProcessor (i)->findAncestor (false), &synth) << i;

    EXPECT_EQ (synth.getMidiProcessorChain()->getOwnerSynth(), &synth);
}

TEST (ModulatorSynth, FirstVoiceFlagIsKeptPerVoiceWithinTheVoiceCount)
{
    EffectsTestController mc;
    EffectsTestSynth synth (&mc, "Synth", 4);

    synth.setVoiceIsFirstInBlock (2, true);
    synth.setVoiceIsFirstInBlock (1, false);
    synth.setVoiceIsFirstInBlock (7, true);     // beyond the voices: ignored

    struct Case { int voice; bool expected; };
    // Voice 2 was set, voice 1 was set to false and voice 0 was never touched. 7 and -1 lie
    // outside the four voices and must read as false.
    const Case cases[] = { { 2, true }, { 1, false }, { 0, false }, { 7, false }, { -1, false } };

    for (const auto& c : cases)
        EXPECT_EQ (synth.isFirstVoiceInBlock (c.voice), c.expected) << c.voice;
}

TEST (ModulatorSynth, SavedStateEndsWithTheRoutingMatrix)
{
    EffectsTestController mc;
    EffectsTestSynth synth (&mc, "Synth");
    // Both sides are widened to four channels first, so that source 3 and destination 2 exist when
    // they are connected.
    synth.getMatrix().setNumSourceChannels (4, juce::dontSendNotification);
    synth.getMatrix().setNumDestinationChannels (4, juce::dontSendNotification);
    synth.getMatrix().addConnection (3, 2);

    const auto saved = synth.exportState();
    EXPECT_EQ (saved.getChild (saved.getNumChildren() - 1).getType().toString(), "RoutingMatrix");
    EXPECT_EQ (saved.getChildWithName ("ChildProcessors").getNumChildren(), 4);

    EffectsTestSynth restored (&mc, "Synth");
    // Only the destination count is prepared here. The four source channels expected below
    // therefore have to come from the saved state.
    restored.getMatrix().setNumDestinationChannels (4, juce::dontSendNotification);
    restored.restoreState (saved);

    EXPECT_EQ (restored.getMatrix().getNumSourceChannels(), 4);
    EXPECT_EQ (restored.getMatrix().getConnectionForSourceChannel (3), 2);
}

TEST (ModulatorSynth, EventStepRunsTheBlockThroughTheMidiChain)
{
    EffectsTestController mc;
    EffectsTestSynth synth (&mc, "Synth");
    synth.prepareToPlay (44100.0, 512);
    synth.getMidiProcessorChain()->getHandler()->add (new EffectsNoteFilter (&mc, "Filter", 60), nullptr);

    OrvoEventBuffer input;
    input.addEvent (OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 1));
    input.addEvent (OrvoEvent (OrvoEvent::Type::NoteOn, 64, 100, 1));

    synth.preprocessBuffer (input, 512);

    const auto& events = synth.getEventBuffer();
    // The filtered note 60 stays in the buffer and is only flagged, so the count is still two and
    // note 64 keeps index 1.
    ASSERT_EQ (events.getNumUsed(), 2);
    EXPECT_TRUE (events.getEvent (0).isIgnored());
    EXPECT_FALSE (events.getEvent (1).isIgnored());
    EXPECT_FALSE (input.getEvent (0).isIgnored());     // the block's own events stay untouched

    synth.getMidiProcessorChain()->getHandler()->clear();
}

TEST (ModulatorSynth, VoiceHooksReachTheEffectChain)
{
    EffectsTestController mc;
    EffectsTestSynth synth (&mc, "Synth", 4);
    synth.prepareToPlay (44100.0, 512);

    auto voiceEffect = new EffectsVoiceEffect (&mc, "Voice", 4);
    synth.getEffectChain()->getHandler()->add (voiceEffect, nullptr);

    synth.startVoiceInChains (1, OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 1));
    EXPECT_TRUE (voiceEffect->getVoiceState (1).active);
    EXPECT_FALSE (voiceEffect->isSuspendedNow());

    // The state is checked only after both calls, so this test does not tell which of them
    // deactivates the voice.
    synth.stopVoiceInChains (1);
    synth.resetVoiceInChains (1);
    EXPECT_FALSE (voiceEffect->getVoiceState (1).active);
    EXPECT_TRUE (voiceEffect->isSuspendedNow());

    synth.getEffectChain()->getHandler()->clear();
}

} // namespace
} // namespace orvo
