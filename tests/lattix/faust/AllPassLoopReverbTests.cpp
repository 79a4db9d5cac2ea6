// The generated allpass-loop reverb against a direct model of its four sections, modulated
// allpasses, shimmer transposer and freeze, its lengths following the rate outside 44.1 to
// 48 kHz; a frozen tail holds while the dry path passes.
#include "lattix/faust/_AllPassLoopReverb.h"
#include "tests/lattix/faust/FaustControls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace all_pass_loop_reverb_tests
{
using orvo::testing::FaustControls;
using orvo::testing::renderFaust;

struct LoopSettings { float decay = 0.8f, dry = 0.5f, reverbIn = 1, freeze = 0, shimmer = 0.5f, frequency = 12, fine = 0; };

/** A line of every sample written, read back at whole-sample delays. */
struct Line
{
    void write (float v) { data.push_back (v); }
    float at (int delay) const { const auto i = (int) data.size() - 1 - delay; return i >= 0 ? data[(size_t) i] : 0.0f; }
    float linear (float d, int limit) const
    {
        const auto i = (int) d;
        const auto f = d - std::floor (d);
        return (1.0f - f) * at (std::max (0, std::min (limit, i))) + f * at (std::max (0, std::min (limit, i + 1)));
    }
    std::vector<float> data;
};

struct LoopModel
{
    struct SectionShape { int a; float centre, depth; int limit; float rate; int c, delay; };

    static constexpr SectionShape shapes[4] = {
        { 1251, 3823, 98.5f, 3824, 0.2143f, 4732, 8501 },
        { 1751, 2204, 165.5f, 2205, 0.1583f, 2701, 7237 },
        { 1443, 2532, 105.5f, 2533, 0.2003f, 2201, 6337 },
        { 1343, 1553, 156.5f, 1554, 0.1181f, 1583, 5867 },
    };

    struct Section
    {
        Line transposer, lineA, lineB, lineC, lineD;
        float h = 0, z = 0, u1 = 0, rA = 0, rB = 0, rC = 0, phase = 0;
    };

    explicit LoopModel (int rate)
        : fs (std::min (192000.0f, std::max (1.0f, (float) rate))), k (44.1f / fs),
          scale (fs > 48000.0f ? fs / 48000.0f : (fs < 44100.0f ? fs / 44100.0f : 1.0f)),
          window ((float) len (10000))
    {
        const auto t = std::tan (std::min (47123.89f / fs, 0.49f * 3.1415927f));
        G = t / (t + 1.0f);
    }

    static float clampF (float x, float lo, float hi) { return std::max (lo, std::min (hi, x)); }

    // the lengths are sample counts between 44.1 and 48 kHz and follow the rate outside
    int len (int d) const { return (int) ((float) d * scale + 0.5f); }

    static float allpass (Line& line, float& r1, int delay, float x)
    {
        const auto v = x - 0.65f * r1;
        line.write (v);
        const auto out = 0.65f * v + r1;
        r1 = line.at (delay);
        return out;
    }

    float section (int index, float source, float loopIn, float d, bool firstSample)
    {
        auto& s = sections[index];
        const auto& shape = shapes[index];

        // transposer input: DC blocker, then the 15 kHz one-pole
        s.h = 0.8f * s.h + source - s.u1;
        s.u1 = source;
        const auto e = s.h - s.z;
        s.transposer.write (s.z + G * e);
        s.z = s.z + 2.0f * G * e;
        const auto c = std::min (position, 1.0f);
        const auto transposed = c * s.transposer.linear (position, 131071) + (1.0f - c) * s.transposer.linear (position + window, 131071);

        const auto outA = allpass (s.lineA, s.rA, len (shape.a), (sh * transposed + d) * w);

        s.phase = firstSample ? 0.0f : (s.phase + shape.rate / fs) - std::floor (s.phase + shape.rate / fs);
        const auto sn = std::sin ((float) std::max (0, std::min (65535, (int) (s.phase * 65536.0f))) * 9.58738e-05f);
        const auto D = scale * (shape.centre - shape.depth * (1.0f + sn));
        const auto v = (outA + loopIn) - 0.65f * s.rB;
        s.lineB.write (v);
        const auto outB = 0.65f * v + s.rB;
        s.rB = s.lineB.linear (D, len (shape.limit));

        const auto outC = allpass (s.lineC, s.rC, len (shape.c), outB);
        s.lineD.write (outC);
        return s.lineD.at (len (shape.delay));
    }

    void render (const LoopSettings& st, const std::vector<float>& in, std::vector<float>& out0, std::vector<float>& out1, int from, int count)
    {
        for (int n = from; n < from + count; ++n)
        {
            const auto x = in[(size_t) n];
            dec = (1.0f - k) * dec + k * clampF (st.decay, 0, 0.98f);
            dry = (1.0f - k) * dry + k * clampF (st.dry, 0, 1);
            rin = (1.0f - k) * rin + k * clampF (st.reverbIn, 0, 1);
            sh = (1.0f - k) * sh + k * clampF (st.shimmer, 0.01f, 0.99f);
            semi = (1.0f - k) * semi + k * clampF (st.frequency, -24, 24);
            fine = (1.0f - k) * fine + k * clampF (st.fine, -1, 1);
            const auto g = dec * (1.0f - st.freeze) + st.freeze;
            w = 1.0f - st.freeze;

            const auto ratio = std::pow (2.0f, (semi + fine) * 0.083333336f);
            // the sums grouped as the generated class groups them, since the one-sample crossfade
            // turns a rounding of the position into a jump of the read
            position = window == 10000.0f ? std::fmod ((10001.0f - ratio) + position, 10000.0f)
                                          : std::fmod ((window + position) + (1.0f - ratio), window);
            const auto d = rin * x * (1.0f - sh);

            const float previous[4] = { S[0], S[1], S[2], S[3] };
            S[0] = section (0, previous[3], loopHold, d, n == 0);
            S[1] = section (1, previous[2], g * S[0], d, n == 0);
            S[2] = section (2, previous[1], g * S[1], d, n == 0);
            S[3] = section (3, previous[0], g * S[2], d, n == 0);
            loopHold = g * S[3];

            out0[(size_t) n] = 0.5f * (S[3] + S[1]) + dry * x;
            out1[(size_t) n] = 0.5f * (S[2] + S[0]) + dry * x;
        }
    }

    float fs, k, scale, window, G, dec = 0, dry = 0, rin = 0, sh = 0, semi = 0, fine = 0, w = 1, position = 0, loopHold = 0;
    float S[4] = {};
    Section sections[4];
};

void apply (FaustControls& c, const LoopSettings& s)
{
    c.set ("KRT Decay", s.decay);
    c.set ("Dry Sound", s.dry);
    c.set ("Reverb IN", s.reverbIn);
    c.set ("Freeze", s.freeze);
    c.set ("Shimmer", s.shimmer);
    c.set ("Frequency", s.frequency);
    c.set ("Fine Tune", s.fine);
}

TEST (AllPassLoopReverb, MatchesTheDirectModelOfItsSections)
{
    const LoopSettings cases[] = { {}, { 0.98f, 0, 0.5f, 0, 0.99f, -7, 0.4f }, { 0.3f, 1, 1, 0, 0.01f, 0, 0 }, { 0.9f, 0.2f, 1, 1, 0.6f, 24, -1 } };

    // below 30 kHz the 15 kHz one-pole lies past half the rate and acts as 0.49 of it
    for (int rate : { 8000, 22050, 44100, 96000 })
    {
        for (const auto& s : cases)
        {
            SCOPED_TRACE (juce::String (rate) + " decay " + juce::String (s.decay) + " freeze " + juce::String (s.freeze));
            auto instance = std::make_unique<project::_AllPassLoopReverb>();   // too large for the stack
            auto& reverb = *instance;
            reverb.init (rate);
            FaustControls controls (reverb);
            apply (controls, s);

            const int length = 50000;
            auto in = orvo::testing::noiseBursts (length, 91, 0.5f);
            std::fill (in.begin() + 8000, in.end(), 0.0f);
            std::vector<float> m0 ((size_t) length), m1 ((size_t) length);
            LoopModel model (rate);
            model.render (s, in, m0, m1, 0, length);

            auto out = renderFaust (reverb, { in }, 512);

            // At 8000 Hz the two float computations part by rounding after about twenty trips
            // round the loop, which is 0.18 of its 44.1 kHz length there: the first 0.4 s
            // are compared.
            const auto compared = (size_t) (rate < 22050 ? rate * 2 / 5 : length);

            for (auto* v : { &out[0], &out[1], &m0, &m1 })
                v->resize (compared);

            orvo::testing::expectClose (out[0], m0, 2e-3f, 2e-5f, "left");
            orvo::testing::expectClose (out[1], m1, 2e-3f, 2e-5f, "right");
        }
    }
}

TEST (AllPassLoopReverb, FreezeHoldsTheTailAndStillPassesTheDryPath)
{
    auto instance = std::make_unique<project::_AllPassLoopReverb>();
    auto& reverb = *instance;
    reverb.init (48000);
    FaustControls controls (reverb);
    controls.set ("Dry Sound", 0);

    const int length = 48000 * 4;
    auto in = orvo::testing::noiseBursts (length, 92, 0.5f);
    std::fill (in.begin() + 48000, in.end(), 0.0f);

    const auto energy = [] (const std::vector<float>& v, int from, int to)
    {
        double e = 0;
        for (int i = from; i < to; ++i)
            e += (double) v[(size_t) i] * v[(size_t) i];
        return e;
    };

    // frozen from one second on: the loop gain is 1 and nothing enters (only the modulated
    // reads' interpolation dulls the tail a little)
    const auto frozen = renderFaust (reverb, { in }, 512, [&] (int pos) { controls.set ("Freeze", pos >= 48000 ? 1.0f : 0.0f); });
    const auto early = energy (frozen[0], 48000 * 2, 48000 * 2 + 24000), late = energy (frozen[0], 48000 * 3, 48000 * 3 + 24000);
    EXPECT_GT (early, 1e-3);
    EXPECT_GT (late / early, 0.6);

    // without the freeze the same tail decays (a trip round the loop takes about a second)
    reverb.instanceClear();
    controls.set ("Freeze", 0);
    const auto decaying = renderFaust (reverb, { in }, 512);
    const auto decayingLate = energy (decaying[0], 48000 * 3, 48000 * 3 + 24000);
    EXPECT_LT (decayingLate, 0.4 * energy (decaying[0], 48000 * 2, 48000 * 2 + 24000));
    EXPECT_GT (late, 2.0 * decayingLate);

    // the dry path reaches the outputs while frozen
    reverb.instanceClear();
    controls.set ("Freeze", 1);
    controls.set ("Dry Sound", 1);
    std::vector<float> step (30000, 0.25f);
    const auto dryOnly = renderFaust (reverb, { step }, 512);
    EXPECT_NEAR (dryOnly[0].back(), 0.25f, 1e-3f);
}

} // namespace all_pass_loop_reverb_tests
