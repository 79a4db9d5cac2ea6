/*
 * Checks how note-ons receive event ids and how note-offs find them again. The fixture fills a
 * master buffer, lets the handler rewrite the events in place and returns copies, so a test can
 * follow a key over several blocks. Artificial notes bypass that buffer: they are pushed, stored,
 * looked up and popped on the handler directly, but pushed ones draw from the same id counter as
 * real note-ons. The last test covers choke messages between registered listeners.
 */
#include "engine/foundation/events/EventIdHandler.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using orvo::EventIdHandler;
using orvo::OrvoEvent;
using orvo::OrvoEventBuffer;
using Type = OrvoEvent::Type;

namespace
{
    OrvoEvent noteOn (int number, int channel = 1)    { return OrvoEvent (Type::NoteOn, number, 100, channel); }
    OrvoEvent noteOff (int number, int channel = 1)   { return OrvoEvent (Type::NoteOff, number, 0, channel); }

    /** The master buffer and its handler, as the main controller owns them. */
    class EventIdHandlerTest : public ::testing::Test
    {
    protected:
        /** Runs one block: fills the master buffer in order and assigns the ids. */
        std::vector<OrvoEvent> processBlock (std::initializer_list<OrvoEvent> events)
        {
            master.clear();

            // Inserting at the end keeps the events in the order listed, which decides which id
            // each one gets.
            for (const auto& e : events)
                master.insertEventAtPosition (e, master.getNumUsed());

            // The handler takes no buffer here: it works on the master buffer it was constructed
            // with, so the events must be in place before this call.
            handler->handleEventIds();

            std::vector<OrvoEvent> result;

            for (int i = 0; i < master.getNumUsed(); ++i)
                result.push_back (master.getEvent (i));

            return result;
        }

        // Sends a block of one event, so index 0 is that event after the ids were assigned. Notes
        // stay held between calls because the handler outlives the block.
        int processNoteOn (int number, int channel = 1)     { return processBlock ({ noteOn (number, channel) })[0].getEventId(); }
        OrvoEvent processNoteOff (int number, int channel = 1) { return processBlock ({ noteOff (number, channel) })[0]; }

        // Must be declared before the handler: members are initialised in declaration order, and
        // the handler is constructed with this buffer.
        OrvoEventBuffer master;
        std::unique_ptr<EventIdHandler> handler = std::make_unique<EventIdHandler> (master);
    };
}

TEST_F (EventIdHandlerTest, NoteOffTakesTheIdAndTransposeOfItsNoteOn)
{
    // The transpose amount is set on the note-on alone, so the 5 found on the note-off must have
    // been copied by the handler.
    auto transposed = noteOn (60);
    transposed.setTransposeAmount (5);

    const auto block = processBlock ({ transposed, noteOn (62), noteOff (60), noteOff (62) });

    EXPECT_EQ (block[0].getEventId(), 1);
    EXPECT_EQ (block[1].getEventId(), 2);
    EXPECT_EQ (block[2].getEventId(), 1);
    EXPECT_EQ (block[2].getTransposeAmount(), 5);
    EXPECT_EQ (block[3].getEventId(), 2);
    EXPECT_FALSE (block[2].isIgnored());
}

TEST_F (EventIdHandlerTest, RepeatedNoteOnsOnAHeldKeyEndInTheirOrder)
{
    // Note-offs on one key are matched first in, first out: with ids 1 and 2 held, the first
    // note-off takes 1 and the second takes 2.
    const auto block = processBlock ({ noteOn (60), noteOn (60), noteOff (60), noteOff (60) });

    const auto first = block[0].getEventId();
    EXPECT_EQ (block[1].getEventId(), first + 1);
    EXPECT_EQ (block[2].getEventId(), first);
    EXPECT_EQ (block[3].getEventId(), first + 1);
}

TEST_F (EventIdHandlerTest, NotesOnDifferentChannelsAreSeparate)
{
    const auto a = processNoteOn (60, 1);
    const auto b = processNoteOn (60, 2);

    // The releases come in the opposite order to the note-ons, so matching by key number alone
    // would return the wrong id.
    EXPECT_EQ (processNoteOff (60, 2).getEventId(), b);
    EXPECT_EQ (processNoteOff (60, 1).getEventId(), a);
}

TEST_F (EventIdHandlerTest, NoteOffWithoutNoteOnGetsAFreshIdAndIsIgnored)
{
    const auto held = processNoteOn (60);
    const auto orphan = processNoteOff (61);

    // An unmatched note-off uses up an id as well: the held note has 1, the orphan 2 and the next
    // note-on 3.
    EXPECT_EQ (orphan.getEventId(), held + 1);
    EXPECT_TRUE (orphan.isIgnored());
    EXPECT_EQ (processNoteOn (62), held + 2);
}

