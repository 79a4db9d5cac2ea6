/*
 * Checks the fixed-size event buffer, which keeps events ordered by timestamp when they are added
 * normally but also allows inserts at a chosen position. Small helpers build buffers from
 * timestamps and read back timestamps or note numbers, the latter serving as labels that reveal
 * the order of equal timestamps. The tests cover adding, MIDI import, raster alignment, moving
 * events between buffers, timestamp arithmetic, sorting and iteration. Several also check that
 * slots past the content are empty again, since equality and later reads could otherwise show
 * stale events.
 */
#include "engine/foundation/events/OrvoEventBuffer.h"

#include <gtest/gtest.h>

#include <vector>

using orvo::OrvoEvent;
using orvo::OrvoEventBuffer;
using Type = OrvoEvent::Type;

namespace
{
    OrvoEvent noteAt (int timeStamp, int number = 60)
    {
        OrvoEvent e (Type::NoteOn, number, 100, 1);
        e.setTimeStamp (timeStamp);
        return e;
    }

    // Numbers the notes in the order they are added, so numbersOf shows where each arrival ended
    // up after sorting.
    OrvoEventBuffer bufferWith (std::initializer_list<int> timeStamps)
    {
        OrvoEventBuffer b;
        int number = 0;

        for (auto t : timeStamps)
            b.addEvent (noteAt (t, number++));

        return b;
    }

    std::vector<int> timeStampsOf (const OrvoEventBuffer& b)
    {
        std::vector<int> result;

        for (int i = 0; i < b.getNumUsed(); ++i)
            result.push_back (b.getEvent (i).getTimeStamp());

        return result;
    }

    std::vector<int> numbersOf (const OrvoEventBuffer& b)
    {
        std::vector<int> result;

        for (int i = 0; i < b.getNumUsed(); ++i)
            result.push_back (b.getEvent (i).getNoteNumber());

        return result;
    }

    // Timestamps rise with the index, so each event is appended. The modulo keeps note numbers
    // within 0..127.
    void fill (OrvoEventBuffer& b, int numEvents)
    {
        for (int i = 0; i < numEvents; ++i)
            b.addEvent (noteAt (i, i % 128));
    }
}

TEST (OrvoEventBuffer, SortedInsertKeepsArrivalOrderAmongEqualTimeStamps)
{
    const auto b = bufferWith ({ 5, 3, 5, 3 });

    EXPECT_EQ (timeStampsOf (b), (std::vector<int> { 3, 3, 5, 5 }));
    // Arrivals 1 and 3 share timestamp 3, and arrivals 0 and 2 share timestamp 5. Within each pair
    // the earlier arrival stays in front.
    EXPECT_EQ (numbersOf (b), (std::vector<int> { 1, 3, 0, 2 }));
    EXPECT_TRUE (b.timeStampsAreSorted());
}

TEST (OrvoEventBuffer, FullBufferDropsFurtherEventsSilently)
{
    OrvoEventBuffer b;
    fill (b, OrvoEventBuffer::bufferSize);
    const auto full = b;

    // Timestamp 0 would sort near the front and position 0 would shift everything, so an insert
    // that pushed out the last event would show in the comparison with the copy.
    b.addEvent (noteAt (0, 99));
    b.insertEventAtPosition (noteAt (0, 99), 0);
    b.addEvent (juce::MidiMessage::noteOn (1, 99, (juce::uint8) 1), 0);

    EXPECT_EQ (b.getNumUsed(), OrvoEventBuffer::bufferSize);
    EXPECT_EQ (b, full);
}

