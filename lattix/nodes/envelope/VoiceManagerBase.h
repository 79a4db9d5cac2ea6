#pragma once

#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/VoiceIndexHandler.h"

namespace lattix::envelope
{

/** The common part of the nodes that end voices: the network's voice index handler (from the
    specs in prepare) and the request to the owning sound generator's voice resetter. A weak
    reference target, so that an editor can watch the node. Audio-thread safe.
*/
struct voice_manager_base
{
    virtual ~voice_manager_base() = default;

    void prepare (PrepareSpecs specs) noexcept  { handler = specs.voiceIndex; }

    /** Ends the rendered voice, or every voice with the flag; nothing without a handler (not
        yet prepared) or without a resetter.
    */
    void sendVoiceReset (bool allVoices) noexcept
    {
        if (handler == nullptr)
            return;

        if (auto* r = handler->getVoiceResetter())
            r->onVoiceReset (allVoices, handler->getVoiceIndex());
    }

    /** The voice being rendered, -1 outside a voice or before prepare. */
    int getVoiceIndex() const noexcept          { return handler != nullptr ? handler->getVoiceIndex() : -1; }

    VoiceIndexHandler* handler = nullptr;

    /** The node's editor: the voice count of the resetter and a panic button. */
    struct editor;

    JUCE_DECLARE_WEAK_REFERENCEABLE (voice_manager_base)
};

} // namespace lattix::envelope
