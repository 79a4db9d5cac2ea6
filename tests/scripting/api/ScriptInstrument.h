#pragma once

#include "engine/modules/ModuleTypes.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "tests/scripting/api/ScriptMidiTestProcessor.h"
#include "tests/support/TestInstrumentProcessor.h"

namespace orvo::testing
{

/** An instrument with one sine generator whose MIDI chain runs a script processor: the script
    API objects of a MIDI script, played through the engine's own rendering.
*/
struct ScriptInstrument
{
    static constexpr int blockSize = 512;
    static constexpr double sampleRate = 44100.0;

    ScriptInstrument()
    {
        registerModuleTypes();
        sine = new SineSynth (&instrument, "Sine", 8);
        sine->ensureDefaultEnvelope();
        instrument.getMainSynthChain()->getHandler()->add (sine, nullptr);

        script = new ScriptMidiTestProcessor (&instrument, "Script");
        script->setOwnerSynth (sine);
        sine->getMidiProcessorChain()->getHandler()->add (script, nullptr);
    }

    /** Compiles, then prepares the instrument. */
    juce::Result compile (const juce::String& code)
    {
        auto r = script->compile (code);
        instrument.prepareToPlay (sampleRate, blockSize);
        return r;
    }

    juce::AudioSampleBuffer render (const juce::MidiBuffer& midi, int numSamples)
    {
        return instrument.renderInBlocks (midi, numSamples, blockSize);
    }

    juce::var evaluate (const juce::String& expression)
    {
        return script->getEngine().evaluate (expression);
    }

    TestInstrumentProcessor instrument;
    SineSynth* sine = nullptr;
    ScriptMidiTestProcessor* script = nullptr;
};

} // namespace orvo::testing
