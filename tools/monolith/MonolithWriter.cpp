/*
 * Packs the audio files that a sample map names into one 16-bit lossless channel file and returns
 * a copy of the map that records where each sample lies. The map is walked twice: the first pass
 * opens and checks the files, the second writes them in the same order, and the list of open
 * readers links the two. The caller's map is assigned only after the last write and the flush have
 * succeeded.
 */
#include "tools/monolith/MonolithWriter.h"

#include "engine/sampler/codec/OrvoLosslessAudioFormat.h"
#include "engine/sampler/monolith/PemraMonolithInfo.h"

#include <memory>
#include <vector>

namespace orvo
{

namespace
{
    const juce::Identifier idId ("ID"), saveModeId ("SaveMode"), sampleId ("sample");
    constexpr const char* projectFolderWildcard = "{PROJECT_FOLDER}";

    /** The file a sample names, or none when the name leaves the folder. */
    juce::File resolveSampleFile (const juce::File& folder, const juce::String& reference)
    {
        // Text up to and including the last wildcard is dropped, so "{PROJECT_FOLDER}keys\a.wav"
        // becomes "keys/a.wav"; a name without the wildcard is kept whole.
        const auto relative = reference.fromLastOccurrenceOf (projectFolderWildcard, false, false)
                                  .replaceCharacter ('\\', '/');

        // The test for ".." is on plain text, so a name such as "a..b.wav" is refused as well.
        if (relative.isEmpty() || juce::File::isAbsolutePath (relative) || relative.contains (".."))
            return {};

        return folder.getChildFile (relative);
    }
}

juce::File MonolithWriter::getChannelFile (const juce::File& folder, const juce::String& sampleMapId)
{
    return folder.getChildFile (sampleMapId.replaceCharacter ('/', '_') + ".ch1");
}

juce::Result MonolithWriter::write (const juce::ValueTree& sourceMap, const juce::File& sourceFolder,
                                    const juce::File& targetFolder, juce::ValueTree& monolithMap)
{
    // An invalid tree has no properties either, so it ends at the check for an empty id.
    const auto id = sourceMap[idId].toString();

    if (id.isEmpty())
        return juce::Result::fail ("The sample map has no ID");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // Every file is opened and checked before the channel file is begun.
    std::vector<std::unique_ptr<juce::AudioFormatReader>> readers;
    auto result = sourceMap.createCopy();

    for (const auto& sample : sourceMap)
    {
        if (! sample.hasType (sampleId))
            continue;

        const auto reference = sample[PemraMonolithInfo::fileNameId].toString();
        const auto file = resolveSampleFile (sourceFolder, reference);

        if (file == juce::File())
            return juce::Result::fail ("The sample " + reference + " lies outside the source folder");

        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr)
            return juce::Result::fail ("The sample " + file.getFullPathName() + " can't be read");

        if (reader->numChannels < 1 || reader->numChannels > 2)
            return juce::Result::fail ("The sample " + file.getFullPathName() + " is neither mono nor stereo");

        // The channel file has a single format, which the first sample sets.
        if (! readers.empty() && (readers.front()->numChannels != reader->numChannels
                                  || readers.front()->sampleRate != reader->sampleRate))
            return juce::Result::fail ("The sample " + file.getFullPathName() + " differs from the first in channels or rate");

        readers.push_back (std::move (reader));
    }

    if (readers.empty())
        return juce::Result::fail ("The sample map has no samples");

    if (! targetFolder.createDirectory())
        return juce::Result::fail ("The folder " + targetFolder.getFullPathName() + " can't be created");

    const auto target = getChannelFile (targetFolder, id);
    // A FileOutputStream opens an existing file at its end, so old content would otherwise stay in
    // front of the new audio.
    target.deleteFile();

    pemra::OrvoLosslessAudioFormat codec;
    auto* stream = new juce::FileOutputStream (target);
    const auto numChannels = (unsigned int) readers.front()->numChannels;
    const auto rate = readers.front()->sampleRate;
    std::unique_ptr<juce::AudioFormatWriter> writer (codec.createWriterFor (stream, rate, numChannels, 16, {}, 0));

    if (writer == nullptr)
    {
        // The writer takes over the stream only when it is created; on failure the stream still
        // belongs to this method and must be closed before the file is deleted.
        delete stream;
        target.deleteFile();
        return juce::Result::fail ("The codec can't write " + juce::String (rate) + " Hz");
    }

    juce::int64 offset = 0;
    size_t readerIndex = 0;

    // A ValueTree is a handle to shared data, so setting properties on this copy changes the child
    // inside result.
    for (auto sample : result)
    {
        if (! sample.hasType (sampleId))
            continue;

        // The index advances on sample children alone, as in the first pass; both loops must skip
        // the same children or audio and entries would no longer match.
        auto& reader = *readers[readerIndex++];
        const auto length = reader.lengthInSamples;

        if (! writer->writeFromAudioReader (reader, 0, length))
        {
            // Destroying the writer closes its stream, which has to happen before the file can be
            // deleted on platforms that lock open files.
            writer.reset();
            target.deleteFile();
            return juce::Result::fail ("The monolith " + target.getFullPathName() + " can't be written");
        }

        sample.setProperty (PemraMonolithInfo::monolithOffset, offset, nullptr);
        sample.setProperty (PemraMonolithInfo::monolithLength, length, nullptr);
        sample.setProperty (PemraMonolithInfo::sampleRateId, rate, nullptr);
        // Offsets count samples per channel, not bytes: lengths of 1000 and 500 give offsets 0 and
        // 1000.
        offset += length;
    }

    if (! writer->flush())
    {
        writer.reset();
        target.deleteFile();
        return juce::Result::fail ("The monolith " + target.getFullPathName() + " can't be written");
    }

    writer.reset();
    result.setProperty (saveModeId, monolithSaveMode, nullptr);
    monolithMap = result;
    return juce::Result::ok();
}

} // namespace orvo
