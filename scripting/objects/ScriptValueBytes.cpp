/*
 * Turns a var into a compact run of bytes and back. A value is written as a compressed size, a
 * marker byte and its payload, where the size counts marker and payload; readValue takes the same
 * parts in the same order and recurses for containers. A container's size precedes its contents,
 * so they are run through a counting Writer first and then written for real. A change to a marker
 * or payload has to be made on both the writing and the reading side.
 */
#include "scripting/objects/ScriptValueBytes.h"

#include <cstring>
#include <typeinfo>

namespace orvo
{

namespace
{
    /** Writes as juce::var::writeToStream does, into fixed storage: nothing allocates. Without
        storage it only counts the bytes.
    */
    struct Writer
    {
        // Null selects the counting mode: pos advances but nothing is copied.
        char* dest = nullptr;
        int capacity = ScriptValueBytes::maxBytes;
        int pos = 0;
        // Stays set once raised, so a short value after one that didn't fit isn't copied either.
        bool overflowed = false;

        bool fits (int n) noexcept
        {
            // With 510 bytes used and a capacity of 512, 4 more would end at 514 and raise the
            // flag. The counting mode runs the same test, so a false result alone doesn't mean an
            // overflow.
            if (pos + n > capacity)
                overflowed = true;

            return ! overflowed && dest != nullptr;
        }

        void write (const void* data, int n) noexcept
        {
            if (fits (n))
                std::memcpy (dest + pos, data, (size_t) n);

            // Moves on even when nothing was copied, which is how the counting pass gets its
            // total.
            pos += n;
        }

        void writeByte (int b) noexcept                 { const auto c = (char) b; write (&c, 1); }

        // The first byte holds the number of value bytes that follow, with the top bit set for a
        // negative value; the magnitude comes after it, lowest byte first. 300 becomes 02 2C 01,
        // -5 becomes 81 05 and 0 is the single byte 00.
        void writeCompressedInt (int value) noexcept
        {
            auto un = value < 0 ? (unsigned int) -value : (unsigned int) value;
            juce::uint8 data[5];
            int num = 0;

            while (un > 0)
            {
                // The pre-increment leaves data[0] free for the count, which is known only after
                // the loop.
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

    // the markers of juce::var's stream format, and one of our own for a plain object
    enum Marker { intMarker = 1, trueMarker, falseMarker, doubleMarker, stringMarker, int64Marker,
                  // 100 keeps clear of the run from 1 to 9 before it.
                  arrayMarker, binaryMarker, undefinedMarker, objectMarker = 100 };

    bool isPlainObject (const juce::var& v) noexcept
    {
        auto* o = v.getDynamicObject();
        // An exact type match: a class derived from DynamicObject is refused, as reading back
        // could only make a plain one. The null test must come first, because typeid on a
        // dereferenced null pointer throws.
        return o != nullptr && typeid (*o) == typeid (juce::DynamicObject);
    }

    bool writeValue (const juce::var& v, Writer& w, int depth) noexcept;

    bool writeItems (const juce::Array<juce::var>& items, Writer& w, int depth) noexcept
    {
        w.writeCompressedInt (items.size());

        // A scalar that doesn't fit still returns true, so the flag is tested as well to stop
        // early.
        for (const auto& item : items)
            if (! writeValue (item, w, depth + 1) || w.overflowed)
                return false;

        return true;
    }

    bool writeProperties (const juce::NamedValueSet& properties, Writer& w, int depth) noexcept
    {
        w.writeCompressedInt (properties.size());

        // Names go out as ordinary string values, so the reader can use readValue for both halves
        // of a pair.
        for (const auto& p : properties)
            if (! writeValue (juce::var (p.name.toString()), w, depth + 1) || ! writeValue (p.value, w, depth + 1) || w.overflowed)
                return false;

        return true;
    }

    /** A container: its size first, which a counting pass finds. */
    template <typename Contents, typename WriteContents>
    bool writeContainer (const Contents& contents, int marker, Writer& w, int depth, WriteContents writeContents) noexcept
    {
        // The outermost container has depth 0, so eight levels pass and the ninth is refused. The
        // limit also bounds the work: each level runs its contents twice, which makes up to 256
        // passes for the innermost of eight.
        if (depth >= ScriptValueBytes::maxDepth)
            return false;

        Writer counter;
        counter.capacity = w.capacity;

        if (! writeContents (contents, counter, depth) || counter.overflowed)
        {
            w.overflowed = true;
            return false;
        }

        // The 1 is the marker. For [1, 2] the contents take 16 bytes (2 for the count, 7 per int),
        // so the size is 17 and the whole array takes 19.
        w.writeCompressedInt (1 + counter.pos);
        w.writeByte (marker);
        return writeContents (contents, w, depth);
    }

    // False comes only from a container that failed; a scalar that didn't fit shows in
    // w.overflowed alone, so callers check both.
    bool writeValue (const juce::var& v, Writer& w, int depth) noexcept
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
            // The union hands over the bit pattern of the double, not a converted number.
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
            // Includes the terminating zero: "abc" gives 4 and is stored with size 5.
            const auto len = (int) text.getNumBytesAsUTF8() + 1;
            w.writeCompressedInt (len + 1);
            w.writeByte (stringMarker);

            // Copied straight into the storage, without a temporary buffer; pos is therefore moved
            // by hand afterwards, in the counting mode too.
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
            return writeContainer (*items, arrayMarker, w, depth, writeItems);
        }
        else if (isPlainObject (v))
        {
            return writeContainer (v.getDynamicObject()->getProperties(), objectMarker, w, depth, writeProperties);
        }
        else
        {
            // void, and what a stream can't hold (an object, a function)
            w.writeCompressedInt (0);
        }

        return true;
    }

