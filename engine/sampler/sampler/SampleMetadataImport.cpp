#include "engine/sampler/sampler/SampleMetadataImport.h"

#include "engine/foundation/helpers/AudioFileChunks.h"
#include "engine/foundation/helpers/AudioFileReading.h"
#include "engine/sampler/sampler/ModulatorSamplerSound.h"

#include <cstring>
#include <vector>

namespace orvo
{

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

    // Audio cut short still reads here (its metadata, a preview): a header the readers would
    // divide by zero with does not.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));

    if (reader == nullptr || ! AudioFileReading::isReadable (*reader))
        return {};

    return reader;
}

bool SampleMetadataImport::haveChunksPlausibleSizes (juce::InputStream& stream)
{
    return AudioFileChunks::havePlausibleSizes (stream);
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
