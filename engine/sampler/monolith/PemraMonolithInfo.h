#pragma once

#include "engine/sampler/codec/OrvoLosslessAudioFormat.h"
#include "engine/sampler/codec/PemraSubSectionReader.h"
#include "engine/sampler/monolith/SampleLoadingError.h"

#include <juce_data_structures/juce_data_structures.h>

namespace orvo
{

/** Where each sample of a monolith sample map lies in the monolith's channel files.

    The channel files hold only audio; each sample's offset, length, rate, part and file
    names are stored in the sample map's tree. loadSampleMap() reads them and maps every
    channel file into memory once; afterwards every sample opens as a reader of its own.
    The sampler's sound pool creates one per loaded monolith and the streamed sounds of that
    map hold references to it. Readers handed out must be deleted before this object.
*/
class PemraMonolithInfo : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PemraMonolithInfo>;

    /** One sample of the map; offsets and lengths count frames in the channel file. */
    struct Entry
    {
        double sampleRate = 0.0;
        juce::int64 length = 0;
        juce::int64 offset = 0;
        int splitIndex = 0;
        juce::StringArray fileNames;
    };

    /** The channel files in order: for each channel its parts in order. Reads nothing yet. */
    explicit PemraMonolithInfo (const juce::Array<juce::File>& channelFiles);
    ~PemraMonolithInfo() override;

    /** Reads the sample list and maps the channel files; throws a SampleLoadingError when a
        sample has no monolith metadata or a channel file is empty or can't be mapped. Entries
        are numbered like the map's children: a child that is no "sample" gets an empty one.
        Entries and readers made before the failure stay.
    */
    void loadSampleMap (const juce::ValueTree& sampleMap);

    //==============================================================================
    /** These take indexes their callers have checked. */
    int getNumEntries() const noexcept                  { return (int) entries.size(); }
    juce::int64 getEntryOffset (int sampleIndex) const noexcept;

    /** The stored length's low 32 bits as a signed value, at least 0. */
    juce::int64 getEntryLength (int sampleIndex) const noexcept;
    double getEntrySampleRate (int sampleIndex) const noexcept;
    juce::String getEntryFileName (int channelIndex, int sampleIndex) const;

    /** channel × parts + the sample's part for a split monolith, else the channel. */
    int getEntryFileIndex (int channelIndex, int sampleIndex) const noexcept;
    juce::File getEntryFile (int channelIndex, int sampleIndex) const;

    //==============================================================================
    /** A reader of one sample's range of the mapped channel file, owned by the caller; null
        for an unknown sample or file, or a part outside the monolith's parts. Costs no I/O.
    */
    pemra::PemraSubSectionReader* createSampleReader (int sampleIndex, int channelIndex) const;

    /** A float reader of at most maxLength frames of the sample for previews and displays,
        on a file stream of its own, owned by the caller; null for an unknown sample or a
        missing file.
    */
    juce::AudioFormatReader* createPreviewReader (int sampleIndex, int channelIndex, juce::int64 maxLength) const;

    //==============================================================================
    /** The sample map id that the first file's name encodes ("_" read as "/"). */
    const juce::Identifier& getId() const noexcept      { return id; }

    /** True when this monolith belongs to the sample map with the given id: both ids are
        compared with every "/" read as "_".
    */
    bool matchesSampleMap (const juce::String& sampleMapId) const;

    int getNumChannels() const noexcept                 { return numChannels; }
    int getNumSplitParts() const noexcept               { return numSplitParts; }
    int getNumMappedReaders() const noexcept            { return mappedReaders.size(); }
    pemra::PemraMemoryMappedAudioFormatReader* getMappedReader (int fileIndex) const noexcept { return mappedReaders[fileIndex]; }

    /** The sample-map keys read here. */
    static const juce::Identifier monolithSplitAmount, monolithOffset, monolithLength,
                                  monolithSplitIndex, sampleRateId, fileNameId;

private:
    /** A known sample whose part lies inside the monolith's parts. */
    bool isEntryInItsParts (int sampleIndex) const noexcept;

    juce::Identifier id;
    pemra::OrvoLosslessAudioFormat format;
    std::vector<Entry> entries;
    juce::Array<juce::File> channelFiles;
    int numChannels = 1;
    int numSplitParts = 0;
    juce::OwnedArray<pemra::PemraMemoryMappedAudioFormatReader> mappedReaders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PemraMonolithInfo)
};

} // namespace orvo
