// The generated lush reverb against a direct model of its tail and early diffusers, its
// modulated Lagrange reads, its three-band loop filter (fifth-order Butterworth crossovers
// written out from their analog prototypes) and its output band limits; the diffusers' and
// chorus delays' lengths follow the rate outside 44.1 to 48 kHz.
#include "lattix/faust/_VarnoLushJPVerb.h"
#include "tests/lattix/faust/FaustControls.h"
#include "tests/lattix/faust/FirstPrimes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

namespace varno_lush_tests
{
using orvo::testing::FaustControls;
using orvo::testing::renderFaust;
using orvo::testing::firstPrimes;

struct LushSettings { float damp = 55, decay = 3.8f, diffusion = 84, depth = 16, predelay = 22, size = 1.25f; };

struct Line
{
    void write (float v) { data.push_back (v); }
    float at (int delay) const { const auto i = (int) data.size() - 1 - delay; return i >= 0 ? data[(size_t) i] : 0.0f; }

    float lagrange (float d, int limit) const
    {
        const auto g = (int) (d - 1.499995f);
        const auto delta = d - std::floor (d - 1.499995f);
        float result = 0;

        for (int k = 0; k < 5; ++k)
        {
            float c = 1;

            for (int j = 0; j < 5; ++j)
                if (j != k)
                    c *= (delta - (float) j) / (float) (k - j);

            result += at (std::max (0, std::min (limit, g + k))) * c;
        }

        return result;
    }

    std::vector<float> data;
};

/** A bilinear section from an analog prototype (B2 s^2 + B1 s + B0) / (s^2 + A1 s + A0), or first order. */
struct Bilinear
{
    Bilinear (double B2, double B1, double B0, double A1, double A0, double fc, double fs)
    {
        const auto c = 1.0 / std::tan (juce::MathConstants<double>::pi * fc / fs);
        const auto d = A0 + A1 * c + c * c;
        b0 = (float) ((B0 + B1 * c + B2 * c * c) / d);
        b1 = (float) (2.0 * (B0 - B2 * c * c) / d);
        b2 = (float) ((B0 - B1 * c + B2 * c * c) / d);
        a1 = (float) (2.0 * (A0 - c * c) / d);
        a2 = (float) ((A0 - A1 * c + c * c) / d);
    }

    static Bilinear firstOrder (double B1, double B0, double A0, double fc, double fs)
    {
        Bilinear f (0, 0, 0, 0, 1, fc, fs);
        const auto c = 1.0 / std::tan (juce::MathConstants<double>::pi * fc / fs);
        const auto d = A0 + c;
        f.b0 = (float) ((B0 + B1 * c) / d);
        f.b1 = (float) ((B0 - B1 * c) / d);
        f.b2 = 0;
        f.a1 = (float) ((A0 - c) / d);
        f.a2 = 0;
        return f;
    }

    float process (float x)
    {
        const auto y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1; x1 = x; y2 = y1; y1 = y;
        return y;
    }

    float b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

/** Fifth-order Butterworth: (s + 1)(s^2 + 1.618 s + 1)(s^2 + 0.618 s + 1), low- or high-pass. */
struct Butterworth5
{
    Butterworth5 (bool high, double fc, double fs)
        : first (Bilinear::firstOrder (high ? 1 : 0, high ? 0 : 1, 1, fc, fs)),
          second (high ? 1 : 0, 0, high ? 0 : 1, 1.618033988749895, 1, fc, fs),
          third (high ? 1 : 0, 0, high ? 0 : 1, 0.618033988749895, 1, fc, fs) {}

    float process (float x) { return third.process (second.process (first.process (x))); }

    Bilinear first, second, third;
};

struct LoopFilter
{
    /** The upper split, held below half the sample rate. */
    static double split (double fs)     { return std::min (4500.0, 0.49 * fs); }

    explicit LoopFilter (double fs)
        : high4500 (true, split (fs), fs), low4500 (false, split (fs), fs), high400 (true, 400, fs), low400 (false, 400, fs),
          phase400 (1, -1.618033988749895, 1, 1.618033988749895, 1, 400, fs) {}

    float process (float x)
    {
        const auto high = phase400.process (high4500.process (x));
        const auto rest = low4500.process (x);
        return 0.58f * high + high400.process (rest) + 0.82f * low400.process (rest);
    }

