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

void VoiceEventStack::startVoice (DspNetwork& network, int voiceIndex, const orvo::OrvoEvent& e) noexcept
{
    if (numEntries < maxEntries - 1)
        entries[(size_t) numEntries++] = { voiceIndex, e };

    ScopedVoiceIndex svi (network.getVoiceIndexHandler(), voiceIndex);

    network.resetWithoutWaiting();

    auto copy = e;
    network.handleOrvoEvent (copy);
}

void VoiceEventStack::handleOrvoEvent (DspNetwork& network, const orvo::OrvoEvent& e) noexcept
{
    if (e.isNoteOff())
    {
        for (int i = 0; i < numEntries; ++i)
            if (entries[(size_t) i].event.getEventId() == e.getEventId())
                sendToVoice (network, entries[(size_t) i].voiceIndex, e);

        return;
    }

    if (e.isAllNotesOff())
    {
        for (int i = 0; i < numEntries; ++i)
        {
            auto noteOff = entries[(size_t) i].event;
            noteOff.setType (orvo::OrvoEvent::Type::NoteOff);
            sendToVoice (network, entries[(size_t) i].voiceIndex, noteOff);
        }

        return;
    }

    if (e.isController() || e.isPitchBend() || e.isAftertouch())
    {
        if (numEntries == 0)
        {
            auto copy = e;
            network.handleOrvoEvent (copy);
            return;
        }

        for (int i = 0; i < numEntries; ++i)
            sendToVoice (network, entries[(size_t) i].voiceIndex, e);
    }
}

void VoiceEventStack::reset (int voiceIndex) noexcept
{
    for (int i = 0; i < numEntries; ++i)
    {
        if (entries[(size_t) i].voiceIndex == voiceIndex)
        {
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
