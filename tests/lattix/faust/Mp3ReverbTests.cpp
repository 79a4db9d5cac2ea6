// The generated greyhole reverb against a direct model of its oscillator, modulated history
// read, re-timed long delay, three nested diffuser groups and damping; the long delay's
// crossfade over 22050 samples; the diffusers' lengths and the longest delay following the rate
// outside 44.1 to 48 kHz.
#include "lattix/faust/_mp3Reverb.h"
#include "tests/lattix/faust/FaustControls.h"
#include "tests/lattix/faust/FirstPrimes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace mp3_reverb_tests
{
using orvo::testing::FaustControls;
using orvo::testing::renderFaust;
using orvo::testing::firstPrimes;

// Raw control values: delayTime in seconds, size as a factor on prime indices, diffusion as an
// angle in radians; render clamps each of them.
struct GreySettings { float delayTime = 0.2f, damping = 0, size = 1, diffusion = 0.5f, feedback = 0.9f, modDepth = 0.1f, modFreq = 2; };

/** A line of every sample written, read back whole samples ago. */
struct Line
{
    void write (float v) { data.push_back (v); }
    float at (int delay) const { const auto i = (int) data.size() - 1 - delay; return i >= 0 ? data[(size_t) i] : 0.0f; }
    std::vector<float> data;
};

// A delay whose length glides to P, with an allpass interpolator for the fractional part. u1 and z
// are the interpolator's preceding input and output.
struct Stage
{
    Line ring;
    float d = 0, u1 = 0, z = 0;

    float advance (float input, float P, bool first)
    {
        // On the first sample d lands on P at once, as 0.9999 P + 0.0001 P; afterwards it closes a
        // ten-thousandth of the gap per sample.
        d = ((first ? P : 0.0f) + d) * 0.9999f + P * 0.0001f;
        // For a length of 31, e is 29.50001, id is 29 and eta is 0, so z is just u1. The read of
        // 29, one sample for u1 and one for publishing the result add up to 31.
        const auto e = d - 1.49999f;
        const auto id = std::max (0, std::min (16383, (int) e));
        const auto fl = std::floor (e);
        const auto eta = ((2.0f - d) + fl) / (d - fl);
        ring.write (input);
        const auto u = ring.at (id);
        z = u1 + eta * (u - z);
        u1 = u;
        return z;
    }
};

struct GreyModel
{
    // c1 turns the sum of two successive frequencies into their mean angle per sample. c2 is 25
    // samples at 44100 Hz, so full depth sweeps the read by 0 to 100 samples. scale is 1 from 44.1
    // to 48 kHz and 2 at 96 kHz.
    explicit GreyModel (int rate) : c0 (std::min (192000.0f, std::max (1.0f, (float) rate))), c1 (3.1415927f / c0), c2 (c0 * 0.00056689343f),
                                     scale (c0 > 48000.0f ? c0 / 48000.0f : (c0 < 44100.0f ? c0 / 44100.0f : 1.0f)),
                                     primes (firstPrimes (2048)) {}

    static float clampF (float x, float lo, float hi) { return std::max (lo, std::min (hi, x)); }

    // Y of every stage from the preceding sample: index [group][level 0..3][0 = F, 1 = S]
    void diffuserGroup (int g, float theta, float& L, float& R, const float (&P)[3][4][2], bool first)
    {
        const auto s = std::sin (theta), c = std::cos (theta);
        float Y[4][2];

        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 2; ++k)
                Y[j][k] = published[g][j][k];

        float l[5] = { L }, r[5] = { R };

        for (int j = 1; j <= 4; ++j)
        {
            // Each level is a rotation by theta of the passing signal and a stage's result. One
            // half of it goes inwards here, the other half feeds a stage below, so the rotation
            // itself neither adds nor loses energy.
            l[j] = c * l[j - 1] - s * Y[j - 1][0];
            r[j] = c * r[j - 1] - s * Y[j - 1][1];
        }

        float inputs[4][2];
        // At the innermost level the sides cross over and one changes sign, which mixes left into
        // right.
        inputs[3][0] = -r[4];
        inputs[3][1] = l[4];

        for (int j = 1; j <= 3; ++j)
        {
            inputs[j - 1][0] = s * r[j] + c * Y[j][1];
            inputs[j - 1][1] = s * l[j] + c * Y[j][0];
        }

        const auto outL = s * L + c * Y[0][0], outR = s * R + c * Y[0][1];

        // The stages advance only now, after all reads of Y, and publish for the next sample; the
        // first-side stages of the three outer levels publish with their sign flipped.
        for (int j = 0; j < 4; ++j)
        {
            for (int k = 0; k < 2; ++k)
            {
                const auto z = stages[g][j][k].advance (inputs[j][k], P[g][j][k], first);
                published[g][j][k] = (k == 0 && j < 3) ? -z : z;
            }
        }

        L = outL;
        R = outR;
    }

    // Fourth-order Lagrange interpolation over five neighbouring samples, centred on a delay of m
    // + 10. With m = 0, i is 8, e[8] is 0 and the weights leave hv[2] alone, the sample at delay
    // 10.
    float historyRead (const Line& h, float m) const
    {
        const auto t = m + 8.500005f;
        const auto i = (int) t;
        const auto f = std::floor (t);
        float hv[5], e[11];

        for (int j = 0; j < 5; ++j)
            hv[j] = h.at (std::max (0, std::min (512, i + j)));

        for (int q = 6; q <= 10; ++q)
            e[q] = ((float) q - f) + m;

        return ((((hv[0] * 0.041666668f * e[9] - e[10] * 0.16666667f * hv[1]) * e[8] + e[10] * e[9] * 0.25f * hv[2]) * e[7]
                 - e[10] * e[9] * e[8] * 0.16666667f * hv[3]) * e[6]) + e[10] * e[9] * e[8] * 0.041666668f * e[7] * hv[4];
    }

    void render (const GreySettings& st, const std::vector<float>& inL, const std::vector<float>& inR,
                 std::vector<float>& out0, std::vector<float>& out1, int from, int count)
    {
        const auto damp = clampF (st.damping, 0, 0.99f), fbk = clampF (st.feedback, 0, 1), mf = clampF (st.modFreq, 0, 10);
        const auto md = clampF (st.modDepth, 0, 1), dif = clampF (st.diffusion, 0, 0.99f), sz = clampF (st.size, 0.5f, 3);
        // The long delay is a whole number of samples: 0.2 s is 8820 at 44100 Hz. At 48000 Hz the
        // longest setting would be 69600 and is held to 65533.
        const auto dt = std::floor (std::min (clampF (st.delayTime, 0.001f, 1.45f) * c0, 65533.0f * scale));
        float P[3][4][2];

        // The highest index is 3 * (10 + 38 + 39 + 10) = 291, well inside the 2048 primes
        // requested.
        for (int g = 0; g < 3; ++g)
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < 2; ++k)
                    P[g][j][k] = (float) primes[(size_t) (int) (sz * (float) (10 + 19 * g + 13 * j + 10 * k))] * scale;

        for (int n = from; n < from + count; ++n)
        {
            const auto first = n == 0;
            const auto w = (mf + previous.mf) * c1;
            // The oscillator is a rotating pair started by a single 1 on the first sample. x and y
            // both need the old pair, so the members change only after both are known.
            const auto x = std::cos (w) * oscX + std::sin (w) * oscY;
            const auto y = std::cos (w) * oscY + (first ? 1.0f : 0.0f) - std::sin (w) * oscX;
            oscX = x;
            oscY = y;

            const auto mL = (md + previous.md) * c2 * (1.0f + y), mR = (md + previous.md) * c2 * (1.0f + x);
            // The history is read before this sample's output is written to it, so delay 0 there
            // means the preceding output.
            preL.write (historyRead (historyL, mL));
            preR.write (historyRead (historyR, mR));

            float newInc;

            // A fade starts only at rest, with ramp at 0 or 1 and the tap in use differing from
            // dt. The step is 1 / 22050, and a delay changed during a fade waits until it ends.
            if (inc == 0.0f)
                newInc = (ramp == 0.0f && dt != tapA) ? 4.5351473e-05f : ((ramp == 1.0f && dt != tapB) ? -4.5351473e-05f : 0.0f);
            else
                newInc = (ramp > 0.0f && ramp < 1.0f) ? inc : 0.0f;

            const auto newRamp = std::max (0.0f, std::min (1.0f, ramp + newInc));
            // Only the tap that is faded out may take a new delay, so the jump is not heard. All
            // four new values come from the old state and are stored together.
            const auto newA = (tapB != dt && ramp >= 1.0f) ? dt : tapA;
            const auto newB = (tapA != dt && ramp <= 0.0f) ? dt : tapB;
            inc = newInc; ramp = newRamp; tapA = newA; tapB = newB;

            const auto tap = [] (float t) { return (int) std::min (std::max (t, 0.0f), 262143.0f); };
            const auto fbL = preL.at (tap (tapA)) + ramp * (preL.at (tap (tapB)) - preL.at (tap (tapA)));
            const auto fbR = preR.at (tap (tapA)) + ramp * (preR.at (tap (tapB)) - preR.at (tap (tapA)));

            // Controls enter as the mean of this sample's and the preceding sample's value, so the
            // first sample uses half of each setting.
            auto L = inL[(size_t) n] + 0.5f * (fbk + previous.fbk) * fbL;
            auto R = inR[(size_t) n] + 0.5f * (fbk + previous.fbk) * fbR;
            const auto a = 0.5f * (dif + previous.dif);
            diffuserGroup (0, a, L, R, P, first);
            // The middle group turns by the opposite angle.
            diffuserGroup (1, -a, L, R, P, first);
            diffuserGroup (2, a, L, R, P, first);

            const auto g = 0.5f * (damp + previous.damp);
            // The damped output is also what enters the history, so every trip round the loop is
            // damped again.
            outL = L * (1.0f - g) + g * outL;
            outR = R * (1.0f - g) + g * outR;
            historyL.write (outL);
            historyR.write (outR);
            out0[(size_t) n] = outL;
            out1[(size_t) n] = outR;
            // Set last, since the means above need the old values. The braces fill by position, so
            // this order must match the members of Previous.
            previous = { damp, fbk, mf, md, dif };
        }
    }

    float c0, c1, c2, scale;
    std::vector<int> primes;
    struct Previous { float damp = 0, fbk = 0, mf = 0, md = 0, dif = 0; } previous;
    float oscX = 0, oscY = 0, inc = 0, ramp = 0, tapA = 0, tapB = 0, outL = 0, outR = 0;
    Line preL, preR, historyL, historyR;
    Stage stages[3][4][2];
    float published[3][4][2] = {};
};

