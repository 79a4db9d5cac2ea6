#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvo
{

//==============================================================================
/** The block and frame loops shared by filter subtypes whose channels run independently,
    one sample at a time, with no per-sample state shared across channels.

    The subtype derives from this, makes it a friend, and provides
    `float processSample (int channel, float input) noexcept`; channels past
    its `maxChannels` are left untouched.
*/
template <typename SubType>
class PerChannelSubType
{
public:
    /** Audio thread. */
    void processSamples (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) noexcept
    {
        auto& self = static_cast<SubType&> (*this);

        for (int c = 0; c < juce::jmin (SubType::maxChannels, buffer.getNumChannels()); ++c)
        {
            auto* d = buffer.getWritePointer (c, startSample);

            for (int i = 0; i < numSamples; ++i)
                d[i] = self.processSample (c, d[i]);
        }
    }

    /** Audio thread. */
    void processFrame (float* frame, int numChannels) noexcept
    {
        auto& self = static_cast<SubType&> (*this);

        for (int c = 0; c < juce::jmin (SubType::maxChannels, numChannels); ++c)
            frame[c] = self.processSample (c, frame[c]);
    }

    /** The frames startSample ... startSample + numSamples - 1 in turn, as processFrame filters
        them; a subtype may run them with its state in registers.
    */
    void processFrames (float* const* channels, int numChannels, int startSample, int numSamples) noexcept
    {
        auto& self = static_cast<SubType&> (*this);
        const auto n = juce::jmin (SubType::maxChannels, numChannels);

        for (int i = startSample; i < startSample + numSamples; ++i)
            for (int c = 0; c < n; ++c)
                channels[c][i] = self.processSample (c, channels[c][i]);
    }
};

} // namespace orvo