TEST (OrvoEventBuffer, PositionalInsertMovesLaterRecordsUpAndStaysInsideTheContent)
{
    auto b = bufferWith ({ 0, 10, 20 });

    b.insertEventAtPosition (noteAt (5, 50), 1);
    EXPECT_EQ (numbersOf (b), (std::vector<int> { 0, 50, 1, 2 }));

    // a position past the content appends instead of leaving a gap; a negative one prepends
    b.insertEventAtPosition (noteAt (30, 51), 100);
    b.insertEventAtPosition (noteAt (0, 52), -4);
    EXPECT_EQ (numbersOf (b), (std::vector<int> { 52, 0, 50, 1, 2, 51 }));

    OrvoEventBuffer empty;
    empty.insertEventAtPosition (noteAt (7), 3);
    EXPECT_EQ (timeStampsOf (empty), (std::vector<int> { 7 }));
}

TEST (OrvoEventBuffer, MidiImportReplacesContentInBufferOrderAndSkipsUnsupportedMessages)
{
    // The three old events outnumber the two that are imported, so the check of index 2 below
    // proves that the leftover slot was emptied.
    auto b = bufferWith ({ 1, 2, 3 });

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 17);
    // The system exclusive message and the clock have no event type here, so the import leaves
    // them out without leaving gaps.
    midi.addEvent (juce::MidiMessage::createSysExMessage ("a long system exclusive message", 31), 20);
    midi.addEvent (juce::MidiMessage::midiClock(), 21);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 40);

    b.addEvents (midi);

    ASSERT_EQ (b.getNumUsed(), 2);
    EXPECT_TRUE (b.getEvent (0).isNoteOn());
    EXPECT_TRUE (b.getEvent (1).isNoteOff());
    EXPECT_EQ (timeStampsOf (b), (std::vector<int> { 17, 40 }));
    EXPECT_TRUE (b.getEvent (2).isEmpty());
}

TEST (OrvoEventBuffer, MidiImportKeepsTheFirst256Messages)
{
    juce::MidiBuffer midi;

    for (int i = 0; i < 300; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, i % 128, (juce::uint8) 100), i);

    OrvoEventBuffer b;
    b.addEvents (midi);

    ASSERT_EQ (b.getNumUsed(), OrvoEventBuffer::bufferSize);
    // Timestamps equal the message index, so 255 in the last slot shows that the first messages
    // were kept and the later 44 dropped.
    EXPECT_EQ (b.getEvent (255).getTimeStamp(), 255);
}

TEST (OrvoEventBuffer, MidiMessageIsStampedWithItsSamplePosition)
{
    OrvoEventBuffer b;
    b.addEvent (noteAt (10));
    // The sample position 4 replaces the message's own time of 1000 and also decides the sorting,
    // which puts this event before the note at 10.
    b.addEvent (juce::MidiMessage::controllerEvent (2, 7, 90).withTimeStamp (1000.0), 4);
    // Unlike the import of a whole MIDI buffer, adding a single unsupported message stores an
    // empty event that still has its timestamp.
    b.addEvent (juce::MidiMessage::midiClock(), 20);

    ASSERT_EQ (b.getNumUsed(), 3);
    EXPECT_TRUE (b.getEvent (0).isController());
    EXPECT_EQ (b.getEvent (0).getTimeStamp(), 4);
    EXPECT_TRUE (b.getEvent (2).isEmpty());
    EXPECT_EQ (b.getEvent (2).getTimeStamp(), 20);
}

TEST (OrvoEventBuffer, RasterSnapsToNearestMultipleOfEightBelowTheBlockEnd)
{
    auto b = bufferWith ({ 3, 4, 5, 509, 511 });
    // getEvent returns a copy here, so marking the event as ignored takes a pop and a new insert.
    auto e = b.getEvent (4);
    b.popEvent (4);
    e.ignoreEvent (true);
    b.addEvent (e);

    b.alignEventsToRaster (512);

    // A tie goes down: 4 becomes 0, while 5 becomes 8. The nearest multiple for 509 and 511 is
    // 512, which lies outside the block, so they go to 504. Ignored events are aligned too.
    EXPECT_EQ (timeStampsOf (b), (std::vector<int> { 0, 0, 8, 504, 504 }));
    EXPECT_TRUE (b.getEvent (4).isIgnored());

    auto single = bufferWith ({ 2 });
    // Even a block of length 0 must not give a negative timestamp.
    single.alignEventsToRaster (0);
    EXPECT_EQ (single.getEvent (0).getTimeStamp(), 0);
}

