#include "engine/foundation/helpers/AudioFileChunks.h"

#include <cstring>

namespace orvo
{

namespace
{
// Chunk ids are four bytes of any value: compared as bytes, never made into text.
bool isId (const char* bytes, const char* id) noexcept
{
    return std::memcmp (bytes, id, 4) == 0;
}
} // namespace

bool AudioFileChunks::havePlausibleSizes (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    const auto total = stream.getTotalLength();
    char header[12] = {};

    if (total < 12 || stream.read (header, 12) != 12)
    {
        stream.setPosition (start);
        return true;
    }

    const auto isRf64 = isId (header, "RF64");
    const auto isRiff = (isId (header, "RIFF") || isRf64) && isId (header + 8, "WAVE");
    const auto isAiff = isId (header, "FORM") && (isId (header + 8, "AIFF") || isId (header + 8, "AIFC"));
    bool plausible = true;

    if (isRiff || isAiff)
    {
        const auto* audioChunk = isRiff ? "data" : "SSND";
        juce::int64 position = start + 12;
        juce::int64 rf64DataSize = -1;

        // The readers walk the chunks inside the outer chunk only; what follows it (a tag
        // block appended by another program) is never read as a chunk. An RF64 file gives its
        // outer size in its "ds64" chunk.
        const auto outerSize = isAiff ? (juce::int64) (juce::int32) juce::ByteOrder::bigEndianInt (header + 4)
                                      : (juce::int64) juce::ByteOrder::littleEndianInt (header + 4);
        auto end = isRf64 ? total : start + 8 + outerSize;

        while (position < end && position + 8 <= total)
        {
            stream.setPosition (position);
            char id[4] = {};
            stream.read (id, 4);
            const auto size = (juce::int64) (juce::uint32) (isRiff ? stream.readInt() : stream.readIntBigEndian());
            const auto isAudio = isId (id, audioChunk);
            const auto available = total - (position + 8);

            if (isId (id, "ds64") && size >= 16)
            {
                const auto riffSize = stream.readInt64();
                rf64DataSize = stream.readInt64();

                if (isRf64 && juce::isPositiveAndBelow (riffSize, total))
                    end = start + 8 + riffSize;
            }

            auto claimed = size;

            if (isAudio && isRf64 && size == 0xffffffff && rf64DataSize >= 0)
                claimed = rf64DataSize;

            // The audio may be cut short (a recording that stopped); nothing is allocated for it.
            if (isAudio)
            {
                if (claimed > available)
                    break;
            }
            else if (claimed > available)
            {
                plausible = false;
                break;
            }

            // AIFF markers and comments start with a count, each entry at least 8 bytes; the
            // reader walks that many entries, inside the chunk or not.
            if (isAiff && (isId (id, "MARK") || isId (id, "COMT")))
            {
                const auto numEntries = claimed >= 2 ? (juce::int64) (juce::uint16) stream.readShortBigEndian() : 0;

                if (2 + numEntries * 8 > claimed)
                {
                    plausible = false;
                    break;
                }
            }

            position += 8 + claimed + (claimed & 1);
        }
    }

    stream.setPosition (start);
    return plausible;
}

} // namespace orvo
