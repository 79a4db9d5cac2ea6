/*
 * Filters audio in place on up to 16 channels, with two separate recursions: one shared by
 * low-pass, high-pass, band-pass and notch, and one for all-pass. The mode picks the recursion
 * while processing and also decides which coefficient set updateCoefficients writes, so a change
 * between the two groups needs a new update before the next samples. Both recursions keep their
 * memory in z1 and z2 but store different quantities there, and only reset clears it.
 */
#pragma once

#include "engine/foundation/dsp/FloatSanitizers.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvo
{

//==============================================================================
/** A state-variable filter as a filter subtype, with low-pass, high-pass, band-pass, notch
    and all-pass responses. The default filter of the filter bank. Works in single
    precision; the gain is ignored.
*/
class StateVariableFilterSubType
{
public:
    enum Mode { LP = 0, HP, BP, Notch, Allpass };

    static constexpr int maxChannels = 16;

    StateVariableFilterSubType() = default;

    static juce::Identifier getStaticId()              { return "svf"; }
    static juce::StringArray getModes()                { return { "LP", "HP", "BP", "Notch", "Allpass" }; }
    static constexpr int getFilterTypeIndex() noexcept { return 2; }

    // Takes effect with the next block or frame and leaves both the coefficients and the channel
    // states as they are.
    void setMode (int newMode) noexcept                { mode = newMode; }
    int getMode() const noexcept                       { return mode; }

    void reset (int numChannels) noexcept
    {
        for (int c = 0; c < juce::jlimit (0, maxChannels, numChannels); ++c)
            z1[c] = z2[c] = xp[c] = 0.0f;
    }

    void updateCoefficients (double sampleRate, double frequency, double q, double /*gain*/) noexcept
    {
        // The all-pass set is computed apart and returns early, so k and the other values of modes
        // 0 to 3 keep what their last update gave them.
        if (mode == Allpass)
        {
            const auto gf = std::tan (juce::MathConstants<float>::pi * (float) frequency / (float) sampleRate);
            R = 1.0f / (2.0f * (float) q);
            twoRPlusG = 2.0f * R + gf;
            g = gf;
            d = 1.0f / (1.0f + 2.0f * R * gf + gf * gf);
            return;
        }

        const auto gf = (float) std::tan (juce::MathConstants<double>::pi * frequency / sampleRate);
        // Damping falls as q rises: q = 1 gives 1 - 0.99 * 0.1 = 0.901 and q = 5 gives 0.505. A
        // negative q counts as 0 and gives 1.
        k = 1.0f - 0.99f * juce::jmin (juce::jmax (0.1f * (float) q, 0.0f), 9.999f);
        // D and the products below solve the trapezoidal feedback once per update, so that tick
        // only multiplies and adds.
        D = gf / (1.0f + gf * (gf + k));
        bandFeedback = 2.0f * (gf + k) * D;
        gD = gf * D;
        twoD = 2.0f * D;
    }

    /** The damping of modes 0 to 3 (exposed for tests and displays). */
    float getDamping() const noexcept                  { return k; }

    /** Audio thread. The mode is chosen once per block. */
    void processSamples (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) noexcept
    {
        // Coefficients stay fixed during a block and each channel has its own state, so a whole
        // channel can run before the next one starts.
        for (int c = 0; c < juce::jmin (maxChannels, buffer.getNumChannels()); ++c)
        {
            auto* d0 = buffer.getWritePointer (c, startSample);

            // One bad input sample would stay in the integrators for good.
            const auto in = [] (float x) { return FloatSanitizers::finiteOrZero (x); };

            switch (mode)
            {
                case LP:      for (int i = 0; i < numSamples; ++i) d0[i] = processLP (c, in (d0[i])); break;
                case HP:      for (int i = 0; i < numSamples; ++i) d0[i] = processHP (c, in (d0[i])); break;
                case BP:      for (int i = 0; i < numSamples; ++i) d0[i] = processBP (c, in (d0[i])); break;
                case Notch:   for (int i = 0; i < numSamples; ++i) d0[i] = processNotch (c, in (d0[i])); break;
                case Allpass: for (int i = 0; i < numSamples; ++i) d0[i] = processAllpass (c, in (d0[i])); break;
                // An unknown mode leaves the samples unchanged and the state where it was.
                default: break;
            }
        }
    }

    /** Audio thread. */
    void processFrame (float* frame, int numChannels) noexcept
    {
        for (int c = 0; c < juce::jmin (maxChannels, numChannels); ++c)
        {
            const auto x = FloatSanitizers::finiteOrZero (frame[c]);

            switch (mode)
            {
                case LP:      frame[c] = processLP (c, x); break;
                case HP:      frame[c] = processHP (c, x); break;
                case BP:      frame[c] = processBP (c, x); break;
                case Notch:   frame[c] = processNotch (c, x); break;
                case Allpass: frame[c] = processAllpass (c, x); break;
                default: break;
            }
        }
    }

private:
    /** Advances the shared state of modes 0 to 3 and returns the band output. */
    float tick (int c, float x) noexcept
    {
        // The trapezoidal rule averages the present and the previous input, hence xp. Here z1 and
        // z2 are the last band and low outputs themselves.
        const auto t = x + xp[c] - 2.0f * z2[c];
        const auto band = z1[c] + t * D - z1[c] * bandFeedback;
        const auto low = z2[c] + t * gD + z1[c] * twoD;
        // Stored only now, because low above still needs the previous band value in z1.
        z1[c] = band;
        z2[c] = low;
        xp[c] = x;
        return band;
    }

    // The new low output is read from z2, so tick has to run first; the same holds for the
    // high-pass below.
    float processLP (int c, float x) noexcept      { tick (c, x); return z2[c]; }
    float processHP (int c, float x) noexcept      { const auto band = tick (c, x); return x - k * band - z2[c]; }
    float processBP (int c, float x) noexcept      { return tick (c, x); }
    // Input less damped band is the sum of the high and low outputs, which cancel each other at
    // the cutoff.
    float processNotch (int c, float x) noexcept   { const auto band = tick (c, x); return x - k * band; }

    float processAllpass (int c, float x) noexcept
    {
        // The high-pass signal times g, solved without iteration through d. Unlike in tick, z1 and
        // z2 are integrator memories here, and xp is not used.
        const auto h = (x - twoRPlusG * z1[c] - z2[c]) * d * g;
        const auto v = h + z1[c];
        z1[c] = h + v;
        z2[c] = z2[c] + 2.0f * g * v;
        // Taking away twice the damped band (2 * 2R * v) turns the phase but keeps the magnitude;
        // with q = 1, R is 0.5 and the factor is 2.
        return x - 4.0f * R * v;
    }

    int mode = LP;
    // The starting values match a cutoff of 0: until the first update, low-pass and band-pass give
    // silence and the other modes pass the input through.
    float k = 1.0f, D = 0.0f, bandFeedback = 0.0f, gD = 0.0f, twoD = 0.0f;
    float R = 0.5f, twoRPlusG = 1.0f, g = 0.0f, d = 1.0f;
    float z1[maxChannels] {}, z2[maxChannels] {}, xp[maxChannels] {};
};

} // namespace orvo
