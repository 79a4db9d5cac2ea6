#pragma once

#include "engine/foundation/events/OrvoEvent.h"

#include <array>

namespace lattix
{

class DspNetwork;

/** The voices a polyphonic network renders, each with the event that started it: a host
    routes note-offs, all-notes-off, controllers and the other events through it to those
    voices. A fixed table with one entry per voice, so every call is audio-thread safe.
*/
class VoiceEventStack
{
public:
    /** One entry for each voice a sound generator can play at once. */
    static constexpr int maxEntries = 256;

    /** The count saturates one below the table's size, as the other audio-thread voice lists
        do: a voice started while this many are recorded is started in the network, but not
        recorded.
    */
    static constexpr int maxRecordedVoices = maxEntries - 1;

    /** Records the voice (a voice that is already recorded only takes the new event), then
        resets the voice in the network and hands it the event, with the network's voice index
        set to it.
    */
    void startVoice (DspNetwork& network, int voiceIndex, const orvo::OrvoEvent& e) noexcept;

    /** Only the first part of startVoice(): records the voice without touching a network, for
        a start that the network cannot take (another thread is editing it). The start stays
        owed: the next handOverOwedEvents() or handleOrvoEvent() hands it to the network first.
    */
    void recordVoice (int voiceIndex, const orvo::OrvoEvent& e) noexcept;

    /** For an event the network cannot take (another thread is editing it): a note-off, and
        an all-notes-off as handleOrvoEvent() turns it into note-offs, stay owed to the voices
        they end, which would otherwise never hear their release. Other events are let go.
    */
    void recordMissedEvent (const orvo::OrvoEvent& e) noexcept;

    /** Hands the network what it is owed, as startVoice() and handleOrvoEvent() would have:
        each owing voice's start, then its note-off. Nothing (one comparison) when nothing is
        owed.
    */
    void handOverOwedEvents (DspNetwork& network) noexcept;

    /** Forwards the event by its type, each time with the network's voice index set to the
        voice: a note-off to the voices of its event id; an all-notes-off as a note-off of
        velocity 0 to every voice; a controller, pitch bend or aftertouch to the voices of its
        channel (once without a voice when none is recorded); a note-on to nobody (its voice's
        start hands it over); any other event to every voice.

        What is owed is handed over first (handOverOwedEvents()), so that the event never
        reaches a voice the network has not started. The network may end voices meanwhile (a
        node resets the voice it hears the event in): every voice still gets the event once.

        Returns true for a note-on and when the event reached the network, false when it went
        nowhere.
    */
    bool handleOrvoEvent (DspNetwork& network, const orvo::OrvoEvent& e) noexcept;

    /** Hands the note-off to that voice alone (when it is recorded), with what is owed handed
        over first: for a release that came before the voice was started in the network.
    */
    void releaseVoice (DspNetwork& network, int voiceIndex, const orvo::OrvoEvent& noteOff) noexcept;

    /** Removes the voice's entry: the last entry takes its place. */
    void reset (int voiceIndex) noexcept;

    void clear() noexcept                           { numEntries = 0; numOwing = 0; }
    int size() const noexcept                       { return numEntries; }
    bool containsVoice (int voiceIndex) const noexcept;

private:
    struct Entry
    {
        int voiceIndex = -1;
        orvo::OrvoEvent event;
        bool startOwed = false, noteOffOwed = false;
        orvo::OrvoEvent noteOff;

        bool owes() const noexcept      { return startOwed || noteOffOwed; }
    };

    static void sendToVoice (DspNetwork& network, int voiceIndex, orvo::OrvoEvent e) noexcept;
    static void startInNetwork (DspNetwork& network, int voiceIndex, orvo::OrvoEvent e) noexcept;

    /** Records the voice (or gives its entry the new event) as owing its start or not; a
        note-off it still owed belonged to the note before. Nothing when the table is full.
    */
    void record (int voiceIndex, const orvo::OrvoEvent& e, bool startIsOwed) noexcept;

    /** Changes what the entry owes, keeping the count of owing entries. */
    void setOwed (Entry& entry, bool startOwed, bool noteOffOwed) noexcept;

    std::array<Entry, maxEntries> entries;
    int numEntries = 0;
    int numOwing = 0;
};

} // namespace lattix
