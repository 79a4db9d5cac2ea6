// The generated grit against a direct model of its DC blocker, 1720 Hz low-pass, square-law
// control, level modulation, crossover and gains; silence gives silence.
#include "lattix/faust/_GritAmp.h"
#include "tests/lattix/faust/FaustControls.h"

#include <gtest/gtest.h>

#include <cmath>

namespace grit_amp_tests
{
using orvo::testing::FaustControls;
using orvo::testing::renderFaust;

// Raw control values; render clamps them, which lets the last case ask for a 7000 Hz tone
// frequency and get 5000.
struct GritSettings { float depth = 1, gritz = 50, tone = -7.5f, toneFrequency = 720, volume = 1; };

// Works sample by sample with every filter memory as a member, so a second render call would carry
// on from the first.
struct GritModel
{
    explicit GritModel (int rate)
        : c0 (std::min (192000.0f, std::max (1.0f, (float) rate))), sb (44.1f / c0), sa (1.0f - sb), w (3.1415927f / c0)
    {
        // The argument is pi * 1720 / c0, the bilinear form of a one-pole low-pass; the one for tB
        // is pi * 120 / c0 and sets a high-pass on the control signal.
        const auto tA = std::tan (5403.5396f / c0);
        pA2 = 1.0f - 1.0f / tA;
        pA3 = 1.0f / (1.0f / tA + 1.0f);
        const auto tB = std::tan (376.99112f / c0);
        pB1 = 1.0f / tB;
        pB2 = 1.0f - 1.0f / tB;
        pB3 = 1.0f / (1.0f / tB + 1.0f);
    }

    static float clampF (float x, float lo, float hi) { return std::max (lo, std::min (hi, x)); }

    void render (const GritSettings& s, const float* in, float* output, int count)
    {
        // The lower limit of 100 Hz keeps the smoothed frequency above 0 from the first sample on,
        // so 1 / t below stays finite.
        const auto freqT = clampF (s.toneFrequency, 100, 5000) * sb, gritT = clampF (s.gritz, 0, 100) * sb;
        const auto toneT = clampF (s.tone, -15, 0) * sb;
        // Runs from -1 to 0. At depth 1 it is 0 and the level modulation drops out; at depth 0 the
        // modulation acts in full.
        const auto depthM = clampF (s.depth, 0, 1) - 1.0f;
        const auto vol = std::pow (10.0f, 2.5f * clampF (s.volume, 0, 1)) * 0.0005f;

        for (int i = 0; i < count; ++i)
        {
            freq = sa * freq + freqT;
            grit = sa * grit + gritT;
            tone = sa * tone + toneT;

            // Capping at 0.49 of the rate keeps the tangent's argument below pi/2, where it would
            // change sign.
            const auto t = std::tan (std::min (freq, 0.49f * c0) * w);
            const auto k0 = (1.0f / t + 1.0f) / t + 1.0f, k1 = 1.0f - 1.0f / (t * t), k2 = (1.0f / t - 1.0f) / t + 1.0f;
            const auto e1 = 1.0f - 1.0f / t, e0 = 1.0f / t + 1.0f;

            const auto x = in[i];
            const auto dc = x - x1 + 0.995f * dc1;
            const auto lp = pA3 * ((dc + dc1) - pA2 * lp1);
            // The signal is driven around a bias of 0.5 and clipped to 0..1, close to a square
            // wave. At gritz 50 the drive is 17.8, so an lp beyond about 0.028 either way already
            // clips.
            auto u = 0.5f + 10.0f * lp * std::pow (10.0f, 0.005f * grit);
            u = u > 0.0f ? std::min (u, 1.0f) : 0.0f;
            // The high-pass removes the 0.5 bias, so h settles at 0 in silence.
            const auto h = pB3 * ((u - u1) * pB1 - pB2 * h1);
            // With h at 0 and gritz 0 this gives 0.25 - 0.4 = -0.15, which the 0.15 added in the
            // next step cancels, leaving the level unchanged.
            auto z = std::pow (10.0f, 0.01f * grit) * ((h + 0.5f) * (h + 0.5f) - 0.4f);
            z = z > -1.0f ? std::min (z, 1.0f) : -1.0f;
            const auto sg = lp * (1.0f + depthM * (z + 0.15f));

            // High and low branches are each a one-pole stage followed by a two-pole stage with
            // the same poles; the shared division by k0 waits until the output.
            const auto b1 = (10.0f * (sg - s1) / t - e1 * b11) / e0;
            const auto wH = b1 - (2.0f * k1 * wH1 + k2 * wH2) / k0;
            // Tone is offset by 7.5 dB: -7.5 leaves the high branch at unity, 0 raises it by 7.5
            // dB and -15 lowers it by as much.
            const auto high = std::pow (10.0f, (tone + 7.5f) * 0.05f) * (wH - 2.0f * wH1 + wH2) / (t * t);
            const auto l1 = (10.0f * (sg + s1) - e1 * l11) / e0;
            const auto wL = l1 - (2.0f * k1 * wL1 + k2 * wL2) / k0;
            const auto low = wL + 2.0f * wL1 + wL2;

            output[i] = (high + low) * std::pow (10.0f, -0.005f * grit) / k0 * vol;

            // All memories move on together after the output is formed, since the stages above
            // still need the preceding values; wH2 and wL2 copy before wH1 and wL1 change.
            x1 = x; dc1 = dc; lp1 = lp; u1 = u; h1 = h; s1 = sg;
            b11 = b1; wH2 = wH1; wH1 = wH; l11 = l1; wL2 = wL1; wL1 = wL;
        }
    }