    // Consumes exactly one value, so that nested calls find the next one at the stream's position.
    // It expects the bytes that writeValue produced.
    juce::var readValue (juce::MemoryInputStream& in)
    {
        const auto numBytes = in.readCompressedInt();

        // A void is only a size of 0 with no marker behind it, so this must return before a marker
        // is read.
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
                // Drops the stored terminator: 4 bytes for "abc" give a length of 3. The lower
                // bound matters because fromUTF8 takes a negative length as "search for the
                // terminator".
                return juce::String::fromUTF8 (static_cast<const char*> (text.getData()), juce::jmax (0, (int) text.getSize() - 1));
            }

            case binaryMarker:
            {
                juce::MemoryBlock block;
                in.readIntoMemoryBlock (block, numBytes - 1);
                return block;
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
                    // Read even when the name turns out empty; otherwise the next name would be
                    // taken from the middle of this pair.
                    auto value = readValue (in);

                    if (name.isNotEmpty())
                        o->setProperty (juce::Identifier (name), value);
                }

                return juce::var (o.get());
            }

            default:
                // Steps over the payload of an unknown marker, so the value after it is still read
                // from its start.
                in.skipNextBytes (numBytes - 1);
                return {};
        }
    }
}

bool ScriptValueBytes::isWrittenAsBytes (const juce::var& v) noexcept
{
    return v.isArray() || isPlainObject (v);
}

int ScriptValueBytes::write (const juce::var& v, char* dest, int capacity) noexcept
{
    Writer w;
    w.dest = dest;
    // A larger storage doesn't raise the limit: 2048 bytes of room still count as 512.
    w.capacity = juce::jmin (capacity, maxBytes);

    // After a failure dest may hold the beginning of the value, so only the result tells whether
    // the bytes are usable.
    if (! writeValue (v, w, 0) || w.overflowed)
        return -1;

    return w.pos;
}

juce::var ScriptValueBytes::read (const char* data, int numBytes)
{
    // The stream reads the caller's bytes in place, so they must stay valid during the call; the
    // result keeps no reference to them. A negative count is taken as 0, as the cast would make it
    // huge, and an empty stream gives void.
    juce::MemoryInputStream in (data, (size_t) juce::jmax (0, numBytes), false);
    return readValue (in);
}

} // namespace orvo
