#pragma once

#include "engine/foundation/events/OrvoEvent.h"

#include <array>
#include <atomic>

namespace orvo
{

/** The voice that a polyphonic node network renders now: set around each call into the
    network, -1 outside voice processing.
*/
struct VoiceIndexHandler
{
    std::atomic<int> voiceIndex { -1 };
    bool enabled = true;

    /** Another handler whose voice index follows this one's while a voice starts, or none. */
    VoiceIndexHandler* linkedHandler = nullptr;
};

//==============================================================================
/** The note-on events of the voices that a polyphonic script processor's network renders
    (the script envelope, the polyphonic script effect and the script synthesiser). Each
    incoming event is forwarded to the network once per voice it concerns, with the voice
    index set. Fixed storage: nothing allocates. Audio thread.
*/
class VoiceDataStack
{
public:
    struct VoiceData
    {
        int voiceIndex = -1;
        OrvoEvent event;
    };

    static constexpr int numEntries = 256;

    /** Records a starting voice and hands its note-on to the network (reset first). The count
        stops at 255: a record beyond it goes into the spare last entry, which is not counted.
        NetworkType needs reset() and handleOrvoEvent (OrvoEvent&) returning bool.
    */
    template <typename NetworkType>
    void startVoice (NetworkType& network, VoiceIndexHandler& handler, int voiceIndex, const OrvoEvent& e)
    {
        entries[(size_t) count] = { voiceIndex, e };

        if (count < numEntries - 1)
            ++count;

        if (handler.enabled)
            handler.voiceIndex.store (voiceIndex);

        int previousLinked = -1;

        if (auto* linked = handler.linkedHandler)
            previousLinked = linked->voiceIndex.exchange (voiceIndex);

        network.reset();

        if (auto* linked = handler.linkedHandler)
            linked->voiceIndex.store (previousLinked);

        auto copy = e;
        network.handleOrvoEvent (copy);

        if (handler.enabled)
            handler.voiceIndex.store (-1);
    }

    /** Forgets the voice's entry (its envelope ended). */
    void reset (int voiceIndex) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            if (entries[(size_t) i].voiceIndex == voiceIndex)
            {
                entries[(size_t) i] = entries[(size_t) (count - 1)];
                --count;
                return;
            }
        }
    }

    void clear() noexcept                       { count = 0; }
    int size() const noexcept                   { return count; }
    const VoiceData& operator[] (int index) const noexcept  { return entries[(size_t) index]; }

    /** Forwards the event by its type: a note-off to the voices of its event id, all-notes-off
        as a note-off of value 0 to every voice, controllers, pitch bend and aftertouch to the
        voices of their channel (once without a voice when none sounds), note-ons to nobody
        (their voice's start handles them), anything else to every voice. Answers the last
        answer of the network, true for a note-on, false when nothing was sent.
    */
    template <typename NetworkType>
    bool handleOrvoEvent (NetworkType& network, VoiceIndexHandler& handler, const OrvoEvent& e)
    {
        bool result = false;

        auto sendTo = [&] (const VoiceData& d, OrvoEvent copy)
        {
            if (handler.enabled)
                handler.voiceIndex.exchange (d.voiceIndex);

            result = network.handleOrvoEvent (copy);

            if (handler.enabled)
                handler.voiceIndex.exchange (-1);
        };

        if (e.isNoteOn())
            return true;

        if (e.isNoteOff())
        {
            for (int i = 0; i < count; ++i)
                if (entries[(size_t) i].event.getEventId() == e.getEventId())
                    sendTo (entries[(size_t) i], e);

            return result;
        }

        if (e.isAllNotesOff())
        {
            for (int i = 0; i < count; ++i)
            {
                auto off = entries[(size_t) i].event;
                off.setType (OrvoEvent::Type::NoteOff);
                off.setVelocity (0);
                sendTo (entries[(size_t) i], off);
            }

            return result;
        }

        if (e.isController() || e.isPitchBend() || e.isAftertouch())
        {
            if (count == 0)
            {
                auto copy = e;
                return network.handleOrvoEvent (copy);
            }

            for (int i = 0; i < count; ++i)
                if (entries[(size_t) i].event.getChannel() == e.getChannel())
                    sendTo (entries[(size_t) i], e);

            return result;
        }

        for (int i = 0; i < count; ++i)
            sendTo (entries[(size_t) i], e);

        return result;
    }

private:
    std::array<VoiceData, numEntries> entries {};
    int count = 0;
};

//==============================================================================
/** The comparisons a script's unordered stack of events uses ("BitwiseEqual", "EventId",
    "NoteNumberAndVelocity", "NoteNumberAndChannel", "EqualData").
*/
struct EventComparison
{
    enum Mode
    {
        BitwiseEqual = 0,
        EventId,
        NoteNumberAndVelocity,
        NoteNumberAndChannel,
        EqualData,
        numModes
    };

    /** The constant names, in mode order. */
    static const char* getName (int mode) noexcept
    {
        static const char* const names[] = { "BitwiseEqual", "EventId", "NoteNumberAndVelocity", "NoteNumberAndChannel", "EqualData" };
        return juce::isPositiveAndBelow (mode, (int) numModes) ? names[mode] : "";
    }

    /** Whether two events are equal under the mode; "EqualData" and unknown modes say no. */
    static bool areEqual (int mode, const OrvoEvent& a, const OrvoEvent& b) noexcept
    {
        switch (mode)
        {
            case BitwiseEqual:          return a == b;
            case EventId:               return a.getEventId() == b.getEventId();
            case NoteNumberAndVelocity: return a.isNoteOn() && b.isNoteOn() && a.getNoteNumber() == b.getNoteNumber()
                                                && a.getVelocity() == b.getVelocity();
            case NoteNumberAndChannel:  return a.getNoteNumber() != 0 && b.getNoteNumber() != 0 && a.getChannel() == b.getChannel();
            case EqualData:
            default:                    return false;
        }
    }
};

} // namespace orvo