    Butterworth5 high4500, low4500, high400, low400;
    Bilinear phase400;
};

struct LushModel
{
    explicit LushModel (int rate)
        : c0 (std::min (192000.0f, std::max (1.0f, (float) rate))), b (44.1f / c0), a (1.0f - b), w (1.4451326f / c0),
          scale (c0 > 48000.0f ? c0 / 48000.0f : (c0 < 44100.0f ? c0 / 44100.0f : 1.0f)),
          primes (firstPrimes (2048)), filterL (c0), filterR (c0)
    {
        for (auto f : { 140.0f, 8000.0f })
        {
            const auto t = std::tan (std::min (3.1415927f * f / c0, 0.49f * 3.1415927f));
            Out o;
            o.a0 = (1.0f / t + 1.4142135f) / t + 1.0f;
            o.a1 = 1.0f - 1.0f / (t * t);
            o.a2 = (1.0f / t - 1.4142135f) / t + 1.0f;
            o.t2 = t * t;
            (f < 1000 ? highpass : lowpass) = o;
        }

        outL[0] = outR[0] = highpass;
        outL[1] = outR[1] = lowpass;
    }

    static float clampF (float x, float lo, float hi) { return std::max (lo, std::min (hi, x)); }

    struct Length { float y = 0; };

    float length (std::map<std::pair<int, float>, Length>& lengths, int k, float r, bool first)
    {
        const auto prime = (float) primes[(size_t) std::max (0, std::min (2047, (int) (S * (float) k)))];
        auto& l = lengths[{ k, r }];
        // 1 - r as the decimal it names (0.0001 or 0.005), not the float difference, which is
        // 1.66e-8 larger and would settle every length 0.017 % long; the scaled prime grouped
        // as the generated class groups it
        l.y = ((first ? scale * prime : 0.0f) + l.y) * r + (float) (1.0 - (double) juce::roundToInt (r * 10000.0f) / 10000.0) * scale * prime;
        return l.y;
    }

    struct Reader
    {
        Line line;
        float v1 = 0, y1 = 0;

        float read (float L, float scale)
        {
            const auto e = L - 1.49999f;
            const auto v = line.at (std::max (0, std::min (32767, (int) e)));
            const auto phi = L - std::floor (e);
            const auto eta = (2.0f - phi) / phi;
            y1 = scale * (eta * v + v1) - eta * y1;
            v1 = v;
            return y1;
        }
    };

    struct Stage { int kP, kQ; Reader P, Q; };

    void diffuse (Stage& st, float C, float Sn, float& xL, float& xR, float LP, float LQ)
    {
        const auto zP1 = st.P.y1, zQ1 = st.Q.y1;
        const auto u = C * xL - Sn * zP1, v = C * xR - Sn * zQ1;
        st.P.line.write (u - v);
        st.Q.line.write (u + v);
        st.P.read (LP, 0.70710677f);
        st.Q.read (LQ, 0.70710677f);
        const auto yL = Sn * xL + C * zP1, yR = Sn * xR + C * zQ1;
        xL = yL;
        xR = yR;
    }

    struct Out { float a0, a1, a2, t2, q1 = 0, q2 = 0; };

    static float section (Out& o, bool high, float x)
    {
        const auto q = x - (2.0f * o.a1 * o.q1 + o.a2 * o.q2) / o.a0;
        const auto y = (high ? (q - 2.0f * o.q1 + o.q2) / o.t2 : q + 2.0f * o.q1 + o.q2) / o.a0;
        o.q2 = o.q1;
        o.q1 = q;
        return y;
    }

