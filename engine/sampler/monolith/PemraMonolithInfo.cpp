/*
 * Joins the sample list stored in a sample map with the channel files that hold the audio, and
 * opens readers on single samples. loadSampleMap() must run first: it fills the entries from the
 * tree and maps one reader per channel file, in the order of the file list. A sample index then
 * picks the entry, and getEntryFileIndex() combines its part with the channel into one index for
 * both lists. createSampleReader() works on the shared mapped readers, while createPreviewReader()
 * opens the file anew.
 */
#include "engine/sampler/monolith/PemraMonolithInfo.h"

#include "engine/foundation/helpers/AudioFileReading.h"
#include "engine/sampler/monolith/MonolithFileLocator.h"

namespace orvo
{

const juce::Identifier PemraMonolithInfo::monolithSplitAmount ("MonolithSplitAmount");
const juce::Identifier PemraMonolithInfo::monolithOffset ("MonolithOffset");
const juce::Identifier PemraMonolithInfo::monolithLength ("MonolithLength");
const juce::Identifier PemraMonolithInfo::monolithSplitIndex ("MonolithSplitIndex");
const juce::Identifier PemraMonolithInfo::sampleRateId ("SampleRate");
const juce::Identifier PemraMonolithInfo::fileNameId ("FileName");

namespace
{
    juce::String toFileNameForm (const juce::String& sampleMapId)
    {
        return sampleMapId.replaceCharacter ('/', '_');
    }
}

PemraMonolithInfo::PemraMonolithInfo (const juce::Array<juce::File>& files)
    : channelFiles (files)
{
    if (! files.isEmpty())
    {
        // A "_" that was in the id from the start can't be told from a replaced "/":
        // "Drums_Kick_A.ch1" gives "Drums/Kick/A". matchesSampleMap() therefore compares in
        // file-name form.
        const auto name = files.getFirst().getFileNameWithoutExtension().replaceCharacter ('_', '/');

        // juce::Identifier asserts on an empty name, so the id stays null in that case.
        if (name.isNotEmpty())
            id = juce::Identifier (name);
    }
}

PemraMonolithInfo::~PemraMonolithInfo() = default;

//==============================================================================
void PemraMonolithInfo::loadSampleMap (const juce::ValueTree& sampleMap)
{
    // Needed before the loop, which picks the place of the file names by the channel count.
    // Entries and readers are appended without clearing, so a second call on the same object would
    // put its set behind the first.
    numChannels = MonolithFileLocator::getNumChannelsOfSampleMap (sampleMap);
    numSplitParts = (int) sampleMap.getProperty (monolithSplitAmount, 0);

    entries.reserve ((size_t) sampleMap.getNumChildren());

    for (const auto& sample : sampleMap)
    {
        // Samples are found by their place among all children of the map, so other children
        // (the group manager's "Layers") keep a place that holds no audio.
        if (! sample.hasType (MonolithFileLocator::Ids::sample))
        {
            entries.emplace_back();
            continue;
        }

        // Offset and length are required, unlike the part and the rate, which fall back to 0.
        if (! sample.hasProperty (monolithLength) || ! sample.hasProperty (monolithOffset))
            throw SampleLoadingError { sample.getProperty (fileNameId).toString(),
                                       "\nhas no monolith metadata (probably an export error)" };

        Entry entry;
        entry.splitIndex = (int) sample.getProperty (monolithSplitIndex, 0);
        entry.offset = (juce::int64) sample.getProperty (monolithOffset);
        entry.length = (juce::int64) sample.getProperty (monolithLength);
        entry.sampleRate = (double) sample.getProperty (sampleRateId, 0.0);

        if (numChannels == 1)
        {
            entry.fileNames.add (sample.getProperty (fileNameId).toString());
        }
        else
        {
            // The channel count comes from the map's first sample, so a sample with fewer children
            // gets fewer names; getEntryFileName() returns an empty string for the others.
            for (int i = 0; i < juce::jmin (numChannels, sample.getNumChildren()); ++i)
                entry.fileNames.add (sample.getChild (i).getProperty (fileNameId).toString());
        }

        entries.push_back (std::move (entry));
    }

    for (const auto& file : channelFiles)
    {
        // getSize() is also 0 for a file that doesn't exist.
        if (file.getSize() == 0)
            throw SampleLoadingError { file.getFileName(), "File is corrupt" };

        auto* reader = dynamic_cast<pemra::PemraMemoryMappedAudioFormatReader*> (format.createMemoryMappedReader (file));
        jassert (reader != nullptr);

        // Added before the checks, so the list already owns the reader when one of them throws.
        // Its index equals the file's place in channelFiles.
        mappedReaders.add (reader);

        if (reader != nullptr)
        {
            // The result isn't read here; a failed mapping shows below as an empty mapped section.
            reader->mapEntireFile();

            JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
            reader->setOutputDataFormat (pemra::OutputDataFormat::int16LE);
            JUCE_END_IGNORE_WARNINGS_GCC_LIKE
        }

        if (reader == nullptr || reader->getMappedSection().isEmpty())
            throw SampleLoadingError { file.getFileName(), "Error at memory mapping" };

        // The header's block table is a claim: a table of a million offsets into a few bytes of
        // data announces four billion frames, which a slot reads into one buffer. The frames
        // must fit the data after the header as every compressed file's must, and the channels
        // must be some the decoder reads.
        const auto dataBytes = reader->isLegacy() ? file.getSize() : file.getSize() - (juce::int64) reader->getHeader().getHeaderSize();

        // Frames times channels counts single samples: 1,000 stereo frames are 2,000. The cast
        // keeps the product in signed 64 bits.
        if (reader->numChannels == 0 || reader->numChannels > 2
            || reader->lengthInSamples * (juce::int64) reader->numChannels > dataBytes * AudioFileReading::maxCompressedSamplesPerByte)
            throw SampleLoadingError { file.getFileName(), "File is corrupt" };
    }
}

//==============================================================================
juce::int64 PemraMonolithInfo::getEntryOffset (int sampleIndex) const noexcept
{
    // There is no range check: an index outside the entries is undefined behaviour.
    return entries[(size_t) sampleIndex].offset;
}

juce::int64 PemraMonolithInfo::getEntryLength (int sampleIndex) const noexcept
{
    // Lengths are stored as 32-bit values: only the low half counts.
    const auto low = (juce::int32) (juce::uint32) (entries[(size_t) sampleIndex].length & 0xffffffff);
    // A stored 4294967301 (2^32 + 5) gives 5; a low half of 0xffffffff reads as -1 and gives 0.
    return juce::jmax ((juce::int64) 0, (juce::int64) low);
}

double PemraMonolithInfo::getEntrySampleRate (int sampleIndex) const noexcept
{
    return entries[(size_t) sampleIndex].sampleRate;
}

juce::String PemraMonolithInfo::getEntryFileName (int channelIndex, int sampleIndex) const
{
    return entries[(size_t) sampleIndex].fileNames[channelIndex];
}

int PemraMonolithInfo::getEntryFileIndex (int channelIndex, int sampleIndex) const noexcept
{
    // With two parts, channel 1 and part 1 give 2 * 1 + 1 = 3, the fourth file. This needs the
    // files listed part by part within each channel.
    if (numSplitParts != 0)
        return numSplitParts * channelIndex + entries[(size_t) sampleIndex].splitIndex;

    return channelIndex;
}

juce::File PemraMonolithInfo::getEntryFile (int channelIndex, int sampleIndex) const
{
    // juce::Array returns an empty File for an index outside the list.
    return channelFiles[getEntryFileIndex (channelIndex, sampleIndex)];
}

//==============================================================================
bool PemraMonolithInfo::isEntryInItsParts (int sampleIndex) const noexcept
{
    // Comes first because the part is read from the entry. With two parts, a stored part 2 on
    // channel 0 would give file index 2, which exists but is channel 1's first file.
    if (! juce::isPositiveAndBelow (sampleIndex, getNumEntries()))
        return false;

    // A part index outside the monolith's parts would point into another channel's files.
    return numSplitParts == 0 || juce::isPositiveAndBelow (entries[(size_t) sampleIndex].splitIndex, numSplitParts);
}

pemra::PemraSubSectionReader* PemraMonolithInfo::createSampleReader (int sampleIndex, int channelIndex) const
{
    if (! isEntryInItsParts (sampleIndex))
        return nullptr;

    const auto fileIndex = getEntryFileIndex (channelIndex, sampleIndex);

    // The channel index is checked only here, through the file index it leads to.
    if (! juce::isPositiveAndBelow (fileIndex, mappedReaders.size()))
        return nullptr;

    // A failed load can leave a null reader in the list.
    if (auto* reader = mappedReaders[fileIndex])
        return new pemra::PemraSubSectionReader (reader, getEntryOffset (sampleIndex), getEntryLength (sampleIndex));

    return nullptr;
}

juce::AudioFormatReader* PemraMonolithInfo::createPreviewReader (int sampleIndex, int channelIndex, juce::int64 maxLength) const
{
    if (! isEntryInItsParts (sampleIndex))
        return nullptr;

    const auto fileIndex = getEntryFileIndex (channelIndex, sampleIndex);

    if (! juce::isPositiveAndBelow (fileIndex, channelFiles.size()))
        return nullptr;

    const auto file = channelFiles[fileIndex];

    if (! file.existsAsFile())
        return nullptr;

    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (! stream->openedOk())
        return nullptr;

    // The reader takes over the stream and deletes it.
    auto reader = std::make_unique<pemra::OrvoLosslessAudioFormatReader> (stream.release());

    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    reader->setOutputDataFormat (pemra::OutputDataFormat::float32BE);
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    reader->sampleRate = getEntrySampleRate (sampleIndex);

    const auto length = juce::jmin (getEntryLength (sampleIndex), maxLength);
    // AudioSubsectionReader copies the rate from its source when built, so the map's rate has to
    // be set before. The final true hands it the source, so deleting the returned reader also
    // frees the inner reader and its stream.
    return new juce::AudioSubsectionReader (reader.release(), getEntryOffset (sampleIndex), length, true);
}

bool PemraMonolithInfo::matchesSampleMap (const juce::String& sampleMapId) const
{
    // Converting both sides lets "Drums/Kick_A" match the id "Drums/Kick/A"; ids that differ only
    // in "/" against "_" count as the same.
    return toFileNameForm (id.toString()) == toFileNameForm (sampleMapId);
}

} // namespace orvo
