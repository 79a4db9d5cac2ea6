/*
 * Creates four kinds of sound generator by their type ids and checks their names, descriptions and
 * saved states. A table lists each type with attribute changes, and one loop runs every entry
 * through creation, change, export and restore into a second instance. The exported trees are
 * compared as bytes, so a lost or reordered property shows as well as a wrong value. A separate
 * case checks the identity of the matrix modulator, which is constructed directly.
 */
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/modulators/MatrixModulator.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/modules/synths/WaveSynth.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "tests/support/TestInstrumentProcessor.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace sound_generator_type_tests
{

// The binary form holds property names, order and value types, so it is stricter than comparing
// attributes.
juce::MemoryBlock toBytes (const juce::ValueTree& v)
{
    juce::MemoryOutputStream out;
    v.writeToStream (out);
    return out.getMemoryBlock();
}

/** A generator type, its identity and attribute changes away from every default. */
struct GeneratorTypeCase
{
    const char* type;
    const char* name;
    const char* description;
    // Pairs of attribute index and new value, applied in this order.
    std::vector<std::pair<int, float>> changes;
};

// The values must read back as written, since they are compared after being set. Integer
// attributes therefore get whole numbers and pulse widths stay between 0 and 1, while a pan of
// -150 is expected to be kept as it is.
const GeneratorTypeCase generatorTypeCases[] = {
    { "SineSynth", "Sine Wave Generator", "A sine wave generator",
      { { SineSynth::OctaveTranspose, -1.0f }, { SineSynth::SemiTones, 5.0f }, { SineSynth::UseFreqRatio, 1.0f },
        { SineSynth::CoarseFreqRatio, 3.0f }, { SineSynth::FineFreqRatio, 0.125f }, { SineSynth::SaturationAmount, 0.5f } } },
    { "Noise", "Noise Generator", "A simple noise generator.", { { ModulatorSynth::Balance, 0.25f } } },
    { "SilentSynth", "Silent Synth", "A sound generator that produces silence.", { { ModulatorSynth::KillFadeTime, 40.0f } } },
    { "WaveSynth", "Waveform Generator", "A waveform generator based on BLIP synthesis of common synthesiser waveforms.",
      { { WaveSynth::OctaveTranspose1, 1.0f }, { WaveSynth::WaveForm1, 6.0f }, { WaveSynth::Detune1, -12.5f },
        { WaveSynth::Pan1, -150.0f }, { WaveSynth::OctaveTranspose2, -2.0f }, { WaveSynth::WaveForm2, 9.0f },
        { WaveSynth::Detune2, 7.25f }, { WaveSynth::Pan2, 35.0f }, { WaveSynth::Mix, 0.75f },
        { WaveSynth::EnableSecondOscillator, 0.0f }, { WaveSynth::PulseWidth1, 0.125f }, { WaveSynth::PulseWidth2, 0.875f },
        { WaveSynth::HardSync, 1.0f }, { WaveSynth::SemiTones1, -7.0f }, { WaveSynth::SemiTones2, 11.0f } } },
};

/** An instrument whose main chain creates sound generators by their type ids. */
struct SoundGeneratorTypes  : public ::testing::Test
{
    // The instrument member is already built when this body runs. The types must be registered
    // before create asks the factory for one.
    SoundGeneratorTypes()   { registerModuleTypes(); }

    // The caller owns the result, which is not added to the instrument's chain.
    std::unique_ptr<Processor> create (const char* type, const char* id)
    {
        return instrument.getMainSynthChain()->getFactoryType()->createFromType (type, id);
    }

    testing::TestInstrumentProcessor instrument;
};

TEST_F (SoundGeneratorTypes, EachIsCreatedByItsTypeIdAndRestoresItsStateByteForByte)
{
    for (const auto& c : generatorTypeCases)
    {
        auto original = create (c.type, "Tested");
        // Stops here if the factory does not know the type, before the pointer is used.
        ASSERT_NE (original, nullptr) << c.type;

        EXPECT_EQ (original->getType().toString(), juce::String (c.type));
        EXPECT_EQ (original->getName(), juce::String (c.name)) << c.type;
        EXPECT_EQ (original->getDescription(), juce::String (c.description)) << c.type;

        // Taken before the changes, so that the later comparison can prove that they reach the
        // exported state. Without it, a generator that saved nothing could still pass the round
        // trip.
        const auto plainExport = toBytes (original->exportState());

        for (const auto& [index, value] : c.changes)
        {
            original->setAttribute (index, value, dispatch::DispatchType::ignore);
            EXPECT_FLOAT_EQ (original->getAttribute (index), value) << c.type << " " << index;
        }

        const auto state = original->exportState();
        EXPECT_NE (toBytes (state), plainExport) << c.type << ": the changes are not in the state";

        // Both instances get the same id, so the names passed at creation cannot make the bytes
        // differ.
        auto copy = create (c.type, "Tested");
        copy->restoreState (state);

        EXPECT_EQ (toBytes (copy->exportState()), toBytes (state)) << c.type;

        // Reading the attributes as well ties the equal bytes to values that the copy really uses.
        for (const auto& [index, value] : c.changes)
            EXPECT_FLOAT_EQ (copy->getAttribute (index), value) << c.type << " " << index;
    }
}

TEST (MatrixModulatorIdentity, NamesAndDescribesItselfAsTheGeneratorUnitSays)
{
    testing::TestMainController mc;
    // Built without the factory, so this case needs no registered module types.
    MatrixModulator m (&mc, "Matrix", 4, Modulation::GainMode);

    EXPECT_EQ (m.getType(), juce::Identifier ("MatrixModulator"));
    EXPECT_EQ (m.getName(), "Matrix Modulator");
    EXPECT_EQ (m.getDescription(), "A modulator that combines multiple global modulators with intensity modulation");
}

} // namespace sound_generator_type_tests
} // namespace orvo