void apply (FaustControls& c, const GreySettings& s)
{
    c.set ("delayTime", s.delayTime);
    c.set ("damping", s.damping);
    c.set ("size", s.size);
    c.set ("diffusion", s.diffusion);
    c.set ("feedback", s.feedback);
    c.set ("modDepth", s.modDepth);
    c.set ("modFreq", s.modFreq);
}

TEST (Mp3Reverb, MatchesTheDirectModelOfItsLoop)
{
    // The third case has no feedback, and its delay of 63945 samples at 44100 Hz outlasts the run,
    // so it tests the diffusers alone.
    const GreySettings cases[] = { {}, { 0.05f, 0.6f, 3, 0.99f, 0.5f, 1, 10 }, { 1.45f, 0.2f, 0.5f, 0, 0, 0, 0 }, { 0.3f, 0, 1.7f, 0.3f, 1, 0.5f, 0.3f } };

    for (int rate : { 44100, 96000 })
    {
        for (const auto& s : cases)
        {
            SCOPED_TRACE (juce::String (rate) + " delay " + juce::String (s.delayTime) + " size " + juce::String (s.size));
            // The heap holds the object for the length of one case, so each case starts from a
            // fresh state.
            auto instance = std::make_unique<project::_mp3Reverb>();   // too large for the stack
            auto& reverb = *instance;
            reverb.init (rate);
            FaustControls controls (reverb);
            apply (controls, s);

            // The first fade, from a delay of 0, takes 22050 samples at either rate, so the run
            // covers all of it and the rest that follows.
            const int length = 40000;
            auto left = orvo::testing::noiseBursts (length, 101, 0.5f), right = orvo::testing::noiseBursts (length, 102, 0.3f);
            std::vector<float> m0 ((size_t) length), m1 ((size_t) length);
            GreyModel model (rate);
            model.render (s, left, right, m0, m1, 0, length);

            const auto out = renderFaust (reverb, { left, right }, 512);
            EXPECT_GT (*std::max_element (out[0].begin(), out[0].end()), 0.01f);
            orvo::testing::expectClose (out[0], m0, 2e-3f, 2e-5f, "left");
            orvo::testing::expectClose (out[1], m1, 2e-3f, 2e-5f, "right");
        }
    }
}

