#include "scripting/components/AudioPropertyHandOver.h"

#include <cstring>

namespace orvo
{

void AudioPropertyHandOver::addSlot()
{
    slots.add (new Slot());
}

namespace
{
    /** A value whose copy only counts a reference up, and whose release may free it. */
    bool isShared (const juce::var& v) noexcept
    {
        return v.isString() || v.isObject() || v.isArray() || v.isBinaryData();
    }
}

AudioPropertyHandOver::Slot* AudioPropertyHandOver::claimPending (int propertyIndex, State claimedState) noexcept
{
    for (auto* s : slots)
    {
        if (s->propertyIndex.load (std::memory_order_relaxed) != propertyIndex)
            continue;

        auto expected = (int) pendingSlot;

        if (s->state.compare_exchange_strong (expected, claimedState))
        {
            // The slot may have been taken and reused between the look and the claim.
            if (s->propertyIndex.load (std::memory_order_relaxed) == propertyIndex)
                return s;

            s->state.store (pendingSlot);
        }
    }

    return nullptr;
}

AudioPropertyHandOver::Slot* AudioPropertyHandOver::claimInState (State state) noexcept
{
    for (auto* s : slots)
    {
        auto expected = (int) state;

        if (s->state.compare_exchange_strong (expected, writingSlot))
            return s;
    }

    return nullptr;
}

bool AudioPropertyHandOver::writeBytes (const juce::var& value, int& byteBlock, int& numBytes, Slot* previous) noexcept
{
    byteBlock = -1;
    numBytes = 0;

    if (! ScriptValueBytes::isWrittenAsBytes (value))
        return true;

    for (int i = 0; i < numByteBlocks; ++i)
    {
        auto expected = false;

        if (byteBlocks[i].inUse.compare_exchange_strong (expected, true))
        {
            numBytes = ScriptValueBytes::write (value, byteBlocks[i].bytes, ScriptValueBytes::maxBytes);

            if (numBytes < 0)
            {
                byteBlocks[i].inUse.store (false);
                return false;
            }

            byteBlock = i;
            return true;
        }
    }

    // Every block is taken: the property's own waiting value, which the new one replaces, gives
    // its block up. The slot is claimed, so the message thread isn't reading the block; the bytes
    // are written aside first so that a value that doesn't fit leaves the waiting one whole.
    if (previous != nullptr && previous->byteBlock >= 0)
    {
        char aside[ScriptValueBytes::maxBytes];
        const auto written = ScriptValueBytes::write (value, aside, ScriptValueBytes::maxBytes);

        if (written < 0)
            return false;

        byteBlock = previous->byteBlock;
        numBytes = written;
        std::memcpy (byteBlocks[byteBlock].bytes, aside, (size_t) written);
        previous->byteBlock = -1;
        previous->numBytes = 0;
        return true;
    }

    return false;
}

void AudioPropertyHandOver::releaseBytes (Slot& slot) noexcept
{
    if (slot.byteBlock >= 0)
        byteBlocks[slot.byteBlock].inUse.store (false);

    slot.byteBlock = -1;
    slot.numBytes = 0;
}

void AudioPropertyHandOver::fill (Slot& slot, int propertyIndex, const juce::var& value, int byteBlock, int numBytes,
                                  juce::uint32 order, bool notify, bool keepAtDefault) noexcept
{
    releaseBytes (slot);
    slot.propertyIndex.store (propertyIndex, std::memory_order_relaxed);
    slot.value = value;
    slot.byteBlock = byteBlock;
    slot.numBytes = numBytes;
    slot.order = order;
    slot.notify = notify;
    slot.keepAtDefault = keepAtDefault;
    slot.state.store (pendingSlot);
}

bool AudioPropertyHandOver::handOver (int propertyIndex, const juce::var& value, bool notify, bool keepAtDefault) noexcept
{
    // Copying a function's value or binary data allocates.
    if (value.isMethod() || value.isBinaryData())
    {
        refuse();
        return false;
    }

    auto* previous = claimPending (propertyIndex, writingSlot);
    int byteBlock, numBytes;

    if (! writeBytes (value, byteBlock, numBytes, previous))
    {
        if (previous != nullptr)
            previous->state.store (pendingSlot);

        refuse();
        return false;
    }

    const auto order = ++nextOrder;

    // A waiting number is replaced in place: nothing is released.
    if (previous != nullptr && ! isShared (previous->value))
    {
        fill (*previous, propertyIndex, value, byteBlock, numBytes, order, notify, keepAtDefault);
        return true;
    }

    // A free slot holds nothing: the copy into it counts a reference up and releases nothing;
    // the value it replaces goes with the message thread.
    if (auto* target = claimInState (freeSlot))
    {
        fill (*target, propertyIndex, value, byteBlock, numBytes, order, notify, keepAtDefault);
        numPending.fetch_add (1);

        if (previous != nullptr)
        {
            releaseBytes (*previous);
            previous->state.store (supersededSlot);
            numPending.fetch_sub (1);
        }

        return true;
    }

    // No spare slot left: in place, or in a slot whose replaced value waits for its release
    // (the property's own slot is then free or superseded, never lost).
    if (previous != nullptr)
    {
        fill (*previous, propertyIndex, value, byteBlock, numBytes, order, notify, keepAtDefault);
        return true;
    }

    // The message thread may be emptying the others this moment: it never waits in between.
    for (int attempt = 0; attempt < maxClaimAttempts; ++attempt)
    {
        auto* target = claimInState (supersededSlot);

        if (target == nullptr)
            target = claimInState (freeSlot);

        if (target != nullptr)
        {
            fill (*target, propertyIndex, value, byteBlock, numBytes, order, notify, keepAtDefault);
            numPending.fetch_add (1);
            return true;
        }
    }

    if (byteBlock >= 0)
        byteBlocks[byteBlock].inUse.store (false);

    refuse();
    return false;
}

bool AudioPropertyHandOver::readBack (int propertyIndex, juce::var& value) noexcept
{
    if (numPending.load() == 0)
        return false;

    if (auto* s = claimPending (propertyIndex, readingSlot))
    {
        value = s->value;
        s->state.store (pendingSlot);
        return true;
    }

    return false;
}

void AudioPropertyHandOver::supersede (int propertyIndex) noexcept
{
    if (numPending.load() == 0)
        return;

    for (auto* s : slots)
    {
        if (s->propertyIndex.load (std::memory_order_relaxed) != propertyIndex)
            continue;

        // The audio thread reads it back for a moment: wait for that, as it doesn't wait.
        for (;;)
        {
            auto expected = (int) pendingSlot;

            // Claimed before it is dropped: between the look and the claim the slot may have been
            // taken and refilled with another property's change, which must arrive.
            if (s->state.compare_exchange_strong (expected, writingSlot))
            {
                if (s->propertyIndex.load (std::memory_order_relaxed) == propertyIndex)
                {
                    releaseBytes (*s);
                    s->state.store (supersededSlot);
                    numPending.fetch_sub (1);
                }
                else
                {
                    s->state.store (pendingSlot);
                }

                break;
            }

            if (expected != readingSlot)
                break;
        }
    }
}

void AudioPropertyHandOver::applyPendingChanges (const std::function<void (int, const juce::var&, bool, bool)>& apply)
{
    struct Change
    {
        int propertyIndex;
        juce::uint32 order;
        bool notify;
        bool keepAtDefault;
        juce::var value;
    };

    juce::Array<Change> changes;

    for (auto* s : slots)
    {
        auto expected = (int) pendingSlot;

        if (s->state.compare_exchange_strong (expected, takingSlot))
        {
            changes.add ({ s->propertyIndex.load (std::memory_order_relaxed), s->order, s->notify, s->keepAtDefault, juce::var() });
            juce::var handedOver;
            handedOver.swapWith (s->value);

            // The script's own array or object is only released here: what is stored is new.
            if (s->byteBlock >= 0)
                changes.getReference (changes.size() - 1).value = ScriptValueBytes::read (byteBlocks[s->byteBlock].bytes, s->numBytes);
            else
                changes.getReference (changes.size() - 1).value = handedOver;

            releaseBytes (*s);
            s->propertyIndex.store (-1, std::memory_order_relaxed);
            s->state.store (freeSlot);
            numPending.fetch_sub (1);
            continue;
        }

        expected = (int) supersededSlot;

        if (s->state.compare_exchange_strong (expected, takingSlot))
        {
            juce::var released;
            released.swapWith (s->value);
            releaseBytes (*s);
            s->propertyIndex.store (-1, std::memory_order_relaxed);
            s->state.store (freeSlot);
        }
    }

    // The audio thread counts in order; the count only wraps after four billion changes.
    std::sort (changes.begin(), changes.end(), [] (const Change& a, const Change& b) { return a.order < b.order; });

    for (const auto& c : changes)
        apply (c.propertyIndex, c.value, c.notify, c.keepAtDefault);

    if (const auto n = numRefused.exchange (0); n > 0 && refusalReporter)
        refusalReporter (n);
}

} // namespace orvo
