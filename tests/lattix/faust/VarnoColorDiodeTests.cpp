// The generated diode clipper against a direct model of its high-pass, its asymmetric
// exponential clipper, DC blocker, tone low-pass, compensating gain and limit.
#include "lattix/faust/_VarnoColorDiode.h"
#include "tests/lattix/faust/FaustControls.h"

#include <gtest/gtest.h>

#include <cmath>

namespace varno_color_diode_tests
{
using orvo::testing::FaustControls;
using orvo::testing::renderFaust;

struct DiodeSettings { float bias = 62, drive = 8, output = -3, tone = 9000; };

struct DiodeModel
{
    explicit DiodeModel (int rate)
        : c0 (std::min (192000.0f, std::max (1.0f, (float) rate))), sb (44.1f / c0), sa (1.0f - sb), w (3.1415927f / c0)
    {
        const auto t24 = std::tan (75.398224f / c0);
        h1 = 1.0f / t24;
        h2 = 1.0f - 1.0f / t24;
        h3 = 1.0f / (1.0f / t24 + 1.0f);
    }

    static float clampF (float x, float lo, float hi) { return std::max (lo, std::min (hi, x)); }

    void render (const DiodeSettings& s, const float* in0, const float* in1, float* out0, float* out1, int count)
    {
        const auto toneT = clampF (s.tone, 1000, 20000) * sb, driveT = clampF (s.drive, 0, 12) * sb;
        const auto outT = clampF (s.output, -18, 6) * sb, biasT = clampF (s.bias, 0, 100) * sb;

        for (int i = 0; i < count; ++i)
        {
            tone = sa * tone + toneT;
            drive = sa * drive + driveT;
            out = sa * out + outT;
            bias = sa * bias + biasT;

            const auto t = std::tan (tone * w);
            a0 = (1.0f / t + 1.4142135f) / t + 1.0f;
            a1 = 1.0f - 1.0f / (t * t);
            a2 = (1.0f / t - 1.4142135f) / t + 1.0f;
            gOut = std::pow (10.0f, (out - 0.18f * drive) * 0.05f);
            gDrive = std::pow (10.0f, drive * 0.05f);
            kNeg = 2.8f + 2.2f * (1.0f - 0.01f * bias);
            nNeg = std::max (1.0f - std::exp (-kNeg), 1e-6f);
            kPos = 2.8f + 0.072f * bias;
            nPos = std::max (1.0f - std::exp (-kPos), 1e-6f);

            out0[i] = channel (ch[0], in0[i]);
            out1[i] = channel (ch[1], in1[i]);
        }
    }

    struct Channel { float x1 = 0, hp1 = 0, d1 = 0, dc1 = 0, q1 = 0, q2 = 0; };

    float channel (Channel& c, float x)
    {
        const auto hp = h3 * ((x - c.x1) * h1 - h2 * c.hp1);
        const auto v = hp * gDrive;
        const auto d = (1.0f - std::exp (-kPos * std::max (v, 0.0f))) / nPos - (1.0f - std::exp (-kNeg * std::max (-v, 0.0f))) / nNeg;
        const auto dc = d - c.d1 + 0.995f * c.dc1;
        const auto q = dc - (2.0f * a1 * c.q1 + a2 * c.q2) / a0;
        const auto y = (q + 2.0f * c.q1 + c.q2) * gOut / a0;
        c = { x, hp, d, dc, q, c.q1 };
        return y > -1.25f ? std::min (y, 1.25f) : -1.25f;
    }

    float c0, sb, sa, w, h1, h2, h3;
    float tone = 0, drive = 0, out = 0, bias = 0;
    float a0 = 0, a1 = 0, a2 = 0, gOut = 0, gDrive = 0, kNeg = 0, nNeg = 0, kPos = 0, nPos = 0;
    Channel ch[2];
};

TEST (VarnoColorDiode, MatchesTheDirectModelOfItsStages)
{
    const DiodeSettings cases[] = { {}, { 100, 12, 6, 25000 }, { 0, 0, -18, 500 }, { 35, 4, 0, 2500 } };

    for (int rate : { 44100, 176400 })
    {
        for (const auto& s : cases)
        {
            SCOPED_TRACE (juce::String (rate) + " bias " + juce::String (s.bias));
            project::_VarnoColorDiode diode;
            diode.init (rate);
            FaustControls controls (diode);
            controls.set ("Bias", s.bias);
            controls.set ("Drive", s.drive);
            controls.set ("Output", s.output);
            controls.set ("Tone", s.tone);

            const int length = 12000;
            const auto left = orvo::testing::noiseBursts (length, 21, 2.0f), right = orvo::testing::noiseBursts (length, 22, 0.3f);
            std::vector<float> m0 (length), m1 (length);
            DiodeModel model (rate);
            model.render (s, left.data(), right.data(), m0.data(), m1.data(), length);

            const auto out = renderFaust (diode, { left, right }, 97);
            orvo::testing::expectClose (out[0], m0, 2e-3f, 2e-5f, "left");
            orvo::testing::expectClose (out[1], m1, 2e-3f, 2e-5f, "right");
        }
    }
}

TEST (VarnoColorDiode, NeverLeavesItsLimitAndANotANumberGivesTheLowerBound)
{
    project::_VarnoColorDiode diode;
    diode.init (48000);
    FaustControls controls (diode);
    controls.set ("Drive", 12);
    controls.set ("Output", 6);

    auto loud = orvo::testing::noiseBursts (8000, 23, 100.0f);
    auto out = renderFaust (diode, { loud, loud }, 128);

    for (auto x : out[0])
        ASSERT_LE (std::abs (x), 1.25f);

    std::vector<float> nan (16, std::numeric_limits<float>::quiet_NaN());
    out = renderFaust (diode, { nan, nan }, 16);
    EXPECT_EQ (out[0].back(), -1.25f);
}

} // namespace varno_color_diode_tests
