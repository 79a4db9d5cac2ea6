// The generated granulator against a direct model of its grain clock, random scatter, grain
// reads and windows, density weights, output filter and width stage.
#include "lattix/faust/_granulator.h"
#include "tests/lattix/faust/FaustControls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace granulator_tests
{
using orvo::testing::FaustControls;
using orvo::testing::renderFaust;

// Raw control values before any clamping; render applies the limits, so a case may hold values
// outside them, and an empty pair of braces gives these defaults.
struct GrainSettings { float size = 31, position = 280, pitch = 0, scatter = 25, density = 75, width = 75; };

/** One step of the 32-bit congruence, wrapping as unsigned arithmetic does. */
int32_t nextRandom (int32_t r)
{
    // The sum and product are unsigned because signed overflow would be undefined. The offset goes
    // in before the multiplication, so 0 moves on: 12345 * 1103515245 leaves 3554403909 modulo
    // 2^32, which is -740563387 as a signed number.
    return (int32_t) (((uint32_t) r + 12345u) * 1103515245u);
}

struct GranulatorModel
{
    // b is the input share of the one-pole smoothers, 0.001 at 44100 Hz, and a is the share they
    // keep, so a settled value equals its target.
    explicit GranulatorModel (int rate) : c0 (std::min (192000.0f, std::max (1.0f, (float) rate))), b (44.1f / c0), a (1.0f - b)
    {
        const auto pi = 3.1415927f;
        // The 0.45 * c0 limit keeps the tangent's argument below pi/2 at low rates; at 44100 Hz
        // the 12000 Hz cutoff applies unchanged.
        const auto t = std::tan (pi * std::min (0.45f * c0, 12000.0f) / c0);
        a1 = 2.0f * (1.0f - 1.0f / (t * t));
        a2 = (1.0f / t - std::sqrt (2.0f)) / t + 1.0f;
        a0 = (1.0f / t + std::sqrt (2.0f)) / t + 1.0f;
        // Division by a0 is left out of the filter's numerator and made up here, along with the
        // half that the width stage's sum of two channels needs.
        gain = 0.5f / a0;
    }

    static float clampF (float x, float lo, float hi) { return std::max (lo, std::min (hi, x)); }

    // Per-side state: the whole input so far, the start delay of four grains in samples, then the
    // memories of the DC blocker and the two-pole filter.
    struct Channel
    {
        std::vector<float> line;
        float held[4] = {};
        float sum1 = 0, y1 = 0, z1 = 0, z2 = 0;
    };

    float channel (Channel& c, int n, const int* p, const int32_t* r, const float* g, float norm, float k, float f)
    {
        float sum = 0;

        for (int j = 0; j < 4; ++j)
        {
            // A phase below its predecessor means the grain has wrapped, and only then is a new
            // delay drawn. It holds until the next wrap; before the first one the held delay is 0.
            if (p[j] < previousPhases[j])
                c.held[j] = std::max ((float) r[j] * scat + pos, f) * c0;

            // The delay changes by k per sample, so the read point moves at the pitch ratio. At
            // +12 semitones k is -1 and the delay shrinks by one sample each step.
            const auto d = std::max (std::min (c.held[j] + k * (float) p[j], 262143.0f), 0.0f);
            const auto i = (int) d;
            const auto frac = d - std::floor (d);
            const auto at = [&] (int t) { t = std::max (0, std::min (262145, t)); return n - t >= 0 ? c.line[(size_t) (n - t)] : 0.0f; };
            const auto value = (1.0f - frac) * at (i) + frac * at (i + 1);
            // The window is 0 at phase 0, so the jump to a new delay at the wrap makes no click;
            // it peaks at 2 in mid-grain.
            sum += value * (1.0f - std::cos ((float) p[j] * omega)) * g[j];
        }

        sum /= norm;
        const auto y = 0.995f * c.y1 + 0.5f * (sum - c.sum1);
        const auto z = y - (a1 * c.z1 + a2 * c.z2) / a0;
        const auto l = z + 2.0f * c.z1 + c.z2;
        // z2 must take the old z1 before z1 is overwritten.
        c.sum1 = sum; c.y1 = y; c.z2 = c.z1; c.z1 = z;
        return l;
    }

    void render (const GrainSettings& s, const std::vector<float>& inL, const std::vector<float>& inR,
                 std::vector<float>& outL, std::vector<float>& outR, int from, int count)
    {
        // Size 31 gives 141.25 ms, which is N = 6229 samples at 44100 Hz, with phase offsets q of
        // 4671, 3114, 1557 and 0.
        const auto grainMs = clampF (s.size, 1, 100) * 3.75f + 25.0f;
        const auto N = std::max (1, (int) (grainMs * c0 * 0.001f + 0.5f));
        const auto grainS = grainMs * 0.001f;
        const int q[4] = { (int) ((float) (3 * N) * 0.25f), (int) ((float) (2 * N) * 0.25f), (int) ((float) N * 0.25f), 0 };
        omega = 6.2831855f / (float) N;
        pos = clampF (s.position, 50, 900) * 0.001f;
        scat = clampF (s.scatter, 0, 100) * 8.381903e-13f;
        const auto densT = b * clampF (s.density, 0, 100), pitchT = b * clampF (s.pitch, -12, 12), widthT = b * clampF (s.width, 0, 100);

        left.line.resize (inL.size());
        right.line.resize (inR.size());

        for (int n = from; n < from + count; ++n)
        {
            dens = a * dens + densT;
            const auto u = dens * 0.03f;
            // The weights fade in one grain after another. Density 75 gives u = 2.25 and weights
            // 0.25, 1, 1, 1; at density 0 just the last grain sounds. Dividing by the root of the
            // summed squares evens out the level.
            const float g[4] = { clampF (u - 2, 0, 1), clampF (u - 1, 0, 1), clampF (u, 0, 1), clampF (u + 1, 0, 1) };
            const auto norm = std::sqrt (std::max (g[0] * g[0] + g[1] * g[1] + g[2] * g[2] + g[3] * g[3], 1e-6f));

            left.line[(size_t) n] = inL[(size_t) n];
            right.line[(size_t) n] = inR[(size_t) n];
            pitchS = a * pitchS + pitchT;
            const auto ratio = std::pow (2.0f, pitchS * 0.083333336f);
            const auto k = 1.0f - ratio;
            // When pitching up, a grain eats (ratio - 1) times its length from its delay, so the
            // smallest start delay covers that plus 2 ms.
            const auto f = std::max (ratio - 1.0f, 0.0f) * grainS + 0.002f;

            counter = (counter + (n == 0 ? 0 : 1)) % N;
            const auto c = counter + 1;
            int p[4];

            for (int j = 0; j < 4; ++j)
                p[j] = (c + q[j]) % N;

            int32_t r[8];
            // Eight numbers are drawn on every sample, whether or not a grain wraps, four for each
            // side. Drawing only when needed would shift the sequence and every later delay.
            r[0] = nextRandom (R);

            for (int j = 1; j < 8; ++j)
                r[j] = nextRandom (r[j - 1]);

            R = r[7];

            const auto lL = channel (left, n, p, r, g, norm, k, f);
            const auto lR = channel (right, n, p, r + 4, g, norm, k, f);

            // Stored only after both channels have run, because both compare against the same
            // previous phases.
            for (int j = 0; j < 4; ++j)
                previousPhases[j] = p[j];

            widthS = a * widthS + widthT;
            // At width 50 the factor is 1 and each output carries a single channel, outL that of
            // lR and outR that of lL; other widths mix the two.
            const auto side = (lR - lL) * (widthS * 0.01f + 0.5f);
            outL[(size_t) n] = (lL + lR + side) * gain;
            outR[(size_t) n] = (lL + lR - side) * gain;
        }
    }

    // The initialiser list runs in this order: b reads c0 and a reads b, so c0 must stay first.
    float c0, b, a, a1, a2, a0, gain, omega = 0, pos = 0, scat = 0, dens = 0, pitchS = 0, widthS = 0;
    int counter = 0;
    int previousPhases[4] = {};
    int32_t R = 0;
    Channel left, right;
};

TEST (Granulator, TheRandomSequenceStartsWhereTheClearLeavesIt)
{
    EXPECT_EQ (nextRandom (0), -740563387);
}

TEST (Granulator, MatchesTheDirectModelOfItsGrains)
{
    const GrainSettings cases[] = { {}, { 1, 50, 12, 0, 100, 50 }, { 100, 900, -12, 100, 0, 0 }, { 60, 400, 5, 50, 40, 100 } };

    for (int rate : { 44100, 96000 })
    {
        for (const auto& s : cases)
        {
            SCOPED_TRACE (juce::String (rate) + " size " + juce::String (s.size) + " pitch " + juce::String (s.pitch));
            project::_granulator grains;
            grains.init (rate);
            FaustControls controls (grains);
            controls.set ("Size", s.size);
            controls.set ("Position", s.position);
            controls.set ("Pitch", s.pitch);
            controls.set ("Scatter", s.scatter);
            controls.set ("Density", s.density);
            controls.set ("Width", s.width);

            // The third case reads furthest back: 0.9 s of position, up to 0.18 s of scatter and
            // half of a 0.4 s grain, 1.28 s in all, which 1.5 s of signal still reaches.
            const int length = rate * 3 / 2;
            const auto left = orvo::testing::noiseBursts (length, 81, 0.5f), right = orvo::testing::noiseBursts (length, 82, 0.3f);
            std::vector<float> m0 ((size_t) length), m1 ((size_t) length);
            GranulatorModel model (rate);
            model.render (s, left, right, m0, m1, 0, length);

            const auto out = renderFaust (grains, { left, right }, 512);
            // Two silent signals would pass the comparison, so the output must first prove
            // audible.
            EXPECT_GT (*std::max_element (out[0].begin(), out[0].end()), 0.01f);
            orvo::testing::expectClose (out[0], m0, 2e-3f, 1e-5f, "left");
            orvo::testing::expectClose (out[1], m1, 2e-3f, 1e-5f, "right");
        }
    }
}

} // namespace granulator_tests
