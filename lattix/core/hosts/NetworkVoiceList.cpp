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

    // The network may end voices while it hears the event (a node resets the voice it hears
    // it in, or another one), and an ended voice's place goes to the last entry: the voices
    // listed now each hear it once, when still listed at their turn.
    std::array<int, capacity> listed;
    const auto numListed = numVoices;

    for (int i = 0; i < numListed; ++i)
        listed[(size_t) i] = entries[(size_t) i].voiceIndex;

    auto sendIf = [&] (auto&& predicate, auto&& eventFor)
    {
        for (int k = 0; k < numListed; ++k)
        {
            const auto voiceIndex = listed[(size_t) k];
            auto i = k;

            // Where it was unless the list changed meanwhile.
            if (i >= numVoices || entries[(size_t) i].voiceIndex != voiceIndex)
                for (i = 0; i < numVoices && entries[(size_t) i].voiceIndex != voiceIndex; ++i) {}

            if (i == numVoices)
                continue;

            const auto entry = entries[(size_t) i];

            if (predicate (entry))
                sendTo (node, handler, entry.voiceIndex, eventFor (entry));
        }
    };

    auto sameEvent = [&e] (const Entry&) { return e; };

    if (e.isNoteOff())
    {
        sendIf ([&e] (const Entry& entry) { return entry.startEvent.getEventId() == e.getEventId(); }, sameEvent);
        return;
    }

    if (e.isAllNotesOff())
    {
        sendIf ([] (const Entry&) { return true; }, [] (const Entry& entry)
        {
            auto off = entry.startEvent;
            off.setType (OrvoEvent::Type::NoteOff);
            off.setVelocity (0);
            return off;
        });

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

        sendIf ([&e] (const Entry& entry) { return entry.startEvent.getChannel() == e.getChannel(); }, sameEvent);
        return;
    }

    sendIf ([] (const Entry&) { return true; }, sameEvent);
}

} // namespace orvo
