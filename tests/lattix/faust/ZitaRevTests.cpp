// The generated reverb class against a direct model of its arithmetic (the feedback delay
// network, its filters, the equalisers and the output crossfade), and its impulse response's
// energy decay against the decay time control.
#include "lattix/faust/_zitaRev.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

// A named namespace: a suite's sources may be compiled together, and their file-local names meet.
namespace zita_rev_tests
{
/** The reverb written out sample by sample, independently of the Faust program. */
struct ZitaModel
{
    // rings large enough that no line is cut short up to 192 kHz
    struct Line { float a, b; int mainSize, mainClamp, apSize, apClamp; float injectSign; bool injectRight; bool plusForm; int fedBy; };

    // a is the nominal length of the whole line in seconds and b the part taken by its allpass, so
    // the plain delay gets a - b. fedBy picks the matrix output that enters the line; each of 0 to
    // 7 is used once. Ring sizes must stay powers of two, because render wraps indices with size -
    // 1 as a mask.
    static constexpr Line lines[8] = {
        { 0.174713f, 0.022904f, 65536, 65535, 8192, 8191, 1.0f, false, true, 4 },
        { 0.153129f, 0.020346f, 65536, 65535, 8192, 8191, 1.0f, false, true, 0 },
        { 0.125f, 0.013458f, 65536, 65535, 8192, 8191, -1.0f, false, true, 6 },
        { 0.127837f, 0.031604f, 65536, 65535, 8192, 8191, -1.0f, false, true, 2 },
        { 0.210389f, 0.024421f, 65536, 65535, 8192, 8191, 1.0f, true, false, 1 },
        { 0.192303f, 0.029291f, 65536, 65535, 8192, 8191, 1.0f, true, false, 5 },
        { 0.256891f, 0.027333f, 65536, 65535, 8192, 8191, -1.0f, true, false, 3 },
        { 0.219991f, 0.019123f, 65536, 65535, 8192, 8191, -1.0f, true, false, 7 },
    };

    // The rows are mutually orthogonal with eight entries of size 1, so the matrix raises signal
    // energy eightfold; the factor 0.35355338, 1 / sqrt (8), in render takes that back. One
    // changed sign would upset this balance and with it the link between loop gain and decay time.
    static constexpr int signs[8][8] = {
        { 1, 1, 1, 1, 1, 1, 1, 1 },     { 1, 1, 1, 1, -1, -1, -1, -1 },
        { 1, 1, -1, -1, 1, 1, -1, -1 }, { 1, 1, -1, -1, -1, -1, 1, 1 },
        { -1, 1, -1, 1, 1, -1, 1, -1 }, { -1, 1, -1, 1, -1, 1, -1, 1 },
        { -1, 1, 1, -1, 1, -1, -1, 1 }, { -1, 1, 1, -1, -1, 1, 1, -1 },
    };

    // The defaults equal the initial slider values that the controls test expects of the class, so
    // an empty Settings stands for the class as it starts.
    struct Settings { float inDelay = 60, lfx = 200, lowRt = 3, midRt = 2, hfDamp = 6000, eq1f = 315, eq1l = 0, eq2f = 1500, eq2l = 0, mix = 0, level = -20; };

    static float clampF (float x, float lo, float hi) { return std::max (lo, std::min (hi, x)); }

    explicit ZitaModel (int sampleRate)
    {
        fs = clampF ((float) sampleRate, 1.0f, 192000.0f);

        for (int i = 0; i < 8; ++i)
        {
            const auto& l = lines[i];
            const auto t = std::floor (fs * l.a + 0.5f);
            const auto b = std::floor (fs * l.b + 0.5f);
            // 6.9077554 is ln (1000), so exp (-K / T) is the gain over t samples that brings the
            // level down by 60 dB in T seconds.
            K[i] = t / fs * 6.9077554f;
            M[i] = (int) std::min (std::max (t - b, 0.0f), (float) l.mainClamp);
            // One sample less than b, because render fetches r at the end of one sample and uses
            // it in the next.
            A[i] = (int) std::min (std::max (b - 1.0f, 0.0f), (float) l.apClamp);
            main[i].assign ((size_t) l.mainSize, 0.0f);
            ap[i].assign ((size_t) l.apSize, 0.0f);
        }
    }