    void render (const LushSettings& st, const std::vector<float>& inL, const std::vector<float>& inR,
                 std::vector<float>& out0, std::vector<float>& out1, size_t from = 0, size_t count = SIZE_MAX)
    {
        for (size_t n = from; n < std::min (inL.size(), from + std::min (count, inL.size())); ++n)
        {
            const auto first = n == 0;
            const auto k = b + a * (first ? 1.0f : 0.0f);
            damp = a * damp + k * (clampF (st.damp, 0, 100) * 0.01f);
            pre = a * pre + k * clampF (st.predelay, 0, 80);
            t60 = a * t60 + k * clampF (st.decay, 0.6f, 12);
            size = a * size + k * clampF (st.size, 0.5f, 2.5f);
            depth = a * depth + k * (clampF (st.depth, 0, 100) * 0.0035f);
            angle = a * angle + k * (clampF (st.diffusion, 0, 100) * 0.004f + 0.55f);
            S = std::max (size, 0.5f);
            const auto g = std::min (std::max (std::pow (10.0f, -0.51f * (1.25f * S - 0.25f) / std::max (t60, 0.6f)), 0.0f), 0.9995f);
            const auto dPre = std::min (c0 * 0.001f * pre, 16380.0f);   // grouped as the generated class groups it
            const auto s = std::sin (w) * oscC + std::cos (w) * oscS;
            const auto c = oscC * std::cos (w) - std::sin (w) * oscS + (first ? 1.0f : 0.0f);
            oscS = s;
            oscC = c;
            // the chorus delays about 5 samples, following the rate as the diffusers do
            const auto dA = (5 + 50 * depth * (1 + c)) * scale, dB = (5 + 50 * depth * (1 - c)) * scale;
            const auto dC = (5 + 50 * depth * (1 + s)) * scale, dD = (5 + 50 * depth * (1 - s)) * scale;

            // a multiplier shared by a tail and an early stage is one length, stepped once
            std::map<int, float> stepped;
            const auto diffuserLength = [&] (int k)
            {
                auto it = stepped.find (k);
                return it != stepped.end() ? it->second : (stepped[k] = length (diffuserLengths, k, 0.9999f, first));
            };

            float lengthsNow[14][2];

            for (int i = 0; i < 14; ++i)
            {
                lengthsNow[i][0] = diffuserLength (stages[i].kP);
                lengthsNow[i][1] = diffuserLength (stages[i].kQ);
            }

            auto xL = eL, xR = eR;

            for (int i = 0; i < 5; ++i)
                diffuse (stages[i], 0.7602446f, 0.6496369f, xL, xR, lengthsNow[i][0], lengthsNow[i][1]);

            AL.write (xL);
            AR.write (xR);
            FL.line.write (AL.lagrange (dA, 512));
            const auto fL = FL.read (length (fixedLengths, 54, 0.995f, first), 1.0f);
            FR.line.write (AR.lagrange (dB, 512));
            const auto fR = FR.read (length (fixedLengths, 204, 0.995f, first), 1.0f);

            xL = fL;
            xR = fR;

            for (int i = 5; i < 10; ++i)
                diffuse (stages[i], 0.7602446f, 0.6496369f, xL, xR, lengthsNow[i][0], lengthsNow[i][1]);

            BL.write (xL);
            BR.write (xR);
            GL.line.write (BL.lagrange (dC, 8192));
            const auto loopL = GL.read (length (fixedLengths, 134, 0.995f, first), 1.0f);
            GR.line.write (BR.lagrange (dD, 8192));
            const auto loopR = GR.read (length (fixedLengths, 34, 0.995f, first), 1.0f);

            PL.write (inL[n]);
            PR.write (inR[n]);
            IL.write (filterL.process (loopL) * g + PL.lagrange (dPre, 16384));
            IR.write (filterR.process (loopR) * g + PR.lagrange (dPre, 16384));
            hL = (1.0f - damp) * IL.lagrange (dC, 512) + damp * hL;
            hR = (1.0f - damp) * IR.lagrange (dA, 512) + damp * hR;

            xL = hL;
            xR = hR;

            for (int i = 10; i < 14; ++i)
                diffuse (stages[i], std::cos (angle), std::sin (angle), xL, xR, lengthsNow[i][0], lengthsNow[i][1]);

            eL = xL;
            eR = xR;
            out0[n] = section (outL[1], false, section (outL[0], true, eL));
            out1[n] = section (outR[1], false, section (outR[0], true, eR));
        }
    }

