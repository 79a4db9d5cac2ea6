#pragma once

#include "engine/foundation/events/OrvoEvent.h"
#include "lattix/core/OpaqueNode.h"
#include "lattix/core/VoiceIndexHandler.h"

#include <array>

namespace orvo
{

//==============================================================================
/** The voices a polyphonic network host has started, each with the event that started it,
    so that note-offs, all-notes-off and controllers reach the network voices they belong to.

    It holds at most 255 voices: a start while 255 are listed still resets the network for
    the voice and hands it the event, but is not listed. Audio thread: fixed storage, no locks
    (the owner holds its node read lock around every call).
*/
class NetworkVoiceList
{
public:
    static constexpr int capacity = 256;

    /** Lists the voice and starts it in the node: reset, then the start event. */
    void startVoice (lattix::OpaqueNode& node, lattix::VoiceIndexHandler& handler, int voiceIndex, const OrvoEvent& startEvent) noexcept;

    /** The voice leaves the list (the last entry takes its place). */
    void endVoice (int voiceIndex) noexcept;

    /** Hands the event to the node for the voices it belongs to: a note-off to the voices of
        its event id, an all-notes-off as a note-off to every voice, a controller, pitch bend
        or aftertouch to the voices of its channel (once without a voice when none is listed),
        anything else to every voice. Note-ons are not forwarded.
    */
    void forwardEvent (lattix::OpaqueNode& node, lattix::VoiceIndexHandler& handler, const OrvoEvent& e) noexcept;

    bool isPlaying (int voiceIndex) const noexcept;
    int getNumVoices() const noexcept                       { return numVoices; }
    void clear() noexcept                                   { numVoices = 0; }

private:
    static void sendTo (lattix::OpaqueNode& node, lattix::VoiceIndexHandler& handler, int voiceIndex, OrvoEvent e) noexcept;

    struct Entry
    {
        int voiceIndex = -1;
        OrvoEvent startEvent;
    };

    std::array<Entry, capacity> entries {};
    int numVoices = 0;
};

} // namespace orvo