    void render (const Settings& s, const float* inL, const float* inR, float* outL, float* outR, int count)
    {
        // c is the share by which mix and level approach their targets per sample; dividing by fs
        // keeps the time constant near 1 / 44.1 s, about 23 ms, whatever the rate.
        const auto twoPiFs = 6.2831855f / fs, piFs = 3.1415927f / fs, c = 44.1f / fs;

        // Computes the second-order allpass of one equaliser section. g is the linear gain, 1.995
        // for 6 dB, and beta places the allpass's phase reversal at f.
        auto eq = [&] (float f, float lev, float& g, float& alpha, float& beta)
        {
            g = std::pow (10.0f, 0.05f * lev);
            const auto w = twoPiFs * f / std::sqrt (g);
            alpha = (1.0f - w) / (w + 1.0f);
            beta = std::cos (twoPiFs * f) * (alpha + 1.0f);
        };

        float g1, a1, b1, g2, a2, b2;
        eq (clampF (s.eq1f, 40, 2500), clampF (s.eq1l, -15, 15), g1, a1, b1);
        eq (clampF (s.eq2f, 160, 10000), clampF (s.eq2l, -15, 15), g2, a2, b2);

        // cl and cg form a first-order lowpass at lfx by the bilinear transform. Its gain at 0 Hz
        // is 1, which the shelf below relies on.
        const auto t = std::tan (clampF (s.lfx, 50, 1000) * piFs);
        const auto cl = 1.0f - 1.0f / t, cg = 1.0f / (1.0f / t + 1.0f);
        const auto tMid = clampF (s.midRt, 1, 8), tLow = clampF (s.lowRt, 1, 8);
        const auto ch = std::cos (clampF (s.hfDamp, 1500, 23520) * twoPiFs);

        float pole[8], shelf[8], gain[8];

        for (int i = 0; i < 8; ++i)
        {
            const auto gm = std::exp (-K[i] / tMid), gl = std::exp (-K[i] / tLow);
            // pole is the smaller root of p * p - 2 * q * p + 1 = 0, which gives the damping
            // filter an extra gain of gm at hfDamp: gm * gm in all, or half the mid decay time.
            // Times of at least 1 s keep gm below 1, so the divisor stays above 0. q is at least 1
            // in exact arithmetic, and the max with 0 catches rounding.
            const auto q = (1.0f - ch * gm * gm) / (1.0f - gm * gm);
            const auto root = std::sqrt (std::max (q * q - 1.0f, 0.0f));
            pole[i] = q - root;
            // At 0 Hz the shelf multiplies by 1 + shelf = gl / gm and the damping stage by gm,
            // leaving gl. Equal decay times give a shelf of 0.
            shelf[i] = gl / gm - 1.0f;
            gain[i] = (1.0f - q + root) * gm;
        }

        // a ring that holds the longest pre-delay up to 192 kHz
        const auto pd = (int) std::min (std::max (clampF (s.inDelay, 20, 100) * fs * 0.001f, 0.0f), 32768.0f);
        const auto mixT = clampF (s.mix, -1, 1) * c;
        const auto levT = std::pow (10.0f, 0.05f * clampF (s.level, -70, 40));

        for (int k = 0; k < count; ++k)
        {
            preL[(size_t) (n & 65535)] = inL[k];
            preR[(size_t) (n & 65535)] = inR[k];
            // n - pd is negative at the start, and the mask turns it into a valid index: -2880 &
            // 65535 is 62656, a slot that still holds 0.
            const auto dL = 0.3f * preL[(size_t) ((n - pd) & 65535)];
            const auto dR = 0.3f * preR[(size_t) ((n - pd) & 65535)];

            float o[8];

            for (int i = 0; i < 8; ++i)
            {
                const auto& l = lines[i];
                // The lines all read the matrix outputs of the previous sample, so the order in
                // which they run doesn't matter.
                const auto x = h[l.fedBy], xPrev = hPrev[l.fedBy];
                lp[i] = ((x + xPrev) - cl * lp[i]) * cg;
                y[i] = (lp[i] * shelf[i] + x) * gain[i] + pole[i] * y[i];

                const auto mainMask = l.mainSize - 1, apMask = l.apSize - 1;
                // The tiny constant keeps the ring out of the denormal range when the tail has
                // died away.
                main[i][(size_t) (n & mainMask)] = y[i] * 0.35355338f + 1e-20f;
                const auto dl = main[i][(size_t) ((n - M[i]) & mainMask)];

                const auto v = dl + l.injectSign * (l.injectRight ? dR : dL);
                // Both forms are allpasses, with coefficients 0.6 and -0.6: they spread the echo
                // in time without changing its level at any frequency. r has to be refreshed last,
                // since sv and o both need its old value.
                const auto sv = l.plusForm ? v - 0.6f * r[i] : v + 0.6f * r[i];
                o[i] = l.plusForm ? r[i] + 0.6f * sv : r[i] - 0.6f * sv;
                ap[i][(size_t) (n & apMask)] = sv;
                r[i] = ap[i][(size_t) ((n - A[i]) & apMask)];
            }

            float hNew[8];

            for (int j = 0; j < 8; ++j)
            {
                hNew[j] = 0.0f;

                for (int i = 0; i < 8; ++i)
                    hNew[j] += (float) signs[j][i] * o[i];
            }

            for (int j = 0; j < 8; ++j)
            {
                hPrev[j] = h[j];
                h[j] = hNew[j];
            }

            const float rev[2] = { (hNew[1] + hNew[2]) * 0.37f, (hNew[1] - hNew[2]) * 0.37f };
            const float in[2] = { inL[k], inR[k] };
            float out[2];

            mix = (1.0f - c) * mix + mixT;
            lev = (1.0f - c) * lev + c * levT;

            for (int ch2 = 0; ch2 < 2; ++ch2)
            {
                auto& e1 = eqState[ch2][0];
                const auto v = rev[ch2] + b1 * e1[0] - a1 * e1[1];
                const auto apv = a1 * v + e1[1] - b1 * e1[0];
                e1[1] = e1[0];
                e1[0] = v;
                // apv is the negative of the input at the centre frequency and close to the input
                // far from it, so the gain runs from g to 1 in size. At a level of 0, g is 1 and u
                // is apv itself: the magnitudes are untouched but the phase is not.
                const auto u = 0.5f * ((rev[ch2] + apv) + g1 * (apv - rev[ch2]));

                auto& e2 = eqState[ch2][1];
                const auto w = u + b2 * e2[0] - a2 * e2[1];
                const auto ap2 = a2 * w + e2[1] - b2 * e2[0];
                e2[1] = e2[0];
                e2[0] = w;
                const auto e = (u + ap2) + g2 * (ap2 - u);

                // The second section leaves out its factor 0.5, which the one at the end supplies.
                // mix = -1 leaves 0.5 * e * lev, mix = 1 leaves in * lev, and mix = 0 takes half
                // of each.
                out[ch2] = (e * (1.0f - (mix + 1.0f) * 0.5f) + (mix + 1.0f) * in[ch2]) * lev * 0.5f;
            }

            outL[k] = out[0];
            outR[k] = out[1];
            ++n;
        }
    }

