#pragma once

#include <atomic>

#include "engine/foundation/events/OrvoEventBuffer.h"

namespace orvo
{

/** Gives every note-on of the master event buffer a 16-bit event id and every note-off the
    id of the note-on it ends.

    The main controller owns one, built on its master buffer, and calls handleEventIds() once
    per block. It also keeps the artificial note-ons that scripts create (a ring indexed by
    event id) so that later note-offs, fades and queries find them, and relays choke messages
    between the listeners of one choke group.

    All operations except the listener registration run on the audio thread without
    allocation or locks; the ring is allocated once in the constructor.
*/
class EventIdHandler
{
public:
    /** Something that stops its notes when another member of its choke group starts one. */
    class ChokeListener
    {
    public:
        ChokeListener() = default;
        virtual ~ChokeListener();

        /** Called when another listener of the same choke group sent a choke message. */
        virtual void chokeMessageSent() = 0;

        /** Called for another member's note-on at the timestamp of the block with the index
            (see getBlockIndex()), whatever order the members render in. A listener that
            tells its notes apart ends only those that started before it, and answers the
            timestamp of its first note that starts after it in the same block, which in
            turn chokes the sender's note; -1 when there is none. The default ends every
            note through chokeMessageSent().
        */
        virtual int chokeMessageSentAt (int timestamp, std::uint32_t senderBlock)
        {
            juce::ignoreUnused (timestamp, senderBlock);
            chokeMessageSent();
            return -1;
        }

        /** Called at the start of every block, before any synth renders it. Audio thread. */
        virtual void chokeBlockStarted() {}

        /** 0 means no group. */
        void setChokeGroup (int newGroup) noexcept      { chokeGroup.store (newGroup); }
        int getChokeGroup() const noexcept              { return chokeGroup.load(); }

    private:
        // Set on the message thread, read by the audio thread's choke messages.
        std::atomic<int> chokeGroup { 0 };

        JUCE_DECLARE_WEAK_REFERENCEABLE (ChokeListener)
        JUCE_DECLARE_NON_COPYABLE (ChokeListener)
    };

    //==============================================================================
    static constexpr int numArtificialEvents = 16384;
    static constexpr int numChannels = 16;
    static constexpr int numNotes = 128;

    /** The overlapping note-on list keeps at most this many records (one more slot is spare). */
    static constexpr int maxOverlappingNoteOns = 255;

    /** Keeps a reference to the master buffer; it must outlive this handler. */
    explicit EventIdHandler (OrvoEventBuffer& masterBuffer);
    ~EventIdHandler();

    //==============================================================================
    /** Assigns the event ids of the master buffer's records, front to back, counts the
        block and tells the choke listeners that it starts. Audio thread.
    */
    void handleEventIds() noexcept;

    /** The number of blocks handled so far: it tells the notes of the current block, whose
        timestamps can be compared, from older ones.
    */
    std::uint32_t getBlockIndex() const noexcept        { return blockIndex; }

    /** The id of the note-on that the note-off ends, 0 when none is known. Changes nothing. */
    std::uint16_t getEventIdForNoteOff (const OrvoEvent& noteOff) const noexcept;

    //==============================================================================
    /** Gives the script-made note-on the next event id and keeps it for later lookups. */
    void pushArtificialNoteOn (OrvoEvent& noteOn) noexcept;

    /** Keeps a note-on that already has its id (the current id is not changed). */
    void storeArtificialNoteOn (const OrvoEvent& noteOn) noexcept;

    /** Removes and returns the artificial note-on stored for the id; Empty when none. */
    OrvoEvent popNoteOnFromEventId (int eventId) noexcept;

    bool isArtificialEventActive (int eventId) const noexcept;

    /** True when the note-on stored in the id's place is that id's own: another id shares the
        place (isArtificialEventActive() answers for the place).
    */
    bool holdsArtificialNoteOn (int eventId) const noexcept;

    //==============================================================================
    /** Registers the listener once. The audio thread walks the list every block: the caller
        holds the audio lock.
    */
    void addChokeListener (ChokeListener* listener);

    /** Removes every registration of the listener; same thread rules as addChokeListener(). */
    void removeChokeListener (ChokeListener* listener);

    /** The registered listeners, dead ones included. */
    int getNumChokeListeners() const noexcept                { return chokeListeners.size(); }

    /** Calls every other live listener of the source's choke group with the event's
        timestamp; nothing for group 0. Answers the earliest timestamp of a note that another
        member started after the event in this block (-1 when none): the source's note is
        choked by it. Audio thread.
    */
    int sendChokeMessage (ChokeListener* source, const OrvoEvent& event);

private:
    //==============================================================================
    static int getChannelIndex (const OrvoEvent& e) noexcept;
    static bool hasValidNoteNumber (const OrvoEvent& e) noexcept;

    void appendOverlappingNoteOn (const OrvoEvent& noteOn) noexcept;
    void removeOverlappingNoteOn (int index) noexcept;
    int findOverlappingNoteOn (const OrvoEvent& noteOff) const noexcept;
    bool overlappingListContains (const OrvoEvent& noteOn) const noexcept;

    void moveHeldNotesToOverlappingList() noexcept;
    void handleNoteOn (OrvoEvent& noteOn) noexcept;
    void handleNoteOff (OrvoEvent& noteOff) noexcept;

    //==============================================================================
    juce::Array<juce::WeakReference<ChokeListener>> chokeListeners;

    OrvoEventBuffer& masterBuffer;

    juce::HeapBlock<OrvoEvent> artificialEvents;
    std::uint16_t lastArtificialEventIds[numChannels][numNotes] = {};

    OrvoEvent realNoteOns[numChannels][numNotes];

    std::uint16_t currentEventId = 1;
    std::uint32_t blockIndex = 0;

    OrvoEvent overlappingNoteOns[maxOverlappingNoteOns + 1];
    int numOverlappingNoteOns = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EventIdHandler)
};

} // namespace orvo
