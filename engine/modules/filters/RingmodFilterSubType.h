#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvo
{

//==============================================================================
/** A ring modulator in the filter family: the frequency sets a sine oscillator, Q the
    amount of ring modulation mixed into the dry signal (0.3 gives the dry signal alone).
*/
class RingmodFilterSubType
{
public:
    static constexpr int maxChannels = 16;

    RingmodFilterSubType() = default;

    static juce::Identifier getStaticId()              { return "ring_mod"; }
    static juce::StringArray getModes()                { return { "RingMod" }; }
    static constexpr int getFilterTypeIndex() noexcept { return 7; }

    void setMode (int newMode) noexcept                { mode = newMode; }
    int getMode() const noexcept                       { return mode; }

    /** Restarts the oscillator; there is no per-channel state. */
    void reset (int /*numChannels*/) noexcept          { phase = 0.0; }

    void updateCoefficients (double sampleRate, double frequency, double q, double /*gain*/) noexcept
    {
        increment = frequency / sampleRate * juce::MathConstants<double>::twoPi;

        // The divisor is the single-precision value just below 9.6, kept for identical output.
        mix = juce::jlimit (0.0f, 1.0f, ((float) q - 0.3f) / 9.599999f);
    }

    /** Audio thread. The oscillator advances once per sample for all channels. */
    void processSamples (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) noexcept
    {
        const auto numChannels = juce::jmin (maxChannels, buffer.getNumChannels());
        auto* const* channels = buffer.getArrayOfWritePointers();

        for (int i = startSample; i < startSample + numSamples; ++i)
        {
            for (int c = 0; c < numChannels; ++c)
                channels[c][i] = processSample (channels[c][i]);

            phase += increment;
        }
    }

    /** Audio thread. */
    void processFrame (float* frame, int numChannels) noexcept
    {
        for (int c = 0; c < juce::jmin (maxChannels, numChannels); ++c)
            frame[c] = processSample (frame[c]);

        phase += increment;
    }

private:
    float processSample (float x) const noexcept
    {
        const auto m = (float) std::sin (phase) * mix;
        return m * x + (1.0f - mix) * x;
    }

    int mode = 0;
    double phase = 0.0, increment = 0.0;
    float mix = 0.0f;
};

} // namespace orvo
