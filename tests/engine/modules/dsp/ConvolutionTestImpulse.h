/*
 * Keeps impulses in memory under string references and serves them through the sample-loading
 * interface of MultiChannelAudioBuffer, so tests need no audio files; two helpers build the sample
 * data.
 */
#pragma once

#include "engine/modules/dsp/ConvolutionEffectBase.h"

#include <map>
#include <vector>

namespace orvo::testing
{

/** Hands out impulses registered under reference names, as a pool would load files. */
class ImpulseTestProvider  : public MultiChannelAudioBuffer::DataProvider
{
public:
    void add (const juce::String& reference, const juce::AudioSampleBuffer& audio, double sampleRate)
    {
        // Adding under a reference that is already registered replaces its audio and rate.
        impulses[reference] = { audio, sampleRate };
    }

    MultiChannelAudioBuffer::SampleReference::Ptr loadFile (const juce::String& reference) override
    {
        auto it = impulses.find (reference);

        // An unknown reference still yields an object, built with false and carrying the name, not
        // a null pointer.
        if (it == impulses.end())
            return new MultiChannelAudioBuffer::SampleReference (false, reference);

        MultiChannelAudioBuffer::SampleReference::Ptr s (new MultiChannelAudioBuffer::SampleReference (true, reference));
        // The samples are copied, so changes to the loaded buffer don't reach the registered
        // impulse.
        s->buffer.makeCopyOf (it->second.first);
        s->sampleRate = it->second.second;
        return s;
    }

    juce::File parseFileReference (const juce::String&) override     { return {}; }

private:
    std::map<juce::String, std::pair<juce::AudioSampleBuffer, double>> impulses;
};

/** A one-channel buffer of the samples. */
inline juce::AudioSampleBuffer makeImpulseBuffer (const std::vector<float>& samples)
{
    juce::AudioSampleBuffer b (1, (int) samples.size());
    b.copyFrom (0, 0, samples.data(), (int) samples.size());
    return b;
}

inline std::vector<float> makeRandomSamples (int length, float amplitude, juce::int64 seed)
{
    juce::Random r (seed);
    std::vector<float> s ((size_t) length);

    for (auto& x : s)
        x = amplitude * (2.0f * r.nextFloat() - 1.0f);

    return s;
}

} // namespace orvo::testing
