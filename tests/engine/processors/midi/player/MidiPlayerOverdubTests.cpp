/*
 * Feeds live MIDI events to a recording player and checks how they wait as pending notes and
 * events until a flush merges them into the current sequence. The tests play events at sample
 * offsets after a shared recording start, then let the message loop do the merge or flush by hand
 * at a chosen tick. Expected ticks follow from 0.04 ticks per sample. The last two tests play from
 * a second thread, in the role of the audio thread, while the test thread discards or reads what
 * is pending.
 */
#include "tests/engine/processors/support/MidiplayerTestFixture.h"

#include <atomic>
#include <cstdlib>
#include <thread>

namespace orvo
{
namespace
{

using testing::midiplayer::PlayerTest;
using Type = OrvoEvent::Type;

/** A record processor that ignores every event of one type. */
struct IgnoringRecordProcessor  : public MidiPlayer::EventRecordProcessor
{
    explicit IgnoringRecordProcessor (Type t) : typeToIgnore (t) {}

    // The event comes by reference, so the ignore mark is set on the caller's own object and can
    // be read after this returns.
    void processRecordEvent (OrvoEvent& e) override
    {
        if (e.getType() == typeToIgnore)
            e.ignoreEvent (true);
    }

    Type typeToIgnore;
};

class MidiPlayerOverdubTest  : public PlayerTest
{
protected:
    /** A live event (not artificial) at a sample offset of the current block. */
    void play (Type type, int number, juce::uint16 eventId, int timestamp)
    {
        OrvoEvent e (type, number, type == Type::NoteOff ? 0 : 90, 1);
        // The tests give a note-on and its release the same id, and controllers 0.
        e.setEventId (eventId);
        e.setTimeStamp (timestamp);
        player->processEvent (e);
    }

    /** Starts recording over an empty one-bar sequence at its start. */
    OrvoMidiSequence::Ptr startRecording()
    {
        auto s = addNotes ({});
        // One block is rendered before any event is played. Offsets passed to play still count
        // from tick 0 afterwards: a note-on at sample 0 is expected at tick 0, not one block
        // later.
        player->record (0);
        renderBlock();
        return s;
    }
};

using MidiPlayerOverdubConcurrency = MidiPlayerOverdubTest;

} // namespace

//==============================================================================
TEST_F (MidiPlayerOverdubTest, ANotePlayedAndReleasedIsMergedByTheNextFlushAsOneUndoStep)
{
    auto s = startRecording();

    // 24000 samples per quarter: sample 4800 is tick 192.
    play (Type::NoteOn, 60, 5, 0);
    play (Type::Controller, 1, 0, 2400);
    play (Type::NoteOff, 60, 5, 4800);
    // The on and off of one id count as a single pending note; the controller is counted
    // separately.
    EXPECT_EQ (player->getNumPendingOverdubNotes(), 1);
    EXPECT_EQ (player->getNumPendingOverdubEvents(), 1);

    // The overdub updater runs while recording and merges at its next tick.
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return s->getNumEvents() == 3; }));
    EXPECT_EQ (player->getNumPendingOverdubNotes(), 0);
    EXPECT_EQ (player->getNumPendingOverdubEvents(), 0);

    // The list is in time order across both kinds: the controller at sample 2400 lands on 2400 *
    // 0.04 = 96, between the two ends of the note.
    const auto list = s->getEventList (sampleRate, 120.0, OrvoMidiSequence::Ticks);
    ASSERT_EQ (list.size(), 3);
    EXPECT_TRUE (list[0].isNoteOn());
    EXPECT_EQ (list[1].getTimeStamp(), 96);
    EXPECT_EQ (list[2].getTimeStamp(), 192);

    // One undo must take back all three events, which would fail if the merge made a step per note
    // or per event.
    ASSERT_TRUE (player->getUndoManager()->undo());
    EXPECT_EQ (s->getNumEvents(), 0);
}