TEST (Mp3Reverb, DelayAndSizeChangesFollowTheCrossfadeAndTheLengthGlide)
{
    // block positions (multiples of 512) at which delayTime changes: during the first fade, at
    // rest after it, and twice more so the fade runs from tap B back to tap A and on again; the
    // size changes with it, and the diffusers' lengths glide to their new primes
    struct Change { int at; float delayTime, size; };
    // In the first schedule the change at 10240 waits for the fade that ends near 22050, and the
    // next fade is over near 44100, before the change at 51200. In the second, 30720 falls inside
    // the fade begun at 25600.
    const std::vector<Change> schedules[] = {
        { { 10240, 0.05f, 2.2f }, { 51200, 0.3f, 0.7f }, { 102400, 0.1f, 1.5f } },
        { { 25600, 0.4f, 1 }, { 30720, 0.02f, 3 }, { 76800, 0.25f, 1.3f } },
    };

    for (const auto& schedule : schedules)
    {
        SCOPED_TRACE ("first change at " + juce::String (schedule.front().at));
        auto instance = std::make_unique<project::_mp3Reverb>();
        auto& reverb = *instance;
        reverb.init (44100);
        FaustControls controls (reverb);
        GreySettings s;
        s.feedback = 0.7f;
        apply (controls, s);

        const int length = 130000;
        auto left = orvo::testing::noiseBursts (length, 103, 0.5f), right = orvo::testing::noiseBursts (length, 104, 0.3f);
        std::vector<float> m0 ((size_t) length), m1 ((size_t) length);
        GreyModel model (44100);
        auto settings = s;
        int from = 0;

        for (const auto& c : schedule)
        {
            // The model renders up to the change with the old settings and keeps its state, so the
            // next segment continues at the same sample.
            model.render (settings, left, right, m0, m1, from, c.at - from);
            settings.delayTime = c.delayTime;
            settings.size = c.size;
            from = c.at;
        }

        model.render (settings, left, right, m0, m1, from, length - from);

        const auto out = renderFaust (reverb, { left, right }, 512, [&] (int pos)
        {
            // The match is exact, so a change at a position that is not a block start would never
            // reach the reverb, while the model would still apply it.
            for (const auto& c : schedule)
                if (c.at == pos)
                {
                    controls.set ("delayTime", c.delayTime);
                    controls.set ("size", c.size);
                }
        });

        orvo::testing::expectClose (out[0], m0, 2e-3f, 2e-5f, "left");
        orvo::testing::expectClose (out[1], m1, 2e-3f, 2e-5f, "right");
    }
}

} // namespace mp3_reverb_tests
