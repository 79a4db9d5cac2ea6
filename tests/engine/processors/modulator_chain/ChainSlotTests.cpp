/*
 * Builds chain slots on one shared owner, fills them with modulators of known value and compares
 * the values the slots compute with numbers worked out by hand. Each rendering test follows the
 * same path: set the slot's flags, add modulators, prepare, send the note-on and start the voice,
 * then compute the monophonic values before the voice's. Results come back as one value per 8
 * samples, as audio-rate samples after an expansion, or as a single constant, in which case the
 * slot's value pointer is null.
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
using testing::ModchainTimeVariant;
using testing::ModchainVoiceStart;
using testing::makeModchainNoteOn;

constexpr int blockSize = 64;
// One control value covers 8 samples, so a block of 64 has indices 0 to 7.
constexpr int numControlValues = blockSize / 8;

class ChainSlotTest  : public ::testing::Test
{
protected:
    ModulatorChain::ChainSlot& makeSlot (int mode)
    {
        // Tests hold references to several slots at once. Reserving before the first slot is added
        // keeps those references valid while more follow, up to 16 slots in one test.
        owner.slots.reserve (16);
        return owner.addSlot ("Slot" + juce::String ((int) owner.slots.size()), mode);
    }

    template <class ModulatorType, typename... Args>
    ModulatorType* addTo (ModulatorChain::ChainSlot& slot, Args&&... args)
    {
        // The handler takes the modulator and the test never deletes it; the returned pointer
        // serves to change intensity or values later. The counter gives each modulator its own
        // name within a test.
        auto* m = new ModulatorType (&mc, "Mod" + juce::String (counter++), std::forward<Args> (args)...);
        slot.getChain()->getHandler()->add (m, nullptr);
        return m;
    }

    static void prepare (ModulatorChain::ChainSlot& slot)
    {
        slot.prepareToPlay (44100.0, blockSize);
    }

    static void startNote (ModulatorChain::ChainSlot& slot, int voice)
    {
        slot.handleEvent (makeModchainNoteOn (1));
        slot.startVoice (voice);
    }

    /** One block range of the owner: the monophonic values, then the voice's. */
    static void renderBlock (ModulatorChain::ChainSlot& slot, int voice, int startSample = 0, int numSamples = blockSize)
    {
        // The voice's computation takes in the monophonic values by default, so those of the same
        // range must be there first.
        slot.computeMonophonicValues (startSample, numSamples);
        slot.computeVoiceValues (voice, startSample, numSamples);
    }

    // The range is given in control indices, not in samples.
    static std::vector<float> controlValues (const ModulatorChain::ChainSlot& slot, int first = 0, int num = numControlValues)
    {
        std::vector<float> values;

        for (int i = first; i < first + num; ++i)
            values.push_back (slot.getModulationValueAt (i));

        return values;
    }

    // Declared before the owner, which takes its address, so it is built first and destroyed last.
    ModchainTestController mc;
    ModchainOwner owner { &mc, 8 };
    int counter = 0;
};

