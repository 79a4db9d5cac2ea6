// The band filter node: against a model written from its description at every block size,
// its mix, its corner and resonance limits, its refusal of non-finite values, its 35 ms glide
// and its creation through the registry.
#include "lattix/core/Error.h"
#include "lattix/core/OpaqueNode.h"
#include "lattix/nodes/project/ProjectFactory.h"
#include "lattix/nodes/project/members/VarnoFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace varno_filter_tests
{
using Filter = project::VarnoFilter<1>;

/** The filter written out from its description: settings per block, four stages per channel. */
struct Model
{
    // The order is that of the filter's parameters: highpass corner and lowpass corner in Hz, mix,
    // resonance, gain in dB. The tests index this array with the same numbers they pass to
    // setTarget.
    float targets[5] = { 20.0f, 20000.0f, 0.0f, 0.707f, 0.0f };
    float applied[5] {};
    float fs = 48000.0f;
    // Indexed by channel, then stage, then the stage's two integrator memories: 2 * 4 * 2 = 16
    // floats, the count that reset clears as one flat run.
    float state[2][4][2] {};

    void reset()
    {
        std::fill (&state[0][0][0], &state[0][0][0] + 16, 0.0f);
        std::copy (targets, targets + 5, applied);
    }

    void block (float* const* ch, int n)
    {
        // The settings advance once per block, by a factor that depends on the block's length. At
        // 44.1 kHz a block of 64 gives a = exp(-64 / 1543.5), about 0.96, so some 4 % of the
        // remaining distance is covered. Splitting a block multiplies the factors, which keeps the
        // glide's speed independent of the block size.
        const float a = std::exp (-(float) n / (fs * 0.035f));

        for (int i = 0; i < 5; ++i)
            applied[i] = (1.0f - a) * targets[i] + a * applied[i];

        // The upper limit is applied first and the 10 Hz floor last. At 44.1 kHz the limit is
        // 18963 Hz. Staying below fs / 2 keeps the argument of tan under a quarter turn, where the
        // result is positive and finite.
        auto corner = [this] (float f) { return std::max (std::min (f, 0.43f * fs), 10.0f); };
        const float gh = std::tan (corner (applied[0]) * 3.1415927f / fs);
        const float gl = std::tan (corner (applied[1]) * 3.1415927f / fs);
        const float r = std::max (std::min (applied[3], 1.4f), 0.5f);
        // Damping per stage, the reciprocal of its Q. The first two stages have a fixed Q of about
        // 0.707, and the resonance acts on the last two alone, where 0.5 .. 1.4 gives a damping of
        // 2 .. 0.71.
        const float k[4] = { 1.4142135f, 1.4142135f, 1.0f / r, 1.0f / r };
        const float g[4] = { gh, gh, gl, gl };
        const float m = std::clamp (applied[2], 0.0f, 1.0f);
        const float G = std::pow (10.0f, applied[4] * 0.05f);

        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < n; ++i)
            {
                const float x = ch[c][i];
                float y = x;

                for (int s = 0; s < 4; ++s)
                {
                    // Both outputs of the stage are worked out from the old memories, and the
                    // memories are overwritten afterwards. Updating ic1 before lp is computed
                    // would change the filter.
                    const float a1 = 1.0f / (1.0f + g[s] * (g[s] + k[s])), a2 = g[s] * a1, a3 = g[s] * a2;
                    float& ic1 = state[c][s][0];
                    float& ic2 = state[c][s][1];
                    const float d = y - ic2;
                    const float bp = a1 * ic1 + a2 * d;
                    const float lp = ic2 + a2 * ic1 + a3 * d;
                    ic1 = 2.0f * bp - ic1;
                    ic2 = 2.0f * lp - ic2;
                    // Stages 0 and 1 hand on their highpass output, stages 2 and 3 their lowpass
                    // output, so the signal is cut from below first and from above second.
                    y = s < 2 ? y - k[s] * bp - lp : lp;
                }

                // The gain applies to the filtered part alone. With m = 0 the added term is zero
                // and x comes out unchanged to the bit.
                ch[c][i] = x + m * (y * G - x);
            }
        }
    }
};