    float c0, b, a, w, scale;
    std::vector<int> primes;
    float damp = 0, pre = 0, t60 = 0, size = 0, depth = 0, angle = 0, S = 1, oscS = 0, oscC = 0, eL = 0, eR = 0, hL = 0, hR = 0;
    std::map<std::pair<int, float>, Length> diffuserLengths, fixedLengths;
    Stage stages[14] = { { 10, 110 }, { 40, 140 }, { 70, 170 }, { 100, 200 }, { 130, 230 },
                         { 125, 25 }, { 155, 55 }, { 185, 85 }, { 215, 115 }, { 245, 145 },
                         { 55, 240 }, { 215, 85 }, { 115, 190 }, { 175, 145 } };
    Line AL, AR, BL, BR, PL, PR, IL, IR;
    Reader FL, FR, GL, GR;
    LoopFilter filterL, filterR;
    Out highpass {}, lowpass {}, outL[2], outR[2];
};

TEST (VarnoLushJPVerb, MatchesTheDirectModelOfItsLoop)
{
    const LushSettings cases[] = { {}, { 0, 12, 100, 100, 80, 2.5f }, { 30, 0.6f, 0, 0, 0, 0.5f }, { 0, 0.6f, 84, 0, 0, 0.5f } };

    // at 11025 Hz the 8 kHz output low-pass, at 8000 Hz the 4.5 kHz split as well, lie past
    // half the rate and act as 0.49 of it
    for (int rate : { 8000, 11025, 44100, 96000 })
    {
        for (const auto& s : cases)
        {
            SCOPED_TRACE (juce::String (rate) + " decay " + juce::String (s.decay) + " size " + juce::String (s.size));
            auto instance = std::make_unique<project::_VarnoLushJPVerb>();   // too large for the stack
            auto& reverb = *instance;
            reverb.init (rate);
            FaustControls controls (reverb);
            controls.set ("Damp", s.damp);
            controls.set ("Decay", s.decay);
            controls.set ("Diffusion", s.diffusion);
            controls.set ("Mod Depth", s.depth);
            controls.set ("Predelay", s.predelay);
            controls.set ("Size", s.size);

            const int length = 30000;
            auto left = orvo::testing::noiseBursts (length, 111, 0.5f), right = orvo::testing::noiseBursts (length, 112, 0.3f);
            std::vector<float> m0 ((size_t) length), m1 ((size_t) length);
            LushModel model (rate);
            model.render (s, left, right, m0, m1);

            auto out = renderFaust (reverb, { left, right }, 512);
            EXPECT_GT (*std::max_element (out[0].begin(), out[0].end()), 0.01f);

            // At the low rates the corners near half the rate amplify the roundings, and after
            // about a second of the loop the two float computations part: the first second is
            // compared there, and at 8000 Hz, where the loop is 0.18 of its 44.1 kHz length,
            // the first 0.15 s.
            const auto compared = (size_t) std::min (length, rate <= 8000 ? rate * 3 / 20 : (rate < 22050 ? rate : length));

            for (auto* v : { &out[0], &out[1], &m0, &m1 })
                v->resize (compared);

            orvo::testing::expectClose (out[0], m0, 2e-3f, 5e-5f, "left");
            orvo::testing::expectClose (out[1], m1, 2e-3f, 5e-5f, "right");
        }
    }
}

TEST (VarnoLushJPVerb, ControlChangesGlideAsTheDirectModelDoes)
{
    // every control moves at once; Size changes the primes, whose lengths then glide (the
    // diffusers' with pole 0.9999, the four fixed delays' with 0.995)
    struct Change { int at; LushSettings to; };
    const std::vector<Change> schedules[] = {
        { { 4096, { 20, 8, 40, 60, 50, 2.5f } }, { 12288, { 70, 1.5f, 95, 5, 10, 0.7f } } },
        { { 2048, { 55, 3.8f, 84, 16, 22, 1.9f } }, { 9216, { 0, 12, 0, 100, 80, 1.1f } } },
    };

    for (int rate : { 44100, 96000 })
    {
        for (const auto& schedule : schedules)
        {
            SCOPED_TRACE (juce::String (rate) + " first change at " + juce::String (schedule.front().at));
            auto instance = std::make_unique<project::_VarnoLushJPVerb>();
            auto& reverb = *instance;
            reverb.init (rate);
            FaustControls controls (reverb);
            const auto apply = [&] (const LushSettings& s)
            {
                controls.set ("Damp", s.damp);
                controls.set ("Decay", s.decay);
                controls.set ("Diffusion", s.diffusion);
                controls.set ("Mod Depth", s.depth);
                controls.set ("Predelay", s.predelay);
                controls.set ("Size", s.size);
            };

            const int length = 24000;
            auto left = orvo::testing::noiseBursts (length, 113, 0.5f), right = orvo::testing::noiseBursts (length, 114, 0.3f);
            std::vector<float> m0 ((size_t) length), m1 ((size_t) length);
            LushModel model (rate);
            LushSettings settings;
            size_t from = 0;

            for (const auto& c : schedule)
            {
                model.render (settings, left, right, m0, m1, from, (size_t) c.at - from);
                settings = c.to;
                from = (size_t) c.at;
            }

            model.render (settings, left, right, m0, m1, from);

            const auto out = renderFaust (reverb, { left, right }, 512, [&] (int pos)
            {
                for (const auto& c : schedule)
                    if (c.at == pos)
                        apply (c.to);
            });

            // a gliding pre-delay or chorus delay crosses whole samples, where the fourth-order
            // read changes its taps and a rounding apart moves the sample by up to 1e-4
            orvo::testing::expectClose (out[0], m0, 2e-3f, 5e-4f, "left");
            orvo::testing::expectClose (out[1], m1, 2e-3f, 5e-4f, "right");
        }
    }
}

TEST (VarnoLushJPVerb, SilenceAfterAClearGivesExactSilence)
{
    auto instance = std::make_unique<project::_VarnoLushJPVerb>();
    auto& reverb = *instance;
    reverb.init (48000);
    const std::vector<float> zeros (20000, 0.0f);
    const auto out = renderFaust (reverb, { zeros, zeros }, 256);

    for (auto x : out[0])
        ASSERT_EQ (x, 0.0f);
}

/** The decay of the tail in dB per second, by a line through the energy of 50 ms windows. */
double decayRate (float t60, int rate)
{
    auto instance = std::make_unique<project::_VarnoLushJPVerb>();
    auto& reverb = *instance;
    reverb.init (rate);
    FaustControls controls (reverb);
    controls.set ("Decay", t60);
    controls.set ("Damp", 0);
    controls.set ("Mod Depth", 0);

    std::vector<float> in ((size_t) rate * 4, 0.0f);
    juce::Random rnd (113);

    for (int i = 0; i < rate / 10; ++i)
        in[(size_t) i] = rnd.nextFloat() - 0.5f;

    const auto out = renderFaust (reverb, { in, in }, 512);
    const auto window = rate / 20;
    std::vector<double> x, y;

    for (int start = rate / 2; start + window <= rate * 3; start += window)
    {
        double e = 0;

        for (int i = start; i < start + window; ++i)
            e += (double) out[0][(size_t) i] * out[0][(size_t) i];

        x.push_back ((double) start / rate);
        y.push_back (10.0 * std::log10 (e / window + 1e-30));
    }

    const auto n = (double) x.size();
    double sx = 0, sy = 0, sxx = 0, sxy = 0;

    for (size_t i = 0; i < x.size(); ++i)
    {
        sx += x[i]; sy += y[i]; sxx += x[i] * x[i]; sxy += x[i] * y[i];
    }

    return -(n * sxy - sx * sy) / (n * sxx - sx * sx);
}

TEST (VarnoLushJPVerb, TheTailsDecayRunsWithTheInverseOfTheDecayTime)
{
    // The loop gain is 10^(-0.51 (1.25 size - 0.25) / decay) per trip, so the tail loses a part
    // in dB per second proportional to 1 / decay, besides the loop filter's fixed losses: the
    // differences of the rates then stand as the differences of 1 / decay, (1/2 - 1/6) against
    // (1/4 - 1/6), that is 4 to 1. (The bands the loop filter weights below 1 decay faster,
    // and the measured energy mixes them, which pulls the ratio down a little.)
    const auto r2 = decayRate (2.0f, 44100), r4 = decayRate (4.0f, 44100), r6 = decayRate (6.0f, 44100);
    EXPECT_GT (r2, r4);
    EXPECT_GT (r4, r6);
    EXPECT_GT (r6, 0.0);
    EXPECT_NEAR ((r2 - r6) / (r4 - r6), 4.0, 1.0) << r2 << " " << r4 << " " << r6 << " dB/s";
}

} // namespace varno_lush_tests