TEST_F (EventIdHandlerTest, HeldNotesKeepTheirIdsAcrossAllNotesOff)
{
    const auto held = processNoteOn (60);
    const auto heldOnOtherChannel = processNoteOn (60, 3);

    // The all-notes-off message gets no id of its own and leaves the notes held so far findable
    // for their later note-offs.
    const auto block = processBlock ({ OrvoEvent (Type::AllNotesOff, 0, 0, 1), noteOn (60) });
    EXPECT_TRUE (block[0].isAllNotesOff());
    EXPECT_EQ (block[0].getEventId(), 0);

    const auto restruck = block[1].getEventId();

    // the re-struck key took the free slot, so its note-off ends it first
    EXPECT_EQ (processNoteOff (60).getEventId(), restruck);
    EXPECT_EQ (processNoteOff (60).getEventId(), held);
    EXPECT_EQ (processNoteOff (60, 3).getEventId(), heldOnOtherChannel);
    // Both notes of this key on channel 1 have been ended by now, so a third note-off finds
    // nothing.
    EXPECT_TRUE (processNoteOff (60).isIgnored());
}

TEST_F (EventIdHandlerTest, RepeatedAllNotesOffDoesNotDuplicateHeldNotes)
{
    const auto held = processNoteOn (60);
    // If the second message stored the held note again, the second note-off below would still find
    // a match instead of being ignored.
    processBlock ({ OrvoEvent (Type::AllNotesOff, 0, 0, 1), OrvoEvent (Type::AllNotesOff, 0, 0, 1) });

    EXPECT_EQ (processNoteOff (60).getEventId(), held);
    EXPECT_TRUE (processNoteOff (60).isIgnored());
}

TEST_F (EventIdHandlerTest, OverlappingListDropsNoteOnsBeyondItsCapacity)
{
    // one note-on takes the key's slot, the next 255 fill the list, the last one is dropped
    const int numNoteOns = 1 + EventIdHandler::maxOverlappingNoteOns + 1;

    // Each note-on comes in a block of its own, so the overlap list has to persist between blocks.
    for (int i = 0; i < numNoteOns; ++i)
        processNoteOn (60);

    // The first 256 note-offs find a stored note-on. The one after the loop belongs to the dropped
    // note-on and is ignored.
    for (int i = 0; i < numNoteOns - 1; ++i)
        EXPECT_FALSE (processNoteOff (60).isIgnored()) << i;

    EXPECT_TRUE (processNoteOff (60).isIgnored());
}

TEST_F (EventIdHandlerTest, OtherKindsKeepTheirIds)
{
    auto controller = OrvoEvent (Type::Controller, 1, 64, 1);
    controller.setEventId (42);

    const auto block = processBlock ({ controller, OrvoEvent (Type::PitchBend, 0, 64, 1) });

    EXPECT_EQ (block[0].getEventId(), 42);
    EXPECT_EQ (block[1].getEventId(), 0);
    // The controller and the pitch bend did not advance the counter, so the first note-on still
    // gets id 1.
    EXPECT_EQ (processNoteOn (60), 1);
}

TEST_F (EventIdHandlerTest, NoteNumbersBeyondTheTablesGetIdsWithoutTouchingThem)
{
    // Note numbers 200 and 255 lie above the MIDI limit of 127. The events still draw ids 1 and 2,
    // but nothing is stored, so the note-off is ignored and the lookup below returns 0, its result
    // for no match.
    const auto block = processBlock ({ OrvoEvent (Type::NoteOn, 200, 100, 1), OrvoEvent (Type::NoteOff, 255, 0, 16) });

    EXPECT_EQ (block[0].getEventId(), 1);
    EXPECT_EQ (block[1].getEventId(), 2);
    EXPECT_TRUE (block[1].isIgnored());
    EXPECT_EQ (handler->getEventIdForNoteOff (OrvoEvent (Type::NoteOff, 200, 0, 1)), 0);
}

TEST_F (EventIdHandlerTest, NoteOffLookupFindsRealAndArtificialNoteOnsWithoutChangingThem)
{
    const auto real = processNoteOn (60);
    processNoteOn (60);

    EXPECT_EQ (handler->getEventIdForNoteOff (noteOff (60)), real);
    // Asking twice gives the same id, so the lookup doesn't consume the note-on, unlike a note-off
    // that runs through a block.
    EXPECT_EQ (handler->getEventIdForNoteOff (noteOff (60)), real);
    EXPECT_EQ (handler->getEventIdForNoteOff (noteOff (61)), 0);

    auto artificialOn = noteOn (64, 16);
    // The push writes the new id into the event passed in, which is why the test can read it back
    // from artificialOn.
    handler->pushArtificialNoteOn (artificialOn);

    auto artificialOff = noteOff (64, 16);
    // Without this mark the lookup would search the real note-ons, where key 64 was never played.
    artificialOff.setArtificial();
    EXPECT_EQ (handler->getEventIdForNoteOff (artificialOff), artificialOn.getEventId());

    // channel 16 shares its row with channel index 0
    artificialOff.setChannel (0);
    EXPECT_EQ (handler->getEventIdForNoteOff (artificialOff), artificialOn.getEventId());

    // An event that already carries an id gets that id back, without a search for a matching
    // note-on.
    artificialOff.setEventId (1234);
    EXPECT_EQ (handler->getEventIdForNoteOff (artificialOff), 1234);
}