lattix::PrepareSpecs makeSpecs (double rate, int blockSize)
{
    lattix::PrepareSpecs specs;
    specs.sampleRate = rate;
    specs.blockSize = blockSize;
    specs.numChannels = 2;
    return specs;
}

// The same seed gives the same sequence, so a failure can be repeated. Values lie in -0.5 .. 0.5,
// and the tests use a different seed for each channel.
std::vector<float> noise (size_t n, int seed)
{
    juce::Random rng (seed);
    std::vector<float> x (n);

    for (auto& v : x)
        v = rng.nextFloat() - 0.5f;

    return x;
}

/** Runs a filter and the model on the same noise, changing the settings after 3000 samples. */
template <typename Process>
void renderWithChange (int blockSize, std::vector<float>& l, std::vector<float>& r, Process&& process, const std::function<void()>& change)
{
    for (size_t pos = 0; pos < l.size(); pos += (size_t) blockSize)
    {
        // True for the one block that contains sample 3000, and the change comes before that block
        // is processed. In blocks of 64 that is at position 2944, in blocks of 4096 at position 0,
        // so two renders can be compared only at the same block size.
        if (pos <= 3000 && pos + (size_t) blockSize > 3000)
            change();

        // The last block may be shorter: 8192 samples in blocks of 333 end with one of 200.
        const auto n = (int) std::min ((size_t) blockSize, l.size() - pos);
        float* ch[2] = { l.data() + pos, r.data() + pos };
        process (ch, n);
    }
}

TEST (VarnoFilter, ItFiltersLikeItsModelAtEveryBlockSize)
{
    for (int blockSize : { 1, 2, 3, 4, 64, 333, 4096 })
    {
        SCOPED_TRACE (blockSize);
        Filter f;
        Model m;
        // Each value differs from the model's default, so a setting that did not reach the filter
        // would show in the output.
        const float settings[5] = { 300.0f, 3000.0f, 0.8f, 1.2f, -4.0f };

        for (int i = 0; i < 5; ++i)
        {
            f.setTarget (i, settings[i]);
            m.targets[i] = settings[i];
        }

        f.prepare (makeSpecs (44100.0, blockSize));
        m.fs = 44100.0f;
        // Has to follow the writes to targets, since reset copies them to the applied values. Both
        // sides then start settled, and the later change is the one that glides.
        m.reset();

        auto l = noise (8192, 1), r = noise (8192, 2);
        // Copied before the first render, which overwrites l and r in place.
        auto ml = l, mr = r;

        renderWithChange (blockSize, l, r, [&] (float* const* ch, int n)
        {
            lattix::BlockData d { const_cast<float**> (ch), nullptr, n, 0, 2 };
            f.process (d);
        }, [&] { f.setTarget (Filter::Lowpass, 8000.0); f.setTarget (Filter::Highpass, 100.0); });

        renderWithChange (blockSize, ml, mr, [&] (float* const* ch, int n) { m.block (ch, n); },
                          [&] { m.targets[1] = 8000.0f; m.targets[0] = 100.0f; });

        for (size_t i = 0; i < l.size(); ++i)
        {
            // Exact equality, not a tolerance: the model has to keep the filter's order of float
            // operations, as even an algebraically equal rewrite can round differently.
            ASSERT_EQ (l[i], ml[i]) << i;
            ASSERT_EQ (r[i], mr[i]) << i;
        }
    }
}

// Returns the amplitude at which a sine of amplitude 1 comes out. The first 4096 samples are left
// out so that the filter can settle, and the factor sqrt (2) turns the RMS of the rest into an
// amplitude.
double rmsOfSine (Filter& f, float hz, double rate)
{
    std::vector<float> l (8192), r (8192);

    for (size_t i = 0; i < l.size(); ++i)
        l[i] = r[i] = std::sin ((float) (2.0 * juce::MathConstants<double>::pi * hz * (double) i / rate));

    float* ch[2] = { l.data(), r.data() };
    lattix::BlockData d { ch, nullptr, 8192, 0, 2 };
    f.process (d);

    double s = 0.0;

    for (size_t i = 4096; i < l.size(); ++i)
        s += (double) l[i] * l[i];

    return std::sqrt (s / 4096.0) * std::sqrt (2.0);
}

