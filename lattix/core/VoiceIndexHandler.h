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

/** Tells per-voice node data which voice the audio thread renders, and which threads are
    setting values for all voices. One per network; nodes reach it through their specs.
*/
class VoiceIndexHandler
{
public:
    explicit VoiceIndexHandler (bool isEnabled) noexcept : enabled (isEnabled) {}

    struct ScopedRenderingThread;

    /** Whether the calling thread is inside a ScopedRenderingThread of this handler, so that
        what it sets addresses every voice. Audio-thread safe: with no thread in such a scope
        it is one relaxed load.
    */
    bool isAllVoicesThread() const noexcept
    {
        return numAllVoicesScopes.load (std::memory_order_relaxed) != 0 && isInAllVoicesScope();
    }

    /** The calling thread's id when it is in this handler's all-voices scope, else 0. */
    int64_t getRenderingThread() const noexcept                  { return isAllVoicesThread() ? getCurrentThreadId() : 0; }

    /** The voice being rendered, or -1 outside a voice. Only stored while enabled. */
    void setVoiceIndex (int index) noexcept                      { if (enabled) voiceIndex.store (index); }
    int getVoiceIndex() const noexcept                           { return voiceIndex.load(); }

    bool isEnabled() const noexcept                              { return enabled; }

    /** The number of voices the owning module plays, which per-voice node data that is costly
        to hold allocates up to; 0 when no module told it (then a node holds all it can
        address). Set by the host, never while audio runs.
    */
    void setNumVoices (int n) noexcept                           { numVoices = juce::jmax (0, n); }
    int getNumVoices() const noexcept                            { return numVoices; }

    /** What per-voice data of NV voices addresses: -1 for all voices (no handler, or the
        calling thread is in the handler's all-voices scope), else the rendered voice, at
        most NV - 1 (always 0 when NV is 1). Inlined: per-voice nodes ask for every run of
        frames, and the call cost more than the lookup. Audio-thread safe.
    */
    template <int NV>
    [[gnu::always_inline]] static int computeVoiceIndex (const VoiceIndexHandler* h) noexcept
    {
        if constexpr (NV == 1)
            return 0;

        if (h == nullptr)
            return -1;

        const auto isOn = h->isEnabled() ? 1 : 0;

        if (h->isAllVoicesThread())
            return -isOn;

        return juce::jmin (NV - 1, h->getVoiceIndex() * isOn);
    }

    /** The host's tempo relay, with which a node registers for tempo and transport (in its
        prepare call, never while audio runs); null outside a host.
    */
    void setTempoSyncer (kurn::Types::DllBoundaryTempoSyncer* s) noexcept   { tempoSyncer = s; }
    kurn::Types::DllBoundaryTempoSyncer* getTempoSyncer() const noexcept   { return tempoSyncer; }

    /** The voice resetter of the owning sound generator, through which a node ends a voice;
        null when there is none (or it has gone). Set by the host, never while the audio can
        reach it (a script host sets it under its connection lock's write side).
    */
    void setVoiceResetter (kurn::Types::VoiceResetter* r) noexcept       { voiceResetter = r; }
    kurn::Types::VoiceResetter* getVoiceResetter() const noexcept         { return voiceResetter.get(); }

    /** The calling thread's id as stored in the rendering-thread field. */
    static int64_t getCurrentThreadId() noexcept                 { return (int64_t) (juce::pointer_sized_int) juce::Thread::getCurrentThreadId(); }

    /** Marks the calling thread, and only it, as addressing all voices of the handler for its
        scope. Scopes nest, and several threads may be in one at once (a cable forwarding on
        the audio thread while the interface sets a parameter): each thread's mark is its own,
        so none outlives its scope whatever order the threads leave in. Audio-thread safe.
    */
    struct ScopedRenderingThread
    {
        explicit ScopedRenderingThread (VoiceIndexHandler* h) noexcept
            : handler (h), outer (h != nullptr ? innermostScope : nullptr)
        {
            if (handler != nullptr)
            {
                handler->numAllVoicesScopes.fetch_add (1, std::memory_order_relaxed);
                innermostScope = this;
            }
        }

        ~ScopedRenderingThread() noexcept
        {
            if (handler != nullptr)
            {
                innermostScope = outer;
                handler->numAllVoicesScopes.fetch_sub (1, std::memory_order_relaxed);
            }
        }

        VoiceIndexHandler* const handler;
        const ScopedRenderingThread* const outer;

        JUCE_DECLARE_NON_COPYABLE (ScopedRenderingThread)
    };

private:
    /** The walk of the calling thread's scopes, out of line: the voice lookup that every
        per-voice node makes for each run of frames then inlines into a load and a compare.
    */
    [[gnu::noinline]] bool isInAllVoicesScope() const noexcept
    {
        for (auto* s = innermostScope; s != nullptr; s = s->outer)
            if (s->handler == this)
                return true;

        return false;
    }

    // The scopes of the calling thread, innermost first, linked through the scope objects on
    // its stack. The count of scopes open on all threads only spares the other threads the
    // walk: a thread always sees its own increments.
    static inline thread_local const ScopedRenderingThread* innermostScope = nullptr;
    std::atomic<int> numAllVoicesScopes { 0 };
    std::atomic<int> voiceIndex { -1 };
    const bool enabled;
    int numVoices = 0;
    kurn::Types::DllBoundaryTempoSyncer* tempoSyncer = nullptr;
    juce::WeakReference<kurn::Types::VoiceResetter> voiceResetter;
};

} // namespace lattix
