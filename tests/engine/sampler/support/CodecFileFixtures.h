#pragma once

#include "engine/sampler/codec/OrvoLosslessAudioFormat.h"

#include <gtest/gtest.h>

#include <vector>

/** Codec and legacy files written by the tests themselves, with samples that are exact 16-bit
    values, so that what a reader gives back can be compared value by value.
*/
namespace codec_fixtures
{

inline int toInt16 (float x)
{
    return juce::roundToInt (x * 32767.0f);
}

/** A loud, non-repeating signal of exact 16-bit values (k / 32767). */
inline juce::AudioBuffer<float> makeExactSignal (int numChannels, int numSamples, int seed = 1)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (seed);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, (float) (juce::roundToInt (15000.0 * std::sin (0.002 * i * (c + 1) + seed))
                                             + random.nextInt (2000) - 1000) / 32767.0f);

    return buffer;
}

/** Exact 16-bit values whose level changes every 1,024 samples (a normalisation block) after
    each side's own list of peaks, so that a codec writing normalised blocks gives the sides
    different amounts.
*/
inline juce::AudioBuffer<float> makeBlockLevelSignal (int numChannels, int numSamples, const std::vector<int>& leftPeaks,
                                                     const std::vector<int>& rightPeaks, int seed)
{
    const std::vector<int>* peaks[] = { &leftPeaks, &rightPeaks };
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (seed);

    for (int c = 0; c < numChannels; ++c)
    {
        const auto& side = *peaks[c];

        for (int i = 0; i < numSamples; ++i)
        {
            const auto peak = side[(size_t) ((i / 1024) % (int) side.size())];
            buffer.setSample (c, i, (float) (random.nextInt (2 * peak + 1) - peak) / 32767.0f);
        }
    }

    return buffer;
}

/** Writes the buffer as a codec file through the format object. */
inline void writeCodecFile (const juce::File& file, const juce::AudioBuffer<float>& source, bool normalise = false,
                            double sampleRate = 44100.0)
{
    file.deleteFile();
    pemra::OrvoLosslessAudioFormat format;
    auto* out = new juce::FileOutputStream (file);

    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out, sampleRate, (unsigned int) source.getNumChannels(), 16, {}, 0));
    ASSERT_NE (writer, nullptr);

    if (auto* w = dynamic_cast<pemra::OrvoLosslessAudioFormatWriter*> (writer.get()))
        w->setNormalisationEnabled (normalise);

    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (source, 0, source.getNumSamples()));
}

/** A legacy file: the version byte (0 stereo, 1 mono) and interleaved 16-bit values. */
inline void writeLegacyFile (const juce::File& file, int numChannels, const std::vector<juce::int16>& interleaved)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    out.writeByte ((char) (numChannels == 2 ? 0 : 1));

    for (auto v : interleaved)
        out.writeShort (v);
}

/** The samples of a sample buffer channel as 16-bit values, normalisation divided out. */
inline std::vector<int> read16BitValues (const pemra::PemraSampleBuffer& buffer, int channel, int start, int numSamples)
{
    if (buffer.isFloatingPoint())
    {
        std::vector<int> values;

        for (int i = 0; i < numSamples; ++i)
            values.push_back (toInt16 (buffer.getFloatBuffer().getSample (channel, start + i)));

        return values;
    }

    juce::AudioBuffer<float> decoded (buffer.getNumChannels(), numSamples);
    buffer.copyToFloat (decoded.getArrayOfWritePointers(), buffer.getNumChannels(), start, numSamples);

    std::vector<int> values;

    for (int i = 0; i < numSamples; ++i)
        values.push_back (toInt16 (decoded.getSample (channel, i)));

    return values;
}

/** The source's samples of a range as 16-bit values, 0 outside the source. */
inline std::vector<int> sourceValues (const juce::AudioBuffer<float>& source, int channel, juce::int64 start, int numSamples)
{
    std::vector<int> values;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto index = start + i;
        values.push_back (index >= 0 && index < source.getNumSamples() ? toInt16 (source.getSample (channel, (int) index)) : 0);
    }

    return values;
}

} // namespace codec_fixtures
