/*
 * Builds each equaliser response as a mix of the input, band and low signals of one two-integrator
 * core. A mode set with setMode reaches the sound only through the next updateCoefficients, which
 * writes a target set. The process calls then move the running set one step per sample and filter
 * the samples in place. Channels share that set but keep their own integrators, which reset clears
 * without touching the coefficients.
 */
#pragma once

#include "engine/foundation/dsp/FloatSanitizers.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvo
{

//==============================================================================
/** A trapezoidal state-variable equaliser as a filter subtype (low-pass, high-pass, two
    shelves and a peak). Its coefficients glide toward their targets sample by sample, so
    even abrupt parameter jumps stay smooth. Works in double precision.
*/
class StateVariableEqSubType
{
public:
    enum Mode { LowPass = 0, HighPass, LowShelf, HighShelf, Peak };

    static constexpr int maxChannels = 16;

    /** Each sample a coefficient keeps this share of its distance to the target. */
    static constexpr double glide = 0.99;

    StateVariableEqSubType() = default;

    static juce::Identifier getStaticId()              { return "svf_eq"; }
    static juce::StringArray getModes()                { return { "LowPass", "HighPass", "LowShelf", "HighShelf", "Peak" }; }
    static constexpr int getFilterTypeIndex() noexcept { return 3; }

    void setMode (int newMode) noexcept                { mode = newMode; }
    int getMode() const noexcept                       { return mode; }

    void reset (int numChannels) noexcept
    {
        for (int c = 0; c < juce::jlimit (0, maxChannels, numChannels); ++c)
            states[c] = {};
    }

    /** Sets the targets; the gain is a linear factor (0 or less counts as -100 dB). */
    void updateCoefficients (double sampleRate, double frequency, double q, double gain) noexcept
    {
        // The floor keeps A above zero for the peak's division: -100 dB gives A = 10^-2.5, about
        // 0.00316. A is the square root of the linear gain, so a gain of 4 (12.04 dB) gives A = 2.
        const auto gainDb = gain > 0.0 ? juce::jmax (-100.0, 20.0 * std::log10 (gain)) : -100.0;
        A = std::pow (10.0, gainDb / 40.0);
        sqrtA = std::sqrt (A);

        auto g = std::tan (juce::MathConstants<double>::pi * frequency / sampleRate);
        double k;

        if (mode == Peak)
        {
            // At the centre frequency the band signal is the input over k, so the output is 1 + m1
            // / k = A * A. With gain 4 and q 1, k is 0.5 and m1 is 1.5, which gives 4.
            k = 1.0 / (q * A);
            target.m0 = 1.0; target.m1 = k * (A * A - 1.0); target.m2 = 0.0;
        }
        else
        {
            k = 1.0 / q;

            switch (mode)
            {
                case LowPass:   target.m0 = 0.0; target.m1 = 0.0; target.m2 = 1.0; break;
                case HighPass:  target.m0 = 1.0; target.m1 = -k; target.m2 = -1.0; break;
                // At DC the low signal equals the input, so m0 + m2 sets the gain there: A * A for
                // this shelf, 1 for the high shelf, whose m0 alone sets the top end.
                case LowShelf:  g /= sqrtA; target.m0 = 1.0; target.m1 = k * (A - 1.0); target.m2 = A * A - 1.0; break;
                case HighShelf: g *= sqrtA; target.m0 = A * A; target.m1 = k * (1.0 - A) * A; target.m2 = 1.0 - A * A; break;
                default: break;
            }
        }

        // Solves the trapezoidal loop's feedback in advance, so that processSample needs no
        // division.
        target.a1 = 1.0 / (1.0 + g * (g + k));
        target.a2 = g * target.a1;
        target.a3 = g * target.a2;
    }

    /** Audio thread. */
    void processSamples (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) noexcept
    {
        const auto numChannels = juce::jmin (maxChannels, buffer.getNumChannels());
        auto* const* channels = buffer.getArrayOfWritePointers();

        for (int i = startSample; i < startSample + numSamples; ++i)
        {
            // One step per sample, ahead of the channel loop, gives all channels the same
            // coefficients and keeps the glide independent of block size.
            current.glideTo (target);

            for (int c = 0; c < numChannels; ++c)
                channels[c][i] = processSample (c, channels[c][i]);
        }
    }

    /** Audio thread. */
    void processFrame (float* frame, int numChannels) noexcept
    {
        current.glideTo (target);

        for (int c = 0; c < juce::jmin (maxChannels, numChannels); ++c)
            frame[c] = processSample (c, frame[c]);
    }

private:
    struct Coefficients
    {
        double m0 = 0.0, m1 = 0.0, m2 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;

        // From 0 toward a target of 1 a value goes to 0.01, then 0.0199, and is half way after
        // about 69 calls.
        void glideTo (const Coefficients& t) noexcept
        {
            constexpr auto share = 1.0 - glide;
            m0 = glide * m0 + share * t.m0;
            m1 = glide * m1 + share * t.m1;
            m2 = glide * m2 + share * t.m2;
            a1 = glide * a1 + share * t.a1;
            a2 = glide * a2 + share * t.a2;
            a3 = glide * a3 + share * t.a3;
        }
    };

    struct ChannelState
    {
        // Only ic1eq and ic2eq carry over to the next sample; u0 to u3 are rewritten before they
        // are read.
        double ic1eq = 0.0, ic2eq = 0.0, u0 = 0.0, u1 = 0.0, u2 = 0.0, u3 = 0.0;
    };

    float processSample (int c, float x) noexcept
    {
        auto& s = states[c];
        const auto& k = current;

        // One bad input sample would stay in the integrators for good.
        s.u0 = (double) FloatSanitizers::finiteOrZero (x);
        s.u3 = s.u0 - s.ic2eq;
        s.u1 = k.a1 * s.ic1eq + k.a2 * s.u3;
        s.u2 = s.ic2eq + k.a2 * s.ic1eq + k.a3 * s.u3;
        s.ic1eq = 2.0 * s.u1 - s.ic1eq;
        s.ic2eq = 2.0 * s.u2 - s.ic2eq;

        return (float) (k.m0 * s.u0 + k.m1 * s.u1 + k.m2 * s.u2);
    }

    int mode = LowPass;
    double A = 1.0, sqrtA = 1.0;
    // Both sets start at zero, so a new filter fades in from silence while current approaches
    // target.
    Coefficients target, current;
    ChannelState states[maxChannels];
};

} // namespace orvo
