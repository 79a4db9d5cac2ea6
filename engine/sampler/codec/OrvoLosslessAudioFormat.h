#pragma once

#include "engine/sampler/codec/OrvoLosslessAudioFormatReader.h"
#include "engine/sampler/codec/OrvoLosslessAudioFormatWriter.h"
#include "engine/sampler/codec/PemraMemoryMappedAudioFormatReader.h"

namespace pemra
{

/** The lossless sample codec as a JUCE audio format ("PEMRA").

    Reads and writes ".pemra" files and the monolith channel files ".ch1" to ".ch5". Sample
    pools, the sampler's sound pool, expansions and the archive extractor register it with
    their format managers.

    The format object owns the table of block offsets that its writers fill (4 MiB, allocated
    at the first createWriterFor()), so one format object serves one writer at a time.
*/
class OrvoLosslessAudioFormat : public juce::AudioFormat
{
public:
    OrvoLosslessAudioFormat();
    ~OrvoLosslessAudioFormat() override;

    /** ".pemra" files, and any extension that contains "ch". */
    bool canHandleFile (const juce::File& fileToTest) override;

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override                                 { return true; }
    bool canDoMono() override                                   { return true; }
    bool isCompressed() override                                { return true; }
    juce::StringArray getQualityOptions() override;

    /** A reader for a stream that starts with a codec header (a legacy version byte, or a
        header with an accepted check word, a complete offset table and one or two channels);
        null for any other stream, which is deleted when asked. A header whose blocks are
        damaged or cut off still gives a reader: those blocks read as silence.
    */
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    /** A reader of the file's memory map, not mapped yet (call mapEntireFile()). Takes the
        stream, learns the file's properties from it and deletes it. Never null for a stream:
        an unreadable file gives a reader of length 0.
    */
    juce::MemoryMappedAudioFormatReader* createMemoryMappedReader (juce::FileInputStream* fin) override;
    juce::MemoryMappedAudioFormatReader* createMemoryMappedReader (const juce::File& file) override;

    /** A 16-bit codec writer; the metadata value "EncodeMode" ("Block" or, by default, "Diff")
        is handed to it. Null without an output stream, for more than two channels and for a
        sample rate the header can't store (those of getPossibleSampleRates() only).
    */
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* streamToWriteTo, double sampleRateToUse,
                                              unsigned int numberOfChannels, int bitsPerSample,
                                              const juce::StringPairArray& metadataValues,
                                              int qualityOptionIndex) override;

    using juce::AudioFormat::createWriterFor;

    /** The metadata key that chooses the encode mode, and its two values. */
    static const juce::String encodeModeKey;
    static const juce::String blockEncodeMode;
    static const juce::String diffEncodeMode;

private:
    juce::HeapBlock<juce::uint32> blockOffsetTable;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvoLosslessAudioFormat)
};

} // namespace pemra
