#pragma once

#include "tests/lattix/faust/FaustControls.h"

#include <array>
#include <cmath>
#include <initializer_list>

namespace orvo::testing
{

/** What the models of the two colour effects share: the clamped sample rate and the smoothing
    factors of their controls, the input high-pass, the tone low-pass and its coefficients.
*/
struct ColorEffectModel
{
    /** highPassRadians: the high-pass corner times pi, as the generated code holds it. */
    ColorEffectModel (int rate, float highPassRadians)
        : c0 (std::min (192000.0f, std::max (1.0f, (float) rate))), sb (44.1f / c0), sa (1.0f - sb), w (3.1415927f / c0)
    {
        const auto t = std::tan (highPassRadians / c0);
        h1 = 1.0f / t;
        h2 = 1.0f - 1.0f / t;
        h3 = 1.0f / (1.0f / t + 1.0f);
    }

    static float clampF (float x, float lo, float hi) { return std::max (lo, std::min (hi, x)); }

    /** A corner above half the sample rate acts as one just below it. */
    float belowNyquist (float hz) const     { return std::min (hz, 0.49f * c0); }

    void setToneLowPass (float toneHz)
    {
        const auto t = std::tan (belowNyquist (toneHz) * w);
        a0 = (1.0f / t + 1.4142135f) / t + 1.0f;
        a1 = 1.0f - 1.0f / (t * t);
        a2 = (1.0f / t - 1.4142135f) / t + 1.0f;
    }

    float highPass (float x, float x1, float hp1) const     { return h3 * ((x - x1) * h1 - h2 * hp1); }

    /** The tone low-pass of a DC-blocked sample, with its new state in q. */
    float toneLowPass (float dc, float q1, float q2, float gain, float& q) const
    {
        q = dc - (2.0f * a1 * q1 + a2 * q2) / a0;
        return (q + 2.0f * q1 + q2) * gain / a0;
    }

    float c0, sb, sa, w, h1 = 0, h2 = 0, h3 = 0;
    float a0 = 0, a1 = 0, a2 = 0;
};

/** Runs a generated colour effect with its four labelled controls at each setting, at 11.025,
    22.05, 44.1 and 176.4 kHz, over loud and quiet noise bursts, against its model. Settings gives its four
    control values through values(); Check may look at the effect's output.
*/
template <typename Dsp, typename Model, typename Settings, typename Check>
void expectMatchesItsModel (const std::array<const char*, 4>& labels, std::initializer_list<Settings> cases, int seed, Check&& check)
{
    for (int rate : { 11025, 22050, 44100, 176400 })
    {
        for (const auto& s : cases)
        {
            const auto values = s.values();
            SCOPED_TRACE (juce::String (rate) + " " + juce::String (values[0]) + " " + juce::String (values[1]) + " "
                          + juce::String (values[2]) + " " + juce::String (values[3]));
            Dsp dsp;
            dsp.init (rate);
            FaustControls controls (dsp);

            for (size_t i = 0; i < labels.size(); ++i)
                controls.set (labels[i], values[i]);

            const int length = 12000;
            const auto left = noiseBursts (length, seed, 2.0f), right = noiseBursts (length, seed + 1, 0.3f);
            std::vector<float> m0 (length), m1 (length);
            Model model (rate);
            model.render (s, left.data(), right.data(), m0.data(), m1.data(), length);

            const auto out = renderFaust (dsp, { left, right }, 97);
            expectClose (out[0], m0, 2e-3f, 2e-5f, "left");
            expectClose (out[1], m1, 2e-3f, 2e-5f, "right");
            check (out);
        }
    }
}

} // namespace orvo::testing