TEST_F (MidiPlayerOverdubTest, AHeldNoteIsClosedAtTheLoopEndOrMovedToTheStart)
{
    // 24000 samples per quarter: sample 4800 is tick 192, sample 9600 tick 384.
    struct Case { int noteOnSample; double flushTick; bool closed; int expectedNoteOnTick; };

    // The closing depends on how long the note was held at the flush, not on the flush tick alone.
    // Row two is held from 0 to 192 and is closed; row four starts at 4800 * 0.04 = 192 and is
    // flushed at 292, so 100 ticks are too few.
    const Case cases[] = {
        { 0,    3839.0, true,  0 },
        { 0,    192.0,  true,  0 },
        { 4800, 3839.0, true,  192 },
        { 4800, 292.0,  false, 0 },     // held for 100 ticks only: it moves to the start
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.noteOnSample) + " / " + juce::String (c.flushTick));

        auto s = startRecording();
        play (Type::NoteOn, 62, 9, c.noteOnSample);

        player->flushOverdubNotes (c.flushTick);

        if (c.closed)
        {
            EXPECT_EQ (player->getNumPendingOverdubNotes(), 0);
            const auto list = s->getEventList (sampleRate, 120.0, OrvoMidiSequence::Ticks);
            ASSERT_EQ (list.size(), 2);
            EXPECT_EQ (list[0].getTimeStamp(), c.expectedNoteOnTick);
            // The flush tick itself becomes the note-off time; 3839 is the last tick of a 3840
            // tick bar.
            EXPECT_EQ (list[1].getTimeStamp(), (int) c.flushTick);
        }
        else
        {
            EXPECT_EQ (player->getNumPendingOverdubNotes(), 1);
            EXPECT_EQ (s->getNumEvents(), 0);

            // Still pending: a flush without a tick leaves it alone.
            player->flushOverdubNotes (-1.0);
            EXPECT_EQ (player->getNumPendingOverdubNotes(), 1);

            // The release at tick 384 ends a note that now starts at 0 instead of 192, so the
            // merged note spans 0 to 384.
            play (Type::NoteOff, 62, 9, 9600);
            player->flushOverdubNotes (-1.0);

            const auto list = s->getEventList (sampleRate, 120.0, OrvoMidiSequence::Ticks);
            ASSERT_EQ (list.size(), 2);
            EXPECT_EQ (list[0].getTimeStamp(), c.expectedNoteOnTick);
            EXPECT_EQ (list[1].getTimeStamp(), 384);
        }

        // Both branches have merged their note by now, so the next row starts with nothing pending
        // and a new sequence.
        player->stop (0);
        player->clearSequences (false);
    }
}

TEST_F (MidiPlayerOverdubTest, RecordProcessorsCanDropNoteOnsButNeverNoteOffs)
{
    auto s = startRecording();

    IgnoringRecordProcessor dropNoteOns (Type::NoteOn);
    player->addEventRecordProcessor (&dropNoteOns);
    play (Type::NoteOn, 60, 5, 0);
    // A note-on marked as ignored must not open a pending note, otherwise one would wait for a
    // release with no start.
    EXPECT_EQ (player->getNumPendingOverdubNotes(), 0);
    // The player was given a pointer to a local object, so it is removed before that object goes
    // out of scope.
    player->removeEventRecordProcessor (&dropNoteOns);

    IgnoringRecordProcessor dropNoteOffs (Type::NoteOff);
    player->addEventRecordProcessor (&dropNoteOffs);
    play (Type::NoteOn, 64, 6, 0);
    play (Type::NoteOff, 64, 6, 4800);
    player->flushOverdubNotes (-1.0);

    // Note 64 arrives although its release was marked as ignored: dropping releases would leave
    // recorded notes without an end.
    EXPECT_EQ (noteNumbersOf (*s), std::vector<int> { 64 });
    player->removeEventRecordProcessor (&dropNoteOffs);
}