TEST (OrvoEventBuffer, RasterGivesMultiplesOfEightForAnyBlockLengthAndLeavesOrderAlone)
{
    for (const int length : { 8, 13, 64, 509, 512, 1300 })
    {
        OrvoEventBuffer b;
        int number = 0;

        // The step grows with the length so that the events fit the buffer: 1300 samples use a
        // step of 9 and give 145 events, where a step of 3 would give 434.
        for (int t = 0; t < length; t += 3 + length / 200)
            b.addEvent (noteAt (t, number++));

        b.alignEventsToRaster (length);

        int previous = 0;

        for (const auto t : timeStampsOf (b))
        {
            EXPECT_EQ (t % OrvoEventBuffer::rasterSize, 0) << "block of " << length;
            EXPECT_LT (t, length);
            // Rounding may make timestamps equal but must not reverse them, so the buffer stays
            // sorted without another sort.
            EXPECT_GE (t, previous) << "block of " << length;
            previous = t;
        }
    }

    OrvoEventBuffer empty;
    empty.alignEventsToRaster (512);
    EXPECT_TRUE (empty.isEmpty());
}

TEST (OrvoEventBuffer, MovesSplitTheBufferAtATimeStamp)
{
    const auto original = bufferWith ({ 0, 64, 128, 200 });

    auto below = original;
    OrvoEventBuffer belowTarget;
    belowTarget.addEvent (noteAt (32, 99));
    // The limit is exclusive: 64 moves and 128 stays. Moved events are sorted into the target,
    // which is why 32 ends up between 0 and 64.
    below.moveEventsBelow (belowTarget, 128);

    EXPECT_EQ (timeStampsOf (below), (std::vector<int> { 128, 200 }));
    EXPECT_TRUE (below.getEvent (2).isEmpty());
    EXPECT_TRUE (below.getEvent (3).isEmpty());
    EXPECT_EQ (timeStampsOf (belowTarget), (std::vector<int> { 0, 32, 64 }));

    auto above = original;
    OrvoEventBuffer aboveTarget;
    // Here the limit is inclusive, so 128 moves. The two moves with the same limit therefore split
    // a buffer without losing or doubling an event.
    above.moveEventsAbove (aboveTarget, 128);

    EXPECT_EQ (timeStampsOf (above), (std::vector<int> { 0, 64 }));
    EXPECT_TRUE (above.getEvent (2).isEmpty());
    EXPECT_EQ (timeStampsOf (aboveTarget), (std::vector<int> { 128, 200 }));

    auto untouched = original;
    OrvoEventBuffer unusedTarget;
    // No timestamp reaches 201 and none lies below 0, so neither call may change anything.
    untouched.moveEventsAbove (unusedTarget, 201);
    untouched.moveEventsBelow (unusedTarget, 0);
    EXPECT_EQ (untouched, original);
    EXPECT_TRUE (unusedTarget.isEmpty());
}

TEST (OrvoEventBuffer, MovesIntoAFullTargetDropTheRecords)
{
    OrvoEventBuffer full;
    fill (full, OrvoEventBuffer::bufferSize);
    const auto fullBefore = full;

    auto source = bufferWith ({ 0, 300 });
    // The first call takes timestamp 0 and the second takes 300. Both events leave the source even
    // though the target has no room for them.
    source.moveEventsBelow (full, 100);
    source.moveEventsAbove (full, 100);

    EXPECT_TRUE (source.isEmpty());
    EXPECT_EQ (full, fullBefore);
}

