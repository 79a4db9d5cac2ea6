#include "engine/foundation/valuetree/ValueTreeReader.h"

#include "engine/foundation/helpers/Utf8Text.h"
#include "engine/foundation/variant/VarBinaryMarkers.h"

#include <cstring>
#include <limits>
#include <set>

namespace orvo
{

namespace
{
    // Any other marker is skipped and reads as void.
    using namespace VarBinaryMarkers;

    // The fewest bytes each counted item takes: a property is a name of at least one character
    // with its terminator and a value of at least its size byte; a child is a type and two
    // counts; an array element is at least its size byte.
    constexpr juce::int64 minPropertySize = 3;
    constexpr juce::int64 minChildSize = 4;
    constexpr juce::int64 minElementSize = 1;

    constexpr int maxCompressedIntBytes = 4;
    constexpr size_t initialExpandedSize = 65536;

    /** One pass over the bytes of a tree. Every read checks the bytes it needs first, and the
        first failure ends the pass.
    */
    class Reader
    {
    public:
        Reader (const void* data, size_t numBytes)
            : bytes (static_cast<const juce::uint8*> (data)),
              input (data, numBytes, false)
        {
        }

        juce::ValueTree readRoot()
        {
            juce::String type;

            if (! readString (type) || ! isAcceptedName (type) || ! reserveItems (1))
                return {};

            juce::ValueTree tree (type);

            if (! readTreeContent (tree, 1))
                return {};

            return tree;
        }

    private:
        juce::int64 getPosition()                  { return input.getPosition(); }
        juce::int64 getEnd() const                 { return (juce::int64) input.getDataSize(); }

        /** True when count items of at least minSize bytes each fit between here and end. */
        bool fits (juce::int64 count, juce::int64 minSize, juce::int64 end)
        {
            return count >= 0 && count <= (end - getPosition()) / minSize;
        }

        /** Counts items before they are made; false past the limit of one read. */
        bool reserveItems (int count)
        {
            if (count > ValueTreeReader::maxItems - numItems)
                return false;

            numItems += count;
            return true;
        }

        /** False for an empty name, and for a new name past the limit of one read. */
        bool isAcceptedName (const juce::String& name)
        {
            if (name.isEmpty())
                return false;

            if (names.count (name) != 0)
                return true;

            if ((int) names.size() >= ValueTreeReader::maxNames)
                return false;

            names.insert (name);
            return true;
        }

        /** True when the bytes are UTF-8 followed by one terminator, as JUCE writes texts. */
        static bool isTerminatedText (const juce::uint8* text, size_t numBytes)
        {
            return numBytes > 0 && text[numBytes - 1] == 0 && Utf8Text::isValid (text, numBytes - 1);
        }

        /** A string up to its terminator, which must lie inside the data. */
        bool readString (juce::String& result)
        {
            const auto position = (size_t) getPosition();
            const auto* terminator = static_cast<const juce::uint8*> (std::memchr (bytes + position, 0, input.getDataSize() - position));

            if (terminator == nullptr || ! isTerminatedText (bytes + position, (size_t) (terminator - bytes) - position + 1))
                return false;

            result = input.readString();
            return true;
        }

        /** JUCE's compressed int, refusing the forms its writer never makes. */
        bool readCompressedInt (int& result)
        {
            if (getPosition() >= getEnd())
                return false;

            const auto sizeByte = (juce::uint8) input.readByte();
            const auto numBytes = (int) (sizeByte & 0x7f);

            if (numBytes > maxCompressedIntBytes || getEnd() - getPosition() < numBytes)
                return false;

            juce::uint8 value[maxCompressedIntBytes] = {};
            input.read (value, numBytes);

            // Read as JUCE reads it, but negated in 64 bits: negating the lowest int overflows.
            const auto magnitude = (juce::int64) (juce::int32) juce::ByteOrder::littleEndianInt (value);
            const auto signedValue = (sizeByte & 0x80) != 0 ? -magnitude : magnitude;

            if (signedValue < std::numeric_limits<int>::min() || signedValue > std::numeric_limits<int>::max())
                return false;

            result = (int) signedValue;
            return true;
        }

