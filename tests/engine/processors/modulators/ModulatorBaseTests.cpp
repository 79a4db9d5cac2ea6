/*
 * Checks modulators as processors: how note events turn into start values, how blocks are
 * rendered, how monophonic envelopes share one computation, how state is saved and restored, and
 * what the factories build. Events set up a modulator's state, startVoice or render then uses it,
 * and the tests read the result from the target or from counters in the test modulators. One
 * controller per test is declared first, because the modulators are given its address and have to
 * be destroyed before it. Several tests depend on call order, such as preparing before rendering
 * and adding children before setting a colour.
 */
#include "engine/processors/chains/FactoryType.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/processors/modulators/ConstantModulator.h"
#include "engine/processors/modulators/EnvelopeModulatorFactoryType.h"
#include "engine/processors/modulators/TimeVariantModulatorFactoryType.h"
#include "engine/processors/modulators/VoiceStartModulatorFactoryType.h"
#include "tests/engine/processors/support/ModbaseTestModulators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace orvo
{
namespace
{

using testing::ModbaseConstantTimeVariant;
using testing::ModbaseCountingEnvelope;
using testing::ModbaseModulatorHolder;
using testing::ModbaseTestController;
using testing::ModbaseVelocityModulator;

OrvoEvent noteOn (int note, int velocity)   { return OrvoEvent (OrvoEvent::Type::NoteOn, note, velocity, 1); }
OrvoEvent noteOff (int note)                { return OrvoEvent (OrvoEvent::Type::NoteOff, note, 0, 1); }
OrvoEvent allNotesOff()                     { return OrvoEvent (OrvoEvent::Type::AllNotesOff, 0, 0, 1); }

// Keeps the names in the order in which the tree stores them, so comparing the result checks the
// order of the saved properties as well as their presence.
juce::StringArray propertyNames (const juce::ValueTree& v)
{
    juce::StringArray names;

    for (int i = 0; i < v.getNumProperties(); ++i)
        names.add (v.getPropertyName (i).toString());

    return names;
}

//==============================================================================
TEST (VoiceStartModulator, NoteOnComputesTheValueThatTheNextVoiceStores)
{
    ModbaseTestController mc;
    ModbaseVelocityModulator velocity (&mc, "Velocity", 8, Modulation::GainMode);

    // The note-on only computes a pending value, 100 / 127 or about 0.787. The voice that starts
    // next copies it into its own slot, so slot 2 changes and slot 3 keeps its initial 1.
    velocity.handleEvent (noteOn (60, 100));
    EXPECT_FLOAT_EQ (velocity.startVoice (2), 100.0f / 127.0f);
    EXPECT_FLOAT_EQ (velocity.getStoredStartValue (2), 100.0f / 127.0f);
    EXPECT_FLOAT_EQ (velocity.getStoredStartValue (3), 1.0f);

    // A note-off leaves the pending value alone, so it still belongs to the last note-on.
    velocity.handleEvent (noteOff (60));
    EXPECT_FLOAT_EQ (velocity.getPendingStartValue(), 100.0f / 127.0f);

    velocity.stopVoice (2);
    // Stopping marks the slot with -1, which lies outside the normalised range and so cannot be
    // mistaken for a start value.
    EXPECT_EQ (velocity.getStoredStartValue (2), -1.0f);
}

TEST (VoiceStartModulator, ClearingAfterStartLeavesNoPendingValue)
{
    ModbaseTestController mc;
    ModbaseVelocityModulator velocity (&mc, "Velocity", 4, Modulation::GainMode);
    // Without this option the pending value survives startVoice, as the test above shows, and a
    // later voice would receive it too.
    velocity.setClearPendingAfterStart (true);

    velocity.handleEvent (noteOn (60, 127));
    EXPECT_FALSE (velocity.hasNoPendingStartValue());
    EXPECT_FLOAT_EQ (velocity.startVoice (0), 1.0f);
    EXPECT_TRUE (velocity.hasNoPendingStartValue());
}

//==============================================================================
TEST (TimeVariantModulator, RenderAppliesItsBlockAndKeepsTheTargetValueAtTheStart)
{
    ModbaseTestController mc;
    ModbaseConstantTimeVariant lfo (&mc, "LFO", Modulation::GainMode);
    // Before anything is rendered the last value is the neutral one of the mode: 1 for gain, and 0
    // for pan below.
    EXPECT_EQ (lfo.getLastValue(), 1.0f);
    EXPECT_EQ (lfo.getVoiceCount(), 1);

    lfo.value = 0.25f;
    std::vector<float> target (8, 1.0f), scratch (8, 0.0f);
    // Start 4 and length 4 leave the first half of the target at 1. The modulator is not prepared,
    // so there is no fade-in and the gain of 0.25 applies in full from index 4.
    lfo.render (target.data(), scratch.data(), 4, 4);

    EXPECT_EQ (target, (std::vector<float> { 1, 1, 1, 1, 0.25f, 0.25f, 0.25f, 0.25f }));
    // The value kept is the target at the start index after modulation, here 1 * 0.25.
    EXPECT_EQ (lfo.getLastValue(), 0.25f);

    ModbaseConstantTimeVariant pan (&mc, "Pan", Modulation::PanMode);
    EXPECT_EQ (pan.getLastValue(), 0.0f);
}

TEST (TimeVariantModulator, PreparingSetsControlRateAndInitialisation)
{
    ModbaseTestController mc;
    ModbaseConstantTimeVariant lfo (&mc, "LFO", Modulation::GainMode);
    EXPECT_FALSE (lfo.isInitialised());

    lfo.prepareToPlay (48000.0, 256);
    EXPECT_TRUE (lfo.isInitialised());
    // Modulation runs at an eighth of the sample rate: 48000 / 8 = 6000.
    EXPECT_DOUBLE_EQ (lfo.getControlRate(), 6000.0);
    EXPECT_EQ (lfo.getBlockSize(), 256);
}

//==============================================================================
TEST (EnvelopeModulator, OneVoiceEnvelopeIsAlwaysMonophonic)
{
    ModbaseTestController mc;
    ModbaseCountingEnvelope single (&mc, "Single", 1, Modulation::GainMode);
    ModbaseCountingEnvelope poly (&mc, "Poly", 8, Modulation::GainMode);

    EXPECT_EQ (single.getAttribute (EnvelopeModulator::Monophonic), 1.0f);
    EXPECT_EQ (single.getDefaultValue (EnvelopeModulator::Monophonic), 1.0f);
    // With one voice there is nothing to share, so switching monophonic off has no effect.
    single.setAttribute (EnvelopeModulator::Monophonic, 0.0f, dispatch::DispatchType::ignore);
    EXPECT_TRUE (single.isMonophonic());

    EXPECT_EQ (poly.getAttribute (EnvelopeModulator::Monophonic), 0.0f);
    EXPECT_EQ (poly.getDefaultValue (EnvelopeModulator::Monophonic), 0.0f);
    EXPECT_EQ (poly.getAttribute (EnvelopeModulator::Retrigger), 1.0f);

    poly.setAttribute (EnvelopeModulator::Monophonic, 1.0f, dispatch::DispatchType::ignore);
    EXPECT_TRUE (poly.isMonophonic());
    // 0.4 turns retriggering off, so the attribute is a switch with a threshold and not a test for
    // non-zero.
    poly.setAttribute (EnvelopeModulator::Retrigger, 0.4f, dispatch::DispatchType::ignore);
    EXPECT_FALSE (poly.shouldRetrigger());
}

TEST (EnvelopeModulator, HeldNotesAreCountedWhileMonophonicAndAllNotesOffStopsEveryVoice)
{
    ModbaseTestController mc;
    ModbaseCountingEnvelope env (&mc, "Env", 4, Modulation::GainMode);

    // While the envelope is polyphonic, keys are not counted, and this key is not picked up later
    // when the mode changes.
    env.handleEvent (noteOn (60, 100));
    EXPECT_EQ (env.getNumPressedKeys(), 0);

    env.setAttribute (EnvelopeModulator::Monophonic, 1.0f, dispatch::DispatchType::ignore);

    // Key 64 is struck twice and key 60 released twice. One key is still held at the end, so the
    // count has to be 1.
    for (auto e : { noteOn (60, 100), noteOn (64, 100), noteOn (64, 90), noteOff (60), noteOff (60) })
        env.handleEvent (e);

    EXPECT_EQ (env.getNumPressedKeys(), 1);

    env.handleEvent (allNotesOff());
    EXPECT_EQ (env.getNumPressedKeys(), 0);
    // The list holds exactly one entry per voice, which also shows that the note-offs above
    // stopped no voice themselves.
    EXPECT_EQ (env.stoppedVoices, (std::vector<int> { 0, 1, 2, 3 }));

    // The whole range of 128 note numbers can be held at once, after the count was cleared by the
    // all-notes-off event.
    for (int note = 0; note < 128; ++note)
        env.handleEvent (noteOn (note, 100));

    EXPECT_EQ (env.getNumPressedKeys(), 128);
}

TEST (EnvelopeModulator, RenderComputesForTheVoiceAndAppliesAtOnceAfterPreparing)
{
    ModbaseTestController mc;
    ModbaseCountingEnvelope env (&mc, "Env", 4, Modulation::GainMode);
    env.prepareToPlay (44100.0, 64);

    // Set after prepareToPlay and still in force for the whole first block: unlike the time
    // modulation, this envelope does not ramp to the new intensity here.
    env.setIntensity (0.5f);

    std::vector<float> target (8, 1.0f), scratch (8, 0.0f);
    env.render (2, target.data(), scratch.data(), 0, 8);

    EXPECT_EQ (env.computedForVoice, (std::vector<int> { 2 }));
    // The current voice is valid only during render and goes back to -1 afterwards.
    EXPECT_EQ (env.getCurrentVoice(), -1);
    // The envelope's block contributes 0.1, so the gain is 0.5 * 0.1 + (1 - 0.5) = 0.55.
    EXPECT_FLOAT_EQ (target[7], 0.5f * 0.1f + 0.5f);
}

TEST (EnvelopeModulator, MonophonicEnvelopeComputesOnceWithTheFirstVoiceOfTheBlock)
{
    constexpr int numVoices = 8, numSamples = 8;

    ModbaseTestController mc;
    // Created outside the loop so that it outlives the envelopes linked to it.
    testing::ModbaseTestSynth synth (&mc, "Synth", numVoices);

    for (bool monophonic : { true, false })
    {
        // A fresh envelope for each mode starts its computation counter at 0.
        ModbaseCountingEnvelope env (&mc, "Env", numVoices, Modulation::GainMode);
        // The link to the synth is how the envelope can learn which voice is the first of the
        // block.
        env.linkToParent (&synth);
        env.prepareToPlay (44100.0, 64);
        env.setAttribute (EnvelopeModulator::Monophonic, monophonic ? 1.0f : 0.0f, dispatch::DispatchType::ignore);

        for (int block = 0; block < 2; ++block)
        {
            // The second block begins with voice 3 and wraps round: 3, 4, 5, 6, 7, 0, 1, 2. An
            // envelope that always computed on voice 0 would fail here.
            const int firstVoice = block == 0 ? 0 : 3;
            std::vector<std::vector<float>> targets;

            for (int i = 0; i < numVoices; ++i)
            {
                const int v = (firstVoice + i) % numVoices;
                // Written for each voice, false included, so that the first voice of the previous
                // block loses its flag.
                synth.setVoiceIsFirstInBlock (v, i == 0);

                std::vector<float> target (numSamples, 1.0f), scratch (numSamples, 0.0f);
                env.render (v, target.data(), scratch.data(), 0, numSamples);
                targets.push_back (target);
            }

            if (monophonic)
            {
                // One computation per block. The other seven voices reuse its values, and since
                // their targets all started at 1 the results have to be identical.
                EXPECT_EQ (env.numComputations, block + 1);
                EXPECT_EQ (env.computedForVoice.back(), firstVoice);

                for (const auto& t : targets)
                    EXPECT_EQ (t, targets.front());
            }
        }

        if (! monophonic)
        {
            // Polyphonic mode computes for each voice in both blocks, 2 * 8 = 16.
            EXPECT_EQ (env.numComputations, 2 * numVoices);
        }
    }
}

TEST (EnvelopeModulator, SwitchingMonophonicMovesTheEnvelopeBetweenTheChainLists)
{
    ModbaseTestController mc;
    ModbaseModulatorHolder owner (&mc, "Owner", Modulation::GainMode);
    ModulatorChain chain (&mc, "Gain Modulation", 8, Modulation::GainMode, &owner);

    auto* env = new ModbaseCountingEnvelope (&mc, "Env", 8, Modulation::GainMode);
    // The envelope is handed over as a raw pointer, and the test goes on using it without deleting
    // it.
    chain.getHandler()->add (env, nullptr);
    ASSERT_TRUE (chain.hasActivePolyEnvelopes());

    // The chain keeps separate lists for the two kinds, so the envelope has to change lists
    // together with the attribute, even though the change is sent with DispatchType::ignore.
    env->setAttribute (EnvelopeModulator::Monophonic, 1.0f, dispatch::DispatchType::ignore);
    EXPECT_TRUE (chain.hasActiveMonoEnvelopes());
    EXPECT_FALSE (chain.hasActivePolyEnvelopes());

    env->setAttribute (EnvelopeModulator::Monophonic, 0.0f, dispatch::DispatchType::ignore);
    EXPECT_FALSE (chain.hasActiveMonoEnvelopes());
    EXPECT_TRUE (chain.hasActivePolyEnvelopes());
}

//==============================================================================
TEST (ModulatorState, SavedValuesFollowTheKindOfModulator)
{
    ModbaseTestController mc;

    ModbaseVelocityModulator gainVelocity (&mc, "V1", 4, Modulation::GainMode);
    // In gain mode a voice start modulator saves no bipolar flag; the pitch mode one below does.
    EXPECT_EQ (propertyNames (gainVelocity.exportState()),
               juce::StringArray ({ "Type", "ID", "Bypassed", "Intensity" }));

    ModbaseVelocityModulator pitchVelocity (&mc, "V2", 4, Modulation::PitchMode);
    EXPECT_EQ (propertyNames (pitchVelocity.exportState()),
               juce::StringArray ({ "Type", "ID", "Bypassed", "Intensity", "Bipolar" }));

    ModbaseCountingEnvelope env (&mc, "Env", 4, Modulation::PanMode);
    const auto envState = env.exportState();
    // The envelope puts its own two attributes before the modulation ones, and Bipolar comes
    // before Intensity here, the reverse of the voice start order.
    EXPECT_EQ (propertyNames (envState),
               juce::StringArray ({ "Type", "ID", "Bypassed", "Monophonic", "Retrigger", "Bipolar", "Intensity" }));
    EXPECT_EQ ((double) envState["Retrigger"], 1.0);
}

TEST (ModulatorState, RestoreDefaultsDependOnKindAndMode)
{
    ModbaseTestController mc;
    // A tree without properties, so what is restored from it is purely the default for a missing
    // value.
    const juce::ValueTree bare ("Processor");

    struct Case { const char* name; std::function<std::unique_ptr<Modulator>()> create; bool bipolar; };

    // These defaults are not the starting values of a new modulation. Offset mode starts unipolar
    // but restores as bipolar, and pitch mode starts at intensity 0 but restores with 1.
    const Case cases[] = {
        { "voice start in pitch mode", [&] { return std::make_unique<ModbaseVelocityModulator> (&mc, "a", 4, Modulation::PitchMode); }, true },
        { "voice start in copy mode",  [&] { return std::make_unique<ModbaseVelocityModulator> (&mc, "b", 4, Modulation::CopyMode); }, false },
        { "time variant in offset mode", [&] { return std::make_unique<ModbaseConstantTimeVariant> (&mc, "c", Modulation::OffsetMode); }, true },
        { "time variant in combined mode", [&] { return std::make_unique<ModbaseConstantTimeVariant> (&mc, "d", Modulation::CombinedMode); }, false },
        { "envelope in pan mode",      [&] { return std::make_unique<ModbaseCountingEnvelope> (&mc, "e", 4, Modulation::PanMode); }, true },
        { "envelope in copy mode",     [&] { return std::make_unique<ModbaseCountingEnvelope> (&mc, "f", 4, Modulation::CopyMode); }, false },
    };

    for (const auto& c : cases)
    {
        auto m = c.create();
        auto* modulation = m->getModulation();
        // Starts from the opposite flag and an odd intensity, so the checks pass only if restoring
        // really writes both.
        modulation->setIsBipolar (! c.bipolar);
        modulation->setIntensity (0.3f);

        m->restoreState (bare);

        EXPECT_EQ (modulation->isBipolar(), c.bipolar) << c.name;
        EXPECT_EQ (modulation->getIntensity(), 1.0f) << c.name;
    }
}

TEST (ModulatorState, EnvelopeWithoutStoredRetriggerRestoresWithRetriggerOff)
{
    ModbaseTestController mc;
    ModbaseCountingEnvelope env (&mc, "Env", 4, Modulation::GainMode);
    ASSERT_TRUE (env.shouldRetrigger());

    // Retrigger is on in a new envelope but off when the stored state lacks the property, so a
    // state without it changes the behaviour of a default envelope.
    env.restoreState (juce::ValueTree ("Processor"));
    EXPECT_FALSE (env.shouldRetrigger());

    ModbaseCountingEnvelope source (&mc, "Source", 4, Modulation::GainMode);
    source.setAttribute (EnvelopeModulator::Monophonic, 1.0f, dispatch::DispatchType::ignore);
    source.setIntensity (0.4f);

    // The source never touched Retrigger, yet its exported state holds it as on, which brings it
    // back after the restore above had switched it off.
    env.restoreState (source.exportState());
    EXPECT_TRUE (env.isMonophonic());
    EXPECT_TRUE (env.shouldRetrigger());
    EXPECT_FLOAT_EQ (env.getIntensity(), 0.4f);
}

TEST (ModulatorState, ChildrenOfACombinedModeParentSaveTheirOwnMode)
{
    ModbaseTestController mc;
    ModbaseModulatorHolder combined (&mc, "Mix", Modulation::CombinedMode);
    auto* child = combined.addChild (std::make_unique<ModbaseConstantTimeVariant> (&mc, "LFO", Modulation::OffsetMode));

    // Under a combined mode parent the children may have different modes, so the mode cannot be
    // taken from the parent and has to be part of the child's state.
    const auto state = child->exportState();
    EXPECT_EQ ((int) state["ModulationMode"], (int) Modulation::OffsetMode);

    // Moves the child away from the saved mode, so that restoring has something to undo.
    child->setMode (Modulation::GainMode, juce::dontSendNotification);
    child->restoreState (state);
    EXPECT_EQ (child->getMode(), (int) Modulation::OffsetMode);

    ModbaseModulatorHolder gain (&mc, "Gain", Modulation::GainMode);
    auto* gainChild = gain.addChild (std::make_unique<ModbaseConstantTimeVariant> (&mc, "LFO2", Modulation::GainMode));
    // Under a gain parent the property is left out of the saved state.
    EXPECT_FALSE (gainChild->exportState().hasProperty ("ModulationMode"));
}

//==============================================================================
TEST (Modulator, ColourFadesByEightyPercentAlphaPerNestedLevel)
{
    ModbaseTestController mc;
    ModbaseModulatorHolder top (&mc, "Top", Modulation::GainMode);
    auto* middle = top.addChild (std::make_unique<ModbaseModulatorHolder> (&mc, "Middle", Modulation::GainMode));
    auto* leaf = middle->addChild (std::make_unique<ModbaseConstantTimeVariant> (&mc, "Leaf", Modulation::GainMode));

    // Setting the colour on the top processor passes it down through both levels, so the children
    // have to be attached already.
    top.setColour (juce::Colour (0xffff0000));

    EXPECT_EQ (top.getColour().getAlpha(), 255);
    EXPECT_EQ (middle->getColour().getAlpha(), juce::Colour (0xffff0000).withMultipliedAlpha (0.8f).getAlpha());
    // Two levels give 0.8 * 0.8 = 0.64. The tolerance is needed because alpha is stored in eight
    // bits and rounded at each level: 255, 204, 163.
    EXPECT_NEAR (leaf->getColour().getFloatAlpha(), 0.64f, 0.01f);
    EXPECT_EQ (leaf->getColour().getRed(), 255);
}

TEST (Modulator, DisplayValueFollowsTheMode)
{
    ModbaseTestController mc;

    struct Case { int mode; float intensity; float x; float expected; };

    // Pitch takes a frequency ratio and shows octaves, so 2 gives 1 and 0.5 gives -1. Pan scales
    // by intensity, 0.5 * 1, and gain gives 0.5 * 0 + (1 - 0.5) = 0.5.
    const Case cases[] = {
        { Modulation::PitchMode,  1.0f, 2.0f,  1.0f },
        { Modulation::PitchMode,  1.0f, 0.5f, -1.0f },
        { Modulation::PanMode,    0.5f, 1.0f,  0.5f },
        { Modulation::GainMode,   0.5f, 0.0f,  0.5f },
    };

    for (const auto& c : cases)
    {
        ModbaseConstantTimeVariant m (&mc, "m", c.mode);
        m.setIntensity (c.intensity);
        EXPECT_FLOAT_EQ (m.getDisplayValue (c.x), c.expected) << "mode " << c.mode;
    }
}

//==============================================================================
TEST (ModulatorFactoryTypes, TablesListEveryTypeInOrder)
{
    ModbaseTestController mc;
    ModbaseModulatorHolder owner (&mc, "Owner", Modulation::GainMode);

    VoiceStartModulatorFactoryType voiceStart (8, Modulation::GainMode, &owner);
    EnvelopeModulatorFactoryType envelopes (8, Modulation::GainMode, &owner);
    TimeVariantModulatorFactoryType timeVariant (8, Modulation::GainMode, &owner);

    // Together with the rows below that test the last index of each table, these sizes catch an
    // entry that was added, dropped or moved.
    EXPECT_EQ (voiceStart.listTypes().size(), 9);
    EXPECT_EQ (envelopes.listTypes().size(), 11);
    EXPECT_EQ (timeVariant.listTypes().size(), 7);

    struct Case { FactoryType* factory; int index; const char* type; const char* name; };

    // Type and name are separate columns and easy to swap: the hardcoded entries have spaces in
    // the type and none in the name.
    const Case cases[] = {
        { &voiceStart,  0,  "Constant",                         "Constant" },
        { &voiceStart,  2,  "KeyNumber",                        "Notenumber Modulator" },
        { &voiceStart,  8,  "EventDataModulator",               "Event Data Modulator" },
        { &envelopes,   1,  "AHDSR",                            "AHDSR Envelope" },
        { &envelopes,   8,  "Hardcoded Envelope Modulator",     "HardcodedEnvelopeModulator" },
        { &envelopes,   10, "FlexAHDSR",                        "Flex AHDSR Envelope" },
        { &timeVariant, 0,  "LFO",                              "LFO Modulator" },
        { &timeVariant, 6,  "Hardcoded Timevariant Modulator",  "HardcodedTimeVariantModulator" },
    };

    for (const auto& c : cases)
    {
        const auto& entry = c.factory->listTypes().getReference (c.index);
        EXPECT_EQ (entry.type.toString(), juce::String (c.type));
        EXPECT_EQ (entry.name, juce::String (c.name));
        EXPECT_EQ (c.factory->indexOfType (c.type), c.index);
    }

    // Lookup goes by type only, so searching with the display name of entry 8 finds nothing and
    // returns -1.
    EXPECT_EQ (envelopes.indexOfType ("HardcodedEnvelopeModulator"), -1);
}

TEST (ModulatorFactoryTypes, ConstantIsBuiltForTheFactoryVoicesAndMode)
{
    ModbaseTestController mc;
    ModbaseModulatorHolder owner (&mc, "Owner", Modulation::GainMode);
    // Voice count and mode deliberately differ from the gain mode owner, which shows that the new
    // modulator takes them from the factory.
    VoiceStartModulatorFactoryType factory (16, Modulation::PitchMode, &owner);

    auto created = factory.createFromType ("Constant", "Constant1");
    auto* constant = dynamic_cast<ConstantModulator*> (created.get());

    // Stops the test on a failed build or cast, since the lines below dereference the pointer.
    ASSERT_NE (constant, nullptr);
    EXPECT_EQ (constant->getId(), juce::String ("Constant1"));
    EXPECT_EQ (constant->getVoiceCount(), 16);
    EXPECT_EQ (constant->getMode(), (int) Modulation::PitchMode);
    // The factory was given no controller, only the owner, so the modulator gets it by way of the
    // owner.
    EXPECT_EQ (constant->getMainController(), &mc);

    // Nine entries have the indices 0 to 8, so 9 is the first one past the end. The -1 is what
    // indexOfType returns for an unknown type, so that result can be passed on and yields null.
    EXPECT_EQ (factory.createProcessor (9, "x"), nullptr);
    EXPECT_EQ (factory.createProcessor (-1, "x"), nullptr);
}

} // namespace
} // namespace orvo
