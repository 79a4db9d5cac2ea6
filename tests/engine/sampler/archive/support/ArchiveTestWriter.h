#pragma once

#include "engine/sampler/archive/PemraArchiver.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace orvo::testing
{

/** Builds sample-archive part files item by item, for tests of the extraction. */
class ArchiveTestWriter
{
public:
    using Marker = pemra::PemraArchiver::Marker;

    ArchiveTestWriter& marker (int m)                       { archiver.writeMarker (&out, m); return *this; }
    ArchiveTestWriter& text (const juce::String& s)         { out.writeString (s); return *this; }
    ArchiveTestWriter& length (juce::int64 numBytes)        { out.writeInt64 (numBytes); return *this; }

    ArchiveTestWriter& data (const juce::MemoryBlock& bytes)
    {
        out.write (bytes.getData(), bytes.getSize());
        return *this;
    }

    ArchiveTestWriter& metadata (const juce::String& json)
    {
        return marker (Marker::BeginMetadata).text (json).marker (Marker::EndMetadata);
    }

    /** Name and time of a monolith entry, up to its length block. */
    ArchiveTestWriter& entry (const juce::String& name, juce::Time time)
    {
        return marker (Marker::BeginName).text (name).marker (Marker::EndName)
              .marker (Marker::BeginTime).text (time.toISO8601 (true)).marker (Marker::EndTime);
    }

    /** A length block, the begin or resume marker and the bytes, then the end marker. */
    ArchiveTestWriter& monolithData (const juce::MemoryBlock& bytes, bool isFirstChunk, int endMarker)
    {
        return marker (Marker::BeginMonolithLength).length ((juce::int64) bytes.getSize()).marker (Marker::EndMonolithLength)
              .marker (isFirstChunk ? Marker::BeginMonolith : Marker::ResumeMonolith).data (bytes).marker (endMarker);
    }

    ArchiveTestWriter& extraFile (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        return marker (Marker::BeginExtraFile).length ((juce::int64) bytes.getSize()).text (name).data (bytes)
              .marker (Marker::EndExtraFile);
    }

    ArchiveTestWriter& headerFile (const juce::MemoryBlock& bytes)
    {
        return marker (Marker::BeginHeaderData).length ((juce::int64) bytes.getSize()).data (bytes)
              .marker (Marker::EndHeaderData);
    }

    void writeTo (const juce::File& f) const
    {
        f.replaceWithData (out.getData(), out.getDataSize());
    }

    /** A 16-bit FLAC stream of a sine per channel (channel c at 100 * (c + 1) Hz). */
    static juce::MemoryBlock makeFlacData (int numChannels, int numSamples, double sampleRate = 44100.0)
    {
        return encodeFlac (makeSine (numChannels, numSamples, sampleRate), sampleRate);
    }

    /** A 42-byte FLAC stream of one stereo 16-bit STREAMINFO block that claims the number of
        samples and holds no frames: a decoder gives silence for as long as the claim says.
    */
    static juce::MemoryBlock makeFlacClaiming (juce::int64 numSamples)
    {
        juce::MemoryOutputStream out;
        out.write ("fLaC", 4);
        out.writeByte ((char) 0x80);                                 // the last block, STREAMINFO
        out.writeByte (0); out.writeByte (0); out.writeByte (34);
        out.writeShortBigEndian (4096);                              // block sizes
        out.writeShortBigEndian (4096);
        for (int i = 0; i < 6; ++i) out.writeByte (0);               // frame sizes unknown

        const auto fields = ((juce::uint64) 44100 << 44) | ((juce::uint64) 1 << 41) | ((juce::uint64) 15 << 36)
                          | ((juce::uint64) numSamples & 0xfffffffffULL);
        out.writeInt64BigEndian ((juce::int64) fields);

        for (int i = 0; i < 16; ++i) out.writeByte (0);              // no MD5 signature
        return out.getMemoryBlock();
    }

    static juce::AudioBuffer<float> makeSine (int numChannels, int numSamples, double sampleRate)
    {
        juce::AudioBuffer<float> b (numChannels, numSamples);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
            {
                const auto v = 0.5 * std::sin (juce::MathConstants<double>::twoPi * 100.0 * (c + 1) * i / sampleRate);
                b.setSample (c, i, (float) (std::round (v * 32767.0) / 32768.0));
            }

        return b;
    }

    static juce::MemoryBlock encodeFlac (const juce::AudioBuffer<float>& audio, double sampleRate)
    {
        juce::MemoryBlock block;
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (new juce::MemoryOutputStream (block, false),
                                                                               sampleRate, (unsigned int) audio.getNumChannels(),
                                                                               16, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        writer.reset();
        return block;
    }

    static juce::MemoryBlock bytesOf (const juce::String& s)
    {
        return juce::MemoryBlock (s.toRawUTF8(), s.getNumBytesAsUTF8());
    }

private:
    juce::MemoryOutputStream out;
    pemra::PemraArchiver archiver;
};

} // namespace orvo::testing
