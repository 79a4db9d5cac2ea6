#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvo::testing
{

/** Renders the MIDI sequence (positions in samples) through the processor in host blocks of the
    given size, the way a host calls it, and answers the whole output.
*/
inline juce::AudioSampleBuffer renderInBlocks (juce::AudioProcessor& processor, const juce::MidiBuffer& input,
                                               int totalSamples, int samplesPerBlock, int numChannels = 2)
{
    juce::AudioSampleBuffer output (numChannels, totalSamples);
    output.clear();

    for (int start = 0; start < totalSamples; start += samplesPerBlock)
    {
        const auto length = juce::jmin (samplesPerBlock, totalSamples - start);
        juce::MidiBuffer midi;

        for (const auto meta : input)
            if (meta.samplePosition >= start && meta.samplePosition < start + length)
                midi.addEvent (meta.data, meta.numBytes, meta.samplePosition - start);

        juce::AudioSampleBuffer chunk (output.getArrayOfWritePointers(), numChannels, start, length);
        processor.processBlock (chunk, midi);
    }

    return output;
}

/** Frequency from the rising zero crossings, interpolated between samples. */
inline double measureFrequency (const float* data, int numSamples, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int numCrossings = 0;

    for (int i = 1; i < numSamples; ++i)
    {
        if (data[i - 1] < 0.0f && data[i] >= 0.0f)
        {
            const auto position = (i - 1) + data[i - 1] / (data[i - 1] - data[i]);

            if (first < 0.0)
                first = position;
            else
                ++numCrossings;

            last = position;
        }
    }

    return numCrossings > 0 ? sampleRate * numCrossings / (last - first) : 0.0;
}

} // namespace orvo::testing
