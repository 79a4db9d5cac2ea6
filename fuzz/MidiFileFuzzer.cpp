// Feeds arbitrary bytes to the MIDI-file pool's reader and hands what it accepts to the MIDI
// player's sequence, as loading a file into the player does. The first byte picks the form: a
// MIDI file from a project or expansion folder, the compressed data a preset stores for a
// sequence, or the stored text itself (a size, a dot and base64).
#include "engine/processors/midi/sequence/OrvoMidiSequence.h"
#include "engine/project/pools/PoolHelpers.h"
#include "fuzz/FuzzCorpus.h"

#include <cstddef>
#include <cstdint>

namespace
{
    enum Form : std::uint8_t
    {
        midiFile = 0,
        storedSequence,
        storedText,
        numForms
    };

    /** A conductor track and a track of this many notes, with a controller and a bend. */
    juce::MemoryBlock createSeedFile (int ticksPerQuarter, int numNotes = 8)
    {
        juce::MidiMessageSequence conductor, notes;
        conductor.addEvent (juce::MidiMessage::tempoMetaEvent (400000), 0.0);
        conductor.addEvent (juce::MidiMessage::timeSignatureMetaEvent (3, 4), 0.0);

        for (int i = 0; i < numNotes; ++i)
        {
            notes.addEvent (juce::MidiMessage::noteOn (1, 36 + i % 60, 0.8f), i * (double) ticksPerQuarter);
            notes.addEvent (juce::MidiMessage::noteOff (1, 36 + i % 60), i * (double) ticksPerQuarter + ticksPerQuarter / 2);
        }

        notes.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 10.0);
        notes.addEvent (juce::MidiMessage::pitchWheel (1, 9000), 20.0);
        notes.updateMatchedPairs();

        juce::MidiFile file;
        file.setTicksPerQuarterNote (ticksPerQuarter);
        file.addTrack (conductor);
        file.addTrack (notes);

        juce::MemoryOutputStream out;
        file.writeTo (out, 1);
        return out.getMemoryBlock();
    }

    /** The events of every track, as the player renders them and as a script's file object
        reads them (in ticks).
    */
    void playThrough (orvo::OrvoMidiSequence& sequence)
    {
        for (int i = 0; i < sequence.getNumTracks(); ++i)
        {
            sequence.setCurrentTrackIndex (i);
            sequence.getEventList (44100.0, 120.0, orvo::OrvoMidiSequence::Samples);
            sequence.getEventList (44100.0, sequence.getTimeSignature().bpm, orvo::OrvoMidiSequence::Ticks);
        }
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    // A stored sequence is the compressed form its export writes.
    const auto seedFile = createSeedFile (480);
    juce::MidiFile file;
    juce::MemoryInputStream in (seedFile, false);
    file.readFrom (in);

    orvo::OrvoMidiSequence sequence;
    sequence.loadFrom (file);
    const auto storedData = sequence.exportState()[orvo::MidiSequenceIds::Data].toString();
    juce::MemoryBlock stored;
    stored.fromBase64Encoding (storedData);

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::withChoice (midiFile, createSeedFile (480)),
        FuzzCorpus::withChoice (midiFile, createSeedFile (96)),
        FuzzCorpus::withChoice (midiFile, createSeedFile (960, 5000)),
        FuzzCorpus::withChoice (storedSequence, stored),
        FuzzCorpus::withChoice (storedText, FuzzCorpus::fromText (storedData)),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    const juce::MemoryBlock bytes (data + 1, size - 1);
    orvo::OrvoMidiSequence::Ptr sequence (new orvo::OrvoMidiSequence());

    const auto form = data[0] % numForms;

    if (form == midiFile)
    {
        juce::MidiFile file;
        juce::var additionalData;

        if (! orvo::PoolHelpers::loadData (bytes, false, file, additionalData))
            return 0;

        sequence->loadFrom (file);
    }
    else
    {
        juce::ValueTree stored (orvo::MidiSequenceIds::MidiFile);
        stored.setProperty (orvo::MidiSequenceIds::Data, form == storedText ? bytes.toString() : bytes.toBase64Encoding(), nullptr);
        sequence->restoreState (stored);
    }

    playThrough (*sequence);
    return 0;
}
