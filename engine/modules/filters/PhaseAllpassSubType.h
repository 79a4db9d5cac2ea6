#pragma once

#include "engine/foundation/dsp/FloatSanitizers.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvo
{

//==============================================================================
/** The core of a phaser as a filter subtype: six first-order all-pass stages with feedback,
    mixed with the dry input. Q sets the feedback (0.3 none, 9.9 and above 0.99); the gain is
    ignored.
*/
class PhaseAllpassSubType
{
public:
    static constexpr int maxChannels = 16;
    static constexpr int numStages = 6;

    /** The feedback that q 9.9 gives, and the most any q gives. */
    static constexpr double maxFeedback = 0.99;

    PhaseAllpassSubType() = default;

    static juce::Identifier getStaticId()              { return "allpass"; }
    static juce::StringArray getModes()                { return { "All Pass" }; }
    static constexpr int getFilterTypeIndex() noexcept { return 6; }

    void setMode (int newMode) noexcept                { mode = newMode; }
    int getMode() const noexcept                       { return mode; }

    /** Only records how many channels are computed; the stage states are kept, so a phaser
        sweeping through a reset does not click.
    */
    void reset (int newNumChannels) noexcept           { numChannels = juce::jlimit (0, maxChannels, newNumChannels); }

    void updateCoefficients (double sampleRate, double frequency, double q, double /*gain*/) noexcept
    {
        if (sampleRate <= 0.0)
            return;

        for (int c = 0; c < numChannels; ++c)
        {
            auto& s = channels[c];
            s.normalisedFrequency = (float) (frequency / (sampleRate * 0.5));
            // Above q 9.9 the line would pass 0.99 and reach 1 at the wrapper's 9.999,
            // where the feedback loop grows without bound.
            s.feedback = (float) juce::jmin (maxFeedback, (q - 0.3) * 0.99 / 9.6);
            s.frequency = (float) frequency;
        }
    }

    /** Audio thread. */
    void processSamples (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) noexcept
    {
        for (int c = 0; c < juce::jmin (maxChannels, buffer.getNumChannels()); ++c)
        {
            auto* d = buffer.getWritePointer (c, startSample);

            for (int i = 0; i < numSamples; ++i)
                d[i] = channels[c].process (d[i]);
        }
    }

    /** Audio thread. */
    void processFrame (float* frame, int numFrameChannels) noexcept
    {
        for (int c = 0; c < juce::jmin (maxChannels, numFrameChannels); ++c)
            frame[c] = channels[c].process (frame[c]);
    }

private:
    struct ChannelState
    {
        float coefficients[numStages] {};
        float states[numStages] {};
        float feedback = 0.0f;
        float lastOutput = 0.0f;
        float normalisedFrequency = 0.0f;
        float frequency = 0.0f;

        float process (float input) noexcept
        {
            // One bad input sample would stay in the stages and the feedback for good.
            const auto x = FloatSanitizers::finiteOrZero (input);
            const auto a = (1.0f - normalisedFrequency) / (1.0f + normalisedFrequency);
            auto v = x + feedback * lastOutput;

            for (int i = 0; i < numStages; ++i)
            {
                coefficients[i] = a;
                const auto y = states[i] - a * v;
                states[i] = a * y + v;
                v = y;
            }

            lastOutput = v;
            return v + x;
        }
    };

    int mode = 0;
    int numChannels = 2;
    ChannelState channels[maxChannels];
};

} // namespace orvo
