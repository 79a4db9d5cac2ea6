#pragma once

#include "engine/foundation/notification/LockfreeAsyncUpdater.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>

namespace orvo
{

/** Values a script gives on the audio thread (a MIDI callback) to work that allocates or takes
    locks: the audio thread leaves a copy in one of a few slots made beforehand (the copy of a
    number, text, array or object only counts a reference up), and the message thread takes
    them in the order they came, does the work with each and releases it there.

    While every slot waits, a new value replaces the newest waiting one, so the last value
    always arrives; the one it replaces is released on the audio thread then if nothing else
    holds it (a value the script made there and dropped). A value whose copy would allocate
    (binary data, a function) is dropped. One audio thread gives values at a time.
*/
class AudioThreadValueQueue  : private LockfreeAsyncUpdater
{
public:
    using Consumer = std::function<void (const juce::var&)>;

    explicit AudioThreadValueQueue (Consumer c) : consumer (std::move (c)) {}

    /** Waits for a delivery that runs: none comes once this returns. */
    ~AudioThreadValueQueue() override       { detachFromTicks(); }

    /** Audio thread: leaves the value for the message thread; false when it was dropped.
        Allocates nothing and never waits.
    */
    bool push (const juce::var& v) noexcept
    {
        if (v.isBinaryData() || v.isMethod())
            return false;

        // The message thread frees the slots in order while this looks: a slot it is taking
        // is free a moment later.
        for (int attempt = 0; attempt < maxClaimAttempts; ++attempt)
        {
            auto& next = slots[nextToWrite % numSlots];

            if (claim (next, freeSlot))
            {
                fill (next, v);
                ++nextToWrite;
                return true;
            }

            if (claim (slots[(nextToWrite + numSlots - 1) % numSlots], pendingSlot))
            {
                fill (slots[(nextToWrite + numSlots - 1) % numSlots], v);
                return true;
            }
        }

        return false;
    }

    /** Message thread: does the work for every waiting value now. */
    void deliverPending()                   { handleAsyncUpdate(); }

private:
    enum State : int { freeSlot, writingSlot, pendingSlot, takingSlot };

    struct Slot
    {
        std::atomic<int> state { freeSlot };
        juce::var value;
    };

    static bool claim (Slot& s, State from) noexcept
    {
        auto expected = (int) from;
        return s.state.compare_exchange_strong (expected, writingSlot);
    }

    void fill (Slot& s, const juce::var& v) noexcept
    {
        s.value = v;
        s.state.store (pendingSlot);
        triggerAsyncUpdate();
    }

    void handleAsyncUpdate() override
    {
        for (;;)
        {
            auto& s = slots[nextToTake % numSlots];
            auto expected = (int) pendingSlot;

            if (! s.state.compare_exchange_strong (expected, takingSlot))
                return;

            juce::var v;
            v.swapWith (s.value);
            s.state.store (freeSlot);
            ++nextToTake;
            consumer (v);
        }
    }

    static constexpr juce::uint32 numSlots = 32;
    static constexpr int maxClaimAttempts = 64;

    std::array<Slot, numSlots> slots;
    juce::uint32 nextToWrite = 0;       // the audio thread's
    juce::uint32 nextToTake = 0;        // the message thread's
    const Consumer consumer;

    JUCE_DECLARE_NON_COPYABLE (AudioThreadValueQueue)
};

} // namespace orvo
