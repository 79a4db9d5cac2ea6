#pragma once

#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/VoiceIndexHandler.h"

#include <atomic>

namespace lattix::envelope
{

/** The common part of the nodes that end voices: the network's voice index handler (from the
    specs in prepare) and the request to the owning sound generator's voice resetter. A weak
    reference target, so that an editor can watch the node. Audio-thread safe.
*/
struct voice_manager_base
{
    virtual ~voice_manager_base() = default;

    /** Keeps the network's handler. A host may prepare on any thread while the editor reads
        it on the message thread, hence the atomic.
    */
    void prepare (PrepareSpecs specs) noexcept  { handler.store (specs.voiceIndex); }

    /** The handler of the last prepare; null before. Any thread. */
    VoiceIndexHandler* getVoiceIndexHandler() const noexcept    { return handler.load(); }

    /** Ends the rendered voice, or every voice with the flag (then with the voice index -1,
        whichever voice renders); nothing without a handler (not yet prepared) or without a
        resetter.
    */
    void sendVoiceReset (bool allVoices) noexcept
    {
        auto* h = handler.load();

        if (h == nullptr)
            return;

        if (auto* r = h->getVoiceResetter())
        {
            const auto voiceIndex = allVoices ? -1 : h->getVoiceIndex();

            // the reset that starts this voice closes the gates of its envelopes
            if (! allVoices && voiceIndex != -1 && voiceIndex == r->getStartingVoiceIndex())
                return;

            r->onVoiceReset (allVoices, voiceIndex);
        }
    }

    /** The voice being rendered, -1 outside a voice or before prepare. */
    int getVoiceIndex() const noexcept
    {
        auto* h = handler.load();
        return h != nullptr ? h->getVoiceIndex() : -1;
    }

    /** Asks to end every voice (the editor's panic button); the node's next audio callback
        passes it to the resetter, which is only ever called from inside the processing. Any
        thread.
    */
    void requestAllVoicesReset() noexcept       { resetPending.store (true); }

    /** Ends every voice once after a request. Audio thread. */
    void sendPendingReset() noexcept
    {
        if (resetPending.load (std::memory_order_relaxed) && resetPending.exchange (false))
            sendVoiceReset (true);
    }

    /** The node's editor: the voice count of the resetter and a panic button. */
    struct editor;

private:
    std::atomic<VoiceIndexHandler*> handler { nullptr };
    std::atomic<bool> resetPending { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (voice_manager_base)
};

} // namespace lattix::envelope
