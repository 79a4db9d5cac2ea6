#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvo
{

//==============================================================================
/** A biquad as a filter subtype, with JUCE's IIR coefficient factories for its six
    responses. It is the band filter of the parametric equaliser and the classic filters of
    the filter bank.

    Each channel runs its own biquad in direct form I: its state is the last inputs and
    outputs, so a coefficient change (a cutoff swept by modulation) never rescales stored
    energy into a burst, as the transposed form of juce::IIRFilter does. It takes no lock,
    so the audio thread never waits on a setter.
*/
class StaticBiquadSubType
{
public:
    enum Mode { LowPass = 0, HighPass, LowShelf, HighShelf, Peak, ResoLow, numModes };

    static constexpr int maxChannels = 16;

    StaticBiquadSubType() = default;

    static juce::Identifier getStaticId()              { return "biquad"; }
    static juce::StringArray getModes()                { return { "LowPass", "High Pass", "Low Shelf", "High Shelf", "Peak", "Reso Low" }; }
    static constexpr int getFilterTypeIndex() noexcept { return 4; }

    /** Stores the mode and clears every channel, as the new response starts from silence. */
    void setMode (int newMode) noexcept
    {
        mode = newMode;

        for (auto& s : states)
            s = {};
    }

    int getMode() const noexcept                       { return mode; }

    void reset (int newNumChannels) noexcept
    {
        numChannels = juce::jlimit (0, maxChannels, newNumChannels);

        for (int c = 0; c < numChannels; ++c)
            states[c] = {};
    }

    /** The coefficients of a mode; false (and nothing written) for a mode outside the list.
        The gain is a linear factor.
    */
    static bool makeCoefficients (int mode, double sampleRate, double frequency, double q, float gain,
                                  juce::IIRCoefficients& result) noexcept
    {
        switch (mode)
        {
            case LowPass:   result = juce::IIRCoefficients::makeLowPass (sampleRate, frequency); return true;
            case HighPass:  result = juce::IIRCoefficients::makeHighPass (sampleRate, frequency); return true;
            case LowShelf:  result = juce::IIRCoefficients::makeLowShelf (sampleRate, frequency, q, gain); return true;
            case HighShelf: result = juce::IIRCoefficients::makeHighShelf (sampleRate, frequency, q, gain); return true;
            case Peak:      result = juce::IIRCoefficients::makePeakFilter (sampleRate, frequency, q, gain); return true;
            case ResoLow:   result = juce::IIRCoefficients::makeLowPass (sampleRate, frequency, q); return true;
            default:        return false;
        }
    }

    /** A mode outside the list keeps the current coefficients. */
    void updateCoefficients (double sampleRate, double frequency, double q, double gain) noexcept
    {
        makeCoefficients (mode, sampleRate, frequency, q, (float) gain, coefficients);
    }

    const juce::IIRCoefficients& getCoefficients() const noexcept    { return coefficients; }

    /** Audio thread. */
    void processSamples (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) noexcept
    {
        for (int c = 0; c < juce::jmin (maxChannels, buffer.getNumChannels()); ++c)
        {
            auto* d = buffer.getWritePointer (c, startSample);

            for (int i = 0; i < numSamples; ++i)
                d[i] = states[c].process (d[i], coefficients.coefficients);

            states[c].snapToZero();
        }
    }

    /** Audio thread. */
    void processFrame (float* frame, int numFrameChannels) noexcept
    {
        for (int c = 0; c < juce::jmin (maxChannels, numFrameChannels); ++c)
            frame[c] = states[c].process (frame[c], coefficients.coefficients);
    }

private:
    struct ChannelState
    {
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

        float process (float in, const float* k) noexcept
        {
            const auto out = k[0] * in + k[1] * x1 + k[2] * x2 - k[3] * y1 - k[4] * y2;
            x2 = x1;
            x1 = in;
            y2 = y1;
            y1 = out;
            return out;
        }

        void snapToZero() noexcept
        {
            JUCE_SNAP_TO_ZERO (y1);
            JUCE_SNAP_TO_ZERO (y2);
        }
    };

    int mode = LowPass;
    int numChannels = 2;
    juce::IIRCoefficients coefficients;
    ChannelState states[maxChannels];
};

} // namespace orvo
