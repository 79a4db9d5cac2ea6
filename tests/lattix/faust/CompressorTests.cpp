// The generated compressor against a direct model of its arithmetic (level followers, the
// attack/release envelope, the soft knee and ratio), its static gain curve, its linked stereo
// gain and its make-up gain on silence.
#include "lattix/faust/_Compressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

// A named namespace: a suite's sources may be compiled together, and their file-local names meet.
namespace compressor_tests
{
// The brace lists in the tests fill these fields by position, so their order matters; an empty
// list takes the defaults.
struct CompSettings { float knee = 3, ratio = 2, threshold = -20, attack = 2, release = 500, makeup = 0; };

/** The compressor written out sample by sample from its description. */
struct CompressorModel
{
    explicit CompressorModel (int rate) : c0 (std::min (192000.0f, std::max (1.0f, (float) rate))) {}

    static float clampF (float x, float lo, float hi) { return std::max (lo, std::min (hi, x)); }

    // The share of the old envelope kept per sample for a time in ms. At 44100 Hz a sample lasts
    // 0.0227 ms, so 10 ms gives exp (-0.00227), about 0.9977. The lower limit avoids a division by
    // zero: a time of 0 gives exp (-1000000), which is 0, and the envelope jumps straight to the
    // level.
    float timeCoefficient (float ms) const
    {
        return std::exp (-(1000.0f / c0) / std::max (0.001f / c0, ms));
    }

    // The followers and the envelope live in the model, so a second call would carry on from the
    // first. The reduction is in dB, zero or negative, and leaves out the make-up gain.
    void render (const CompSettings& s, const float* inL, const float* inR, float* outL, float* outR, float* reduction, int count)
    {
        const auto p = std::exp (-10.0f / c0);
        const auto thr = clampF (s.threshold, -96, 10);
        const auto relC = timeCoefficient (clampF (s.release, 0, 3000));
        const auto attC = timeCoefficient (clampF (s.attack, 0, 1000));
        const auto kw = clampF (s.knee, 0, 20);
        // The small addend keeps the division finite for a knee of 0.
        const auto kinv = 1.0f / (kw + 0.001f);
        // Zero at ratio 1 and negative above it, for example -3 at ratio 4, so the divisor 1 - q *
        // F below is at least 1.
        const auto F = 1.0f - std::max (std::min (s.ratio, 20.0f), 1.0f);
        const auto mk = clampF (s.makeup, -12, 12);

        for (int i = 0; i < count; ++i)
        {
            lL = (1.0f - p) * std::abs (inL[i]) + p * lL;
            lR = (1.0f - p) * std::abs (inR[i]) + p * lR;
            // The louder channel alone drives the envelope, which links the two gains.
            const auto lvl = std::max (lL, lR);
            const auto c = env < lvl ? attC : relC;
            env = (1.0f - c) * lvl + c * env;
            // Silence makes the logarithm minus infinity; the maximum turns that into 0, so no NaN
            // reaches the gain. The count starts a full knee width below the threshold.
            const auto over = std::max (20.0f * std::log10 (env) - thr + kw, 0.0f);
            const auto q = clampF (over * kinv, 0, 1);
            // q fades the ratio in across the knee. With threshold -20, ratio 4 and knee 6, a
            // level of -23 dB gives over = 3 and q = 0.5, so the result is 0.5 * 3 * -3 / 2.5 =
            // -1.8 dB.
            const auto gr = q * over * F / (1.0f - q * F);
            const auto g = std::pow (10.0f, (gr + mk) * 0.05f);
            outL[i] = inL[i] * g;
            outR[i] = inR[i] * g;
            reduction[i] = gr;
        }
    }

    float c0;
    float lL = 0, lR = 0, env = 0;
};

/** Writes the settings into the class's zones and remembers the bar graph's. */
struct Binder  : public ::faust::UI
{
    // Only a reference is kept, so the settings must outlive the binder.
    explicit Binder (const CompSettings& st) : s (st) {}
    void openTabBox (const char*) override {}
    void openHorizontalBox (const char*) override {}
    void openVerticalBox (const char*) override {}
    void closeBox() override {}
    void addButton (const char*, float*) override {}
    void addCheckButton (const char*, float*) override {}
    void addVerticalSlider (const char* l, float* z, float, float, float, float) override { set (l, z); }
    void addHorizontalSlider (const char* l, float* z, float, float, float, float) override { set (l, z); }
    void addNumEntry (const char* l, float* z, float, float, float, float) override { set (l, z); }
    void addHorizontalBargraph (const char* l, float* z, float, float) override { labels.add (l); meter = z; }
    void addVerticalBargraph (const char*, float*, float, float) override {}
    void addSoundfile (const char*, const char*, ::faust::Soundfile**) override {}

