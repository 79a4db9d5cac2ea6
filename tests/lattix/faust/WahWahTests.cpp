// The generated looping wah against a direct model of its clock, its 15-step recording
// table, its CryBaby filter and its intensity crossfade, with the pedal moving while it runs.
#include "lattix/faust/_wahWah.h"
#include "tests/lattix/faust/FaustControls.h"

#include <gtest/gtest.h>

#include <cmath>

namespace wah_wah_tests
{
using orvo::testing::FaustControls;
using orvo::testing::renderFaust;

// Both channels share the pedal recording and the coefficients; only the filter histories in ch
// are separate. Each sample advances the step clock, then the table, then the smoothed
// coefficients, and filters last.
struct WahWahModel
{
    explicit WahWahModel (int rate) : c0 (std::min (192000.0f, std::max (1.0f, (float) rate))) {}

    void render (float pedal, float speed, float intensity, const float* in0, const float* in1, float* out0, float* out1, int count)
    {
        const auto m = std::max (0.0f, std::min (1.0f, pedal));
        const auto spT = 0.001f * std::max (10.0f, std::min (780.0f, speed));
        const auto inT = 0.00001f * std::max (0.0f, std::min (100.0f, intensity));
        const auto k1 = 1413.7167f / c0, k2 = 2827.4333f / c0;

        for (int i = 0; i < count; ++i)
        {
            sp = 0.999f * sp + spT;
            const auto r360 = std::max (360.0f, std::min (10.0f, sp));
            // At 44100 Hz a step lasts 7350 samples, so 15 steps make a loop of 110250 samples,
            // 2.5 s; at 48000 Hz a step is 8000 samples.
            const auto p = (int) (60.0f * c0 / (float) (int) r360);

            // On the first sample the count stays at 0, which satisfies cnt <= cntPrev and opens a
            // step at once, at index 1. Later a step opens when the count wraps to 0.
            const auto cnt = (cntPrev + (first ? 0 : 1)) % p;
            const auto start = cnt <= cntPrev ? 1 : 0;
            // The pedal travel is cleared one sample after a step opens, so the test below still
            // sees the travel of the step just ended.
            mv = startPrev == 1 ? 0.0f : mv + std::abs (m - mPrev);
            step = (step + start) % 15;

            // A moved pedal overwrites the entry and a resting one leaves it to be replayed. A
            // pedal at 0 writes even at rest, so holding it there clears the loop step by step.
            if (start == 1 && (mv > 0.0f || m <= 0.0f))
                table[step] = m;

            const auto f = table[std::min (step, 15)];
            const auto e = std::pow (2.0f, 2.3f * f);
            const auto q = std::pow (2.0f, 2.0f * (1.0f - f) + 1.0f);
            const auto r = 1.0f - (e / q) * k1;
            // The weights 0.999 and 0.001 make these settle at r * r, -2 * r * cos (e * k2) and
            // 0.1 * 4^f, so a jump between table entries becomes a glide.
            a2 = 0.999f * a2 + 0.001f * r * r;
            a1 = 0.999f * a1 - 0.002f * r * std::cos (e * k2);
            g = 0.999f * g + 0.0001f * std::pow (4.0f, f);
            iv = 0.999f * iv + inT;
            const auto mix = std::max (0.0f, std::min (1.0f, iv));

            out0[i] = filter (ch[0], in0[i], mix);
            out1[i] = filter (ch[1], in1[i], mix);

            first = false;
            cntPrev = cnt;
            startPrev = start;
            mPrev = m;
        }
    }

    struct Channel { float y1 = 0, y2 = 0; };

    float filter (Channel& c, float x, float mix)
    {
        const auto y = g * x - (a1 * c.y1 + a2 * c.y2);
        const auto out = (y - c.y1) * mix + x * (1.0f - mix);
        c.y2 = c.y1;
        c.y1 = y;
        return out;
    }

    float c0, sp = 0, mv = 0, mPrev = 0, a2 = 0, a1 = 0, g = 0, iv = 0;
    float table[16] = {};
    bool first = true;
    int cntPrev = 0, startPrev = 0, step = 0;
    Channel ch[2];
};

TEST (WahWah, MatchesTheDirectModelWhileThePedalIsRecordedAndReplayed)
{
    for (int rate : { 44100, 48000 })
    {
        project::_wahWah wah;
        wah.init (rate);
        FaustControls controls (wah);
        WahWahModel model (rate);

        // three seconds: the loop of 2.5 s comes round while the pedal moves and then rests
        const int length = rate * 3, block = 500;
        const auto left = orvo::testing::noiseBursts (length, 11, 0.7f), right = orvo::testing::noiseBursts (length, 12, 0.2f);
        std::vector<float> m0 ((size_t) length), m1 ((size_t) length);

        // The final 0.35 is recorded once, at the first step to open after the change, and then
        // the table replays. At 2.5 s step 1 returns with the 0.5 stored on the first sample.
        const auto pedalAt = [&] (int pos) { return pos < rate ? 0.5f + 0.5f * std::sin ((float) pos * 0.0003f) : (pos < 2 * rate ? 0.0f : 0.35f); };
        const auto intensityAt = [&] (int pos) { return pos < rate / 2 ? 60.0f : (pos < 2 * rate ? 100.0f : 25.0f); };

        // The pedal and intensity change only at block starts, so the model has to use the same
        // 500-sample blocks as the class.
        for (int pos = 0; pos < length; pos += block)
            model.render (pedalAt (pos), 540.0f, intensityAt (pos), left.data() + pos, right.data() + pos,
                          m0.data() + pos, m1.data() + pos, std::min (block, length - pos));

        const auto out = renderFaust (wah, { left, right }, block, [&] (int pos)
        {
            controls.set ("Wah Wah", pedalAt (pos));
            controls.set ("Wah wah intensity", intensityAt (pos));
        });

        orvo::testing::expectClose (out[0], m0, 2e-3f, 1e-5f, "left " + juce::String (rate));
        orvo::testing::expectClose (out[1], m1, 2e-3f, 1e-5f, "right " + juce::String (rate));
    }
}

// With iv at exactly 0 the crossfade is (y - y1) * 0 + x * 1, hence an exact comparison instead of
// a tolerance.
TEST (WahWah, IntensityZeroPassesTheInputOnceSettled)
{
    project::_wahWah wah;
    wah.init (44100);
    FaustControls controls (wah);
    controls.set ("Wah wah intensity", 0);

    const auto in = orvo::testing::noiseBursts (20000, 13, 1.0f);
    const auto out = renderFaust (wah, { in, in }, 256);

    // the smoothed intensity starts at 0 and stays there
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ (out[0][i], in[i]) << i;
}

} // namespace wah_wah_tests
