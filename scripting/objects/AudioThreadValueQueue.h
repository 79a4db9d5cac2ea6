#pragma once

#include "engine/foundation/notification/LockfreeAsyncUpdater.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <typeinfo>

namespace orvo
{

/** Values a script gives on the audio thread (a MIDI callback) to work that allocates or takes
    locks: the audio thread leaves a copy in one of a few slots made beforehand (the copy of a
    number, text, array or object only counts a reference up), and the message thread takes
    them in the order they came, does the work with each and releases it there.

    An array or a plain object is the script's own and may change (or go) in the next callback
    while the message thread reads it: its items are written into the slot as bytes instead,
    and the message thread reads a new array or object from them (any other object inside one
    arrives as void, as it would in a stream). A value whose bytes don't fit a slot is dropped.

    While every slot waits, a new value replaces the newest waiting one, so the last value
    always arrives; the one it replaces is released on the audio thread then if nothing else
    holds it (a value the script made there and dropped). A value whose copy would allocate
    (binary data, a function) is dropped. One audio thread gives values at a time.

    The values dropped are counted, and the message thread tells the refusal reporter how many
    went since it last looked, so that a refusal the audio thread can't report still reaches
    the script's author.
*/
class AudioThreadValueQueue  : private LockfreeAsyncUpdater
{
public:
    using Consumer = std::function<void (const juce::var&)>;
    using RefusalReporter = std::function<void (int numRefused)>;

    explicit AudioThreadValueQueue (Consumer c, RefusalReporter r = {})
        : consumer (std::move (c)), refusalReporter (std::move (r)) {}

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

        if (v.isArray() || isPlainObject (v))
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

    // the markers of juce::var's stream format, and one of our own for a plain object
    enum Marker { intMarker = 1, trueMarker, falseMarker, doubleMarker, stringMarker, int64Marker,
                  arrayMarker, binaryMarker, undefinedMarker, objectMarker = 100 };

    /** An object a script literal makes: nothing but its properties. */
    static bool isPlainObject (const juce::var& v) noexcept
    {
        auto* o = v.getDynamicObject();
        return o != nullptr && typeid (*o) == typeid (juce::DynamicObject);
    }

    static bool writeProperties (const juce::NamedValueSet& properties, Writer& w, int depth) noexcept
    {
        w.writeCompressedInt (properties.size());

        for (const auto& p : properties)
            if (! writeValue (juce::var (p.name.toString()), w, depth + 1) || ! writeValue (p.value, w, depth + 1) || w.overflowed)
                return false;

        return true;
    }

    static bool writeValue (const juce::var& v, Writer& w, int depth) noexcept
    {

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
        else if (isPlainObject (v))
        {
            if (depth >= maxFrozenDepth)
                return false;

            const auto& properties = v.getDynamicObject()->getProperties();
            Writer counter;

            if (! writeProperties (properties, counter, depth) || counter.overflowed)
            {
                w.overflowed = true;
                return false;
            }

            w.writeCompressedInt (1 + counter.pos);
            w.writeByte (objectMarker);
            return writeProperties (properties, w, depth);
        }
        else
        {
            // void, and what a stream can't hold (an object, a function)
            w.writeCompressedInt (0);
        }

        return true;
    }

    /** Message thread: the value written by writeValue(). */
    static juce::var readValue (juce::MemoryInputStream& in)
    {
        const auto numBytes = in.readCompressedInt();

        if (numBytes <= 0)
            return {};

        switch (in.readByte())
        {
            case intMarker:         return in.readInt();
            case trueMarker:        return true;
            case falseMarker:       return false;
            case doubleMarker:      return in.readDouble();
            case int64Marker:       return in.readInt64();
            case undefinedMarker:   return juce::var::undefined();

            case stringMarker:
            {
                juce::MemoryBlock text;
                in.readIntoMemoryBlock (text, numBytes - 1);
                return juce::String::fromUTF8 (static_cast<const char*> (text.getData()), juce::jmax (0, (int) text.getSize() - 1));
            }

            case arrayMarker:
            {
                juce::Array<juce::var> items;

                for (int i = in.readCompressedInt(); --i >= 0;)
                    items.add (readValue (in));

                return items;
            }

            case objectMarker:
            {
                juce::DynamicObject::Ptr o (new juce::DynamicObject());

                for (int i = in.readCompressedInt(); --i >= 0;)
                {
                    const auto name = readValue (in).toString();
                    auto value = readValue (in);

                    if (name.isNotEmpty())
                        o->setProperty (juce::Identifier (name), value);
                }

                return juce::var (o.get());
            }

            default:
                in.skipNextBytes (numBytes - 1);
                return {};
        }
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
                break;

            juce::var v;

            if (s.numFrozenBytes >= 0)
            {
                juce::MemoryInputStream in (s.bytes.data(), (size_t) s.numFrozenBytes, false);
                v = readValue (in);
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

    JUCE_DECLARE_NON_COPYABLE (AudioThreadValueQueue)
};

} // namespace orvo