TEST_F (MidiPlayerOverdubTest, OnlyLiveEventsAreRecordedAndTheTablesKeepAtMost255)
{
    auto s = startRecording();

    OrvoEvent own (Type::NoteOn, 60, 90, 1);
    // The artificial mark sets this note apart from live input, so it must not be recorded.
    own.setArtificial();
    player->processEvent (own);

    OrvoEvent ignored (Type::Controller, 1, 10, 1);
    ignored.ignoreEvent (true);
    player->processEvent (ignored);

    EXPECT_EQ (player->getNumPendingOverdubNotes(), 0);
    EXPECT_EQ (player->getNumPendingOverdubEvents(), 0);

    // 300 rounds exceed the room in both tables. The modulo keeps note numbers within 0 to 127,
    // and i + 1 gives each note its own non-zero id.
    for (int i = 0; i < 300; ++i)
    {
        play (Type::NoteOn, i % 128, (juce::uint16) (i + 1), i);
        play (Type::Controller, 1, 0, i);
    }

    // One entry less than the table size is the limit. The 45 note-ons and 45 controllers beyond
    // it are dropped and the earlier ones stay.
    EXPECT_EQ (player->getNumPendingOverdubNotes(), MidiPlayer::overdubTableSize - 1);
    EXPECT_EQ (player->getNumPendingOverdubEvents(), MidiPlayer::overdubTableSize - 1);
}

TEST_F (MidiPlayerOverdubTest, NotesRecordedBeforeStopWaitForTheNextRecording)
{
    auto s = startRecording();
    play (Type::NoteOn, 60, 5, 0);
    play (Type::NoteOff, 60, 5, 4800);
    player->stop (0);

    // Running the message loop gives the updater its chance to merge; the finished note must stay
    // pending because nothing records now.
    testing::runMessageLoopFor (120);
    EXPECT_EQ (s->getNumEvents(), 0);
    EXPECT_EQ (player->getNumPendingOverdubNotes(), 1);

    // A new recording lets the updater run again, and it merges the note left from the earlier
    // take as its on and off.
    player->record (0);
    renderBlock();
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return s->getNumEvents() == 2; }));
}

TEST_F (MidiPlayerOverdubTest, TheRecordedEventsListEndedNotesAndOtherEventsWithoutTakingThem)
{
    startRecording();

    // 24000 samples per quarter: sample 4800 is tick 192, 9600 tick 384.
    play (Type::NoteOn, 60, 5, 0);
    play (Type::NoteOn, 62, 6, 2400);       // still held: not an ended note yet
    play (Type::Controller, 1, 0, 2400);
    play (Type::NoteOff, 60, 5, 4800);
    play (Type::NoteOn, 64, 7, 4800);
    play (Type::NoteOff, 64, 7, 9600);

    const auto list = player->getRecordedEvents();

    struct Expected { bool noteOn, noteOff; int number, tick; };
    // Notes come first as adjacent on and off pairs, then the other events, so the list as a whole
    // is not in time order: the controller at tick 96 follows a note-off at 384. Note 62 is
    // missing because it has no release yet.
    const Expected expected[] = {
        { true,  false, 60, 0 },
        { false, true,  60, 192 },
        { true,  false, 64, 192 },
        { false, true,  64, 384 },
        { false, false, 1,  96 },
    };

    // Asserted, because the loop below indexes the expected rows by list position.
    ASSERT_EQ (list.size(), (int) std::size (expected));

    for (int i = 0; i < list.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& e = list.getReference (i);
        const auto& x = expected[i];
        EXPECT_EQ (e.isNoteOn(), x.noteOn);
        EXPECT_EQ (e.isNoteOff(), x.noteOff);
        EXPECT_EQ (x.noteOn || x.noteOff ? e.getNoteNumber() : e.getControllerNumber(), x.number);
        EXPECT_EQ (e.getTimeStamp(), x.tick);
    }

    // Reading leaves everything waiting for the merge.
    EXPECT_EQ (player->getNumPendingOverdubNotes(), 3);
    // The three pending notes include the held 62, which the list left out.
    EXPECT_EQ (player->getNumPendingOverdubEvents(), 1);

    player->discardPendingOverdub();
    EXPECT_TRUE (player->getRecordedEvents().isEmpty());
}