TEST_F (ChainSlotTest, MonophonicValuesOfATimeVariantModulatorInEveryMode)
{
    struct Case { int mode; float value; float intensity; float expected; };

    // Gain blends between 1 and the value: 1 - 0.5 + 0.5 * 0.5 = 0.75. The bipolar modes first map
    // the value to 2 * 0.75 - 1 = 0.5, which pitch raises to 2^0.5. Offset just scales: 0.75 * 0.5
    // = 0.375.
    const Case cases[] = { { Modulation::GainMode,     0.5f,  0.5f, 0.75f },
                           { Modulation::PitchMode,    0.75f, 1.0f, std::sqrt (2.0f) },     // bipolar: half an octave up
                           { Modulation::PanMode,      0.75f, 1.0f, 0.5f },                 // bipolar around 0
                           { Modulation::CopyMode,     0.75f, 1.0f, 0.75f },
                           { Modulation::OffsetMode,   0.75f, 0.5f, 0.375f },
                           { Modulation::CombinedMode, 0.75f, 1.0f, 0.75f } };

    for (const auto& c : cases)
    {
        auto& slot = makeSlot (c.mode);
        // Children of a combined chain are made as gain modulators.
        const int childMode = c.mode == Modulation::CombinedMode ? (int) Modulation::GainMode : c.mode;
        addTo<ModchainTimeVariant> (slot, childMode, c.value)->setIntensity (c.intensity);
        prepare (slot);
        startNote (slot, 0);

        // The first block ramps from the previous target; the second one is settled. The
        // second range lies further in the block: values sit at control index sample / 8.
        renderBlock (slot, 0, 0, blockSize / 2);
        renderBlock (slot, 0, blockSize / 2, blockSize / 2);

        // Only indices 4 to 7 are compared, those of the range that began at sample 32. The lower
        // half belongs to the first range and may still hold the ramp.
        for (float v : controlValues (slot, numControlValues / 2, numControlValues / 2))
            EXPECT_NEAR (v, c.expected, 1.0e-5f) << "mode " << c.mode;

        ASSERT_NE (slot.getMonophonicModulationValues (0), nullptr);
        // Sample 56 falls on index 7, the last control value of the block.
        EXPECT_NEAR (slot.getModulationValueAtSample (blockSize - 8), c.expected, 1.0e-5f);
    }
}

TEST_F (ChainSlotTest, VoiceValuesOfVoiceStartModulatorsAndEnvelopesInEveryMode)
{
    struct Case { int mode; float value; float expected; };

    // Gain and combined chains multiply both modulators (0.5 * 0.5, 0.75 * 0.75), offset chains
    // add them. The offset sum of 1.5 stays above 1 because a slot limits values only when
    // clampToUnitRange is set. In copy mode the start value gives 2^(1 + 0.75) and the envelope's
    // 0.75 multiplies it.
    const Case cases[] = { { Modulation::GainMode,     0.5f,  0.25f },
                           { Modulation::PitchMode,    0.75f, 2.0f },                  // two half octaves
                           { Modulation::PanMode,      0.75f, 1.0f },                  // 0.5 + 0.5
                           { Modulation::CopyMode,     0.75f, 0.75f * std::exp2 (1.75f) },   // start values sum from 1 before 2^x
                           { Modulation::OffsetMode,   0.75f, 1.5f },
                           { Modulation::CombinedMode, 0.75f, 0.5625f } };

    for (const auto& c : cases)
    {
        auto& slot = makeSlot (c.mode);
        const int childMode = c.mode == Modulation::CombinedMode ? (int) Modulation::GainMode : c.mode;
        addTo<ModchainVoiceStart> (slot, 8, childMode, c.value)->setIntensity (1.0f);
        addTo<ModchainEnvelope> (slot, 8, childMode, c.value)->setIntensity (1.0f);
        prepare (slot);

        startNote (slot, 5);
        renderBlock (slot, 5);

        // A null pointer would mean that the slot reports a constant; with an envelope in the
        // chain there must be real values.
        ASSERT_NE (slot.getModulationValues (0), nullptr) << "mode " << c.mode;

        for (float v : controlValues (slot))
            EXPECT_NEAR (v, c.expected, 1.0e-5f) << "mode " << c.mode;
    }
}

TEST_F (ChainSlotTest, VoiceValuesIncludeTheMonophonicValues)
{
    auto& slot = makeSlot (Modulation::GainMode);
    addTo<ModchainEnvelope> (slot, 8, Modulation::GainMode, 0.5f);
    addTo<ModchainTimeVariant> (slot, Modulation::GainMode, 0.5f);
    prepare (slot);

    startNote (slot, 1);
    // The first block lets the time-variant modulator's ramp run out, so the second one holds 0.5
    // * 0.5 throughout.
    renderBlock (slot, 1);
    renderBlock (slot, 1);

    for (float v : controlValues (slot))
        EXPECT_FLOAT_EQ (v, 0.25f);

    // Takes effect at the next block without a new prepare: what remains is the envelope's 0.5
    // alone.
    slot.setIncludeMonophonicValues (false);
    renderBlock (slot, 1);

    for (float v : controlValues (slot))
        EXPECT_FLOAT_EQ (v, 0.5f);
}

