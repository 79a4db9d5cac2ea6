#pragma once

#include "engine/processors/synths/VoiceResetter.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

namespace kurn::Types
{
class DllBoundaryTempoSyncer;
}

namespace lattix
{

/** Tells per-voice node data which voice the audio thread renders, and which thread counts as
    the network's rendering thread. One per network; nodes reach it through their specs.
*/
class VoiceIndexHandler
{
public:
    explicit VoiceIndexHandler (bool isEnabled) noexcept : enabled (isEnabled) {}

    /** Sets the rendering thread id and returns the previous one (audio-thread safe). */
    int64_t exchangeRenderingThread (int64_t newId) noexcept     { return renderingThread.exchange (newId); }
    int64_t getRenderingThread() const noexcept                  { return renderingThread.load(); }

    /** The voice being rendered, or -1 outside a voice. Only stored while enabled. */
    void setVoiceIndex (int index) noexcept                      { if (enabled) voiceIndex.store (index); }
    int getVoiceIndex() const noexcept                           { return voiceIndex.load(); }

    bool isEnabled() const noexcept                              { return enabled; }

    /** What per-voice data of NV voices addresses: -1 for all voices (no handler, or the
        calling thread is the rendering thread outside a voice), else the rendered voice, at
        most NV - 1 (always 0 when NV is 1). Audio-thread safe.
    */
    template <int NV>
    static int computeVoiceIndex (const VoiceIndexHandler* h) noexcept
    {
        if constexpr (NV == 1)
            return 0;

        if (h == nullptr)
            return -1;

        const auto isOn = h->isEnabled() ? 1 : 0;
        const auto allVoicesThread = h->getRenderingThread();

        if (allVoicesThread != 0 && allVoicesThread == getCurrentThreadId())
            return -isOn;

        return juce::jmin (NV - 1, h->getVoiceIndex() * isOn);
    }

    /** The host's tempo relay, with which a node registers for tempo and transport (in its
        prepare call, never while audio runs); null outside a host.
    */
    void setTempoSyncer (kurn::Types::DllBoundaryTempoSyncer* s) noexcept   { tempoSyncer = s; }
    kurn::Types::DllBoundaryTempoSyncer* getTempoSyncer() const noexcept   { return tempoSyncer; }

    /** The voice resetter of the owning sound generator, through which a node ends a voice;
        null when there is none (or it has gone). Set by the host, never while audio runs.
    */
    void setVoiceResetter (kurn::Types::VoiceResetter* r) noexcept       { voiceResetter = r; }
    kurn::Types::VoiceResetter* getVoiceResetter() const noexcept         { return voiceResetter.get(); }

    /** The calling thread's id as stored in the rendering-thread field. */
    static int64_t getCurrentThreadId() noexcept                 { return (int64_t) (juce::pointer_sized_int) juce::Thread::getCurrentThreadId(); }

    /** Marks the calling thread as rendering thread for its scope. */
    struct ScopedRenderingThread
    {
        explicit ScopedRenderingThread (VoiceIndexHandler* h) noexcept
            : handler (h), previous (h != nullptr ? h->exchangeRenderingThread (getCurrentThreadId()) : 0) {}
        ~ScopedRenderingThread() noexcept                        { if (handler != nullptr) handler->exchangeRenderingThread (previous); }

        VoiceIndexHandler* handler;
        int64_t previous;
    };

private:
    std::atomic<int64_t> renderingThread { 0 };
    std::atomic<int> voiceIndex { -1 };
    const bool enabled;
    kurn::Types::DllBoundaryTempoSyncer* tempoSyncer = nullptr;
    juce::WeakReference<kurn::Types::VoiceResetter> voiceResetter;
};

} // namespace lattix
