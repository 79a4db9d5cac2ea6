// The generated diode clipper against a direct model of its high-pass, its asymmetric
// exponential clipper, DC blocker, tone low-pass, compensating gain and limit.
#include "lattix/faust/_VarnoColorDiode.h"
#include "tests/lattix/faust/ColorEffectFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace varno_color_diode_tests
{
using orvo::testing::FaustControls;
using orvo::testing::renderFaust;

// Compares the generated clipper with a hand-written recurrence over several sets of settings. For
// each sample the model first glides the four controls and derives the gains and curve constants,
// then runs both channels through those shared values, each with its own filter memory. Glides and
// memory live in the model, so a further render call continues the same stream. The second test
// drives the generated class alone to check its bounds.
struct DiodeSettings
{
    float bias = 62, drive = 8, output = -3, tone = 9000;
    std::array<float, 4> values() const { return { bias, drive, output, tone }; }
};

struct DiodeModel  : public orvo::testing::ColorEffectModel
{
    explicit DiodeModel (int rate) : ColorEffectModel (rate, 75.398224f) {}

    void render (const DiodeSettings& s, const float* in0, const float* in1, float* out0, float* out1, int count)
    {
        // Out-of-range settings are held here, before the smoothing: the test's tones of 25000 and
        // 500 run as 20000 and 1000.
        const auto toneT = clampF (s.tone, 1000, 20000) * sb, driveT = clampF (s.drive, 0, 12) * sb;
        const auto outT = clampF (s.output, -18, 6) * sb, biasT = clampF (s.bias, 0, 100) * sb;

        for (int i = 0; i < count; ++i)
        {
            tone = sa * tone + toneT;
            drive = sa * drive + driveT;
            out = sa * out + outT;
            bias = sa * bias + biasT;

            setToneLowPass (tone);
            gOut = std::pow (10.0f, (out - 0.18f * drive) * 0.05f);
            gDrive = std::pow (10.0f, drive * 0.05f);
            // As bias runs from 0 to 100, kNeg falls from 5 to 2.8 and kPos rises from 2.8 to 10,
            // so the two halves bend differently. Dividing by nNeg and nPos keeps an input of 1 or
            // -1 at 1 or -1 whatever the bias.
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
        const auto hp = highPass (x, c.x1, c.hp1);
        const auto v = hp * gDrive;
        const auto d = (1.0f - std::exp (-kPos * std::max (v, 0.0f))) / nPos - (1.0f - std::exp (-kNeg * std::max (-v, 0.0f))) / nNeg;
        const auto dc = d - c.d1 + 0.995f * c.dc1;
        float q;
        const auto y = toneLowPass (dc, c.q1, c.q2, gOut, q);
        // The list is built before c is overwritten, so the old q1 moves into q2.
        c = { x, hp, d, dc, q, c.q1 };
        // A NaN fails the comparison and so takes the -1.25 branch.
        return y > -1.25f ? std::min (y, 1.25f) : -1.25f;
    }

    float tone = 0, drive = 0, out = 0, bias = 0;
    float gOut = 0, gDrive = 0, kNeg = 0, nNeg = 0, kPos = 0, nPos = 0;
    Channel ch[2];
};

TEST (VarnoColorDiode, MatchesTheDirectModelOfItsStages)
{
    orvo::testing::expectMatchesItsModel<project::_VarnoColorDiode, DiodeModel, DiodeSettings> (
        { "Bias", "Drive", "Output", "Tone" }, { {}, { 100, 12, 6, 25000 }, { 0, 0, -18, 500 }, { 35, 4, 0, 2500 } }, 21,
        [] (const auto&) {});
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
