#pragma once

#include "engine/sampler/codec/PemraSampleBuffer.h"

#include <juce_core/juce_core.h>

namespace orvo
{

/** Small pieces shared by the streamed sound, its loader and its voice. */
struct StreamingHelpers
{
    /** How a voice crossfades into a sample's release portion; shared by reference between a
        sound and the sampler's settings.
    */
    struct ReleaseStartOptions  : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<ReleaseStartOptions>;

        enum class GainMatchingMode
        {
            None = 0,
            Volume,
            Offset
        };

        int releaseFadeTime = 4096;             ///< the crossfade length in samples
        float fadeGamma = 1.0f;                 ///< the exponent of the crossfade curves
        bool useAscendingZeroCrossing = false;  ///< collect the ascending zero crossings of the release portion
        GainMatchingMode gainMatchingMode = GainMatchingMode::None;
        float peakSmoothing = 0.96f;            ///< how fast a falling voice peak is followed
    };

    /** Scales a channel's range by a ramp from startGain to endGain; sample i of the range gets
        (startGain + (endGain - startGain) * i / numSamples) raised to gamma. 16-bit samples are
        truncated toward zero. Any thread; allocates nothing.
    */
    static void applyGainRampWithGamma (pemra::PemraSampleBuffer& buffer, int channel, int startSample, int numSamples,
                                        float startGain, float endGain, float gamma) noexcept
    {
        if (numSamples <= 0 || startSample < 0 || startSample + numSamples > buffer.getNumSamples())
            return;

        const auto gainAt = [=] (int i)
        {
            const auto linear = startGain + (endGain - startGain) * (float) i / (float) numSamples;
            return gamma == 1.0f ? linear : std::pow (juce::jmax (0.0f, linear), gamma);
        };

        if (buffer.isFloatingPoint())
        {
            if (channel >= buffer.getNumChannels())
                return;

            auto* d = static_cast<float*> (buffer.getWritePointer (channel, startSample));

            for (int i = 0; i < numSamples; ++i)
                d[i] *= gainAt (i);
        }
        else if (auto* d = static_cast<juce::int16*> (buffer.getWritePointer (channel, startSample)))
        {
            for (int i = 0; i < numSamples; ++i)
                d[i] = (juce::int16) ((float) d[i] * gainAt (i));
        }
    }
};

} // namespace orvo