TEST (OrvoEventBuffer, PopRemovesAndShiftsAndIgnoresIndexesOutsideTheContent)
{
    auto b = bufferWith ({ 1, 2, 3 });

    EXPECT_EQ (b.popEvent (1).getTimeStamp(), 2);
    EXPECT_EQ (timeStampsOf (b), (std::vector<int> { 1, 3 }));
    EXPECT_TRUE (b.getEvent (2).isEmpty());

    // After the pop two events remain, so index 2 is the first one past the content, and 256 lies
    // past the whole array.
    for (auto index : { -1, 2, 256 })
        EXPECT_TRUE (b.popEvent (index).isEmpty()) << index;

    EXPECT_EQ (b.getNumUsed(), 2);
}

TEST (OrvoEventBuffer, GetEventOutsideTheArrayGivesAnEmptyRecord)
{
    OrvoEventBuffer b;
    fill (b, OrvoEventBuffer::bufferSize);

    EXPECT_TRUE (b.getEvent (-1).isEmpty());
    EXPECT_TRUE (b.getEvent (256).isEmpty());
    EXPECT_FALSE (b.getEvent (255).isEmpty());
}

TEST (OrvoEventBuffer, TimeStampArithmeticClampsIntoTheValidRange)
{
    auto b = bufferWith ({ 50, 150 });
    // 50 - 100 would be negative and becomes 0, while 150 becomes 50.
    b.subtractFromTimeStamps (100);
    EXPECT_EQ (timeStampsOf (b), (std::vector<int> { 0, 50 }));

    b.multiplyTimeStamps (3);
    EXPECT_EQ (timeStampsOf (b), (std::vector<int> { 0, 150 }));

    // 150 times the largest int doesn't fit an int, so the product has to be formed in a wider
    // type before it is clamped to the upper limit.
    b.multiplyTimeStamps (std::numeric_limits<int>::max());
    EXPECT_EQ (timeStampsOf (b), (std::vector<int> { 0, OrvoEvent::maxTimeStamp }));

    b.multiplyTimeStamps (-1);
    EXPECT_EQ (timeStampsOf (b), (std::vector<int> { 0, 0 }));

    auto negative = bufferWith ({ 10 });
    // Subtracting the lowest int amounts to adding 2^31, which also overflows an int and must end
    // at the upper limit.
    negative.subtractFromTimeStamps (std::numeric_limits<int>::min());
    EXPECT_EQ (negative.getEvent (0).getTimeStamp(), OrvoEvent::maxTimeStamp);
}

TEST (OrvoEventBuffer, SortOrdersByTimeStamp)
{
    OrvoEventBuffer b;

    // Inserting by position doesn't look at timestamps, which is how the buffer gets out of order.
    for (auto t : { 40, 10, 30, 20, 0 })
        b.insertEventAtPosition (noteAt (t), b.getNumUsed());

    EXPECT_FALSE (b.timeStampsAreSorted());
    // The minimum is read from the first event and the maximum from the last, without a search. On
    // this unsorted buffer they give 40 and 0, so they are meaningful only once the timestamps are
    // sorted.
    EXPECT_EQ (b.getMinTimeStamp(), 40);
    EXPECT_EQ (b.getMaxTimeStamp(), 0);

    b.sortTimeStamps();

    EXPECT_EQ (timeStampsOf (b), (std::vector<int> { 0, 10, 20, 30, 40 }));
    EXPECT_EQ (b.getMinTimeStamp(), 0);
    EXPECT_EQ (b.getMaxTimeStamp(), 40);

    const OrvoEventBuffer empty;
    EXPECT_EQ (empty.getMinTimeStamp(), 0);
    EXPECT_EQ (empty.getMaxTimeStamp(), 0);
}

