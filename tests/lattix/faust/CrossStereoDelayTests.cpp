// The generated stereo delay against a direct model of its crossfading readers, its
// soft-clipped band-limited feedback and its cross-mix; echoes on their samples; the swap.
#include "lattix/faust/_CrossStereoDelay.h"
#include "tests/lattix/faust/FaustControls.h"

#include <gtest/gtest.h>

#include <cmath>

namespace cross_stereo_delay_tests
{
using orvo::testing::FaustControls;
using orvo::testing::renderFaust;

struct DelaySettings { float left = 250, right = 166.7f, feedback = 20, lowpass = 12000, highpass = 60, distortion = 0.1f, crossmix = 0; };

struct DelayModel
{
    explicit DelayModel (int rate) : c0 (std::min (192000.0f, std::max (1.0f, (float) rate))), b (44.1f / c0), a (1.0f - b) {}

    static float clampF (float x, float lo, float hi) { return std::max (lo, std::min (hi, x)); }

    struct Reader
    {
        float step = 0, pos = 0, tapA = 0, tapB = 0;

        float read (const std::vector<float>& line, int n, float d, float maxDelay)
        {
            float newStep;

            if (step == 0.0f)
                newStep = (pos == 0.0f && d != tapA) ? 1.0f / 512.0f : ((pos == 1.0f && d != tapB) ? -1.0f / 512.0f : 0.0f);
            else
                newStep = (pos > 0.0f && pos < 1.0f) ? step : 0.0f;

            const auto newPos = std::max (0.0f, std::min (pos + newStep, 1.0f));
            const auto newA = (pos >= 1.0f && d != tapB) ? d : tapA;
            const auto newB = (pos <= 0.0f && d != tapA) ? d : tapB;
            step = newStep; pos = newPos; tapA = newA; tapB = newB;

            const auto at = [&] (float t) { const auto i = n - (int) std::min (std::max (t, 0.0f), maxDelay); return i >= 0 ? line[(size_t) i] : 0.0f; };
            const auto xA = at (tapA), xB = at (tapB);
            return xA + pos * (xB - xA);
        }
    };

    struct Channel
    {
        std::vector<float> line;
        Reader reader;
        float y1 = 0, y2 = 0, z1 = 0, z2 = 0, out = 0, delay = 0;
    };

    float feedbackPath (Channel& c)
    {
        const auto w = std::atan (dist * c.out) / std::atan (dist);
        const auto y = w - (a1 * c.y1 + a2 * c.y2) / a0;
        const auto l = (y + 2.0f * c.y1 + c.y2) / a0;
        const auto z = l - (a1h * c.z1 + a2h * c.z2) / a0h;
        const auto h = (z - 2.0f * c.z1 + c.z2) * kh;
        c.y2 = c.y1; c.y1 = y; c.z2 = c.z1; c.z1 = z;
        return h;
    }

    void render (const DelaySettings& s, const std::vector<float>& inL, const std::vector<float>& inR,
                 std::vector<float>& outL, std::vector<float>& outR, int from, int count)
    {
        const auto pi = 3.1415927f;
        const auto th = std::tan (std::min (clampF (s.highpass, 20, 20000), 0.49f * c0) * pi / c0);
        a1h = 2.0f * (1.0f - 1.0f / (th * th));
        a2h = (1.0f / th - std::sqrt (2.0f)) / th + 1.0f;
        a0h = (1.0f / th + std::sqrt (2.0f)) / th + 1.0f;
        kh = 0.01f / (a0h * th * th);
        const auto lpT = b * clampF (s.lowpass, 20, 20000), distT = b * clampF (s.distortion, 0.1f, 50);
        const auto fbT = b * clampF (s.feedback, 0, 93), xmT = b * clampF (s.crossmix, 0, 100);
        const auto dRT = 0.001f * b * clampF (s.right, 0, 2000), dLT = 0.001f * b * clampF (s.left, 0, 2000);

        for (auto* c : { &l, &r })
            c->line.resize (inL.size());

        for (int n = from; n < from + count; ++n)
        {
            lp = a * lp + lpT;
            dist = a * dist + distT;
            fb = a * fb + fbT;
            const auto t = std::tan (std::min (lp, 0.49f * c0) * pi / c0);
            a1 = 2.0f * (1.0f - 1.0f / (t * t));
            a2 = (1.0f / t - std::sqrt (2.0f)) / t + 1.0f;
            a0 = (1.0f / t + std::sqrt (2.0f)) / t + 1.0f;

            r.line[(size_t) n] = feedbackPath (r) * fb + inR[(size_t) n];
            r.delay = a * r.delay + dRT;
            const auto rR = r.reader.read (r.line, n, r.delay * c0, 2.0f * c0);
            xm = a * xm + xmT;
            l.line[(size_t) n] = feedbackPath (l) * fb + inL[(size_t) n];
            l.delay = a * l.delay + dLT;
            const auto rL = l.reader.read (l.line, n, l.delay * c0, 2.0f * c0);

            l.out = (xm * 0.01f) * rR + (1.0f - xm * 0.01f) * rL;
            r.out = (xm * 0.01f) * rL + (1.0f - xm * 0.01f) * rR;
            outL[(size_t) n] = l.out;
            outR[(size_t) n] = r.out;
        }
    }

