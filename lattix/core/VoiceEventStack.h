#pragma once

#include "engine/foundation/events/OrvoEvent.h"

#include <array>

namespace lattix
{

class DspNetwork;

/** The voices a polyphonic network renders, each with the event that started it: a host
    routes note-offs, all-notes-off and controllers through it to those voices. A fixed table,
    so every call is audio-thread safe.
*/
class VoiceEventStack
{
public:
    static constexpr int maxEntries = 256;

    /** Records the voice (the table keeps at most 255 entries), then resets the voice in the
        network and hands it the event, with the network's voice index set to it.
    */
    void startVoice (DspNetwork& network, int voiceIndex, const orvo::OrvoEvent& e) noexcept;

    /** A note-off reaches the voices of its event id; an all-notes-off becomes a note-off of
        every voice; a controller, pitch bend or aftertouch reaches every voice (once without a
        voice when none is recorded); note-ons and other events are ignored.
    */
    void handleOrvoEvent (DspNetwork& network, const orvo::OrvoEvent& e) noexcept;

    /** Removes the voice's entry: the last entry takes its place. */
    void reset (int voiceIndex) noexcept;

    void clear() noexcept                           { numEntries = 0; }
    int size() const noexcept                       { return numEntries; }
    bool containsVoice (int voiceIndex) const noexcept;

private:
    struct Entry
    {
        int voiceIndex = -1;
        orvo::OrvoEvent event;
    };

    static void sendToVoice (DspNetwork& network, int voiceIndex, orvo::OrvoEvent e) noexcept;

    std::array<Entry, maxEntries> entries;
    int numEntries = 0;
};

} // namespace lattix