TEST (OrvoEventBuffer, SortKeepsTheOrderOfEventsWithEqualTimeStamps)
{
    // Many records on few timestamps, listed from the latest timestamp down: each timestamp's
    // records are numbered in the order they arrived.
    OrvoEventBuffer b;
    std::vector<int> expected;

    // Timestamp 24 comes first with numbers 90 to 119, and timestamp 0 last with 0 to 29. A stable
    // sort therefore yields 0 to 119 in a row, and any swap among equal timestamps breaks the
    // sequence.
    for (int t = 3; t >= 0; --t)
        for (int i = 0; i < 30; ++i)
            b.insertEventAtPosition (noteAt (t * 8, t * 30 + i), b.getNumUsed());

    for (int n = 0; n < 120; ++n)
        expected.push_back (n);

    b.sortTimeStamps();

    EXPECT_EQ (numbersOf (b), expected);
}

TEST (OrvoEventBuffer, CopyAndAddEventsReproduceAnotherBuffer)
{
    const auto source = bufferWith ({ 0, 8, 16 });

    OrvoEventBuffer copy;
    copy.copyFrom (source);
    EXPECT_EQ (copy, source);

    auto merged = bufferWith ({ 4, 8 });
    merged.addEvents (source);
    // The events are merged by timestamp and duplicates are kept: both events at 8 remain.
    EXPECT_EQ (timeStampsOf (merged), (std::vector<int> { 0, 4, 8, 8, 16 }));
    EXPECT_NE (merged, source);

    copy.clear();
    EXPECT_TRUE (copy.isEmpty());
    EXPECT_TRUE (copy.getEvent (0).isEmpty());
}

TEST (OrvoEventBuffer, IteratorSkipsIgnoredAndArtificialRecordsOnRequest)
{
    auto b = bufferWith ({ 8, 16, 24, 32 });

    // The event at 16 is taken out, marked and added again, and its timestamp brings it back to
    // index 1.
    auto ignored = b.popEvent (1);
    ignored.ignoreEvent (true);
    b.addEvent (ignored);

    // The timer event counts as artificial and shares timestamp 24 with a note, so skipping
    // artificial events removes one of the two entries at 24.
    b.addEvent (OrvoEvent::createTimerEvent (0, 24));

    const struct { bool skipIgnored, skipArtificial; std::vector<int> positions; } cases[] =
    {
        { false, false, { 8, 16, 24, 24, 32 } },
        { true,  false, { 8, 24, 24, 32 } },
        { false, true,  { 8, 16, 24, 32 } },
        { true,  true,  { 8, 24, 32 } },
    };

    for (const auto& c : cases)
    {
        OrvoEventBuffer::Iterator it (b);
        std::vector<int> positions;
        OrvoEvent e;
        int samplePosition = -1;

        while (it.getNextEvent (e, samplePosition, c.skipIgnored, c.skipArtificial))
        {
            EXPECT_EQ (e.getTimeStamp(), samplePosition);
            positions.push_back (samplePosition);
        }

        EXPECT_EQ (positions, c.positions) << c.skipIgnored << c.skipArtificial;
        // An iterator that has reached the end stays there, even when the filters are switched
        // off.
        EXPECT_FALSE (it.getNextEvent (e, samplePosition, false, false));
    }
}

TEST (OrvoEventBuffer, IteratorPointersChangeRecordsInPlaceAndSeeLaterInserts)
{
    auto b = bufferWith ({ 0, 10 });

    OrvoEventBuffer::Iterator it (b);
    int visited = 0;

    while (auto* e = it.getNextEventPointer (false, false))
    {
        // The event is added during the first visit, and the iterator still reaches it, so it must
        // read the current number of events at each step. Timestamp 20 sorts behind both existing
        // events, so the one e points to doesn't move before its velocity is written.
        if (visited++ == 0)
            b.addEvent (noteAt (20, 77));

        e->setVelocity (1);
    }

    EXPECT_EQ (visited, 3);

    const OrvoEventBuffer& readOnly = b;
    OrvoEventBuffer::ConstIterator constIt (readOnly);

    // Finding velocity 1 on each event proves that the pointers referred to the buffer's own
    // events and not to copies.
    while (const auto* e = constIt.getNextEventPointer (false, false))
        EXPECT_EQ (e->getVelocity(), 1);
}
