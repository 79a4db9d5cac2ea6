#pragma once

#include "engine/foundation/notification/LockfreeAsyncUpdater.h"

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

    An array is the script's own and may change in the next callback while the message thread
    reads it: its items are written into the slot as bytes instead, and the message thread
    reads a new array from them (an object inside it arrives as void, as it would in a stream).
    An array whose bytes don't fit a slot is dropped.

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

        int numFrozenBytes = -1;

        if (v.isArray())
        {
            Writer w { scratch.data() };

            if (! writeValue (v, w, 0) || w.overflowed)
                return false;

            numFrozenBytes = w.pos;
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
                fill (slots[(nextToWrite + numSlots - 1) % numSlots], v, numFrozenBytes);
                return true;
            }
        }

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
    enum State : int { freeSlot, writingSlot, pendingSlot, takingSlot };

    static constexpr int maxFrozenBytes = 512;

    struct Slot
    {
        std::atomic<int> state { freeSlot };
        juce::var value;
        int numFrozenBytes = -1;                        // from 0: the value is in bytes
        juce::uint64 number = 0;                        // the push that left it, counted from 1
        std::array<char, maxFrozenBytes> bytes;
    };

    /** Writes a value as juce::var::writeToStream does, into fixed storage: nothing allocates.
        Without storage it only counts the bytes.
    */
    struct Writer
    {
        char* dest = nullptr;
        int pos = 0;
        bool overflowed = false;

        bool fits (int n) noexcept
        {
            if (pos + n > maxFrozenBytes)
                overflowed = true;

            return ! overflowed && dest != nullptr;
        }

        void write (const void* data, int n) noexcept
        {
            if (fits (n))
                std::memcpy (dest + pos, data, (size_t) n);

            pos += n;
        }

        void writeByte (int b) noexcept                 { const auto c = (char) b; write (&c, 1); }

        void writeCompressedInt (int value) noexcept
        {
            auto un = value < 0 ? (unsigned int) -value : (unsigned int) value;
            juce::uint8 data[5];
            int num = 0;

            while (un > 0)
            {
                data[++num] = (juce::uint8) un;
                un >>= 8;
            }

            data[0] = (juce::uint8) (num | (value < 0 ? 0x80 : 0));
            write (data, num + 1);
        }

        void writeInt64 (juce::int64 value) noexcept
        {
            const auto v = juce::ByteOrder::swapIfBigEndian ((juce::uint64) value);
            write (&v, 8);
        }
    };

    static constexpr int maxFrozenDepth = 8;

    static bool writeItems (const juce::Array<juce::var>& items, Writer& w, int depth) noexcept
    {
        w.writeCompressedInt (items.size());

        for (const auto& item : items)
            if (! writeValue (item, w, depth + 1) || w.overflowed)
                return false;

        return true;
    }

    static bool writeValue (const juce::var& v, Writer& w, int depth) noexcept
    {
        // the markers of juce::var's stream format
        enum { intMarker = 1, trueMarker, falseMarker, doubleMarker, stringMarker, int64Marker,
               arrayMarker, binaryMarker, undefinedMarker };

        if (v.isUndefined())
        {
            w.writeCompressedInt (1);
            w.writeByte (undefinedMarker);
        }
        else if (v.isBool())
        {
            w.writeCompressedInt (1);
            w.writeByte ((bool) v ? trueMarker : falseMarker);
        }
        else if (v.isInt())
        {
            w.writeCompressedInt (5);
            w.writeByte (intMarker);
            const auto i = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (int) v);
            w.write (&i, 4);
        }
        else if (v.isInt64())
        {
            w.writeCompressedInt (9);
            w.writeByte (int64Marker);
            w.writeInt64 ((juce::int64) v);
        }
        else if (v.isDouble())
        {
            union { juce::int64 asInt; double asDouble; } n;
            n.asDouble = (double) v;
            w.writeCompressedInt (9);
            w.writeByte (doubleMarker);
            w.writeInt64 (n.asInt);
        }
        else if (v.isString())
        {
            // the var's own text: the copy counts a reference up
            const auto text = v.toString();
            const auto len = (int) text.getNumBytesAsUTF8() + 1;
            w.writeCompressedInt (len + 1);
            w.writeByte (stringMarker);

            if (w.fits (len))
                text.copyToUTF8 (w.dest + w.pos, (size_t) len);

            w.pos += len;
        }
        else if (auto* block = v.getBinaryData())
        {
            w.writeCompressedInt (1 + (int) block->getSize());
            w.writeByte (binaryMarker);
            w.write (block->getData(), (int) block->getSize());
        }
        else if (auto* items = v.getArray())
        {
            if (depth >= maxFrozenDepth)
                return false;

            Writer counter;

            if (! writeItems (*items, counter, depth) || counter.overflowed)
            {
                w.overflowed = true;
                return false;
            }

            w.writeCompressedInt (1 + counter.pos);
            w.writeByte (arrayMarker);
            return writeItems (*items, w, depth);
        }
        else
        {
            // void, and what a stream can't hold (an object, a function)
            w.writeCompressedInt (0);
        }

        return true;
    }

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
                return;

            juce::var v;

            if (s.numFrozenBytes >= 0)
            {
                juce::MemoryInputStream in (s.bytes.data(), (size_t) s.numFrozenBytes, false);
                v = juce::var::readFromStream (in);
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
    }

    static constexpr juce::uint32 numSlots = 32;
    static constexpr int maxClaimAttempts = 64;

    std::array<Slot, numSlots> slots;
    std::array<char, maxFrozenBytes> scratch;   // the audio thread's
    juce::uint32 nextToWrite = 0;       // the audio thread's
    juce::uint32 nextToTake = 0;        // the message thread's
    std::atomic<juce::uint64> numPushed { 0 }, supersededUpTo { 0 };
    const Consumer consumer;

    JUCE_DECLARE_NON_COPYABLE (AudioThreadValueQueue)
};

} // namespace orvo
