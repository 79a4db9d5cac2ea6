#pragma once

#include "tests/support/TestInstrumentProcessor.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/processors/chains/FactoryType.h"

#include <gtest/gtest.h>

namespace orvo::testing
{

constexpr double sampleRateForTests = 44100.0;

/** A sine generator with its default gain envelope in a test instrument, to which tests add
    modulators by their type ids, as a saved module tree would create them.
*/
struct ModulatedSine
{
    static constexpr double sampleRate = sampleRateForTests;

    ModulatedSine()
    {
        registerModuleTypes();
        sine = new SineSynth (&instrument, "Sine", 256);
        sine->ensureDefaultEnvelope();
        instrument.getMainSynthChain()->getHandler()->add (sine, nullptr);
    }

    /** Creates the type through the chain's factory and appends it to the chain. */
    template <typename Type = Processor>
    Type* add (ModulatorChain* chain, const char* typeId, const juce::String& id = "Mod")
    {
        auto p = chain->getFactoryType()->createFromType (juce::Identifier (typeId), id);

        if (p == nullptr)
        {
            ADD_FAILURE() << typeId << " is not created by its type id";
            return nullptr;
        }

        auto* raw = p.release();
        chain->getHandler()->add (raw, nullptr);
        return dynamic_cast<Type*> (raw);
    }

    juce::AudioSampleBuffer render (const juce::MidiBuffer& midi, int length, int blockSize = 512)
    {
        instrument.prepareToPlay (sampleRate, blockSize);
        return instrument.renderInBlocks (midi, length, blockSize);
    }

    TestInstrumentProcessor instrument;
    SineSynth* sine = nullptr;
};

/** Note 100 (about 2.6 kHz): a short period, so that the gain can be read almost everywhere. */
constexpr int gainProbeNote = 100;

inline juce::MidiBuffer heldNote (int noteOffPosition, int noteNumber = gainProbeNote)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, noteNumber, 1.0f), 0);

    if (noteOffPosition >= 0)
        midi.addEvent (juce::MidiMessage::noteOff (1, noteNumber), noteOffPosition);

    return midi;
}

/** The gain that the modulation applied at each sample: the modulated render divided by a
    render of the same notes without it, where that one is loud enough to divide by; -1 where
    it is not.
*/
inline std::vector<float> gainOf (const juce::AudioSampleBuffer& modulated, const juce::AudioSampleBuffer& plain)
{
    std::vector<float> gain ((size_t) plain.getNumSamples(), -1.0f);

    for (int i = 0; i < plain.getNumSamples(); ++i)
    {
        const auto p = plain.getSample (0, i);

        if (std::abs (p) > 0.2f)
            gain[(size_t) i] = modulated.getSample (0, i) / p;
    }

    return gain;
}

/** The gain near a sample: the first readable value at or after it. */
inline float gainAt (const std::vector<float>& gain, int sample)
{
    for (auto i = (size_t) sample; i < gain.size(); ++i)
        if (gain[i] >= 0.0f)
            return gain[i];

    return -1.0f;
}

/** The sample where the gain is largest; the first control-rate steps, where the voice's
    start ramp divides by small values, are left out.
*/
inline int peakOf (const std::vector<float>& gain, int start = 16, int end = -1)
{
    if (end < 0)
        end = (int) gain.size();

    int best = start;

    for (int i = start; i < end; ++i)
        if (gain[(size_t) i] > gain[(size_t) best])
            best = i;

    return best;
}

/** Milliseconds to samples at the test rate. */
constexpr int msToSamples (double ms)
{
    return (int) (ms * sampleRateForTests / 1000.0);
}

} // namespace orvo::testing
