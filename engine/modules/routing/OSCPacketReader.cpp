/*
 * Parses a packet by recursive descent: the first byte of an element tells a message from a
 * bundle, and a bundle hands each of its elements back to the same dispatcher. Each level works on
 * its own copy of a span narrowed to its element, so a wrong length inside one element can't reach
 * into the next. Messages collect in one shared vector in packet order, and the first failure
 * travels up through the return values and empties it.
 */
#include "engine/modules/routing/OSCPacketReader.h"

#include <cstring>

namespace lattix
{
namespace routing
{

namespace
{
    using Byte = unsigned char;

    /** A view of the bytes still to read inside one element. Every read checks the length
        first and fails instead of reading past the end.
    */
    struct Span
    {
        const Byte* data;
        size_t size;

        // On failure the span and the start pointer stay as they were. On success the start points
        // into the packet itself, so it is valid only as long as the caller's buffer.
        bool take (size_t n, const Byte*& start) noexcept
        {
            if (n > size)
                return false;

            start = data;
            data += n;
            size -= n;
            return true;
        }

        bool readInt32 (juce::int32& v) noexcept
        {
            const Byte* p = nullptr;

            if (! take (4, p))
                return false;

            v = (juce::int32) juce::ByteOrder::bigEndianInt (p);
            return true;
        }

        /** A string: its bytes up to a null inside the span, then zeros up to the next
            multiple of four.
        */
        bool readPaddedString (const char*& text, size_t& length) noexcept
        {
            const auto* nul = static_cast<const Byte*> (std::memchr (data, 0, size));

            if (nul == nullptr)
                return false;

            length = (size_t) (nul - data);
            // Adding 4 before rounding down leaves room for the null: 3 characters take 4 bytes,
            // but 4 characters take 8.
            const auto padded = (length + 4) & ~(size_t) 3;

            if (padded > size)
                return false;

            for (auto i = length + 1; i < padded; ++i)
                if (data[i] != 0)
                    return false;

            text = reinterpret_cast<const char*> (data);
            data += padded;
            size -= padded;
            return true;
        }
    };

    // Must list the same letters as the cases of readArgument, which rejects any other type.
    bool isSupportedType (char t) noexcept
    {
        return t == 'i' || t == 'f' || t == 's' || t == 'b' || t == 'r';
    }

    bool readArgument (Span& s, char type, juce::OSCMessage& m)
    {
        switch (type)
        {
            case 'i':
            {
                juce::int32 v = 0;

                if (! s.readInt32 (v))
                    return false;

                m.addArgument (juce::OSCArgument (v));
                return true;
            }
            case 'f':
            {
                juce::int32 bits = 0;

                if (! s.readInt32 (bits))
                    return false;

                float f = 0.0f;
                // The integer is already in host byte order, so copying its bits gives the float:
                // 0x3f800000 becomes 1.0.
                std::memcpy (&f, &bits, sizeof (f));
                m.addArgument (juce::OSCArgument (f));
                return true;
            }
            case 's':
            {
                const char* text = nullptr;
                size_t length = 0;

                if (! s.readPaddedString (text, length) || ! OSCPacketReader::isValidUTF8 (text, length))
                    return false;

                m.addArgument (juce::OSCArgument (juce::String::fromUTF8 (text, (int) length)));
                return true;
            }
            case 'b':
            {
                juce::int32 blobSize = 0;

                // The sign is checked before the cast, since a negative size would turn into a
                // huge unsigned one.
                if (! s.readInt32 (blobSize) || blobSize < 0)
                    return false;

                const auto length = (size_t) blobSize;
                // Unlike a string, a blob has no terminator: 4 bytes stay 4, 5 become 8. The
                // padding is taken along with the data but left out of the argument.
                const auto padded = (length + 3) & ~(size_t) 3;
                const Byte* p = nullptr;

                if (padded < length || ! s.take (padded, p))
                    return false;

                for (auto i = length; i < padded; ++i)
                    if (p[i] != 0)
                        return false;

                m.addArgument (juce::OSCArgument (juce::MemoryBlock (p, length)));
                return true;
            }
            case 'r':
            {
                juce::int32 v = 0;

                if (! s.readInt32 (v))
                    return false;

                m.addArgument (juce::OSCArgument (juce::OSCColour::fromInt32 ((juce::uint32) v)));
                return true;
            }
            default:
                return false;
        }
    }

    // Expects the address, then the type tags, then the arguments in tag order. The message is
    // appended only after its last argument, so a failed one never gets into the vector.
    bool readMessage (Span s, std::vector<juce::OSCMessage>& messages)
    {
        const char* address = nullptr;
        size_t addressLength = 0;

        if (! s.readPaddedString (address, addressLength)
            || ! OSCPacketReader::isValidAddressPattern (address, addressLength))
            return false;

        const char* types = nullptr;
        size_t numTypes = 0;

        // The comma is required even without arguments; a lone "," gives a message that has none.
        if (! s.readPaddedString (types, numTypes) || numTypes == 0 || types[0] != ',')
            return false;

        for (size_t i = 1; i < numTypes; ++i)
            if (! isSupportedType (types[i]))
                return false;

        try
        {
            // Printable ASCII by now, which the OSC library's tokeniser handles.
            juce::OSCMessage m { juce::OSCAddressPattern (juce::String (address, addressLength)) };

            for (size_t i = 1; i < numTypes; ++i)
                if (! readArgument (s, types[i], m))
                    return false;

            // The element's length must be used up exactly.
            if (s.size != 0)
                return false;

            messages.push_back (std::move (m));
            return true;
        }
        catch (const juce::OSCException&)
        {
            return false;
        }
    }

