/*  Plays a stream of notes (note-on and note-off pairs over the keyboard) through a script MIDI
    processor whose onNoteOn and onNoteOff transpose each note an octave up, and through the
    engine's built-in transposer set to 12 semitones, and prints what one event costs in both
    and their ratio. The events are handed to each processor's per-event callback as its MIDI
    chain does, on the calling thread.

    script_processor_benchmark [events=2000000]
*/

#include "engine/modules/ModuleTypes.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/midi/Transposer.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/ScriptProcessorTypes.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <ctime>
#include <iostream>

namespace
{
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

/** Nanoseconds per event. The checksum (the sounding key of every note-on) keeps the work
    from being optimised away and shows that both moved the notes alike.
*/
double timeEvents (orvo::MidiProcessor& p, int numEvents, int& checksum)
{
    const double start = threadCpuSeconds();

    for (int i = 0; i < numEvents; ++i)
    {
        const auto note = 24 + (i / 2) % 80;
        orvo::OrvoEvent e ((i & 1) == 0 ? orvo::OrvoEvent::Type::NoteOn : orvo::OrvoEvent::Type::NoteOff, note, 100, 1);
        p.processEvent (e);
        if (e.isNoteOn())
            checksum += e.getNoteNumber() + e.getTransposeAmount();
    }

    return (threadCpuSeconds() - start) * 1.0e9 / (double) numEvents;
}
}

int main (int argc, char** argv)
{
    const int numEvents = argc > 1 ? juce::jmax (1000, juce::String (argv[1]).getIntValue()) : 2000000;

    juce::ScopedJuceInitialiser_GUI juce;
    orvo::registerModuleTypes();
    orvo::testing::TestInstrumentProcessor instrument;
    orvo::installScriptProcessors (instrument);

    auto* sine = new orvo::SineSynth (&instrument, "Sine", 16);
    instrument.getMainSynthChain()->getHandler()->add (sine, nullptr);

    auto* script = new orvo::JavascriptMidiProcessor (&instrument, "Script");
    script->setOwnerSynth (sine);
    sine->getMidiProcessorChain()->getHandler()->add (script, nullptr);

    const bool split = script->parseSnippetsFromString (
        "function onNoteOn()\n{\n\tMessage.setNoteNumber (Message.getNoteNumber() + 12);\n}\n"
        "function onNoteOff()\n{\n\tMessage.setNoteNumber (Message.getNoteNumber() + 12);\n}\n"
        "function onController()\n{\n}\n"
        "function onTimer()\n{\n}\n"
        "function onControl(number, value)\n{\n}\n");

    juce::Result compiled = juce::Result::fail ("not compiled");
    script->compileScript ([&compiled] (const orvo::JavascriptProcessor::SnippetResult& r) { compiled = r.r; });
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    if (! split || compiled.failed())
    {
        std::cerr << "the script did not compile: " << compiled.getErrorMessage() << "\n";
        return 1;
    }

    orvo::Transposer transposer (&instrument, "Transposer");
    transposer.setOwnerSynth (sine);
    transposer.setAttribute (orvo::Transposer::TransposeAmount, 12.0f, orvo::dispatch::DispatchType::ignore);

    int scriptSum = 0, transposerSum = 0;

    // A short warm-up of both, then the measured runs.
    timeEvents (*script, 10000, scriptSum);
    timeEvents (transposer, 10000, transposerSum);
    scriptSum = transposerSum = 0;

    const auto scriptNs = timeEvents (*script, numEvents, scriptSum);
    const auto transposerNs = timeEvents (transposer, numEvents, transposerSum);

    std::cout << "events: " << numEvents << "\n"
              << "script processor (+12 in onNoteOn/onNoteOff): " << scriptNs << " ns per event\n"
              << "hardcoded transposer (+12): " << transposerNs << " ns per event\n"
              << "ratio script / transposer: " << (transposerNs > 0.0 ? scriptNs / transposerNs : 0.0) << "\n"
              << "checksums: " << scriptSum << " " << transposerSum << (scriptSum == transposerSum ? " (equal)" : " (differ)") << "\n";

    return 0;
}