    float c0, sb, sa, w, pA2, pA3, pB1, pB2, pB3;
    float freq = 0, grit = 0, tone = 0;
    float x1 = 0, dc1 = 0, lp1 = 0, u1 = 0, h1 = 0, s1 = 0, b11 = 0, wH1 = 0, wH2 = 0, l11 = 0, wL1 = 0, wL2 = 0;
};

TEST (GritAmp, MatchesTheDirectModelOfItsStages)
{
    const GritSettings cases[] = { {}, { 0, 100, 0, 5000, 0.5f }, { 0.3f, 0, -15, 100, 0 }, { 0, 50, -3, 7000, 1 } };

    // at 8000 Hz a tone frequency of 5 kHz lies past half the rate and acts as 0.49 of it
    for (int rate : { 8000, 44100, 96000 })
    {
        for (const auto& s : cases)
        {
            SCOPED_TRACE (juce::String (rate) + " depth " + juce::String (s.depth) + " gritz " + juce::String (s.gritz));
            project::_GritAmp grit;
            grit.init (rate);
            FaustControls controls (grit);
            controls.set ("Depth", s.depth);
            controls.set ("Gritz", s.gritz);
            controls.set ("Tone", s.tone);
            controls.set ("Tone Frequency", s.toneFrequency);
            controls.set ("Volume", s.volume);

            const int length = 24000;
            const auto in = orvo::testing::noiseBursts (length, 41, 0.8f);
            std::vector<float> expected (length);
            GritModel model (rate);
            model.render (s, in.data(), expected.data(), length);

            const auto out = renderFaust (grit, { in }, 111);
            // While the tone frequency rises from 0 after the clear, the crossover's coefficients
            // run to 1e8 and the two float computations part by rounding; once the smoothing has
            // run five time constants they agree closely.
            orvo::testing::expectClose (out[0], expected, 0.05f, 1e-4f, "start");
            // Five time constants are 5 / 44.1 s: 5000 samples at 44100 Hz, 907 at 8000 Hz.
            orvo::testing::expectClose (out[0], expected, 2e-3f, 1e-5f, "settled", (size_t) (5.0 * rate / 44.1));
        }
    }
}

TEST (GritAmp, SilenceGivesSilence)
{
    project::_GritAmp grit;
    grit.init (48000);
    FaustControls controls (grit);
    // Depth 0 brings in the modulation path, whose bias is not zero in silence. It only multiplies
    // the signal, so the output must still be exactly 0.
    controls.set ("Depth", 0);

    const std::vector<float> zeros (20000, 0.0f);
    const auto out = renderFaust (grit, { zeros }, 256);

    for (auto x : out[0])
        ASSERT_EQ (x, 0.0f);
}

} // namespace grit_amp_tests
