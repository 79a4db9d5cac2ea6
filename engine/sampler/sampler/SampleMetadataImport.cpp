#include "engine/sampler/sampler/SampleMetadataImport.h"

#include "engine/sampler/sampler/ModulatorSamplerSound.h"

#include <cstring>
#include <vector>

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

juce::ValueTree SampleMetadataImport::parseSampleFile (const juce::File& file, juce::AudioFormatManager& formats,
                                                       const juce::String& fileReference)
{
    auto reader = createReader (file.createInputStream(), formats);

    if (reader == nullptr)
        return {};

    auto tree = metadataToValueTree (reader->metadataValues);
    tree.setProperty (SampleIds::FileName, fileReference, nullptr);
    return tree;
}

std::unique_ptr<juce::AudioFormatReader> SampleMetadataImport::createReader (std::unique_ptr<juce::InputStream> stream,
                                                                           juce::AudioFormatManager& formats)
{
    if (stream == nullptr || ! haveChunksPlausibleSizes (*stream))
        return {};

    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (std::move (stream)));
}

bool SampleMetadataImport::haveChunksPlausibleSizes (juce::InputStream& stream)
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

juce::ValueTree SampleMetadataImport::metadataToValueTree (const juce::StringPairArray& metadata)
{
    juce::ValueTree tree ("Metadata");
    juce::String loVel, hiVel, loKey, hiKey, root, loopEnabled, loopStart, loopEnd;

    const auto source = metadata.getValue ("MetaDataSource", {});

    if (source == "AIFF")
    {
        loVel = metadata.getValue ("LowVelocity", {});
        hiVel = metadata.getValue ("HighVelocity", {});
        loKey = metadata.getValue ("LowNote", {});
        hiKey = metadata.getValue ("HighNote", {});
        root = metadata.getValue ("MidiUnityNote", {});
        loopEnabled = metadata.getValue ("Loop0Type", {});

        // The loop's ends are cue identifiers; the cues give their offsets.
        const auto startId = metadata.getValue ("Loop0StartIdentifier", "-1").getIntValue();
        const auto endId = metadata.getValue ("Loop0EndIdentifier", "-1").getIntValue();

        // A file cannot describe more cues than it has entries: a count beyond that is not
        // walked to its end.
        const auto numCues = juce::jlimit (0, metadata.size(), metadata.getValue ("NumCuePoints", "0").getIntValue());

        // One pass over the entries finds every cue's label id and offset; asking for each cue's
        // keys in turn would search the whole list per cue.
        std::vector<int> labelIds ((size_t) numCues, -2);
        std::vector<juce::String> offsets ((size_t) numCues);

        const auto cueIndex = [numCues] (const juce::String& key, const char* prefix, const char* suffix)
        {
            if (! key.startsWithIgnoreCase (prefix) || ! key.endsWithIgnoreCase (suffix))
                return -1;

            const auto digits = key.substring ((int) std::strlen (prefix), key.length() - (int) std::strlen (suffix));
            const auto index = digits.getIntValue();

            return digits.containsOnly ("0123456789") && juce::String (index) == digits && index < numCues ? index : -1;
        };

        for (int i = 0; i < metadata.size(); ++i)
        {
            const auto& key = metadata.getAllKeys()[i];

            if (const auto label = cueIndex (key, "CueLabel", "Identifier"); label >= 0)
                labelIds[(size_t) label] = metadata.getAllValues()[i].getIntValue();
            else if (const auto cue = cueIndex (key, "Cue", "Offset"); cue >= 0)
                offsets[(size_t) cue] = metadata.getAllValues()[i];
        }

        for (size_t i = 0; i < (size_t) numCues; ++i)
        {
            if (labelIds[i] == startId)
                loopStart = offsets[i];
            else if (labelIds[i] == endId)
                loopEnd = offsets[i];
        }
    }
    else if (source == "WAV")
    {
        loopStart = metadata.getValue ("Loop0Start", {});
        loopEnd = metadata.getValue ("Loop0End", {});

        // A loop is there when the file describes one, wherever it starts: sample 0 included.
        if (loopStart.isNotEmpty() && loopEnd.isNotEmpty())
            loopEnabled = "1";
    }

    const std::pair<const juce::Identifier&, const juce::String&> properties[] = {
        { SampleIds::LoVel, loVel },
        { SampleIds::HiVel, hiVel },
        { SampleIds::LoKey, loKey },
        { SampleIds::HiKey, hiKey },
        { SampleIds::Root, root },
        { SampleIds::LoopEnabled, loopEnabled },
        { SampleIds::LoopStart, loopStart },
        { SampleIds::LoopEnd, loopEnd },
    };

    for (const auto& [id, text] : properties)
        if (text.isNotEmpty())
            tree.setProperty (id, text.getIntValue(), nullptr);

    return tree;
}

} // namespace orvo
