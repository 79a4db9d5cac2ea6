/*
 * Builds effects through the factory of an instrument's effect chain and checks that exported
 * states survive a restore byte for byte and that NaN or infinite attribute values leave the audio
 * finite. A fixture owns the instrument and creates detached effects by type id. The state tests
 * export a ValueTree, restore it into a new instance and compare the serialised trees. The tests
 * with bad values also prepare the effect and run a sine through it in place, block after block.
 * Created effects are locals of the test bodies, so they go before the instrument whose factory
 * made them.
 */
#include "engine/modules/ModuleTypes.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/effects/EffectProcessorChainFactoryType.h"
#include "engine/processors/effects/MasterEffectProcessor.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace orvo
{
namespace effect_type_tests
{

// Serialises the tree to JUCE's binary form so that two states compare as raw memory. A changed
// property order or a float that differs in its last bit shows up here, where a comparison with a
// tolerance would pass.
juce::MemoryBlock toBytes (const juce::ValueTree& v)
{
    juce::MemoryOutputStream out;
    v.writeToStream (out);
    return out.getMemoryBlock();
}

/** An effect type, its identity and attribute changes away from every default. */
struct EffectTypeCase
{
    const char* type;
    const char* name;
    const char* description;
    // Pairs of attribute index and new value. The indices may have gaps, as 4, 10 and 16 in the
    // Dynamics entry; an empty list means the round trip runs on the default state alone.
    std::vector<std::pair<int, float>> changes;
};

// Names and descriptions are compared exactly, so the trailing space in the ShapeFX description
// counts. A new entry needs values that differ from the defaults, or a restore that does nothing
// could pass.
const EffectTypeCase effectTypeCases[] = {
    { "Dynamics", "Dynamics", "A general purpose dynamics processor based on chunkware's SimpleCompressor",
      { { 0, 1.0f }, { 1, -33.0f }, { 2, 3.0f }, { 3, 70.0f }, { 5, 1.0f }, { 6, -12.0f }, { 7, 3.0f },
        { 8, 25.0f }, { 9, 90.0f }, { 11, 1.0f }, { 12, 1.0f }, { 13, -3.0f }, { 14, 2.0f }, { 15, 30.0f },
        { 17, 1.0f } } },
    { "SimpleReverb", "Simple Reverb", "a algorithmic reverb based on Freeverb.",
      { { 0, 0.3f }, { 1, 0.25f }, { 2, 0.45f }, { 4, 0.5f }, { 5, 0.7f } } },
    { "EmptyFX", "Empty", "A simple effect that does nothing.", {} },
    { "SimpleGain", "Simple Gain", "A utility effect that allows smooth gain changes, static delays and panning.",
      { { 0, -12.0f }, { 1, 20.0f }, { 2, 150.0f }, { 3, -30.0f }, { 4, 1.0f } } },
    { "StereoFX", "Stereo FX", "A polyphonic stereo panner.", { { 0, -25.0f }, { 1, 60.0f } } },
    { "SendFX", "Send Effect", "A signal chain tool that allows to send the signal to a send container",
      { { 0, -9.0f }, { 1, 2.0f }, { 3, 0.0f } } },
    { "ShapeFX", "Shape FX", "A general purpose waveshaper effect. ",
      { { 0, 0.1f }, { 1, -0.2f }, { 2, 100.0f }, { 3, 8000.0f }, { 4, 3.0f }, { 5, 4.0f }, { 6, 20.0f }, { 7, 4.0f },
        { 8, 0.0f }, { 9, 0.0f }, { 10, 0.5f }, { 11, 0.5f }, { 12, 1.0f } } },
    { "PolyshapeFX", "Polyshape FX", "A polyphonic wave shaper.", { { 0, 20.0f }, { 1, 9.0f }, { 2, 1.0f }, { 3, 0.25f } } },
    { "SlotFX", "Effect Slot", "A placeholder for another effect that can be swapped dynamically.", {} },
    { "Saturator", "Saturator", "Applies a simple saturation effect", { { 0, 0.5f }, { 1, 0.75f }, { 2, 20.0f }, { 3, 40.0f } } },
    { "Analyser", "Analyser", "A audio analysis module", { { 0, 3.0f }, { 1, 4096.0f } } },
    { "NoiseGrainPlayer", "Noise Grain Player", "A granular synthesiser for residual noise playback",
      { { 0, 0.25f }, { 1, 0.5f }, { 2, 3.0f }, { 3, 4.0f } } },
    { "MidiMetronome", "MidiMetronome", "A simple metronome that connects to a MIDI player.",
      { { 0, 1.0f }, { 1, -20.0f }, { 2, 0.25f } } },
};

/** An instrument whose main chain creates effects by their type ids. */
struct EffectTypes  : public ::testing::Test
{
    // The instrument member is built before this body runs, so the types are registered after it
    // exists but before a test can call create. GoogleTest builds a new fixture for each test, so
    // the registration is repeated within one process.
    EffectTypes()   { registerModuleTypes(); }

    // The result is owned by the caller and is not added to the chain. It can be null when the
    // factory lists a type but has no creator for it, so tests check it before use.
    std::unique_ptr<Processor> create (const char* type, const char* id)
    {
        return instrument.getMainSynthChain()->getEffectChain()->getFactoryType()->createFromType (type, id);
    }

    testing::TestInstrumentProcessor instrument;
};

TEST_F (EffectTypes, EveryEffectIsCreatedByItsTypeIdAndRestoresItsStateByteForByte)
{
    for (const auto& c : effectTypeCases)
    {
        auto original = create (c.type, "Tested");
        ASSERT_NE (original, nullptr) << c.type;

        EXPECT_EQ (original->getType().toString(), juce::String (c.type));
        EXPECT_EQ (original->getName(), juce::String (c.name)) << c.type;
        EXPECT_EQ (original->getDescription(), juce::String (c.description)) << c.type;

        for (const auto& [index, value] : c.changes)
        {
            original->setAttribute (index, value, dispatch::DispatchType::ignore);
            // The float comparison allows a few units in the last place, which leaves room for
            // setters that keep a decibel value as a linear gain and convert it back.
            EXPECT_FLOAT_EQ (original->getAttribute (index), value) << c.type << " " << index;
        }

        const auto state = original->exportState();

        // The copy starts from the defaults, so changed values can only reach it through
        // restoreState.
        auto copy = create (c.type, "Tested");
        copy->restoreState (state);

        EXPECT_EQ (toBytes (copy->exportState()), toBytes (state)) << c.type;

        // The bytes alone would not notice an attribute that exportState leaves out, since both
        // trees would lack it. Reading the attributes of the copy closes that gap.
        for (const auto& [index, value] : c.changes)
            EXPECT_FLOAT_EQ (copy->getAttribute (index), value) << c.type << " " << index;
    }
}

// Takes its types from the factory itself, so a newly listed effect is covered without an entry in
// the table above, though with its default state only.
TEST_F (EffectTypes, EveryTypeOfTheFactorySavesTheSameBytesAfterARestore)
{
    const auto types = instrument.getMainSynthChain()->getEffectChain()->getFactoryType()->listTypes();

    for (const auto& t : types)
    {
        const auto type = t.type.toString();
        // The raw pointer belongs to the string in type, which lives until the end of the
        // iteration and so outlasts the three create calls.
        auto original = create (type.toRawUTF8(), "Tested");

        // Script effects and compiled-network hosts register their creators in other areas,
        // which this suite does not link.
        if (original == nullptr && (type.containsIgnoreCase ("Script") || type.startsWith ("Hardcoded")))
            continue;

        // A type that was not skipped above must have a creator. The assertion ends the whole
        // test, so the types after a failing one are not looked at.
        ASSERT_NE (original, nullptr) << type;

        const auto state = original->exportState();
        auto copy = create (type.toRawUTF8(), "Tested");
        copy->restoreState (state);
        const auto second = copy->exportState();
        EXPECT_EQ (toBytes (second), toBytes (state)) << type << "\n" << state.toXmlString() << "\n" << second.toXmlString();

        // A second generation tells two failures apart: if the first comparison fails but this one
        // passes, the state settles after one round trip; if both fail, it keeps drifting with
        // each save.
        auto third = create (type.toRawUTF8(), "Tested");
        third->restoreState (second);
        EXPECT_EQ (toBytes (third->exportState()), toBytes (second)) << type;
    }
}

TEST_F (EffectTypes, DecibelAttributesSaveTheSameBytesAfterAReload)
{
    // Values whose trip through a linear gain and back lands on another float.
    const float decibels[] = { -85.7039413f, -62.2685509f, 11.4096222f };

    struct Case { const char* type; int index; };
    // Pairs of type and index for attributes given in decibels. Saturator appears twice because
    // two of its attributes are checked.
    const Case cases[] = { { "ShapeFX", 6 }, { "PolyshapeFX", 0 }, { "Saturator", 2 }, { "Saturator", 3 }, { "MidiMetronome", 1 } };

    for (const auto& c : cases)
    {
        for (const auto value : decibels)
        {
            auto original = create (c.type, "Tested");
            original->setAttribute (c.index, value, dispatch::DispatchType::ignore);
            // The reference is the state after the setter, not the raw input: 11.4096222 dB is a
            // linear factor of about 3.72, and converting back may give a neighbouring float. What
            // must hold is that saving, loading and saving again adds no further step.
            const auto state = original->exportState();

            auto copy = create (c.type, "Tested");
            copy->restoreState (state);

            EXPECT_EQ (toBytes (copy->exportState()), toBytes (state)) << c.type << " " << c.index << " " << value;
        }
    }
}

TEST_F (EffectTypes, AttributeValuesThatAreNoNumbersKeepTheirValuesAndTheMasterEffectsOutputFinite)
{
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };

    constexpr int blockSize = 256;

    // Which attributes keep their value: the others limit such values themselves (whole numbers,
    // frequencies and switches) or, like the delay's and the dynamics' settings, take them
    // without harm to the output.
    struct Case { const char* type; std::function<bool (int)> keepsValue; };
    // These predicates only choose where the value check applies. With none, the index is still
    // set to every bad value and the output must still be finite.
    const auto all = [] (int) { return true; };
    const auto none = [] (int) { return false; };

    const Case cases[] = {
        { "Chorus", all },
        { "PhaseFX", all },
        { "Saturator", all },
        { "Convolution", [] (int i) { return i != 2 && i != 9; } },
        { "ShapeFX", [] (int i) { return i == 0 || i == 1 || i == 11; } },
        { "Dynamics", none },
        { "Delay", none }
    };

    for (const auto& c : cases)
    {
        const auto* type = c.type;

        // The parameter count is known only to an instance, so the loop condition builds a
        // short-lived probe each time it is evaluated.
        for (int index = 0; index < create (type, "Probe")->getNumParameters(); ++index)
        {
            for (const auto bad : badValues)
            {
                // Each pair of index and bad value gets a new effect, so damage from one value
                // cannot hide or cause a failure of the next.
                auto p = create (type, "Tested");
                auto* fx = dynamic_cast<MasterEffectProcessor*> (p.get());
                ASSERT_NE (fx, nullptr) << type;

                // Preparing comes first, so the bad value arrives at an effect that is ready to
                // play. The stored-state test below covers the other order.
                fx->prepareToPlay (44100.0, blockSize);
                const auto before = fx->getAttribute (index);
                fx->setAttribute (index, bad, dispatch::DispatchType::ignore);

                // NaN compares unequal to everything, itself included, so a setter that stored NaN
                // fails the equality here.
                if (c.keepsValue (index))
                {
                    EXPECT_EQ (fx->getAttribute (index), before) << type << " attribute " << index << " set to " << bad;
                }

                juce::AudioSampleBuffer block (2, blockSize);
                bool finite = true;

                // Four blocks let a bad value that entered a filter or feedback path come round
                // again; the loop stops at the first block that is not finite.
                for (int b = 0; b < 4 && finite; ++b)
                {
                    // The effect writes into the block, so it is filled anew each time. The phase
                    // uses b * blockSize + i, so block 1 starts at sample 256 and the sine runs on
                    // without a jump.
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < blockSize; ++i)
                            block.setSample (ch, i, 0.5f * std::sin (0.05f * (float) (b * blockSize + i)));

                    fx->applyEffect (block, 0, blockSize);

                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < blockSize; ++i)
                            finite = finite && std::isfinite (block.getSample (ch, i));
                }

                EXPECT_TRUE (finite) << type << " attribute " << index << " set to " << bad;
            }
        }
    }
}