    float fs;
    float K[8];
    int M[8], A[8];
    std::vector<float> main[8], ap[8];
    std::vector<float> preL = std::vector<float> (65536), preR = std::vector<float> (65536);
    float h[8] {}, hPrev[8] {}, lp[8] {}, y[8] {}, r[8] {};
    float eqState[2][2][2] {};
    float mix = 0.0f, lev = 0.0f;
    // The shared write position of every ring; it must advance once per sample and carry on across
    // render calls.
    int n = 0;
};

// Writes the settings through the pointers the class hands to a UI, matched by label. The tests
// call it after init, since a Faust init puts the controls back to their defaults. A failed
// ASSERT_EQ leaves only this function, not the calling test.
void applySettings (project::_zitaRev& z, const ZitaModel::Settings& s)
{
    struct Binder  : public ::faust::UI
    {
        explicit Binder (const ZitaModel::Settings& st) : s (st) {}
        void openTabBox (const char*) override {}
        void openHorizontalBox (const char*) override {}
        void openVerticalBox (const char*) override {}
        void closeBox() override {}
        void addButton (const char*, float*) override {}
        void addCheckButton (const char*, float*) override {}
        void addVerticalSlider (const char* l, float* z, float, float, float, float) override { set (l, z); }
        void addHorizontalSlider (const char* l, float* z, float, float, float, float) override { set (l, z); }
        void addNumEntry (const char* l, float* z, float, float, float, float) override { set (l, z); }
        void addHorizontalBargraph (const char*, float*, float, float) override {}
        void addVerticalBargraph (const char*, float*, float, float) override {}
        void addSoundfile (const char*, const char*, ::faust::Soundfile**) override {}

        void set (const juce::String& l, float* z)
        {
            const std::pair<const char*, float> values[] = {
                { "In Delay", s.inDelay }, { "LF X", s.lfx }, { "Low RT60", s.lowRt }, { "Mid RT60", s.midRt },
                { "HF Damping", s.hfDamp }, { "Eq1 Freq", s.eq1f }, { "Eq1 Level", s.eq1l }, { "Eq2 Freq", s.eq2f },
                { "Eq2 Level", s.eq2l }, { "Dry/Wet Mix", s.mix }, { "Level", s.level } };

            for (auto& [name, v] : values)
                if (l == name)
                    *z = v, ++found;
        }

        const ZitaModel::Settings& s;
        int found = 0;
    } binder (s);

    z.buildUserInterface (&binder);
    // A renamed slider would otherwise stay at its default unnoticed; here it lowers the count.
    ASSERT_EQ (binder.found, 11);
}

// The fixed seed makes the noise repeatable. burst must not exceed length, and the zeros after it
// leave the tail on its own.
std::vector<float> noiseBurst (int length, int burst, int seed)
{
    juce::Random rnd (seed);
    std::vector<float> v ((size_t) length, 0.0f);

    for (int i = 0; i < burst; ++i)
        v[(size_t) i] = rnd.nextFloat() * 2.0f - 1.0f;

    return v;
}

TEST (ZitaRev, MatchesTheDirectModelOfItsArithmetic)
{
    struct Case { int rate; ZitaModel::Settings s; };
    // Values follow the member order of Settings. Two cases have the low decay time above the mid
    // one and two below it, so shelf takes both signs.
    const Case cases[] = {
        { 48000, {} },
        { 44100, { 35, 400, 1.5f, 4, 3000, 800, 6, 4000, -9, -0.5f, 0 } },
        { 96000, { 100, 120, 6, 1, 20000, 100, -12, 300, 12, 0.7f, 6 } },
        { 192000, { 40, 250, 2, 3, 8000, 500, 3, 2000, -3, -0.2f, -6 } },   // the longest lines
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        constexpr int length = 40000;
        const auto inL = noiseBurst (length, 3000, 1), inR = noiseBurst (length, 3000, 2);

        auto z = std::make_unique<project::_zitaRev>();
        z->init (c.rate);
        applySettings (*z, c.s);
        auto model = std::make_unique<ZitaModel> (c.rate);

        std::vector<float> outL (length), outR (length), mL (length), mR (length);

        // the class in uneven blocks, the model in one go
        for (int offset = 0, block = 1; offset < length; offset += block, block = block * 3 % 1021 + 1)
        {
            // Block lengths run 1, 4, 13, 40, 121, 364, 72 and so on, at most 1021, so a result
            // that depends on where blocks are cut shows up as a mismatch. min trims the last
            // block.
            const auto nSamples = std::min (block, length - offset);
            float* ins[2] = { const_cast<float*> (inL.data()) + offset, const_cast<float*> (inR.data()) + offset };
            float* outs[2] = { outL.data() + offset, outR.data() + offset };
            z->compute (nSamples, ins, outs);
        }

        model->render (c.s, inL.data(), inR.data(), mL.data(), mR.data(), length);

        double peak = 0.0;

        for (auto v : mL)
            peak = std::max (peak, (double) std::abs (v));

        // The tolerance scales with peak, so a silent model has to be ruled out first.
        ASSERT_GT (peak, 1e-3);

        for (int i = 0; i < length; ++i)
        {
            ASSERT_NEAR (outL[(size_t) i], mL[(size_t) i], 2e-4 * peak) << i;
            ASSERT_NEAR (outR[(size_t) i], mR[(size_t) i], 2e-4 * peak) << i;
        }
    }
}

TEST (ZitaRev, EnergyDecaysAtTheRateOfTheDecayTime)
{
    constexpr int rate = 48000;

    for (float t60 : { 1.0f, 2.0f, 4.0f })
    {
        SCOPED_TRACE (t60);
        auto z = std::make_unique<project::_zitaRev>();
        z->init (rate);
        ZitaModel::Settings s;
        s.lowRt = s.midRt = t60;
        s.hfDamp = 23520;
        s.mix = -1;
        s.level = 0;
        applySettings (*z, s);

        // Leaves room for a drop of about 45 dB plus half a second: 60000 samples for 1 s, which
        // gives 21 windows below.
        const auto length = (int) (rate * (t60 * 0.75f + 0.5f));
        std::vector<float> inL ((size_t) length, 0.0f), inR ((size_t) length, 0.0f), outL ((size_t) length), outR ((size_t) length);
        inL[0] = inR[0] = 1.0f;
        float* ins[2] = { inL.data(), inR.data() };
        float* outs[2] = { outL.data(), outR.data() };
        z->compute (length, ins, outs);

        // energy in 50 ms windows from 0.2 s on; the slope of its level gives the decay time
        const int window = rate / 20;
        std::vector<double> xs, ys;

        for (int start = rate / 5; start + window <= length; start += window)
        {
            double e = 0.0;

            for (int i = start; i < start + window; ++i)
                e += (double) outL[(size_t) i] * outL[(size_t) i] + (double) outR[(size_t) i] * outR[(size_t) i];

            xs.push_back ((start + window / 2) / (double) rate);
            ys.push_back (10.0 * std::log10 (e));
        }

        double mx = 0, my = 0;
        for (size_t i = 0; i < xs.size(); ++i) { mx += xs[i]; my += ys[i]; }
        mx /= (double) xs.size();
        my /= (double) xs.size();
        double sxy = 0, sxx = 0;
        for (size_t i = 0; i < xs.size(); ++i) { sxy += (xs[i] - mx) * (ys[i] - my); sxx += (xs[i] - mx) * (xs[i] - mx); }

        // The least-squares slope is in dB per second, so -30 gives 2 s.
        const auto measuredT60 = -60.0 / (sxy / sxx);
        EXPECT_NEAR (measuredT60, t60, 0.15 * t60);
    }
}

TEST (ZitaRev, DeclaresItsControlsInOrderWithTheirRanges)
{
    struct Recorder  : public ::faust::UI
    {
        void openTabBox (const char*) override {}
        void openHorizontalBox (const char* l) override { groups.add (l); }
        void openVerticalBox (const char*) override {}
        void closeBox() override {}
        void addButton (const char*, float*) override {}
        void addCheckButton (const char*, float*) override {}
        void addVerticalSlider (const char* l, float*, float i, float mn, float mx, float s) override { rows.add (juce::String (l) + " " + juce::String (i) + " " + juce::String (mn) + " " + juce::String (mx) + " " + juce::String (s)); }
        void addHorizontalSlider (const char*, float*, float, float, float, float) override {}
        void addNumEntry (const char*, float*, float, float, float, float) override {}
        void addHorizontalBargraph (const char*, float*, float, float) override {}
        void addVerticalBargraph (const char*, float*, float, float) override {}
        void addSoundfile (const char*, const char*, ::faust::Soundfile**) override {}
        // A null z marks metadata tied to no single control, so only styles attached to a control
        // are counted.
        void declare (float* z, const char* k, const char* v) override { if (z != nullptr && juce::String (k) == "style") styles.add (v); }
        juce::StringArray groups, rows, styles;
    } r;

    auto z = std::make_unique<project::_zitaRev>();
    z->buildUserInterface (&r);

    EXPECT_EQ (r.groups, juce::StringArray ({ "Zita_Rev1", "Input", "Decay Times in Bands (see tooltips)", "RM Peaking Equalizer 1", "RM Peaking Equalizer 2", "Output" }));
    // Each row reads label, initial value, minimum, maximum and step. ZitaModel::render clamps to
    // these same ranges, so a range changed here has to change there too.
    EXPECT_EQ (r.rows, juce::StringArray ({ "In Delay 60 20 100 1", "LF X 200 50 1000 1", "Low RT60 3 1 8 0.1", "Mid RT60 2 1 8 0.1",
                                            "HF Damping 6000 1500 23520 1", "Eq1 Freq 315 40 2500 1", "Eq1 Level 0 -15 15 0.1",
                                            "Eq2 Freq 1500 160 10000 1", "Eq2 Level 0 -15 15 0.1", "Dry/Wet Mix 0 -1 1 0.01", "Level -20 -70 40 0.1" }));
    EXPECT_EQ (r.styles.size(), 11);
    EXPECT_EQ (z->getNumInputs(), 2);
    EXPECT_EQ (z->getNumOutputs(), 2);
}

TEST (ZitaRev, MixEndsGiveTheReverberationAloneOrTheInputAlone)
{
    // The 2000 samples from the impulse on are fewer than the 2880 of the pre-delay, so the
    // reverberation never reaches the recorded output.
    constexpr int rate = 48000, settle = rate, length = settle + 2000;

    for (float mixValue : { -1.0f, 1.0f })
    {
        SCOPED_TRACE (mixValue);
        auto z = std::make_unique<project::_zitaRev>();
        z->init (rate);
        ZitaModel::Settings s;
        s.mix = mixValue;
        s.level = 0;
        applySettings (*z, s);

        // a second of silence lets mix and level glide to their targets
        std::vector<float> in ((size_t) length, 0.0f), outL ((size_t) length), outR ((size_t) length);
        in[(size_t) settle] = 1.0f;
        float* ins[2] = { in.data(), in.data() };
        float* outs[2] = { outL.data(), outR.data() };
        z->compute (length, ins, outs);

        if (mixValue > 0.0f)
        {
            EXPECT_NEAR (outL[(size_t) settle], 1.0f, 1e-4f);
            EXPECT_NEAR (outR[(size_t) settle], 1.0f, 1e-4f);
        }
        else
        {
            // the pre-delay of 60 ms (2880 samples) keeps the reverberation back, so only what the
            // single-precision glide leaves short of -1 lets the input through (below -80 dB)
            EXPECT_LT (std::abs (outL[(size_t) settle]), 1e-4f);
            EXPECT_LT (std::abs (outR[(size_t) settle + 100]), 1e-6f);
        }
    }
}

} // namespace zita_rev_tests