        bool readTreeContent (juce::ValueTree& tree, int depth)
        {
            if (depth > ValueTreeReader::maxDepth)
                return false;

            int numProperties = 0;

            if (! readCompressedInt (numProperties) || numProperties > ValueTreeReader::maxProperties
                 || ! fits (numProperties, minPropertySize, getEnd()) || ! reserveItems (numProperties))
                return false;

            for (int i = 0; i < numProperties; ++i)
            {
                juce::String name;
                juce::var value;

                if (! readString (name) || ! isAcceptedName (name) || ! readVar (value, depth, getEnd()))
                    return false;

                // A repeated name replaces the earlier value as JUCE's reader does, without
                // comparing the two first: JUCE compares empty binary values through a null
                // pointer.
                const juce::Identifier id (name);

                if (tree.hasProperty (id))
                    tree.removeProperty (id, nullptr);

                tree.setProperty (id, value, nullptr);
            }

            int numChildren = 0;

            if (! readCompressedInt (numChildren) || ! fits (numChildren, minChildSize, getEnd())
                 || ! reserveItems (numChildren))
                return false;

            for (int i = 0; i < numChildren; ++i)
            {
                juce::String type;

                if (! readString (type) || ! isAcceptedName (type))
                    return false;

                // Attached before it is filled, so that adding it never walks a finished subtree.
                juce::ValueTree child (type);
                tree.appendChild (child, nullptr);

                if (! readTreeContent (child, depth + 1))
                    return false;
            }

            return true;
        }

        /** A value that must end at or before end; depth is that of its owner. */
        bool readVar (juce::var& value, int depth, juce::int64 end)
        {
            int numBytes = 0;

            if (! readCompressedInt (numBytes) || ! fits (numBytes, 1, end))
                return false;

            if (numBytes == 0)
            {
                value = juce::var();
                return true;
            }

            const auto valueEnd = getPosition() + numBytes;
            const auto marker = (juce::uint8) input.readByte();
            const auto payloadSize = numBytes - 1;

            switch (marker)
            {
                case intMarker:
                    if (payloadSize != (int) sizeof (int))
                        return false;

                    value = input.readInt();
                    break;

                case int64Marker:
                    if (payloadSize != (int) sizeof (juce::int64))
                        return false;

                    value = input.readInt64();
                    break;

                case doubleMarker:
                    if (payloadSize != (int) sizeof (double))
                        return false;

                    value = input.readDouble();
                    break;

                case boolTrueMarker:
                case boolFalseMarker:
                    if (payloadSize != 0)
                        return false;

                    value = (marker == boolTrueMarker);
                    break;

                case stringMarker:
                {
                    if (! isTerminatedText (bytes + getPosition(), (size_t) payloadSize))
                        return false;

                    juce::MemoryOutputStream text ((size_t) payloadSize);
                    text.writeFromInputStream (input, payloadSize);
                    value = text.toUTF8();
                    break;
                }

                case binaryMarker:
                {
                    juce::MemoryBlock block ((size_t) payloadSize);

                    if (payloadSize > 0)
                        input.read (block.getData(), payloadSize);

                    value = std::move (block);
                    break;
                }

                case arrayMarker:
                {
                    if (depth + 1 > ValueTreeReader::maxDepth)
                        return false;

                    int numElements = 0;

                    if (! readCompressedInt (numElements) || ! fits (numElements, minElementSize, valueEnd)
                         || ! reserveItems (numElements))
                        return false;

                    juce::Array<juce::var> elements;
                    elements.ensureStorageAllocated (numElements);

                    for (int i = 0; i < numElements; ++i)
                    {
                        juce::var element;

                        if (! readVar (element, depth + 1, valueEnd))
                            return false;

                        elements.add (std::move (element));
                    }

                    value = std::move (elements);
                    break;
                }

                default:
                    input.skipNextBytes (payloadSize);
                    value = juce::var();
                    break;
            }

            // The size in front of a value covers exactly its content.
            return getPosition() == valueEnd;
        }

        const juce::uint8* bytes;
        juce::MemoryInputStream input;
        std::set<juce::String> names;
        int numItems = 0;
    };
}

//==============================================================================
juce::ValueTree ValueTreeReader::readFromData (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};

    return Reader (data, numBytes).readRoot();
}

juce::ValueTree ValueTreeReader::readFromGZIPData (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};

    juce::MemoryInputStream compressed (data, numBytes, false);
    juce::GZIPDecompressorInputStream expander (compressed);

    // Expanded straight into a block that doubles, one byte past the limit at most, so that
    // data expanding past the limit is seen without keeping more.
    juce::MemoryBlock expanded (initialExpandedSize);
    size_t used = 0;

    for (;;)
    {
        if (used == expanded.getSize())
        {
            if (used > maxExpandedSize)
                return {};

            expanded.setSize (juce::jmin (maxExpandedSize + 1, used * 2), false);
        }

        const auto room = juce::jmin (expanded.getSize() - used, (size_t) std::numeric_limits<int>::max());
        const auto numRead = expander.read (static_cast<char*> (expanded.getData()) + used, (int) room);

        if (numRead <= 0)
            break;

        used += (size_t) numRead;
    }

    return readFromData (expanded.getData(), used);
}

} // namespace orvo
