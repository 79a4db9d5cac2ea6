#pragma once

#include "engine/modules/ModuleTypes.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/processors/modulators/Modulator.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/factory/ModulatorSynthChainFactoryType.h"
#include "tests/support/TestInstrumentProcessor.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

namespace orvo::testing
{

/** An instrument with one sine generator (and its default gain envelope) whose gain and pitch
    chains take modulators created by their type ids, rendered as a host renders it.

    The gain chain's values reach the voice expanded to audio rate; the pitch chain's stay at
    the control rate. Levels are measured against the same note without modulation.
*/
struct ModulatorTestInstrument
{
    static constexpr double sampleRate = 44100.0;
    static constexpr int blockSize = 512;

    ModulatorTestInstrument()
    {
        registerModuleTypes();

        auto* chain = instrument.getMainSynthChain();
        auto* factory = chain->getFactoryType();
        auto created = factory->createFromType ("SineSynth", "Sine");
        sine = dynamic_cast<ModulatorSynth*> (created.release());
        sine->ensureDefaultEnvelope();
        chain->getHandler()->add (sine, nullptr);
    }

    /** Creates the type through the chain's factory and adds it to the chain. */
    template <typename Type = Modulator>
    Type* add (ModulatorChain* chain, const char* typeId, const juce::String& id = "Tested")
    {
        auto created = chain->getFactoryType()->createFromType (typeId, id);
        auto* typed = dynamic_cast<Type*> (created.get());

        if (typed == nullptr)
        {
            ADD_FAILURE() << typeId << " was not created";
            return nullptr;
        }

        chain->getHandler()->add (created.release(), nullptr);
        return typed;
    }

    void prepare()
    {
        if (! prepared)
            instrument.prepareToPlay (sampleRate, blockSize);

        prepared = true;
    }

    /** Renders the MIDI (positions from the start of this render) and continues the timeline
        of earlier renders.
    */
    juce::AudioSampleBuffer render (const juce::MidiBuffer& midi, int numSamples)
    {
        prepare();
        return instrument.renderInBlocks (midi, numSamples, blockSize);
    }

    /** Plays one note for noteLength samples and answers the level of the part between
        a quarter and a half of the note, relative to the unmodulated note.
    */
    float playNoteAndMeasure (int note, int velocity = 127, int noteLength = 4096)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), 0);
        midi.addEvent (juce::MidiMessage::noteOff (1, note), noteLength);

        // The release must be over before the next note.
        const auto output = render (midi, noteLength + 2048);
        return output.getMagnitude (0, noteLength / 4, noteLength / 4) / getUnmodulatedLevel();
    }

    /** The peak of a note of the sine without modulation. */
    static float getUnmodulatedLevel()
    {
        static const float level = []
        {
            ModulatorTestInstrument plain;
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 84, (juce::uint8) 127), 0);
            return plain.render (midi, 4096).getMagnitude (0, 1024, 1024);
        }();

        return level;
    }

    TestInstrumentProcessor instrument;
    ModulatorSynth* sine = nullptr;
    bool prepared = false;
};

} // namespace orvo::testing