TEST_F (EventIdHandlerTest, ArtificialNoteOnsAreKeptUntilPopped)
{
    auto first = noteOn (60);
    handler->pushArtificialNoteOn (first);
    auto second = noteOn (61);
    handler->pushArtificialNoteOn (second);

    EXPECT_EQ (second.getEventId(), first.getEventId() + 1);
    EXPECT_TRUE (handler->isArtificialEventActive (first.getEventId()));

    EXPECT_EQ (handler->popNoteOnFromEventId (first.getEventId()), first);
    EXPECT_FALSE (handler->isArtificialEventActive (first.getEventId()));
    // A pop empties the slot, so a second pop of the same id gives an empty event.
    EXPECT_TRUE (handler->popNoteOnFromEventId (first.getEventId()).isEmpty());

    // a stored note-on keeps its id and doesn't advance the counter
    auto stored = noteOn (70);
    stored.setEventId (500);
    handler->storeArtificialNoteOn (stored);
    EXPECT_TRUE (handler->isArtificialEventActive (500));

    auto next = noteOn (62);
    handler->pushArtificialNoteOn (next);
    // The counter goes on from the last pushed id, not from the stored 500.
    EXPECT_EQ (next.getEventId(), second.getEventId() + 1);
}

TEST_F (EventIdHandlerTest, ArtificialSlotIsOverwrittenByTheIdOneRingHigher)
{
    auto older = noteOn (60);
    older.setEventId (3);
    handler->storeArtificialNoteOn (older);

    auto newer = noteOn (72);
    // Slots are chosen by the id modulo the ring size, so this id falls on the slot of id 3.
    newer.setEventId (3 + EventIdHandler::numArtificialEvents);
    handler->storeArtificialNoteOn (newer);

    // The pop doesn't compare ids: asking for 3 returns whatever event holds the slot, here the
    // newer one.
    EXPECT_EQ (handler->popNoteOnFromEventId (3), newer);
}

TEST_F (EventIdHandlerTest, CurrentIdWrapsToZeroWhichIsThenAValidId)
{
    auto e = noteOn (60);

    // Ids start at 1 and have 16 bits, so 65535 pushes bring the counter to its highest value and
    // the next event wraps to 0.
    for (int i = 1; i <= 65535; ++i)
        handler->pushArtificialNoteOn (e);

    EXPECT_EQ (e.getEventId(), 65535);
    EXPECT_EQ (processNoteOn (61), 0);
    EXPECT_EQ (processNoteOff (61).getEventId(), 0);
    EXPECT_EQ (processNoteOn (62), 1);
}

//==============================================================================
namespace
{
    // Counts the choke messages it receives, so a test can tell a missing call from a repeated
    // one.
    struct CountingChokeListener : public EventIdHandler::ChokeListener
    {
        explicit CountingChokeListener (int group)  { setChokeGroup (group); }
        void chokeMessageSent() override            { ++numChokes; }

        int numChokes = 0;
    };
}

TEST_F (EventIdHandlerTest, ChokeMessagesReachOtherLiveListenersOfTheSameGroup)
{
    CountingChokeListener sender (2), sameGroup (2), otherGroup (3), noGroup (0), removed (2);
    // Held by pointer so that it can be destroyed while still registered. The handler must then
    // skip it instead of calling a dead object.
    auto destroyed = std::make_unique<CountingChokeListener> (2);

    // sameGroup is registered twice on purpose, yet must be notified once.
    for (auto* l : std::initializer_list<EventIdHandler::ChokeListener*> { &sender, &sameGroup, &sameGroup, &otherGroup,
                                                                           &noGroup, &removed, destroyed.get() })
        handler->addChokeListener (l);

    handler->removeChokeListener (&removed);
    destroyed.reset();

    handler->sendChokeMessage (&sender, noteOn (60));

    EXPECT_EQ (sender.numChokes, 0);
    EXPECT_EQ (sameGroup.numChokes, 1);
    EXPECT_EQ (otherGroup.numChokes, 0);
    EXPECT_EQ (noGroup.numChokes, 0);
    EXPECT_EQ (removed.numChokes, 0);

    // Group 0 means no group: two listeners with 0 don't choke each other, and the count of
    // sameGroup stays at 1 from the first message.
    CountingChokeListener ungroupedSender (0);
    handler->addChokeListener (&ungroupedSender);
    handler->sendChokeMessage (&ungroupedSender, noteOn (60));

    EXPECT_EQ (noGroup.numChokes, 0);
    EXPECT_EQ (sameGroup.numChokes, 1);
}
