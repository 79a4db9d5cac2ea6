#pragma once

#include "engine/sampler/codec/OrvoLosslessAudioFormatReader.h"
#include "engine/sampler/codec/PemraMemoryMappedAudioFormatReader.h"

namespace pemra
{

/** One sample of a monolith: a light reader over a range of a codec reader.

    The streaming sampler fills its preload and streaming buffers through it. The source
    is a memory-mapped reader (monoliths) or a stream reader; it is not owned and must
    outlive this reader. The range is clamped to the source's length and reads past its end
    are silent. Reads through several sub-sections of one mapped source may overlap (each
    read decodes with its own state); reads through a stream source are serialised by that
    source's read lock.
*/
class PemraSubSectionReader : public juce::AudioFormatReader
{
public:
    /** The source must be a PemraMemoryMappedAudioFormatReader or an
        OrvoLosslessAudioFormatReader.
    */
    PemraSubSectionReader (juce::AudioFormatReader* source, juce::int64 startSample, juce::int64 length);
    ~PemraSubSectionReader() override;

    /** Reads from the range; what lies past its end is cleared. */
    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** Levels of the part of the range asked for; a negative start begins at the range's first sample. */
    void readMaxLevels (juce::int64 startSample, juce::int64 numSamples,
                        juce::Range<float>* results, int numChannelsToRead) override;

    using juce::AudioFormatReader::readMaxLevels;

    /** The streaming sampler's read: numSamples frames from readerStart (counted from the
        range's start) into the buffer from startOffsetInBuffer on. Runs on the loading or the
        message thread. False when the source met damaged data or can't be read.
    */
    bool readIntoSampleBuffer (PemraSampleBuffer& buffer, int startOffsetInBuffer, int numSamples,
                               juce::int64 readerStart);

    juce::int64 getStartSample() const noexcept                 { return startSample; }
    bool isLegacy() const noexcept                              { return legacy; }

private:
    void copyRawFromStream (PemraSampleBuffer& buffer, int startOffsetInBuffer, juce::int64 position, int numSamples);

    bool legacy = false;
    PemraMemoryMappedAudioFormatReader* mappedSource = nullptr;
    OrvoLosslessAudioFormatReader* streamSource = nullptr;
    juce::int64 startSample = 0;
    juce::int64 length = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PemraSubSectionReader)
};

} // namespace pemra
