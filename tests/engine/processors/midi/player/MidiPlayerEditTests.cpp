/*
 * Tests edits that replace a track's content with a list of events: undo and redo, conversion to
 * ticks, which sequence is changed and which listeners hear of it. Most go through the player's
 * flushEdit() and read the result back from the sequence as note numbers, onsets or event counts.
 * Two tests take away the undo manager or the player itself, and the last one edits while a second
 * thread keeps pulling event blocks from the same player.
 */
#include "tests/engine/processors/support/MidiplayerTestFixture.h"

#include <chrono>
#include <thread>

namespace orvo
{
namespace
{

using testing::midiplayer::PlayerTest;
using testing::midiplayer::sequenceFrom;
using Type = OrvoEvent::Type;

class MidiPlayerEditTest  : public PlayerTest
{
protected:
    struct CountingListener  : public MidiPlayer::SequenceListener
    {
        void newSequenceLoaded (OrvoMidiSequence::Ptr) override    { ++numLoaded; }
        void sequencesCleared() override                            {}
        int numLoaded = 0;
    };
};

using MidiPlayerConcurrency = PlayerTest;

// Gives the start times, in ticks, of the notes in the track that getReadPointer() returns, in
// track order. Note-offs are left out, and so are note-ons with velocity 0, for which isNoteOn()
// is false by default.
std::vector<double> onsetsOf (const OrvoMidiSequence& s)
{
    std::vector<double> onsets;

    for (auto* e : *s.getReadPointer())
        if (e->message.isNoteOn())
            onsets.push_back (e->message.getTimeStamp());

    return onsets;
}

} // namespace

//==============================================================================
TEST_F (MidiPlayerEditTest, AnEmptyListEmptiesTheTrackAndUndoBringsTheNotesBack)
{
    auto s = addNotes ({ { 60, 0.0, 480.0 }, { 64, 960.0, 1440.0 } });

    player->flushEdit ({}, OrvoMidiSequence::Ticks);
    EXPECT_EQ (s->getNumEvents(), 0);
    // Four quarters of 960 ticks make 3840.
    EXPECT_DOUBLE_EQ (s->getLength(), 3840.0);   // the signature and length stay

    ASSERT_TRUE (player->getUndoManager()->undo());
    EXPECT_EQ (noteNumbersOf (*s), (std::vector<int> { 60, 64 }));
    // Note numbers alone would not show a note that came back at the wrong time.
    EXPECT_EQ (onsetsOf (*s), (std::vector<double> { 0.0, 960.0 }));

    ASSERT_TRUE (player->getUndoManager()->redo());
    EXPECT_EQ (s->getNumEvents(), 0);
}

TEST_F (MidiPlayerEditTest, EventListsBecomeTracksInTicks)
{
    struct Case
    {
        const char* name;
        OrvoMidiSequence::TimestampFormat format;
        int onTimestamp;
        int transpose;
        int channel;
        double expectedOnTick;
        int expectedNote;
    };

    // The first case works out as 22050 / 44100 = 0.5 s, which is one quarter at 120 bpm and so
    // 960 ticks. The second is cut to the length of four quarters set below, 4 * 960 = 3840.
    const Case cases[] = {
        { "samples at 44100 Hz and 120 bpm", OrvoMidiSequence::Samples, 22050, 0, 1, 960.0, 60 },
        { "ticks past the end land at the end", OrvoMidiSequence::Ticks, 5000, 0, 1, 3840.0, 60 },
        { "a transposed note-on moves its note-off", OrvoMidiSequence::Ticks, 100, 12, 1, 100.0, 72 },
        { "channel 0 becomes channel 1", OrvoMidiSequence::Ticks, 100, 0, 0, 100.0, 60 },
    };

    for (const auto& c : cases)
    {
        // Each case starts with a note 40 that the write has to replace; if it were kept, the
        // track would hold four events instead of two.
        auto s = sequenceFrom ({ { 40, 0.0, 100.0 } });
        s->setLengthInQuarters (4.0);

        OrvoEvent on (Type::NoteOn, 60, 100, c.channel);
        on.setEventId (7);
        on.setTransposeAmount (c.transpose);
        on.setTimeStamp (c.onTimestamp);

        // The note-off gets no transpose amount of its own, so the 72 expected of it in the third
        // case has to come from its note-on.
        OrvoEvent off (Type::NoteOff, 60, 0, c.channel);
        off.setEventId (7);
        off.setTimeStamp (c.onTimestamp + 10);

        MidiPlayer::EditAction::writeArrayToSequence (s, { on, off }, 120.0, 44100.0, c.format);

        const auto* track = s->getReadPointer();
        ASSERT_EQ (track->getNumEvents(), 2) << c.name;
        const auto* first = track->getEventPointer (0);
        EXPECT_DOUBLE_EQ (first->message.getTimeStamp(), c.expectedOnTick) << c.name;
        EXPECT_EQ (first->message.getNoteNumber(), c.expectedNote) << c.name;
        EXPECT_EQ (first->message.getChannel(), 1) << c.name;
        // JUCE pairs a note-off with a note-on of the same note number and channel. Had only the
        // note-on moved to 72, a note-off left at 60 would not be its partner.
        ASSERT_NE (first->noteOffObject, nullptr) << c.name;
        EXPECT_EQ (first->noteOffObject->message.getNoteNumber(), c.expectedNote) << c.name;
    }
}

TEST_F (MidiPlayerEditTest, OnlyEditsOfTheCurrentSequenceReachTheListeners)
{
    auto first = addNotes ({ { 60, 0.0, 100.0 } });
    auto second = addNotes ({ { 62, 0.0, 100.0 } });
    // The attribute counts from 1, so this selects the first sequence although the second was
    // added later.
    player->setAttribute (MidiPlayer::CurrentSequence, 1.0f, dispatch::DispatchType::ignore);

    CountingListener listener;
    player->addSequenceListener (&listener);
    // Lets notifications still pending from the setup arrive before the count is reset, so that
    // only the edits below are counted.
    testing::runMessageLoopFor (80);
    listener.numLoaded = 0;

    // The sequence index counts from 1 as well: 2 is the second sequence, which is not the current
    // one.
    player->flushEdit (noteList ({ { 70, 0.0, 100.0 } }), OrvoMidiSequence::Ticks, 2);
    // That nothing arrives cannot be waited for, so the loop runs for a fixed time before the
    // count is checked.
    testing::runMessageLoopFor (80);

    EXPECT_EQ (noteNumbersOf (*second), std::vector<int> { 70 });
    EXPECT_EQ (noteNumbersOf (*first), std::vector<int> { 60 });
    EXPECT_EQ (listener.numLoaded, 0);

    player->flushEdit (noteList ({ { 71, 0.0, 100.0 } }), OrvoMidiSequence::Ticks);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return listener.numLoaded > 0; }));
    EXPECT_EQ (noteNumbersOf (*first), std::vector<int> { 71 });

    // The listener is a local, while the player lives on in the fixture, so it has to be taken off
    // before the test returns.
    player->removeSequenceListener (&listener);
}

