#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace orvo::testing
{

/** A 24-bit WAV file of a signal, under a name of its own in the temporary folder (guard
    tests run in parallel processes), deleted with the object. The guard tests stream and
    stretch their voices from it.
*/
struct TemporaryWavFile
{
    TemporaryWavFile (const juce::AudioBuffer<float>& signal, double sampleRate)
    {
        juce::WavAudioFormat wav;
        auto stream = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) signal.getNumChannels(),
                                                                              24, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
    }

    ~TemporaryWavFile()     { file.deleteFile(); }

    /** A sine at 0.3 on each channel, each channel's as many times faster as its number. */
    static juce::AudioBuffer<float> makeSines (int numChannels, int length)
    {
        juce::AudioBuffer<float> signal (numChannels, length);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < length; ++i)
                signal.setSample (c, i, 0.3f * std::sin (0.05f * (float) i * (float) (c + 1)));

        return signal;
    }

    const juce::File file { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("guard-" + juce::Uuid().toString() + ".wav") };

    JUCE_DECLARE_NON_COPYABLE (TemporaryWavFile)
};

} // namespace orvo::testing