TEST_F (MidiPlayerOverdubTest, AnAllNotesOffStopsThePlayer)
{
    addNotes ({ { 60, 0.0, 100.0 } });
    player->play (0);

    // Sent straight to processEvent as live input, with no block rendered in between.
    OrvoEvent allOff (Type::AllNotesOff, 0, 0, 1);
    player->processEvent (allOff);
    EXPECT_EQ (player->getPlayState(), MidiPlayer::Stop);
}


TEST_F (MidiPlayerOverdubConcurrency, DiscardingThePendingOverdubWhileTheAudioThreadRecords)
{
    startRecording();

    std::atomic<bool> running { true };
    std::atomic<int> numRounds { 0 };

    // Notes, their releases and controllers as a player's audio thread records them.
    std::thread audio ([&]
    {
        juce::uint16 id = 1;

        while (running)
        {
            play (Type::NoteOn, 60 + id % 12, id, 0);
            play (Type::Controller, 1, 0, 10);
            play (Type::NoteOff, 60 + id % 12, id, 20);
            // Ids run from 1 to 60000 and then start at 1 again, so they fit 16 bits and are never
            // 0.
            id = (juce::uint16) (id % 60000 + 1);
            ++numRounds;
        }
    });

    // The absolute value is kept so that a count driven far below zero by clashing threads shows
    // up as well as one that grows too large.
    int worstNotes = 0, worstEvents = 0;

    // Goes on until there were at least 2000 discards and 2000 recording rounds, so neither thread
    // can finish before the other has done its share.
    for (int i = 0; i < 2000 || numRounds < 2000; ++i)
    {
        player->discardPendingOverdub();
        worstNotes = juce::jmax (worstNotes, std::abs (player->getNumPendingOverdubNotes()));
        worstEvents = juce::jmax (worstEvents, std::abs (player->getNumPendingOverdubEvents()));
    }

    // The thread uses locals of this function by reference, so it must be joined before they go
    // away.
    running = false;
    audio.join();

    EXPECT_LT (worstNotes, 256);
    EXPECT_LT (worstEvents, 256);

    // With the audio thread stopped, a discard leaves nothing for the next merge.
    player->discardPendingOverdub();
    EXPECT_EQ (player->getNumPendingOverdubNotes(), 0);
    EXPECT_EQ (player->getNumPendingOverdubEvents(), 0);
}

// Each round adds at most one note and one controller, and the recording thread discards after
// every 64 rounds, so the tables stay well below their limit of 255 and keep taking new notes.
TEST_F (MidiPlayerOverdubConcurrency, ReadingTheRecordedEventsWhileTheAudioThreadRecords)
{
    startRecording();

    std::atomic<bool> running { true };
    std::atomic<int> numRounds { 0 };

    std::thread audio ([&]
    {
        juce::uint16 id = 1;

        while (running)
        {
            play (Type::NoteOn, 60 + id % 12, id, 0);
            play (Type::Controller, 1, 0, 10);
            play (Type::NoteOff, 60 + id % 12, id, 20);
            id = (juce::uint16) (id % 60000 + 1);

            // Full tables take no more: empty them now and then so that notes keep arriving.
            if (++numRounds % 64 == 0)
                player->discardPendingOverdub();
        }
    });

    // Collected into one flag and checked after the join, so that a broken pair gives one failure
    // instead of thousands.
    bool everyNoteOnHasItsNoteOff = true;

    for (int i = 0; i < 2000 || numRounds < 2000; ++i)
    {
        const auto list = player->getRecordedEvents();

        for (int k = 0; k < list.size(); ++k)
        {
            if (list[k].isNoteOn())
            {
                // The release must be the very next entry and carry the same id. The size test
                // comes first so that a note-on at the end of the list counts as a failure without
                // reading past it.
                const auto ok = k + 1 < list.size() && list[k + 1].isNoteOff()
                                && list[k + 1].getEventId() == list[k].getEventId();
                everyNoteOnHasItsNoteOff = everyNoteOnHasItsNoteOff && ok;
            }
        }
    }

    running = false;
    audio.join();

    EXPECT_TRUE (everyNoteOnHasItsNoteOff);
}
} // namespace orvo