    // Records labels in the order the class declares them; a control whose label is not in the
    // table keeps its default. Faust's init resets the controls, so the binder has to be applied
    // after it.
    void set (const juce::String& l, float* z)
    {
        labels.add (l);
        const std::pair<const char*, float> values[] = { { "knee", s.knee }, { "ratio", s.ratio }, { "threshold", s.threshold },
                                                         { "attack (ms)", s.attack }, { "release (ms)", s.release }, { "makeupGain", s.makeup } };
        for (auto& [name, v] : values)
            if (l == name)
                *z = v;
    }

    const CompSettings& s;
    juce::StringArray labels;
    float* meter = nullptr;
};

std::vector<float> burstSignal (int length, int seed, float scale)
{
    juce::Random rnd (seed);
    std::vector<float> v ((size_t) length);

    // loud and quiet sections, so the envelope both attacks and releases
    for (int i = 0; i < length; ++i)
    {
        // Samples 0 to 3999 are loud, 4000 to 7999 are at 2 percent, and so on in turn.
        const auto loud = ((i / 4000) % 2) == 0;
        v[(size_t) i] = (rnd.nextFloat() * 2.0f - 1.0f) * scale * (loud ? 1.0f : 0.02f);
    }

    return v;
}

TEST (Compressor, MatchesTheDirectModelOfItsArithmetic)
{
    const CompSettings cases[] = {
        {},
        { 0, 20, -40, 0, 0, 6 },          // hard knee, limiting, instant attack and release
        { 12, 4, -10, 50, 1500, -3 },
        { 3, 1, -60, 10, 100, 0 },        // ratio 1: no reduction
    };

    for (const auto& s : cases)
    {
        SCOPED_TRACE (juce::String (s.ratio) + " " + juce::String (s.threshold));
        constexpr int length = 30000;
        const auto inL = burstSignal (length, 1, 0.9f), inR = burstSignal (length, 2, 0.4f);

        auto comp = std::make_unique<project::_Compressor>();
        comp->init (44100);
        Binder b (s);
        comp->buildUserInterface (&b);
        ASSERT_NE (b.meter, nullptr);

        std::vector<float> outL (length), outR (length), mL (length), mR (length), mG (length);
        CompressorModel model (44100);
        model.render (s, inL.data(), inR.data(), mL.data(), mR.data(), mG.data(), length);

        // The model runs in one pass but the class in blocks, so state lost at a block boundary
        // would show. The last block is short: 30000 - 117 * 256 = 48 samples.
        for (int offset = 0; offset < length; offset += 256)
        {
            const auto n = std::min (256, length - offset);
            float* ins[2] = { const_cast<float*> (inL.data()) + offset, const_cast<float*> (inR.data()) + offset };
            float* outs[2] = { outL.data() + offset, outR.data() + offset };
            comp->compute (n, ins, outs);
            // The meter keeps the value of the last sample in the block, hence the index offset +
            // n - 1.
            ASSERT_NEAR (*b.meter, mG[(size_t) (offset + n - 1)], 1e-3f);
        }

        for (int i = 0; i < length; ++i)
        {
            // The tolerance scales with the sample, and the small constant keeps it above zero
            // where the output is near silence.
            ASSERT_NEAR (outL[(size_t) i], mL[(size_t) i], 1e-4f * std::abs (mL[(size_t) i]) + 1e-7f) << i;
            ASSERT_NEAR (outR[(size_t) i], mR[(size_t) i], 1e-4f * std::abs (mR[(size_t) i]) + 1e-7f) << i;
        }
    }
}

TEST (Compressor, SteadyLevelFollowsTheStaticCurve)
{
    // threshold -20 dB, ratio 4, knee 6 dB: gain in dB against the input level in dB
    const auto staticGain = [] (float levelDb)
    {
        const auto over = std::max (levelDb + 20.0f + 6.0f, 0.0f);
        const auto q = std::min (over / 6.001f, 1.0f);
        // At -10 dB over is 16 and q is 1, giving 16 * -3 / 4 = -12 dB.
        return q * over * -3.0f / (1.0f + 3.0f * q);
    };

    // One level below the knee, then its start, middle and end, then two above it.
    for (float levelDb : { -40.0f, -26.0f, -23.0f, -20.0f, -10.0f, 0.0f })
    {
        SCOPED_TRACE (levelDb);
        auto comp = std::make_unique<project::_Compressor>();
        comp->init (48000);
        CompSettings s;
        s.threshold = -20;
        s.ratio = 4;
        s.knee = 6;
        Binder b (s);
        comp->buildUserInterface (&b);

        // a constant level settles every follower on it
        const auto a = std::pow (10.0f, levelDb / 20.0f);
        // The level follower has a time constant of 0.1 s, so 8 s leaves no measurable remainder.
        constexpr int length = 48000 * 8;
        std::vector<float> in (length, a), outL (length), outR (length);
        float* ins[2] = { in.data(), in.data() };
        float* outs[2] = { outL.data(), outR.data() };
        comp->compute (length, ins, outs);

        const auto gainDb = 20.0f * std::log10 (outL.back() / a);
        EXPECT_NEAR (gainDb, staticGain (levelDb), 0.05f);
        EXPECT_NEAR (*b.meter, staticGain (levelDb), 0.05f);
        if (levelDb >= -14.0f)
        {
            EXPECT_NEAR (gainDb, -(levelDb + 26.0f) * 0.75f, 0.05f);     // above the knee: -over * (ratio - 1) / ratio
        }
    }
}

TEST (Compressor, AppliesOneGainToBothChannelsAndMakeUpOnSilence)
{
    auto comp = std::make_unique<project::_Compressor>();
    comp->init (44100);
    CompSettings s;
    s.makeup = 6;
    Binder b (s);
    comp->buildUserInterface (&b);
    // The bar graph "gain" is recorded too and sits before the make-up control.
    EXPECT_EQ (b.labels, juce::StringArray ({ "knee", "ratio", "threshold", "attack (ms)", "release (ms)", "gain", "makeupGain" }));

    constexpr int length = 20000;
    auto loud = burstSignal (length, 4, 1.0f);
    std::vector<float> quiet (length), outL (length), outR (length);

    // At about a hundredth of the loud channel, this one would get a clearly different gain if
    // each channel followed its own level.
    for (int i = 0; i < length; ++i)
        quiet[(size_t) i] = 0.01f * loud[(size_t) i] + 0.001f;

    float* ins[2] = { loud.data(), quiet.data() };
    float* outs[2] = { outL.data(), outR.data() };
    comp->compute (length, ins, outs);

    for (int i = 0; i < length; ++i)
        ASSERT_NEAR (outL[(size_t) i] / loud[(size_t) i], outR[(size_t) i] / quiet[(size_t) i], 1e-3f) << i;

    // Clearing drops the envelope left by the loud signal but keeps the control values, so the
    // make-up gain of 6 dB still applies below.
    comp->instanceClear();
    std::vector<float> silence (64, 0.0f), ones (64, 0.0f);
    float* sins[2] = { silence.data(), silence.data() };
    float* souts[2] = { ones.data(), outR.data() };
    comp->compute (64, sins, souts);
    EXPECT_EQ (*b.meter, 0.0f);

    // the first sample after a clear passes at the make-up gain alone
    std::vector<float> one (1, 0.5f), res (2);
    float* oins[2] = { one.data(), one.data() };
    float* oouts[2] = { res.data(), res.data() + 1 };
    comp->instanceClear();
    comp->compute (1, oins, oouts);
    // After one sample the envelope is near -118 dB, far below the knee's start at -23 dB, so only
    // the 6 dB remain: 0.5 * 1.995 = 0.998.
    EXPECT_NEAR (res[0], 0.5f * std::pow (10.0f, 0.3f), 1e-4f);
}

} // namespace compressor_tests
