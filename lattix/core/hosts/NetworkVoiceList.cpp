#include "lattix/core/hosts/NetworkVoiceList.h"

namespace orvo
{

void NetworkVoiceList::startVoice (lattix::OpaqueNode& node, lattix::VoiceIndexHandler& handler, int voiceIndex,
                                   const OrvoEvent& startEvent) noexcept
{
    if (numVoices < capacity - 1)
        entries[(size_t) numVoices++] = { voiceIndex, startEvent };

    handler.setVoiceIndex (voiceIndex);

    {
        // the reset closes the voice's envelope gates: the voice nodes must not end the voice for it
        const kurn::Types::VoiceResetter::ScopedStartingVoice starting (handler.getVoiceResetter(), voiceIndex);
        node.reset();
    }

    auto copy = startEvent;
    node.handleOrvoEvent (copy);
    handler.setVoiceIndex (-1);
}

void NetworkVoiceList::endVoice (int voiceIndex) noexcept
{
    for (int i = 0; i < numVoices; ++i)
    {
        if (entries[(size_t) i].voiceIndex == voiceIndex)
        {
            entries[(size_t) i] = entries[(size_t) (numVoices - 1)];
            --numVoices;
            return;
        }
    }
}

bool NetworkVoiceList::isPlaying (int voiceIndex) const noexcept
{
    for (int i = 0; i < numVoices; ++i)
        if (entries[(size_t) i].voiceIndex == voiceIndex)
            return true;

    return false;
}

void NetworkVoiceList::sendTo (lattix::OpaqueNode& node, lattix::VoiceIndexHandler& handler, int voiceIndex, OrvoEvent e) noexcept
{
    handler.setVoiceIndex (voiceIndex);
    node.handleOrvoEvent (e);
    handler.setVoiceIndex (-1);
}

void NetworkVoiceList::forwardEvent (lattix::OpaqueNode& node, lattix::VoiceIndexHandler& handler, const OrvoEvent& e) noexcept
{
    if (e.isNoteOn())
        return;

    if (e.isNoteOff())
    {
        for (int i = 0; i < numVoices; ++i)
            if (entries[(size_t) i].startEvent.getEventId() == e.getEventId())
                sendTo (node, handler, entries[(size_t) i].voiceIndex, e);

        return;
    }

    if (e.isAllNotesOff())
    {
        for (int i = 0; i < numVoices; ++i)
        {
            auto off = entries[(size_t) i].startEvent;
            off.setType (OrvoEvent::Type::NoteOff);
            off.setVelocity (0);
            sendTo (node, handler, entries[(size_t) i].voiceIndex, off);
        }

        return;
    }

    if (e.isController() || e.isPitchBend() || e.isAftertouch())
    {
        if (numVoices == 0)
        {
            auto copy = e;
            node.handleOrvoEvent (copy);
            return;
        }

        for (int i = 0; i < numVoices; ++i)
            if (entries[(size_t) i].startEvent.getChannel() == e.getChannel())
                sendTo (node, handler, entries[(size_t) i].voiceIndex, e);

        return;
    }

    for (int i = 0; i < numVoices; ++i)
        sendTo (node, handler, entries[(size_t) i].voiceIndex, e);
}

} // namespace orvo