TEST (VarnoFilter, MixZeroPassesTheInputAndMixOneOnlyTheBand)
{
    {
        Filter f;
        // The mix stays at its default of 0. The highpass corner is moved so that any leak of the
        // filtered signal would alter the noise.
        f.setTarget (Filter::Highpass, 1000.0);
        f.prepare (makeSpecs (48000.0, 8192));
        auto l = noise (8192, 3), r = noise (8192, 4);
        const auto l0 = l, r0 = r;
        float* ch[2] = { l.data(), r.data() };
        lattix::BlockData d { ch, nullptr, 8192, 0, 2 };
        f.process (d);
        EXPECT_EQ (l, l0);
        EXPECT_EQ (r, r0);
    }

    // fully wet, 500 Hz .. 4 kHz at -6 dB: the band passes near the gain, 50 Hz and 15 kHz fade
    Filter f;
    f.setTarget (Filter::Mix, 1.0);
    f.setTarget (Filter::Highpass, 500.0);
    f.setTarget (Filter::Lowpass, 4000.0);
    f.setTarget (Filter::Gain, -6.0);
    f.prepare (makeSpecs (48000.0, 8192));
    // -6 dB is 10^(-6/20) = 10^-0.3, about 0.501.
    EXPECT_NEAR (rmsOfSine (f, 1500.0f, 48000.0), std::pow (10.0, -0.3), 0.05);
    f.reset();
    EXPECT_LT (rmsOfSine (f, 50.0f, 48000.0), 0.005);
    f.reset();
    EXPECT_LT (rmsOfSine (f, 15000.0f, 48000.0), 0.01);
}

TEST (VarnoFilter, CornersAndResonanceStayInsideTheirLimits)
{
    // a corner above 0.43 fs acts as 0.43 fs, one below 10 Hz as 10 Hz; resonance 0.5 .. 1.4
    struct Case { float value, limited; int index; };

    for (auto c : { Case { 30000.0f, 0.43f * 44100.0f, Filter::Lowpass }, Case { 1.0f, 10.0f, Filter::Highpass },
                    Case { 3.0f, 1.4f, Filter::Resonance }, Case { 0.1f, 0.5f, Filter::Resonance } })
    {
        // One filter gets the value beyond the limit, the other the limit itself. Equal output
        // shows that the limit was applied.
        Filter a, b;

        for (auto* f : { &a, &b })
        {
            f->setTarget (Filter::Mix, 1.0);
            // Set before the case's own value, because the first case replaces the lowpass corner
            // again.
            f->setTarget (Filter::Lowpass, 5000.0);
        }

        a.setTarget (c.index, c.value);
        b.setTarget (c.index, c.limited);

        for (auto* f : { &a, &b })
            f->prepare (makeSpecs (44100.0, 512));

        auto l = noise (512, 5), r = noise (512, 6);
        auto l2 = l, r2 = r;
        float* ca[2] = { l.data(), r.data() };
        float* cb[2] = { l2.data(), r2.data() };
        lattix::BlockData da { ca, nullptr, 512, 0, 2 }, db { cb, nullptr, 512, 0, 2 };
        a.process (da);
        b.process (db);
        EXPECT_EQ (l, l2) << c.value;
    }
}

