// The generated tube saturator against a direct model of its two biased stages, the warmth's
// inter-stage low-pass, the tone low-pass and the final hyperbolic tangent.
#include "lattix/faust/_VarnoColorTube.h"
#include "tests/lattix/faust/ColorEffectFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace varno_color_tube_tests
{
using orvo::testing::FaustControls;
using orvo::testing::renderFaust;

// Compares the generated saturator with a hand-written recurrence, then checks that the generated
// class falls silent after loud input. Per sample the model glides its four controls, derives the
// gains, bias, offsets and low-pass coefficients once, and sends both channels through them. Each
// channel keeps its own filter memory, which carries over from one render call to the next.
struct TubeSettings
{
    float drive = 7, output = -3, tone = 11500, warmth = 58;
    std::array<float, 4> values() const { return { drive, output, tone, warmth }; }
};

struct TubeModel  : public orvo::testing::ColorEffectModel
{
    explicit TubeModel (int rate) : ColorEffectModel (rate, 69.115036f) {}

    void render (const TubeSettings& s, const float* in0, const float* in1, float* out0, float* out1, int count)
    {
        const auto toneT = clampF (s.tone, 1200, 20000) * sb, driveT = clampF (s.drive, 0, 12) * sb;
        const auto outT = clampF (s.output, -18, 6) * sb, warmT = clampF (s.warmth, 0, 100) * sb;

        for (int i = 0; i < count; ++i)
        {
            tone = sa * tone + toneT;
            drive = sa * drive + driveT;
            out = sa * out + outT;
            warm = sa * warm + warmT;

            setToneLowPass (tone);
            // Drive gives back part of its own level: at drive 12 and output 6 the gain is 6 -
            // 1.56 = 4.44 dB.
            gOut = std::pow (10.0f, (out - 0.13f * drive) * 0.05f);
            gDrive = std::pow (10.0f, drive * 0.05f);
            k1 = 1.15f + 0.0095f * warm;
            bias = 0.025f + 0.0019f * warm;
            k2 = 1.35f + 0.0165f * warm;
            // These are the outputs of the two stages at rest. Subtracting them in channel makes
            // zero input give zero after each stage, however large the bias is.
            off1 = std::tanh (k2 * bias);
            off2 = std::tanh (-0.35f * k1 * bias);
            // More warmth darkens the signal between the stages: the corner falls from 14500 at
            // warmth 0 to 6000 at 100.
            const auto tw = std::tan (belowNyquist (14500.0f - 85.0f * warm) * w);
            l1 = 1.0f - 1.0f / tw;
            l0 = 1.0f / tw + 1.0f;

            out0[i] = channel (ch[0], in0[i]);
            out1[i] = channel (ch[1], in1[i]);
        }
    }

    struct Channel { float x1 = 0, hp1 = 0, s11 = 0, lp1 = 0, s21 = 0, dc1 = 0, q1 = 0, q2 = 0; };

    float channel (Channel& c, float x)
    {
        const auto hp = highPass (x, c.x1, c.hp1);
        const auto s1 = std::tanh (k2 * (hp * gDrive + bias)) - off1;
        // Since l0 + l1 = 2, a steady s1 settles at 0.78 of its value.
        const auto lp = (0.78f * (s1 + c.s11) - l1 * c.lp1) / l0;
        const auto s2 = std::tanh (k1 * (lp - 0.35f * bias)) - off2;
        const auto dc = s2 - c.s21 + 0.995f * c.dc1;
        float q;
        const auto y = toneLowPass (dc, c.q1, c.q2, gOut, q);
        c = { x, hp, s1, lp, s2, dc, q, c.q1 };
        return std::tanh (y);
    }

    float tone = 0, drive = 0, out = 0, warm = 0;
    float gOut = 0, gDrive = 0, k1 = 0, bias = 0, k2 = 0, off1 = 0, off2 = 0, l1 = 0, l0 = 0;
    Channel ch[2];
};

TEST (VarnoColorTube, MatchesTheDirectModelOfItsStages)
{
    orvo::testing::expectMatchesItsModel<project::_VarnoColorTube, TubeModel, TubeSettings> (
        { "Drive", "Output", "Tone", "Warmth" }, { {}, { 12, 6, 20000, 100 }, { 0, -18, 800, 0 }, { 3, 0, 4000, 30 } }, 31,
        [] (const std::vector<std::vector<float>>& out)
        {
            // In float, tanh rounds to 1 for inputs beyond about 9, so a strict bound also limits
            // the level reaching the last stage.
            for (auto x : out[0])
                ASSERT_LT (std::abs (x), 1.0f);
        });
}

TEST (VarnoColorTube, AMinuteOfSilenceAfterLoudNoiseEndsSilent)
{
    for (int rate : { 44100, 176400 })
    {
        project::_VarnoColorTube tube;
        tube.init (rate);

        const auto loud = orvo::testing::noiseBursts (rate, 33, 2.0f);
        renderFaust (tube, { loud, loud }, 512);

        const std::vector<float> silence ((size_t) rate, 0.0f);
        std::vector<std::vector<float>> out;

        // Each pass renders one second and replaces out, so only the last second is checked,
        // against -200 dB.
        for (int s = 0; s < 60; ++s)
            out = renderFaust (tube, { silence, silence }, 512);

        for (const auto& channel : out)
            for (auto x : channel)
                ASSERT_LT (std::abs (x), 1e-10f) << rate;
    }
}

} // namespace varno_color_tube_tests