TEST_F (ChainSlotTest, CombinedChainAddsTheOffsetsOfItsOffsetModeChildren)
{
    auto& slot = makeSlot (Modulation::CombinedMode);
    slot.setCopyMonophonicValues (true);
    // The gain child is applied first and the offset added after it: 0.5 + 0.25 = 0.75. Adding
    // before multiplying would give 1.25 * 0.5 = 0.625.
    addTo<ModchainTimeVariant> (slot, Modulation::GainMode, 0.5f);
    addTo<ModchainTimeVariant> (slot, Modulation::OffsetMode, 0.25f);
    prepare (slot);

    startNote (slot, 0);
    renderBlock (slot, 0);
    renderBlock (slot, 0);

    for (float v : controlValues (slot))
        EXPECT_FLOAT_EQ (v, 0.75f);

    // The monophonic value kept beside the buffer must include the offset as well, not just the
    // gain product of 0.5.
    EXPECT_FLOAT_EQ (slot.firstMonophonicValue, 0.75f);
}

TEST_F (ChainSlotTest, VoiceStartChangesRampAcrossTheNextBlock)
{
    // A large change is spread over the block in steps of (1.0 - 0.2) / 8 = 0.1. The last index
    // therefore holds 0.9, and the target lies just past the block. A change as small as 0.005 is
    // taken at once, without a ramp.
    struct Case { float newIntensity; std::vector<float> expected; };

    // Value 0.2: intensity 1 gives 0.2, intensity 0 gives 1.0, 0.99375 gives 0.205.
    const Case cases[] = { { 0.0f, { 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f } },
                           { 0.99375f, std::vector<float> (numControlValues, 0.205f) } };

    for (const auto& c : cases)
    {
        auto& slot = makeSlot (Modulation::GainMode);
        // Asks for computed values although the chain holds nothing but a voice-start modulator,
        // so the change can be read index by index.
        slot.alwaysComputeValues = true;
        auto* vs = addTo<ModchainVoiceStart> (slot, 8, Modulation::GainMode, 0.2f);
        prepare (slot);

        startNote (slot, 0);
        renderBlock (slot, 0);
        // Compared exactly: the first block after a voice start is flat and carries no ramp from
        // an earlier value.
        ASSERT_EQ (controlValues (slot), std::vector<float> (numControlValues, 0.2f));

        // The voice is not restarted, so the slot must notice the new value of a voice-start
        // modulator while the note is held.
        vs->setIntensity (c.newIntensity);
        renderBlock (slot, 0);

        const auto values = controlValues (slot);

        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR (values[i], c.expected[i], 1.0e-5f) << i;
    }
}

TEST_F (ChainSlotTest, ExpansionToAudioRateRampsEachControlValueOverEightSamples)
{
    auto& slot = makeSlot (Modulation::GainMode);
    slot.alwaysComputeValues = true;
    slot.setExpandToAudioRate (true);
    slot.setCopyMonophonicValues (true);
    auto* vs = addTo<ModchainVoiceStart> (slot, 8, Modulation::GainMode, 0.2f);
    prepare (slot);

    startNote (slot, 0);
    // Gives the voice the same 0.2 that its modulator produces, so the first expansion finds
    // nothing to ramp.
    slot.setConstantVoiceValue (0, 0.2f);

    // Flat at the voice's last value: reported as a constant.
    renderBlock (slot, 0);
    slot.expandVoiceValues (0, 0, blockSize);
    EXPECT_EQ (slot.getModulationValues (0), nullptr);
    EXPECT_FLOAT_EQ (slot.getConstantValue(), 0.2f);
    EXPECT_FLOAT_EQ (slot.lastVoiceValue[0], 0.2f);

    // Rising: every group of 8 samples starts at the previous control value.
    vs->setIntensity (0.0f);
    // Expansion is a step of its own and needs the control values of the block to be rendered
    // first.
    renderBlock (slot, 0);
    slot.expandVoiceValues (0, 0, blockSize);

    const float* audio = slot.getModulationValues (0);
    ASSERT_NE (audio, nullptr);

    for (int k = 0; k < numControlValues; ++k)
    {
        // Control value k is 0.2 + 0.1 * k, and group k runs from value k - 1 to value k. For k =
        // 3, sample 24 is 0.4 and sample 28, halfway, is 0.45. Group 0 starts from the voice's
        // last value, which equals its own target, so it is flat.
        const float previous = k == 0 ? 0.2f : 0.2f + 0.1f * (float) (k - 1);
        EXPECT_NEAR (audio[k * 8], previous, 1.0e-5f) << k;
        EXPECT_NEAR (audio[k * 8 + 4], previous + 0.5f * (0.2f + 0.1f * (float) k - previous), 1.0e-5f) << k;
    }

    // What is carried into the next block is the last control value, 0.9, not the ramp's target of
    // 1.0; the next group can then start without a jump.
    EXPECT_NEAR (slot.lastVoiceValue[0], 0.9f, 1.0e-5f);
}