TEST_F (MidiPlayerEditTest, WithoutAnUndoManagerEditsApplyAtOnce)
{
    auto s = addNotes ({ { 60, 0.0, 100.0 } });

    player->setExternalUndoManager (nullptr);
    EXPECT_EQ (player->getUndoManager(), nullptr);

    player->flushEdit (noteList ({ { 65, 0.0, 100.0 } }), OrvoMidiSequence::Ticks);
    // Read without running the message loop in between, so the edit must be done when flushEdit()
    // returns.
    EXPECT_EQ (noteNumbersOf (*s), std::vector<int> { 65 });
}

TEST_F (MidiPlayerEditTest, UndoAfterThePlayerIsGoneChangesNothing)
{
    // Owned by the test, so it still holds the edit after the player has been deleted.
    juce::UndoManager external;
    auto s = addNotes ({ { 60, 0.0, 100.0 } });

    player->setExternalUndoManager (&external);
    EXPECT_EQ (player->getUndoManager(), &external);

    external.beginNewTransaction();
    player->flushEdit (noteList ({ { 65, 0.0, 100.0 } }), OrvoMidiSequence::Ticks);
    EXPECT_EQ (noteNumbersOf (*s), std::vector<int> { 65 });

    chain().getHandler()->remove (player);
    player = nullptr;

    // The edit is still in the manager's history, but undoing it must leave 65 in place and not
    // bring back 60.
    external.undo();
    EXPECT_EQ (noteNumbersOf (*s), std::vector<int> { 65 });
}

//==============================================================================
TEST_F (MidiPlayerConcurrency, EditsWhileTheAudioThreadPlays)
{
    auto s = addNotes ({ { 60, 0.0, 10.0 }, { 62, 20.0, 30.0 } }, 0.25);
    player->setExternalUndoManager (nullptr);
    player->play (0);

    std::atomic<bool> running { true };
    std::atomic<int> numBlocks { 0 };
    // A plain int is enough: only the audio thread writes it, and it is read after join().
    int numNotes = 0;

    std::thread audio ([&]
    {
        while (running)
        {
            // A new buffer for each block, so getNumUsed() counts the events of that block alone.
            OrvoEventBuffer buffer;
            player->prepareEventBuffer (buffer, blockSize);
            numNotes += buffer.getNumUsed();
            ++numBlocks;
            std::this_thread::sleep_for (std::chrono::microseconds (20));
        }
    });

    // Goes on until there have been at least 200 edits and 200 blocks, so the two threads overlap
    // even if the audio thread starts late. The first note runs from 60 to 71, so successive edits
    // differ.
    for (int i = 0; i < 200 || numBlocks < 200; ++i)
        player->flushEdit (noteList ({ { 60 + i % 12, 0.0, 10.0 }, { 64, 20.0, 30.0 }, { 67, 40.0, 60.0 } }),
                           OrvoMidiSequence::Ticks);

    // Has to come before join(), which would otherwise wait forever on the loop above.
    running = false;
    audio.join();

    EXPECT_GT (numNotes, 0);
    // Each edit replaces the one before, so the last three notes are left, with a note-on and a
    // note-off each.
    EXPECT_EQ (s->getNumEvents(), 6);
}

} // namespace orvo
