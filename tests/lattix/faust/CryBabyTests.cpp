// The generated CryBaby wah against a direct model of its smoothed two-pole filter, its
// resonance where the pedal puts it, and its exact bypass.
#include "lattix/faust/_cryBaby.h"
#include "tests/lattix/faust/FaustControls.h"

#include <gtest/gtest.h>

#include <cmath>

namespace cry_baby_tests
{
using orvo::testing::FaustControls;
using orvo::testing::renderFaust;

/** The filter written out from its description, both channels sharing the coefficients. */
struct CryBabyModel
{
    // The lower bound keeps the divisions by c0 in render finite for a rate of zero or less.
    explicit CryBabyModel (int rate) : c0 (std::min (192000.0f, std::max (1.0f, (float) rate))) {}

    // Filter memory and smoothed coefficients carry over between calls, so a signal may be
    // rendered in consecutive blocks. The targets are computed once per call, so a pedal move
    // takes effect at a block's first sample.
    void render (float wah, bool bypass, const float* in0, const float* in1, float* out0, float* out1, int count)
    {
        const auto s = std::max (0.0f, std::min (1.0f, wah));
        const auto k1 = 1413.7167f / c0, k2 = 2827.4333f / c0;
        // The pole angle k2 * e is 2 pi times 450 Hz over the rate at s = 0. At s = 1, e is about
        // 4.92, which moves it to about 2216 Hz.
        const auto e = std::pow (2.0f, 2.3f * s);
        // Falls from 8 rocked back to 2 fully forward; a smaller q pulls the pole radius r further
        // inside the unit circle and widens the resonance.
        const auto q = std::pow (2.0f, 2.0f * (1.0f - s) + 1.0f);
        const auto r = 1.0f - k1 * e / q;
        const auto a2T = r * r, a1T = -2.0f * r * std::cos (k2 * e), gT = 0.1f * std::pow (4.0f, s);

        for (int i = 0; i < count; ++i)
        {
            // Each coefficient closes a thousandth of its remaining distance per sample, starting
            // from 0. This runs once per sample, before both channels and also during bypass, so
            // the two channels share identical coefficients.
            a2 = 0.999f * a2 + 0.001f * a2T;
            a1 = 0.999f * a1 + 0.001f * a1T;
            g = 0.999f * g + 0.001f * gT;
            out0[i] = step (ch[0], in0[i], bypass);
            out1[i] = step (ch[1], in1[i], bypass);
        }
    }

    struct Channel { float y1 = 0, y2 = 0; };

    float step (Channel& c, float x, bool bypass)
    {
        // Bypass feeds silence into the recursion, so the old resonance rings down instead of
        // freezing, while the output is x itself.
        const auto v = bypass ? 0.0f : x;
        const auto y = g * v - (a2 * c.y2 + a1 * c.y1);
        // Subtracting the previous y cancels a constant input. It has to be read before the two
        // state lines below shift the history.
        const auto out = bypass ? x : y - c.y1;
        c.y2 = c.y1;
        c.y1 = y;
        return out;
    }

    float c0, a2 = 0, a1 = 0, g = 0;
    Channel ch[2];
};

TEST (CryBaby, MatchesTheDirectModelAsThePedalMoves)
{
    for (int rate : { 44100, 96000 })
    {
        project::_cryBaby wah;
        wah.init (rate);
        FaustControls controls (wah);
        CryBabyModel model (rate);

        const int length = 20000;
        const auto left = orvo::testing::noiseBursts (length, 5, 0.8f), right = orvo::testing::noiseBursts (length, 6, 0.3f);
        std::vector<float> m0 (length), m1 (length);

        // the pedal moves each block, past both ends, and the bypass comes and goes
        const float positions[] = { 0.8f, 0.0f, 1.0f, 1.5f, -0.4f, 0.3f };
        const auto settingAt = [&] (int pos) { return positions[(pos / 1000) % 6]; };
        // True for blocks 5, 12 and 19, which fall on pedal positions 0.3, 0.8 and 0, so bypass is
        // entered and left at differing settings.
        const auto bypassAt = [&] (int pos) { return (pos / 1000) % 7 == 5; };

        // The block size must match the one given to renderFaust below, so that both sides change
        // settings on the same sample. The length is a multiple of 1000, so the fixed count stays
        // inside the buffers.
        for (int pos = 0; pos < length; pos += 1000)
            model.render (settingAt (pos), bypassAt (pos), left.data() + pos, right.data() + pos, m0.data() + pos, m1.data() + pos, 1000);

        const auto out = renderFaust (wah, { left, right }, 1000, [&] (int pos)
        {
            controls.set ("Wah parameter", settingAt (pos));
            controls.set ("Bypass", bypassAt (pos) ? 1.0f : 0.0f);
        });

        orvo::testing::expectClose (out[0], m0, 1e-3f, 1e-5f, "left " + juce::String (rate));
        orvo::testing::expectClose (out[1], m1, 1e-3f, 1e-5f, "right " + juce::String (rate));
    }
}

TEST (CryBaby, BypassPassesTheInputExactly)
{
    project::_cryBaby wah;
    wah.init (48000);
    FaustControls controls (wah);
    controls.set ("Bypass", 1);

    const auto left = orvo::testing::noiseBursts (4000, 7, 1.0f), right = orvo::testing::noiseBursts (4000, 8, 1.0f);
    const auto out = renderFaust (wah, { left, right }, 64);
    EXPECT_EQ (out[0], left);
    EXPECT_EQ (out[1], right);
}

/** The settled gain of the wah for a sine of the given frequency. */
float settledGain (float wah, float frequency)
{
    project::_cryBaby d;
    d.init (48000);
    FaustControls controls (d);
    controls.set ("Wah parameter", wah);

    std::vector<float> in (48000);

    for (size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin (juce::MathConstants<float>::twoPi * frequency * (float) i / 48000.0f);

    const auto out = renderFaust (d, { in, in }, 512);
    float peak = 0;

    // The first half second is skipped: after 24000 samples the smoothing has only 0.999^24000,
    // about 4e-11, of its start left. With a unit sine as input, the remaining peak is the gain.
    for (size_t i = 24000; i < in.size(); ++i)
        peak = std::max (peak, std::abs (out[0][i]));

    return peak;
}

TEST (CryBaby, ResonatesWhereThePedalPutsIt)
{
    // rocked back: 450 Hz; forward: about 2216 Hz
    struct Case { float wah, centre; };

    // The side frequencies are 180 and 1125 Hz for the first case, about 886 and 5540 Hz for the
    // second.
    for (auto [wah, centre] : { Case { 0.0f, 450.0f }, Case { 1.0f, 2216.0f } })
    {
        const auto atCentre = settledGain (wah, centre);
        EXPECT_GT (atCentre, 2.0f * settledGain (wah, centre * 0.4f)) << wah;
        EXPECT_GT (atCentre, 2.0f * settledGain (wah, centre * 2.5f)) << wah;
    }
}

} // namespace cry_baby_tests
