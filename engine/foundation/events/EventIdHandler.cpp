/*
 * Numbers the notes of the master buffer block by block and finds for a note-off the note-on it
 * ends. A real note-on is kept in a table by channel and note number, or in an overlapping list
 * when its place is taken; note-offs look in the table first and in the list second. Script-made
 * note-ons live in a separate ring but draw their ids from the same counter. Choke messages travel
 * over a list of weak references and carry the block index that handleEventIds() advances.
 */
#include "engine/foundation/events/EventIdHandler.h"
#include "engine/foundation/helpers/AudioHotPath.h"

namespace orvo
{

namespace
{
    // With a power of two, masking equals the remainder: id 16385 lands in place 1, as id 1 does.
    constexpr int artificialSlotMask = EventIdHandler::numArtificialEvents - 1;
    static_assert ((EventIdHandler::numArtificialEvents & artificialSlotMask) == 0, "The ring size must be a power of two");
}

//==============================================================================
EventIdHandler::ChokeListener::~ChokeListener()
{
    // From here on weak references to this listener yield null, so the loops over the list skip it
    // even while its registration remains.
    masterReference.clear();
}

//==============================================================================
EventIdHandler::EventIdHandler (OrvoEventBuffer& masterBufferToUse)
    : masterBuffer (masterBufferToUse),
      artificialEvents ((size_t) numArtificialEvents, true)
{
}

EventIdHandler::~EventIdHandler() = default;

//==============================================================================
ORVO_AUDIO_HOT_PATH void EventIdHandler::handleEventIds() noexcept
{
    // Advanced before the listeners are told, so getBlockIndex() already names the new block
    // inside chokeBlockStarted().
    ++blockIndex;

    for (int i = 0; i < chokeListeners.size(); ++i)
    {
        const auto reference = chokeListeners.getReference (i);

        if (auto* listener = reference.get())
            listener->chokeBlockStarted();
    }
    OrvoEventBuffer::Iterator it (masterBuffer);

    while (auto* e = it.getNextEventPointer (false, false))
    {
        // The events are changed in place and in buffer order: a note-off can only find note-ons
        // that were handled before it.
        if (e->isAllNotesOff())
            moveHeldNotesToOverlappingList();
        else if (e->isNoteOn())
            handleNoteOn (*e);
        else if (e->isNoteOff())
            handleNoteOff (*e);
    }
}

// Searches in the same order as handleNoteOff(), table before list, but leaves the records where
// they are.
std::uint16_t EventIdHandler::getEventIdForNoteOff (const OrvoEvent& noteOff) const noexcept
{
    // Such a number cannot index the tables, so only an id that the artificial note-off carries
    // itself can answer.
    if (! hasValidNoteNumber (noteOff))
        return noteOff.isArtificial() ? noteOff.getEventId() : (std::uint16_t) 0;

    if (noteOff.isArtificial())
    {
        if (noteOff.getEventId() != 0)
            return noteOff.getEventId();

        // Without an id of its own, the note-off gets the id stored last for its channel and note.
        // Channel 16 uses row 0 here, unlike in getChannelIndex().
        return lastArtificialEventIds[noteOff.getChannel() & 0xF][noteOff.getNoteNumber()];
    }

    const auto& slot = realNoteOns[getChannelIndex (noteOff)][noteOff.getNoteNumber()];

    if (! slot.isEmpty())
        return slot.getEventId();

    const auto index = findOverlappingNoteOn (noteOff);

    if (index >= 0)
        return overlappingNoteOns[index].getEventId();

    return 0;
}

//==============================================================================
void EventIdHandler::pushArtificialNoteOn (OrvoEvent& noteOn) noexcept
{
    // The id must be set before storing, because the ring place is computed from it.
    noteOn.setEventId (currentEventId);
    storeArtificialNoteOn (noteOn);
    ++currentEventId;
}

void EventIdHandler::storeArtificialNoteOn (const OrvoEvent& noteOn) noexcept
{
    artificialEvents[noteOn.getEventId() & artificialSlotMask] = noteOn;

    if (hasValidNoteNumber (noteOn))
        lastArtificialEventIds[noteOn.getChannel() & 0xF][noteOn.getNoteNumber()] = noteOn.getEventId();
}

OrvoEvent EventIdHandler::popNoteOnFromEventId (int eventId) noexcept
{
    auto& slot = artificialEvents[eventId & artificialSlotMask];
    // The copy is taken first because slot refers to the ring itself and is emptied next.
    const auto e = slot;
    slot.clear();
    return e;
}

bool EventIdHandler::isArtificialEventActive (int eventId) const noexcept
{
    return ! artificialEvents[eventId & artificialSlotMask].isEmpty();
}

bool EventIdHandler::holdsArtificialNoteOn (int eventId) const noexcept
{
    // Ids 5 and 16389 share place 5, so an occupied place proves nothing until the full id is
    // compared.
    const auto& stored = artificialEvents[eventId & artificialSlotMask];
    return ! stored.isEmpty() && (int) stored.getEventId() == eventId;
}

//==============================================================================
void EventIdHandler::addChokeListener (ChokeListener* listener)
{
    if (listener != nullptr)
        chokeListeners.addIfNotAlreadyThere (listener);
}

void EventIdHandler::removeChokeListener (ChokeListener* listener)
{
    if (listener != nullptr)
        chokeListeners.removeAllInstancesOf (listener);
}

int EventIdHandler::sendChokeMessage (ChokeListener* source, const OrvoEvent& event)
{
    if (source == nullptr)
        return -1;

    const auto group = source->getChokeGroup();

    if (group == 0)
        return -1;

    int firstLaterNote = -1;

    for (int i = 0; i < chokeListeners.size(); ++i)
    {
        // a copy of the reference keeps its shared holder alive during the call
        const auto reference = chokeListeners.getReference (i);

        if (auto* listener = reference.get())
        {
            if (listener != source && listener->getChokeGroup() == group)
            {
                const auto later = listener->chokeMessageSentAt (event.getTimeStamp(), blockIndex);

                // Keeps the earliest answer and passes over -1: answers of 96, -1 and 32 give 32.
                if (later >= 0 && (firstLaterNote < 0 || later < firstLaterNote))
                    firstLaterNote = later;
            }
        }
    }

    return firstLaterNote;
}

//==============================================================================
int EventIdHandler::getChannelIndex (const OrvoEvent& e) noexcept
{
    // Channels 1 to 16 become rows 0 to 15; a channel outside that range is clamped to the nearest
    // row, so the index stays inside the table.
    return juce::jlimit (0, numChannels - 1, e.getChannel() - 1);
}

bool EventIdHandler::hasValidNoteNumber (const OrvoEvent& e) noexcept
{
    // A number byte written directly may exceed the tables' 128 columns.
    return e.getNoteNumber() < numNotes;
}

void EventIdHandler::appendOverlappingNoteOn (const OrvoEvent& noteOn) noexcept
{
    // On a full list the record lands in the spare slot and is not counted.
    overlappingNoteOns[numOverlappingNoteOns] = noteOn;
    // The count stops at 255, so the highest index ever written is 255, the last of the 256 slots.
    numOverlappingNoteOns = juce::jmin (numOverlappingNoteOns + 1, maxOverlappingNoteOns);
}

void EventIdHandler::removeOverlappingNoteOn (int index) noexcept
{
    jassert (juce::isPositiveAndBelow (index, numOverlappingNoteOns));

    // Fills the gap with the last record instead of shifting the rest, so the list does not keep
    // its order. Removing index 1 of 4 moves record 3 to index 1 and leaves a count of 3.
    const auto last = numOverlappingNoteOns - 1;
    overlappingNoteOns[index] = overlappingNoteOns[last];
    overlappingNoteOns[last].clear();
    numOverlappingNoteOns = last;
}

int EventIdHandler::findOverlappingNoteOn (const OrvoEvent& noteOff) const noexcept
{
    // Stops at the count, so a record in the spare slot is never found.
    for (int i = 0; i < numOverlappingNoteOns; ++i)
    {
        const auto& candidate = overlappingNoteOns[i];

        if (candidate.getNoteNumber() == noteOff.getNoteNumber()
             && candidate.getChannel() == noteOff.getChannel())
            return i;
    }

    return -1;
}

bool EventIdHandler::overlappingListContains (const OrvoEvent& noteOn) const noexcept
{
    for (int i = 0; i < numOverlappingNoteOns; ++i)
        if (overlappingNoteOns[i] == noteOn)
            return true;

    return false;
}

void EventIdHandler::moveHeldNotesToOverlappingList() noexcept
{
    // The held notes keep their ids for the note-offs that may still come.
    for (auto& channelRow : realNoteOns)
    {
        for (auto& slot : channelRow)
        {
            if (slot.isEmpty())
                continue;

            // Keeps a record that is already listed from taking a second place in the limited
            // list.
            if (! overlappingListContains (slot))
                appendOverlappingNoteOn (slot);

            // Frees the place, so the next note-on of this key goes into the table again.
            slot.clear();
        }
    }
}

void EventIdHandler::handleNoteOn (OrvoEvent& noteOn) noexcept
{
    noteOn.setEventId (currentEventId++);

    // The note-on keeps its new id but is not remembered, so no later note-off can be matched to
    // it through the tables.
    if (! hasValidNoteNumber (noteOn))
        return;

    auto& slot = realNoteOns[getChannelIndex (noteOn)][noteOn.getNoteNumber()];

    // Two note-ons of one key with ids 7 and 8 put 7 in the table and 8 in the list; the first
    // note-off then gets 7 and the second 8.
    if (slot.isEmpty())
        slot = noteOn;
    else
        appendOverlappingNoteOn (noteOn);
}

void EventIdHandler::handleNoteOff (OrvoEvent& noteOff) noexcept
{
    if (hasValidNoteNumber (noteOff))
    {
        auto& slot = realNoteOns[getChannelIndex (noteOff)][noteOff.getNoteNumber()];

        if (! slot.isEmpty())
        {
            noteOff.setEventId (slot.getEventId());
            // The note-off takes over the transposition of its note-on, so both refer to the same
            // shifted note. This has to happen before the slot is cleared.
            noteOff.setTransposeAmount (slot.getTransposeAmount());
            slot.clear();
            return;
        }

        const auto index = findOverlappingNoteOn (noteOff);

        if (index >= 0)
        {
            noteOff.setEventId (overlappingNoteOns[index].getEventId());
            noteOff.setTransposeAmount (overlappingNoteOns[index].getTransposeAmount());
            // Comes last, because removal overwrites the record at this index from which the id
            // and transposition were just read.
            removeOverlappingNoteOn (index);
            return;
        }
    }

    // a note-off without a note-on: no voice may react to it
    noteOff.setEventId (currentEventId++);
    noteOff.ignoreEvent (true);
}

} // namespace orvo
