#pragma once

#include "engine/foundation/notification/LockfreeAsyncUpdater.h"
#include "scripting/objects/ScriptValueBytes.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstring>
#include <functional>

namespace orvo
{

/** Values a script gives on the audio thread (a MIDI callback) to work that allocates or takes
    locks: the audio thread leaves a copy in one of a few slots made beforehand (the copy of a
    number, text, array or object only counts a reference up), and the message thread takes
    them in the order they came, does the work with each and releases it there.

    An array or a plain object is the script's own and may change (or go) in the next callback
    while the message thread reads it: its items are written into the slot as bytes instead,
    and the message thread reads a new array or object from them (binary data inside one arrives
    as a block of its own, any other object as void, as it would in a stream). A value whose bytes don't fit a slot is dropped.

    While every slot waits, a new value replaces the newest waiting one, so the last value
    always arrives; the one it replaces is released on the audio thread then if nothing else
    holds it (a value the script made there and dropped). Where only the last value matters (a
    value set) the replaced one is not missed; where every value is work of its own (a packet
    sent), the queue counts it as dropped. A value whose copy would allocate (binary data, a
    function) is dropped. One audio thread gives values at a time.

    The values dropped are counted, and the message thread tells the refusal reporter how many
    went since it last looked, so that a refusal the audio thread can't report still reaches
    the script's author.
*/
class AudioThreadValueQueue  : private LockfreeAsyncUpdater
{
public:
    using Consumer = std::function<void (const juce::var&)>;
    using RefusalReporter = std::function<void (int numRefused)>;

    /** What a value that a newer one replaces in a full queue is. */
    enum class WhenReplaced
    {
        lastWins,           ///< superseded: the newer value is all the consumer needs
        countAsDropped      ///< lost work: counted with the refused values
    };

    explicit AudioThreadValueQueue (Consumer c, RefusalReporter r = {}, WhenReplaced w = WhenReplaced::lastWins)
        : consumer (std::move (c)), refusalReporter (std::move (r)), whenReplaced (w) {}

    /** Waits for a delivery that runs: none comes once this returns. */
    ~AudioThreadValueQueue() override       { detachFromTicks(); }

    /** Audio thread: leaves the value for the message thread; false when it was dropped.
        Allocates nothing and never waits.
    */
    bool push (const juce::var& v) noexcept
    {
        if (tryPush (v))
            return true;

        numRefused.fetch_add (1);
        triggerAsyncUpdate();
        return false;
    }

    /** Any thread but the audio thread, before it does the work with a value of its own: the
        values waiting now are older and are let go instead of done after it.
    */
    void supersedePending() noexcept
    {
        supersededUpTo.store (numPushed.load (std::memory_order_acquire), std::memory_order_release);
    }

    /** Message thread: does the work for every waiting value now. */
    void deliverPending()                   { handleAsyncUpdate(); }

private:
    bool tryPush (const juce::var& v) noexcept
    {
        if (v.isBinaryData() || v.isMethod())
            return false;

        int numFrozenBytes = -1;

        if (ScriptValueBytes::isWrittenAsBytes (v))
        {
            numFrozenBytes = ScriptValueBytes::write (v, scratch.data(), maxFrozenBytes);

            if (numFrozenBytes < 0)
                return false;
        }

        // The message thread frees the slots in order while this looks: a slot it is taking
        // is free a moment later.
        for (int attempt = 0; attempt < maxClaimAttempts; ++attempt)
        {
            auto& next = slots[nextToWrite % numSlots];

            if (claim (next, freeSlot))
            {
                fill (next, v, numFrozenBytes);
                ++nextToWrite;
                return true;
            }

            if (claim (slots[(nextToWrite + numSlots - 1) % numSlots], pendingSlot))
            {
                if (whenReplaced == WhenReplaced::countAsDropped)
                    numRefused.fetch_add (1);

                fill (slots[(nextToWrite + numSlots - 1) % numSlots], v, numFrozenBytes);
                return true;
            }
        }

        return false;
    }

    enum State : int { freeSlot, writingSlot, pendingSlot, takingSlot };

    static constexpr int maxFrozenBytes = ScriptValueBytes::maxBytes;

    struct Slot
    {
        std::atomic<int> state { freeSlot };
        juce::var value;
        int numFrozenBytes = -1;                        // from 0: the value is in bytes
        juce::uint64 number = 0;                        // the push that left it, counted from 1
        std::array<char, maxFrozenBytes> bytes;
    };

    static bool claim (Slot& s, State from) noexcept
    {
        auto expected = (int) from;
        return s.state.compare_exchange_strong (expected, writingSlot);
    }

    void fill (Slot& s, const juce::var& v, int numFrozenBytes) noexcept
    {
        if (numFrozenBytes >= 0)
        {
            s.value = juce::var();
            std::memcpy (s.bytes.data(), scratch.data(), (size_t) numFrozenBytes);
        }
        else
        {
            s.value = v;
        }

        s.numFrozenBytes = numFrozenBytes;
        s.number = numPushed.load (std::memory_order_relaxed) + 1;
        numPushed.store (s.number, std::memory_order_release);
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
                break;

            juce::var v;

            if (s.numFrozenBytes >= 0)
            {
                v = ScriptValueBytes::read (s.bytes.data(), s.numFrozenBytes);
            }
            else
            {
                v.swapWith (s.value);
            }

            const auto superseded = s.number <= supersededUpTo.load (std::memory_order_acquire);
            s.state.store (freeSlot);
            ++nextToTake;

            if (! superseded)
                consumer (v);
        }

        if (const auto n = numRefused.exchange (0); n > 0 && refusalReporter)
            refusalReporter (n);
    }

    static constexpr juce::uint32 numSlots = 32;
    static constexpr int maxClaimAttempts = 64;

    std::array<Slot, numSlots> slots;
    std::array<char, maxFrozenBytes> scratch;   // the audio thread's
    juce::uint32 nextToWrite = 0;       // the audio thread's
    juce::uint32 nextToTake = 0;        // the message thread's
    std::atomic<juce::uint64> numPushed { 0 }, supersededUpTo { 0 };
    std::atomic<int> numRefused { 0 };
    const Consumer consumer;
    const RefusalReporter refusalReporter;
    const WhenReplaced whenReplaced;

    JUCE_DECLARE_NON_COPYABLE (AudioThreadValueQueue)
};

} // namespace orvo
