/*
 * Supplies the sample data for the codec tests: integers limited to a packer width, float buffers
 * built from integers, and a set of synthetic signals. makeSignal() fills a buffer through
 * signalValue(), and the caller's seed or Random object determines the noise, so equal arguments
 * give equal data.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

namespace pemra_test
{
    // Random 16-bit values that all fit the given minimal width.
    inline std::vector<juce::int16> randomValuesOfWidth (juce::Random& random, int width, int numValues)
    {
        std::vector<juce::int16> values ((size_t) numValues);

        for (auto& v : values)
        {
            if (width == 0)
                v = 0;
            else if (width == 1)
                v = (juce::int16) random.nextInt (2);
            else if (width == 16)
                v = (juce::int16) (random.nextInt (65536) - 32768);
            else
            {
                // The range is symmetric, as the packers need it: width 6 has the limit 31, and
                // nextInt (63) - 31 gives -31 to 31. The values fit the width but need not reach
                // its limits.
                const int limit = (1 << (width - 1)) - 1;
                v = (juce::int16) (random.nextInt (2 * limit + 1) - limit);
            }
        }

        return values;
    }

    // A float buffer whose values are exact 16-bit steps, so that the plain conversion
    // gives back exactly these integers.
    inline juce::AudioBuffer<float> floatsFromInts (const std::vector<std::vector<int>>& channels)
    {
        // The first channel sets the length, so there must be at least one channel and no other
        // may be shorter.
        juce::AudioBuffer<float> buffer ((int) channels.size(), (int) channels[0].size());

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, (float) channels[(size_t) c][(size_t) i] / 32767.0f);

        return buffer;
    }

    enum class Signal { silence, sine, quietSine, noise, fullScaleNoise, ramp, squareAtLimits, mixed };

    inline float signalValue (Signal s, int i, int channel, juce::Random& random)
    {
        // The second channel runs at another rate, so a mix-up of left and right shows in the
        // sine-based signals.
        const float phase = (float) i * (channel == 0 ? 0.031f : 0.047f);

        switch (s)
        {
            case Signal::silence:        return 0.0f;
            case Signal::sine:           return 0.8f * std::sin (phase);
            case Signal::quietSine:      return 0.002f * std::sin (phase);
            case Signal::noise:          return 0.05f * (random.nextFloat() * 2.0f - 1.0f);
            case Signal::fullScaleNoise: return random.nextFloat() * 2.0f - 1.0f;
            case Signal::ramp:           return -1.0f + 2.0f * (float) (i % 5000) / 5000.0f;
            case Signal::squareAtLimits: return (i / 37) % 2 == 0 ? 1.0f : -1.0f;
            case Signal::mixed:
            {
                // Loud, quiet and silent stretches one after another.
                const int part = (i / 1500) % 4;
                // The random number is drawn even in the silent part, so the sequence advances
                // equally in all four.
                const float s1 = std::sin (phase) * 0.5f + 0.01f * (random.nextFloat() - 0.5f);
                return part == 0 ? s1 : part == 1 ? s1 * 0.001f : part == 2 ? 0.0f : s1 * 0.03f;
            }
        }

        return 0.0f;
    }

    inline juce::AudioBuffer<float> makeSignal (Signal s, int numChannels, int numSamples, juce::int64 seed = 1)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> buffer (numChannels, numSamples);

        // Channels alternate within each sample and share one generator. The left channel of
        // stereo noise therefore differs from mono noise made with the same seed.
        for (int i = 0; i < numSamples; ++i)
            for (int c = 0; c < numChannels; ++c)
                buffer.setSample (c, i, signalValue (s, i, c, random));

        return buffer;
    }
}