TEST (VarnoFilter, AnInfiniteOrUndefinedValueLeavesTheSettingInForce)
{
    Filter f;
    lattix::parameter::data::List params;
    f.createParameters (params);
    ASSERT_EQ (params.size(), 5);

    const char* names[] = { "Highpass", "Lowpass", "Mix", "Resonance", "Gain" };
    // Start, end and default of each parameter, in the order of the names above.
    const double ranges[5][3] = { { 20, 2000, 20 }, { 1000, 20000, 20000 }, { 0, 1, 0 }, { 0.5, 1.4, 0.707 }, { -12, 12, 0 } };

    for (int i = 0; i < 5; ++i)
    {
        const auto& p = params.getReference (i);
        EXPECT_EQ (p.id, juce::String (names[i]));
        EXPECT_EQ (p.range.start, ranges[i][0]);
        EXPECT_EQ (p.range.end, ranges[i][1]);
        EXPECT_EQ (p.range.interval, 0.01);
        EXPECT_FLOAT_EQ ((float) p.defaultValue, (float) ranges[i][2]);
    }

    // 3000 is not the default of 20000, so the checks below can tell a refused value from a fall
    // back to the default.
    params.getReference (1).callback.call (3000.0);
    EXPECT_EQ (f.getTarget (Filter::Lowpass), 3000.0f);

    // 1e300 is finite as a double but far beyond the range of a float (about 3.4e38), so testing
    // the double alone for infinity would let it through.
    for (double bad : { std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN(), 1e300 })
    {
        params.getReference (1).callback.call (bad);
        EXPECT_EQ (f.getTarget (Filter::Lowpass), 3000.0f) << bad;
    }
}

TEST (VarnoFilter, AfterPrepareChangesGlideOnTheThirtyFiveMillisecondLaw)
{
    // before prepare a change takes effect at once (the reset copies it); afterwards the
    // applied value closes 1 - 1/e of the distance in 35 ms, whether in frames or blocks
    Filter blocks, frames;

    for (auto* f : { &blocks, &frames })
    {
        f->setTarget (Filter::Gain, 6.0);
        // 1400 samples at 40 kHz are exactly 35 ms, one time constant.
        f->prepare (makeSpecs (40000.0, 1400));
        EXPECT_EQ (f->getApplied (Filter::Gain), 6.0f);
        f->setTarget (Filter::Gain, -6.0);
    }

    std::vector<float> l (1400), r (1400);
    float* ch[2] = { l.data(), r.data() };
    lattix::BlockData d { ch, nullptr, 1400, 0, 2 };
    blocks.process (d);

    for (int i = 0; i < 1400; ++i)
    {
        float a = 0.0f, b = 0.0f;
        frames.processStereoFrame (a, b);
    }

    // 12 dB of distance, of which 1/e is left: -6 + 12 * 0.368, about -1.59 dB. The frame path
    // reaches it in 1400 rounded steps and so gets the wider tolerance.
    const auto expected = -6.0f + 12.0f * std::exp (-1.0f);
    EXPECT_NEAR (blocks.getApplied (Filter::Gain), expected, 1e-4f);
    EXPECT_NEAR (frames.getApplied (Filter::Gain), expected, 1e-3f);
}

TEST (VarnoFilter, TheRegistryCreatesItByIdAndRefusesAVoice)
{
    const auto registry = project::createProjectFactory();
    int index = -1;

    for (int i = 0; i < registry->getNumNodes(); ++i)
        if (registry->getId (i) == "VarnoFilter")
            index = i;

    // Stops the test when the id was not found, before -1 is used as an index.
    ASSERT_GE (index, 0);
    lattix::OpaqueNode mono, poly;
    ASSERT_TRUE (registry->initOpaqueNode (&mono, index, false));
    // Creating the polyphonic version succeeds and it still lists its parameters. The refusal
    // comes with prepare, which throws.
    ASSERT_TRUE (registry->initOpaqueNode (&poly, index, true));
    EXPECT_EQ (mono.createParameters().size(), 5);
    EXPECT_EQ (poly.createParameters().size(), 5);
    EXPECT_EQ (poly.getDescription(), "(not available in a poly network)");
    EXPECT_THROW (poly.prepare (makeSpecs (44100.0, 64)), lattix::Error);

    mono.prepare (makeSpecs (44100.0, 64));
    std::vector<float> l (64, 0.25f), r (64, -0.25f);
    float* ch[2] = { l.data(), r.data() };
    lattix::BlockData d { ch, nullptr, 64, 0, 2 };
    mono.process (d);
    // With the default mix of 0 the input passes unchanged.
    EXPECT_EQ (l[63], 0.25f);
}

} // namespace varno_filter_tests
