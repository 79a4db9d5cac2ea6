/*
 * Gives each test a fresh synth with a player in its MIDI chain, and turns the player's input and
 * output into plain containers that a test can compare. A test first loads notes with addNotes,
 * then calls renderBlock once per block to step the player. The fixture's pointer to the player is
 * a plain one that it never deletes, so it must not be used once the synth is gone.
 */
#pragma once

#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/midi/player/MidiPlayer.h"
#include "tests/engine/processors/support/MidiplayerTestFiles.h"
#include "tests/engine/processors/support/SynthTestModules.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvo::testing::midiplayer
{

/** A synth with a MIDI player in its MIDI chain, prepared at 48000 Hz with blocks of 512
    samples; the controller's tempo is 120 bpm, so a quarter lasts 24000 samples.
*/
class PlayerTest  : public ::testing::Test
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    PlayerTest()
    {
        synth->prepareToPlay (sampleRate, blockSize);
        player = new MidiPlayer (&mc, "Player");
        player->setOwnerSynth (synth.get());
        chain().getHandler()->add (player, nullptr);
        player->prepareToPlay (sampleRate, blockSize);
    }

    ~PlayerTest() override
    {
        synth.reset();
        // Runs while mc still exists, so that messages left over from the synth's teardown can be
        // delivered before the next test.
        runMessageLoopFor (40);
    }

    MidiProcessorChain& chain()     { return *synth->getMidiProcessorChain(); }

    /** Adds a sequence of the notes (960 ticks per quarter) and selects it. */
    OrvoMidiSequence::Ptr addNotes (std::initializer_list<Note> notes, double lengthInQuarters = 4.0)
    {
        auto s = sequenceFrom (notes);
        // Set before the sequence reaches the player. The default of 4 quarters lasts 96000
        // samples, or 187.5 blocks.
        s->setLengthInQuarters (lengthInQuarters);
        player->addSequence (s, true);
        return s;
    }

    /** Runs one block of the player and returns its events. */
    std::vector<OrvoEvent> renderBlock (int numSamples = blockSize)
    {
        OrvoEventBuffer buffer;
        player->prepareEventBuffer (buffer, numSamples);

        std::vector<OrvoEvent> events;

        for (int i = 0; i < buffer.getNumUsed(); ++i)
            events.push_back (buffer.getEvent (i));

        return events;
    }

    static std::vector<OrvoEvent> eventsOf (const OrvoEventBuffer& buffer)
    {
        std::vector<OrvoEvent> events;

        for (int i = 0; i < buffer.getNumUsed(); ++i)
            events.push_back (buffer.getEvent (i));

        return events;
    }

    // Lists each on/off pair in the order of the notes, not sorted by time. Ticks are cut to whole
    // numbers, and velocity is 100 whatever the note says.
    static juce::Array<OrvoEvent> noteList (std::initializer_list<Note> notes)
    {
        juce::Array<OrvoEvent> list;
        juce::uint16 id = 1;

        for (const auto& n : notes)
        {
            OrvoEvent on (OrvoEvent::Type::NoteOn, n.number, 100, n.channel);
            on.setTimeStamp ((int) n.onTick);
            on.setEventId (id);
            OrvoEvent off (OrvoEvent::Type::NoteOff, n.number, 0, n.channel);
            off.setTimeStamp ((int) n.offTick);
            // The id rises only after the note-off has taken it, so a pair shares one id: 1, 1, 2,
            // 2.
            off.setEventId (id++);
            list.add (on);
            list.add (off);
        }

        return list;
    }

    static std::vector<int> noteNumbersOf (const OrvoMidiSequence& s)
    {
        std::vector<int> numbers;

        for (auto* e : *s.getReadPointer())
            if (e->message.isNoteOn())
                numbers.push_back (e->message.getNoteNumber());

        return numbers;
    }

    // Declared before the synth, so it is destroyed after it.
    TestMainController mc;
    std::unique_ptr<SynthTestSynth> synth = std::make_unique<SynthTestSynth> (&mc, "Synth");
    MidiPlayer* player = nullptr;
};

} // namespace orvo::testing::midiplayer
