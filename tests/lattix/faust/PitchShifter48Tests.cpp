// The generated pitch shifter against a direct model of its sweeping, twice-read delay, and
// a sine's pitch after the shift.
#include "lattix/faust/_pitchShifter48.h"
#include "tests/lattix/faust/FaustControls.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pitch_shifter_tests
{
using orvo::testing::FaustControls;
using orvo::testing::renderFaust;

// Two read points one window apart sweep through the input. The output fades between them to hide
// the jump when the sweep wraps.
struct ShifterModel
{
    explicit ShifterModel (int rate) : b (44.1f / std::min (192000.0f, std::max (1.0f, (float) rate))), a (1.0f - b) {}

    static float clampF (float x, float lo, float hi) { return std::max (lo, std::min (hi, x)); }

    // Reads the input d samples before n, blending two neighbours: d = 2.25 takes 0.75 of delay 2
    // and 0.25 of delay 3. Delays are held to 65537, and times before the start give 0.
    static float read (const std::vector<float>& line, int n, float d)
    {
        const auto i = (int) d;
        const auto f = d - std::floor (d);
        const auto at = [&] (int j) { return n - std::max (0, std::min (65537, j)) >= 0 ? line[(size_t) (n - std::max (0, std::min (65537, j)))] : 0.0f; };
        return (1.0f - f) * at (i) + f * at (i + 1);
    }

    void render (float shift, float window, float xfade, const std::vector<float>& inL, const std::vector<float>& inR,
                 std::vector<float>& outL, std::vector<float>& outR, int from, int count)
    {
        // The lower limits of 50 and 100 samples make w and x positive from the first step, so
        // neither the remainder nor the fade divides by 0.
        const auto sT = b * clampF (shift, -48, 48), wT = b * clampF (window, 50, 96000), xT = b * clampF (xfade, 100, 1000);

        for (int n = from; n < from + count; ++n)
        {
            s = a * s + sT;
            w = a * w + wT;
            // The sweep moves by 1 - ratio per sample: -1 an octave up, +0.5 an octave down.
            // Adding w before the remainder keeps a falling sweep from going negative while w is
            // at least ratio - 1.
            const auto ratio = std::pow (2.0f, s * 0.083333336f);
            // summed in the generated class's order: the remainder runs on, and a rounding apart
            // would move every later read
            sweep = std::fmod (w + sweep + (1.0f - ratio), w);
            x = a * x + xT;
            // At a wrap the second read sits where the first one was, so the fade starts there
            // with the weight on the second. With xfade 250, a sweep of 100 gives the first read
            // 0.4.
            const auto fade = std::min (sweep / x, 1.0f);
            outL[(size_t) n] = read (inL, n, sweep) * fade + read (inL, n, sweep + w) * (1.0f - fade);
            outR[(size_t) n] = read (inR, n, sweep) * fade + read (inR, n, sweep + w) * (1.0f - fade);
        }
    }

    // b must be declared before a, whose initialiser reads it.
    float b, a, s = 0, w = 0, x = 0, sweep = 0;
};

TEST (PitchShifter48, MatchesTheDirectModelOfItsSweep)
{
    struct Case { float shift, window, xfade; };

    for (int rate : { 44100, 96000 })
    {
        // The last case lies outside every range and acts as shift -48, window 50 and xfade 1000;
        // the fade then stays below 0.05, as the sweep never reaches the window's length.
        for (auto c : { Case { 0, 1000, 250 }, Case { 12, 2000, 400 }, Case { -7.5f, 500, 100 }, Case { 48, 96000, 1000 }, Case { -60, 10, 5000 } })
        {
            SCOPED_TRACE (juce::String (rate) + " shift " + juce::String (c.shift));
            project::_pitchShifter48 shifter;
            shifter.init (rate);
            FaustControls controls (shifter);
            controls.set ("shift (semitones)", c.shift);
            controls.set ("window (samples)", c.window);
            controls.set ("xfade (samples)", c.xfade);

            const int length = 30000;
            const auto left = orvo::testing::noiseBursts (length, 61, 0.5f), right = orvo::testing::noiseBursts (length, 62, 0.2f);
            std::vector<float> m0 (length), m1 (length);
            ShifterModel model (rate);
            model.render (c.shift, c.window, c.xfade, left, right, m0, m1, 0, length);

            const auto out = renderFaust (shifter, { left, right }, 256);
            orvo::testing::expectClose (out[0], m0, 1e-3f, 1e-5f, "left");
            orvo::testing::expectClose (out[1], m1, 1e-3f, 1e-5f, "right");
        }
    }
}

/** The frequency of a signal from its upward zero crossings. */
float measureFrequency (const std::vector<float>& x, size_t from, int rate)
{
    int crossings = 0;
    size_t first = 0, last = 0;

    for (size_t i = from + 1; i < x.size(); ++i)
    {
        // A sample of exactly 0 counts as the upper side, so a crossing that lands on it is
        // counted once.
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            if (crossings == 0)
                first = i;

            last = i;
            ++crossings;
        }
    }

    // n crossings span n - 1 whole periods. Fewer than two give no period, and the result is 0
    // instead of a division by 0.
    return crossings > 1 ? (float) (crossings - 1) * (float) rate / (float) (last - first) : 0.0f;
}

TEST (PitchShifter48, AnOctaveUpDoublesASinesPitch)
{
    struct Case { float shift, ratio; };

    // The third ratio is 2 to the power 7/12, seven semitones.
    for (auto [shift, ratio] : { Case { 12, 2.0f }, Case { -12, 0.5f }, Case { 7, 1.4983f } })
    {
        project::_pitchShifter48 shifter;
        shifter.init (48000);
        FaustControls controls (shifter);
        controls.set ("shift (semitones)", shift);
        controls.set ("window (samples)", 4000);
        controls.set ("xfade (samples)", 1000);

        std::vector<float> in (96000);

        for (size_t i = 0; i < in.size(); ++i)
            in[i] = std::sin (juce::MathConstants<float>::twoPi * 300.0f * (float) i / 48000.0f);

        const auto out = renderFaust (shifter, { in, in }, 512);
        // The first half second is skipped: the smoothers have a time constant of 1088 samples and
        // the reads reach back less than 8000, so both have settled by 24000. The 3 % margin
        // allows for the seams at each wrap.
        EXPECT_NEAR (measureFrequency (out[0], 24000, 48000), 300.0f * ratio, 300.0f * ratio * 0.03f) << shift;
    }
}

} // namespace pitch_shifter_tests