TEST_F (EffectTypes, AStoredStateWithValuesThatAreNoNumbersRestoresToAFiniteOutput)
{
    // A preset may hold NaN or infinite attribute values (a file written by a broken host): the
    // restore takes them through the same setters, so the effect still plays finite samples.
    constexpr int blockSize = 256;
    const double badValues[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity() };

    for (const auto* type : { "Chorus", "PhaseFX", "Saturator", "Convolution", "ShapeFX", "SimpleGain", "Dynamics", "Delay" })
    {
        for (const auto bad : badValues)
        {
            auto source = create (type, "Stored");
            // The tree is taken from a real export and then altered, so its layout stays one that
            // restoreState accepts.
            auto state = source->exportState();

            // Only properties the export wrote are replaced; parameters saved in another way are
            // left alone instead of gaining a property the effect does not write.
            for (int i = 0; i < source->getNumParameters(); ++i)
                if (state.hasProperty (source->getParameterId (i)))
                    state.setProperty (source->getParameterId (i), bad, nullptr);

            auto p = create (type, "Restored");
            auto* fx = dynamic_cast<MasterEffectProcessor*> (p.get());
            ASSERT_NE (fx, nullptr) << type;
            fx->restoreState (state);
            // Preparing after the restore makes the effect set up its playback from the restored
            // values, as when a preset is loaded before audio starts.
            fx->prepareToPlay (44100.0, blockSize);

            juce::AudioSampleBuffer block (2, blockSize);
            bool finite = true;

            for (int b = 0; b < 4 && finite; ++b)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        block.setSample (ch, i, 0.5f * std::sin (0.05f * (float) (b * blockSize + i)));

                fx->applyEffect (block, 0, blockSize);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        finite = finite && std::isfinite (block.getSample (ch, i));
            }

            EXPECT_TRUE (finite) << type << " restored with " << bad;
        }
    }
}

} // namespace effect_type_tests
} // namespace orvo
