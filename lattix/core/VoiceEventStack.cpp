#include "lattix/core/VoiceEventStack.h"

#include "lattix/core/DspNetwork.h"

namespace lattix
{

namespace
{
/** Sets the network's voice index for its scope (where the handler is enabled). */
struct ScopedVoiceIndex
{
    ScopedVoiceIndex (VoiceIndexHandler& h, int voiceIndex) noexcept : handler (h)   { handler.setVoiceIndex (voiceIndex); }
    ~ScopedVoiceIndex() noexcept                                                     { handler.setVoiceIndex (-1); }

    VoiceIndexHandler& handler;
};
} // namespace

void VoiceEventStack::sendToVoice (DspNetwork& network, int voiceIndex, orvo::OrvoEvent e) noexcept
{
    ScopedVoiceIndex svi (network.getVoiceIndexHandler(), voiceIndex);
    network.handleOrvoEvent (e);
}

void VoiceEventStack::startInNetwork (DspNetwork& network, int voiceIndex, orvo::OrvoEvent e) noexcept
{
    // the event is a copy: the reset may already make the network end voices, which changes
    // the table the caller's event may come from
    auto& handler = network.getVoiceIndexHandler();
    ScopedVoiceIndex svi (handler, voiceIndex);

    {
        // the reset closes the voice's envelope gates: the voice nodes must not end the voice for it
        const kurn::Types::VoiceResetter::ScopedStartingVoice starting (handler.getVoiceResetter(), voiceIndex);
        network.resetWithoutWaiting();
    }

    network.handleOrvoEvent (e);
}

void VoiceEventStack::startVoice (DspNetwork& network, int voiceIndex, const orvo::OrvoEvent& e) noexcept
{
    // recorded first: what this voice still owed is replaced by this start, not handed over
    record (voiceIndex, e, false);
    handOverOwedEvents (network);
    startInNetwork (network, voiceIndex, e);
}

void VoiceEventStack::recordVoice (int voiceIndex, const orvo::OrvoEvent& e) noexcept
{
    record (voiceIndex, e, true);
}

void VoiceEventStack::setOwed (Entry& entry, bool startOwed, bool noteOffOwed) noexcept
{
    const auto owedBefore = entry.owes();
    entry.startOwed = startOwed;
    entry.noteOffOwed = noteOffOwed;
    numOwing += (entry.owes() ? 1 : 0) - (owedBefore ? 1 : 0);
}

void VoiceEventStack::record (int voiceIndex, const orvo::OrvoEvent& e, bool startIsOwed) noexcept
{
    Entry* entry = nullptr;

    // a voice restarted before its reset keeps one entry, so the table never runs short
    for (int i = 0; i < numEntries && entry == nullptr; ++i)
        if (entries[(size_t) i].voiceIndex == voiceIndex)
            entry = &entries[(size_t) i];

    if (entry == nullptr)
    {
        if (numEntries >= maxRecordedVoices)
            return;

        entry = &entries[(size_t) numEntries++];
        *entry = {};
        entry->voiceIndex = voiceIndex;
    }

    entry->event = e;
    setOwed (*entry, startIsOwed, false);
}

void VoiceEventStack::recordMissedEvent (const orvo::OrvoEvent& e) noexcept
{
    const auto allNotesOff = e.isAllNotesOff();

    if (! allNotesOff && ! e.isNoteOff())
        return;

    for (int i = 0; i < numEntries; ++i)
    {
        auto& entry = entries[(size_t) i];

        if (allNotesOff)
        {
            entry.noteOff = entry.event;
            entry.noteOff.setType (orvo::OrvoEvent::Type::NoteOff);
            entry.noteOff.setVelocity (0);
        }
        else if (entry.event.getEventId() == e.getEventId())
        {
            entry.noteOff = e;
        }
        else
        {
            continue;
        }

        setOwed (entry, entry.startOwed, true);
    }
}

void VoiceEventStack::handOverOwedEvents (DspNetwork& network) noexcept
{
    for (int i = 0; i < numEntries && numOwing > 0;)
    {
        const auto voiceIndex = entries[(size_t) i].voiceIndex;

        // a voice that the network ended meanwhile left its place to the last entry
        auto stillHere = [&] { return i < numEntries && entries[(size_t) i].voiceIndex == voiceIndex; };

        if (entries[(size_t) i].startOwed)
        {
            auto& entry = entries[(size_t) i];
            setOwed (entry, false, entry.noteOffOwed);
            startInNetwork (network, voiceIndex, entry.event);
        }

        if (stillHere() && entries[(size_t) i].noteOffOwed)
        {
            auto& entry = entries[(size_t) i];
            const auto noteOff = entry.noteOff;
            setOwed (entry, false, false);
            sendToVoice (network, voiceIndex, noteOff);
        }

        if (stillHere())
            ++i;
    }
}

bool VoiceEventStack::handleOrvoEvent (DspNetwork& network, const orvo::OrvoEvent& e) noexcept
{
    if (e.isNoteOn())
        return true;

    handOverOwedEvents (network);

    bool sent = false;

    auto sendIf = [&] (auto&& predicate, auto&& eventFor)
    {
        for (int i = 0; i < numEntries;)
        {
            const auto& entry = entries[(size_t) i];
            const auto voiceIndex = entry.voiceIndex;

            if (predicate (entry))
            {
                sendToVoice (network, voiceIndex, eventFor (entry));
                sent = true;
            }

            // a voice that the event ended (a node reset it) left its place to the last entry,
            // which has yet to hear the event
            if (i < numEntries && entries[(size_t) i].voiceIndex == voiceIndex)
                ++i;
        }
    };

    auto sameEvent = [&e] (const Entry&) { return e; };

    if (e.isNoteOff())
    {
        sendIf ([&e] (const Entry& entry) { return entry.event.getEventId() == e.getEventId(); }, sameEvent);
        return sent;
    }

    if (e.isAllNotesOff())
    {
        sendIf ([] (const Entry&) { return true; }, [] (const Entry& entry)
        {
            auto noteOff = entry.event;
            noteOff.setType (orvo::OrvoEvent::Type::NoteOff);
            noteOff.setVelocity (0);
            return noteOff;
        });

        return sent;
    }

    if (e.isController() || e.isPitchBend() || e.isAftertouch())
    {
        if (numEntries == 0)
        {
            auto copy = e;
            network.handleOrvoEvent (copy);
            return true;
        }

        sendIf ([&e] (const Entry& entry) { return entry.event.getChannel() == e.getChannel(); }, sameEvent);
        return sent;
    }

    sendIf ([] (const Entry&) { return true; }, sameEvent);
    return sent;
}

void VoiceEventStack::releaseVoice (DspNetwork& network, int voiceIndex, const orvo::OrvoEvent& noteOff) noexcept
{
    handOverOwedEvents (network);

    if (containsVoice (voiceIndex))
        sendToVoice (network, voiceIndex, noteOff);
}

void VoiceEventStack::reset (int voiceIndex) noexcept
{
    for (int i = 0; i < numEntries; ++i)
    {
        if (entries[(size_t) i].voiceIndex == voiceIndex)
        {
            setOwed (entries[(size_t) i], false, false);

            entries[(size_t) i] = entries[(size_t) (numEntries - 1)];
            --numEntries;
            return;
        }
    }
}

bool VoiceEventStack::containsVoice (int voiceIndex) const noexcept
{
    for (int i = 0; i < numEntries; ++i)
        if (entries[(size_t) i].voiceIndex == voiceIndex)
            return true;

    return false;
}

} // namespace lattix