    float c0, b, a, lp = 0, dist = 0, fb = 0, xm = 0, a1 = 0, a2 = 0, a0 = 0, a1h = 0, a2h = 0, a0h = 0, kh = 0;
    Channel l, r;
};

void apply (FaustControls& c, const DelaySettings& s)
{
    c.set ("Delay Left", s.left);
    c.set ("Delay Right", s.right);
    c.set ("Feedback", s.feedback);
    c.set ("Feedback Lowpass", s.lowpass);
    c.set ("Feedback Highpass", s.highpass);
    c.set ("Distortion", s.distortion);
    c.set ("Crossmix", s.crossmix);
}

TEST (CrossStereoDelay, MatchesTheDirectModelAsItsTimesMove)
{
    // (93 % feedback into a hard soft-clip amplifies roundings chaotically, so the loudest
    // feedback here runs with the gentle clip)
    const DelaySettings first[] = { {}, { 10, 700, 60, 3000, 400, 8, 35 }, { 0, 2500, 50, 20, 20, 5, 100 } };
    const DelaySettings second[] = { { 400, 90, 40, 8000, 100, 1, 10 }, { 30, 20, 93, 20000, 20000, 0.1f, 0 }, { 1999, 0, 0, 500, 1000, 50, 50 } };

    // at 22050 Hz the 20 kHz corners lie past half the rate and act as 0.49 of it
    for (int rate : { 22050, 44100, 96000 })
    {
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE (juce::String (rate) + " case " + juce::String (i));
            project::_CrossStereoDelay delay;
            delay.init (rate);
            FaustControls controls (delay);
            DelayModel model (rate);

            const int length = rate;
            auto left = orvo::testing::noiseBursts (length, 71, 0.6f), right = orvo::testing::noiseBursts (length, 72, 0.3f);
            std::vector<float> m0 ((size_t) length), m1 ((size_t) length);

            // the settings change half way: the readers crossfade to the new times
            const auto settingsAt = [&] (int pos) -> const DelaySettings& { return pos < length / 2 ? first[i] : second[i]; };

            for (int pos = 0; pos < length; pos += 400)
                model.render (settingsAt (pos), left, right, m0, m1, pos, std::min (400, length - pos));

            // Up to the first echo the two agree closely. From then on the feedback filters, which
            // start from a cut-off of 0 after the clear and carry up to 93 % round the loop, keep
            // the roundings in which the two float computations part: the bound is then a few
            // thousandths of the signal's scale, far below what a wrong tap or coefficient gives.
            const auto out = renderFaust (delay, { left, right }, 400, [&] (int pos) { apply (controls, settingsAt (pos)); });
            const auto firstEcho = [&] (const std::vector<float>& v) { return std::vector<float> (v.begin(), v.begin() + 300); };
            orvo::testing::expectClose (firstEcho (out[0]), firstEcho (m0), 1e-4f, 1e-6f, "left");
            orvo::testing::expectClose (firstEcho (out[1]), firstEcho (m1), 1e-4f, 1e-6f, "right");
            orvo::testing::expectClose (out[0], m0, 1e-2f, 3e-3f, "left");
            orvo::testing::expectClose (out[1], m1, 1e-2f, 3e-3f, "right");
        }
    }
}

TEST (CrossStereoDelay, FullCrossmixSwapsTheChannels)
{
    project::_CrossStereoDelay delay;
    delay.init (48000);
    FaustControls controls (delay);
    controls.set ("Crossmix", 100);
    controls.set ("Feedback", 0);

    std::vector<float> left (96000, 0.0f), silent (96000, 0.0f);
    left[48000] = 1.0f;
    const auto out = renderFaust (delay, { left, silent }, 512);

    // settled after a second: the left impulse comes out of the right channel only, 250 ms later
    float leftEnergy = 0, rightPeak = 0;
    size_t rightPeakAt = 0;

    for (size_t i = 48000; i < out[0].size(); ++i)
    {
        leftEnergy += out[0][i] * out[0][i];

        if (std::abs (out[1][i]) > rightPeak)
        {
            rightPeak = std::abs (out[1][i]);
            rightPeakAt = i;
        }
    }

    EXPECT_LT (leftEnergy, 1e-6f);
    EXPECT_NEAR (rightPeak, 1.0f, 1e-3f);
    // the smoothed time settles a rounding below 0.25 s, whose truncation may read one sample nearer
    EXPECT_NEAR ((double) rightPeakAt, 48000.0 + 12000.0, 1.0);
}

} // namespace cross_stereo_delay_tests
