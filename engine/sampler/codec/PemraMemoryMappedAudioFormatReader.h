#pragma once

#include "engine/sampler/codec/PemraReaderCore.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>

namespace pemra
{

/** Reads a codec file (a ".pemra" file or a monolith channel file) from a memory map.

    The monolith information maps every channel file once and gives each sample a
    pemra::PemraSubSectionReader over a range of it. Codec files are decoded from the mapped
    bytes; legacy files (versions 0 and 1) are raw 16-bit PCM converted straight from the map.

    Reads may overlap: the message thread preloads samples while the loading thread streams
    others from the same file. The mapped bytes are read-only, and every read decodes with a
    decode state of its own (a stream over the map, a decoder and the header), taken from a
    small pool; only when more threads read at once than the pool has states does a read
    wait for one. The audio thread never reads through this class.
*/
class PemraMemoryMappedAudioFormatReader : public juce::MemoryMappedAudioFormatReader
{
public:
    /** Takes the properties of a reader of the same file (the format object's temporary
        stream reader) and reads the header. Legacy files get 2 bytes per channel and frame,
        their data starting at byte 1.
    */
    PemraMemoryMappedAudioFormatReader (const juce::File& file, const juce::AudioFormatReader& details,
                                        juce::int64 dataStart, juce::int64 dataLength, int bytesPerFrame);

    ~PemraMemoryMappedAudioFormatReader() override;

    //==============================================================================
    /** Maps the file from the block that holds the range's first sample to its end. Only
        whole files are mapped (a range starting past sample 0 is refused), which is what
        mapEntireFile() asks for. False when the map can't be made or is empty.
    */
    bool mapSectionOfFile (juce::Range<juce::int64> samplesToMap) override;

    /** Decodes floats (or 16-bit values, see setOutputDataFormat()); false before the file is
        mapped, and for legacy files outside the mapped section.
    */
    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** Single samples are not decoded: writes 0 into the first value. */
    void getSample (juce::int64 sampleIndex, float* result) const noexcept override;

    /** The float formats decode to floats, every other format to 16-bit values. Call it
        before reads start.
    */
    void setOutputDataFormat (OutputDataFormat format) noexcept;

    //==============================================================================
    /** Decodes numSamples frames from startSample into the buffer from startOffsetInBuffer on.
        Runs on the loading or the message thread. False when the file isn't mapped or the
        decoder met damaged data.
    */
    bool readIntoSampleBuffer (PemraSampleBuffer& buffer, int startOffsetInBuffer,
                               juce::int64 startSample, int numSamples);

    /** Copies raw 16-bit frames of a legacy file into a 16-bit sample buffer: a mono file
        into the left channel (and the right one when the buffer has two), a stereo file split
        into both. Frames outside the mapped section are silent.
    */
    void copyRawIntoSampleBuffer (PemraSampleBuffer& buffer, int startOffsetInBuffer, int bufferChannels,
                                  juce::int64 position, int fileChannels, int numSamples) const;

    //==============================================================================
    bool isLegacy() const noexcept                      { return legacy; }
    bool isFloatOutput() const noexcept                 { return floatOutput; }
    const FileHeader& getHeader() const noexcept        { return header; }

    /** The number of reads that can run at once without waiting. */
    static constexpr int numDecodeStates = 4;

private:
    struct DecodeState;

    DecodeState& acquireDecodeState();
    bool readLegacySamples (float* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                            juce::int64 startSample, int numSamples);

    FileHeader header;
    std::array<std::unique_ptr<DecodeState>, numDecodeStates> decodeStates;
    bool legacy = false;
    bool floatOutput = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PemraMemoryMappedAudioFormatReader)
};

} // namespace pemra