TEST_F (ChainSlotTest, MonophonicExpansionFillsAFlatRangeWithTheLastValue)
{
    auto& slot = makeSlot (Modulation::GainMode);
    addTo<ModchainTimeVariant> (slot, Modulation::GainMode, 0.5f);
    prepare (slot);

    slot.computeMonophonicValues (0, blockSize);
    // The second block is settled at 0.5, and the last value set below matches it, so the range to
    // expand is flat.
    slot.computeMonophonicValues (0, blockSize);
    slot.lastMonophonicValue = 0.5f;
    slot.expandMonophonicValues (0, blockSize);

    // A flat monophonic range still yields a filled buffer, whereas a flat voice range is reported
    // as a constant with a null pointer.
    const float* mono = slot.getMonophonicModulationValues (0);
    ASSERT_NE (mono, nullptr);

    for (int i = 0; i < blockSize; ++i)
        EXPECT_FLOAT_EQ (mono[i], 0.5f);
}

TEST_F (ChainSlotTest, ClampToUnitRangeLimitsStartAndComputedValues)
{
    auto& gain = makeSlot (Modulation::GainMode);
    gain.clampToUnitRange = true;
    addTo<ModchainVoiceStart> (gain, 8, Modulation::GainMode, 1.3f);
    prepare (gain);

    startNote (gain, 0);
    // Read before any block is rendered, so the limit must already apply to the value taken at
    // voice start: 1.3 becomes 1.0.
    EXPECT_FLOAT_EQ (gain.getConstantValue(), 1.0f);
    EXPECT_FLOAT_EQ (gain.lastVoiceValue[0], 1.0f);

    auto& pan = makeSlot (Modulation::PanMode);
    pan.clampToUnitRange = true;
    pan.alwaysComputeValues = true;
    addTo<ModchainVoiceStart> (pan, 8, Modulation::PanMode, 0.4f);     // bipolar: -0.2
    prepare (pan);

    startNote (pan, 0);
    // Here the limit is checked on computed values: 2 * 0.4 - 1 = -0.2 becomes 0, although pan
    // otherwise allows negative values.
    renderBlock (pan, 0);

    for (float v : controlValues (pan))
        EXPECT_FLOAT_EQ (v, 0.0f);
}

TEST_F (ChainSlotTest, PanChainWithOnlyVoiceStartModulatorsKeepsItsVoiceValues)
{
    auto& slot = makeSlot (Modulation::PanMode);
    slot.alwaysComputeValues = true;
    addTo<ModchainVoiceStart> (slot, 8, Modulation::PanMode, 0.75f);
    prepare (slot);

    startNote (slot, 0);
    renderBlock (slot, 0);

    // With no monophonic modulator the buffer must hold 0, the neutral value of a mode that adds.
    // The voice's sum then stays 0 + 0.5.
    for (int i = 0; i < numControlValues; ++i)
        EXPECT_FLOAT_EQ (slot.buffers.monoValues[i], 0.0f);

    for (float v : controlValues (slot))
        EXPECT_FLOAT_EQ (v, 0.5f);
}