    // Declared ahead because bundles and elements call each other.
    bool readElement (Span s, std::vector<juce::OSCMessage>& messages, int depth);

    bool readBundle (Span s, std::vector<juce::OSCMessage>& messages, int depth)
    {
        static constexpr Byte tag[] = { '#', 'b', 'u', 'n', 'd', 'l', 'e', 0 };
        const Byte* p = nullptr;

        // The outermost bundle has depth 0, so one at depth 32 is still read and one at 33 fails
        // the whole packet.
        if (depth > OSCPacketReader::maxBundleDepth || ! s.take (sizeof (tag), p)
            || std::memcmp (p, tag, sizeof (tag)) != 0)
            return false;

        // The time tag: messages are handed on as they come, whatever it says.
        if (! s.take (8, p))
            return false;

        // A bundle with nothing after its time tag is valid and adds no messages.
        while (s.size > 0)
        {
            juce::int32 elementSize = 0;

            // The minimum of 4 also rejects zero and negative sizes before the cast to an unsigned
            // length below.
            if (! s.readInt32 (elementSize) || elementSize < 4)
                return false;

            const Byte* element = nullptr;

            if (! s.take ((size_t) elementSize, element)
                || ! readElement ({ element, (size_t) elementSize }, messages, depth + 1))
                return false;
        }

        return true;
    }

    bool readElement (Span s, std::vector<juce::OSCMessage>& messages, int depth)
    {
        if (s.size == 0)
            return false;

        if (s.data[0] == '/')
            return readMessage (s, messages);

        if (s.data[0] == '#')
            return readBundle (s, messages, depth);

        return false;
    }
}

bool OSCPacketReader::read (const void* data, size_t numBytes, std::vector<juce::OSCMessage>& messages)
{
    messages.clear();

    if (data == nullptr || numBytes == 0)
        return false;

    if (readElement ({ static_cast<const Byte*> (data), numBytes }, messages, 0))
        return true;

    // Elements read before the failing one have already added their messages, so these are dropped
    // here.
    messages.clear();
    return false;
}

// Decodes each sequence to its code point and checks the result. The bytes E2 82 AC start with c =
// 2 and extra = 2, then c becomes 0x82 and finally 0x20AC, which passes. Empty input is valid.
bool OSCPacketReader::isValidUTF8 (const char* data, size_t numBytes) noexcept
{
    const auto* p = reinterpret_cast<const Byte*> (data);
    size_t i = 0;

    while (i < numBytes)
    {
        const auto b = p[i];

        if (b < 0x80)
        {
            ++i;
            continue;
        }

        size_t extra = 0;
        juce::uint32 c = 0;

        // The lead byte's high bits give the number of following bytes. A continuation byte in
        // first place, or a lead byte of 0xF8 and above, matches no pattern.
        if ((b & 0xe0) == 0xc0)       { extra = 1; c = b & 0x1fu; }
        else if ((b & 0xf0) == 0xe0)  { extra = 2; c = b & 0x0fu; }
        else if ((b & 0xf8) == 0xf0)  { extra = 3; c = b & 0x07u; }
        else                          return false;

        // The sequence needs extra + 1 bytes. Comparing with what is left avoids a sum and keeps
        // the inner loop within the input.
        if (extra >= numBytes - i)
            return false;

        for (size_t k = 1; k <= extra; ++k)
        {
            const auto next = p[i + k];

            if ((next & 0xc0) != 0x80)
                return false;

            c = (c << 6) | (next & 0x3fu);
        }

        // Indexed by the number of following bytes: C0 80 decodes to 0, below the 0x80 that a
        // two-byte form must reach, so it is refused.
        static constexpr juce::uint32 smallest[] = { 0, 0x80, 0x800, 0x10000 };

        // Overlong forms, surrogates and values beyond the last code point.
        if (c < smallest[extra] || (c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff)
            return false;

        i += extra + 1;
    }

    return true;
}

bool OSCPacketReader::isValidAddressPattern (const char* text, size_t numBytes) noexcept
{
    if (text == nullptr || numBytes == 0 || text[0] != '/')
        return false;

    for (size_t i = 0; i < numBytes; ++i)
    {
        const auto c = (Byte) text[i];

        // The lower bound also catches null and the control characters, the upper one DEL and
        // every non-ASCII byte.
        if (c <= ' ' || c > '~' || c == '#')
            return false;
    }

    return true;
}

juce::OSCAddressPattern OSCPacketReader::makeAddressPattern (const juce::String& text)
{
    // The raw bytes up to the terminator: counting characters could itself overrun.
    for (const auto* p = reinterpret_cast<const Byte*> (text.toRawUTF8()); *p != 0; ++p)
        if (*p >= 0x80)
            throw juce::OSCFormatError ("OSC format error: encountered characters not allowed in address string.");

    return juce::OSCAddressPattern (text);
}

} // namespace routing
} // namespace lattix