TEST_F (ChainSlotTest, EmptyOrBypassedChainGivesItsInitialValueAsAConstant)
{
    auto& pitch = makeSlot (Modulation::PitchMode);
    pitch.getChain()->setConstantModulationValue (12.0f);
    prepare (pitch);

    startNote (pitch, 0);
    renderBlock (pitch, 0);
    EXPECT_EQ (pitch.getModulationValues (0), nullptr);
    // The constant is in semitones: 2^(12 / 12) = 2.
    EXPECT_FLOAT_EQ (pitch.getConstantValue(), 2.0f);

    auto& gain = makeSlot (Modulation::GainMode);
    addTo<ModchainEnvelope> (gain, 8, Modulation::GainMode, 0.5f);
    prepare (gain);
    // Bypassing works after prepare too. The envelope's 0.5 is left out and the gain chain falls
    // back to its neutral 1.
    gain.getChain()->setBypassed (true, dispatch::DispatchType::sync);

    startNote (gain, 0);
    renderBlock (gain, 0);
    EXPECT_EQ (gain.getModulationValues (0), nullptr);
    EXPECT_FLOAT_EQ (gain.getModulationValueAtSample (16), 1.0f);
}

TEST_F (ChainSlotTest, DisplayValueFollowsTheLastStartedVoice)
{
    auto& pan = makeSlot (Modulation::PanMode);
    prepare (pan);

    startNote (pan, 0);
    renderBlock (pan, 0);
    // The display runs from 0 to 1, so a pan of 0 is shown as the middle, 0.5.
    EXPECT_FLOAT_EQ (pan.getChain()->getOutputValue(), 0.5f);

    auto& gain = makeSlot (Modulation::GainMode);
    auto* env = addTo<ModchainEnvelope> (gain, 8, Modulation::GainMode, 0.5f);
    // Gives voice 1 its own level, so the display value tells which voice it came from.
    env->values[1] = 0.25f;
    prepare (gain);

    startNote (gain, 0);
    startNote (gain, 1);
    renderBlock (gain, 0);
    renderBlock (gain, 1);
    EXPECT_FLOAT_EQ (gain.getChain()->getOutputValue(), 0.25f);
    // Once rendering is over no voice is current, which reads as -1.
    EXPECT_EQ (gain.getChain()->getCurrentVoice(), -1);
}

TEST_F (ChainSlotTest, VoiceStartSlotHasNoBuffersAndIgnoresComputations)
{
    // This test passes a chain type and so bypasses makeSlot; it has to reserve by itself.
    owner.slots.reserve (4);
    auto& slot = owner.addSlot ("Start", Modulation::GainMode, ModulatorChain::VoiceStartChain);
    prepare (slot);

    EXPECT_TRUE (slot.getChain()->isVoiceStartOnlyChain());
    EXPECT_FALSE (slot.buffers.isInitialised());

    // Both computations must return without touching buffers that were never allocated.
    renderBlock (slot, 0);
    EXPECT_EQ (slot.getModulationValues (0), nullptr);
}

TEST_F (ChainSlotTest, ValueBuffersAreAlignedAndKeepTheirLayoutWhenLargeEnough)
{
    ModulatorChain::ChainSlot::ValueBuffers buffers;
    buffers.setMaxSize (100);

    for (auto* p : { buffers.voiceValues, buffers.monoValues, buffers.scratchBuffer })
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (p) % 16, 0u);

    // The distances count elements. At least 100 keeps the areas from overlapping, while padding
    // for alignment may make them larger.
    EXPECT_GE (buffers.monoValues - buffers.voiceValues, 100);
    EXPECT_GE (buffers.scratchBuffer - buffers.monoValues, 100);

    auto* mono = buffers.monoValues;
    // A smaller request changes nothing, so pointers taken earlier stay valid and the block size
    // remains 100.
    buffers.setMaxSize (50);
    EXPECT_EQ (buffers.monoValues, mono);
    EXPECT_EQ (buffers.blockSize, 100);

    buffers.clear();
    EXPECT_FALSE (buffers.isInitialised());
    EXPECT_EQ (buffers.voiceValues, nullptr);
}

} // namespace
} // namespace orvo
