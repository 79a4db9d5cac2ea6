// The wah network: its knob laws into the two wahs, its wet path against the wah classes run
// by hand with the 20 ms bypass ramps and the equal-power gains, at every block size; its mode
// switch, its frames, silence, and its creation by id.
#include "lattix/faust/_cryBaby.h"
#include "lattix/faust/_wahWah.h"
#include "lattix/nodes/project/networks/WowFilter.h"
#include "tests/lattix/nodes/project/networks/support/NetworkRig.h"
#include "tests/lattix/faust/FaustControls.h"
#include "tests/lattix/nodes/project/networks/StepLaw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

// a named namespace: the suite's sources are compiled together
namespace wow_filter_network_tests
{
using Wow = WowFilter_impl::instance<1>;
using network_rig::sampleRate;
using network_rig::makeSpecs;
constexpr int rampSteps = 882;     // 20 ms

template <typename Faust>
float zone (Faust& f, int index)
{
    return *f.ui.parameters[(size_t) index]->zones[0];
}

std::vector<float> signal (size_t n, float amplitude, float step)
{
    std::vector<float> x (n);

    for (size_t i = 0; i < n; ++i)
        x[i] = amplitude * (std::sin ((float) i * step) + 0.4f * std::sin ((float) i * step * 5.1f));

    return x;
}

/** Renders blocks; before each block the callback sees the sample position. */
void render (Wow& w, std::vector<float>& l, std::vector<float>& r, int blockSize, const std::function<void (size_t)>& before = {})
{
    for (size_t pos = 0; pos < l.size(); pos += (size_t) blockSize)
    {
        if (before)
            before (pos);

        float* ch[2] = { l.data() + pos, r.data() + pos };
        lattix::BlockData d { ch, nullptr, (int) std::min ((size_t) blockSize, l.size() - pos), 0, 2 };
        w.process (d);
    }
}

/** The crossfader's gain for a fade value: through the decibel range with skew 5.42227. */
float fadeGain (double f)
{
    if (f <= 0.0)
        return 0.0f;

    const auto db = 100.0 * std::exp (std::log (f) / 5.42227) - 100.0;
    return db > -100.0 ? (float) std::pow (10.0, db * 0.05) : 0.0f;
}

/** A linear ramp as the gains and bypasses step it: each sample takes the value before its step,
    the step a multiple of the reciprocal of the step count.
*/
struct Ramp
{
    Ramp (float from, float to) : value (from), target (to), step ((to - from) * (1.0f / (float) rampSteps)) {}

    float next()
    {
        const auto v = value;

        if (left > 0)
            value = --left == 0 ? target : value + step;

        return v;
    }

    float value, target, step;
    int left = rampSteps;
};

/** One wah class and its bypass ramp, run sample by sample as the branch's description says. */
struct BranchModel
{
    template <typename Dsp>
    static std::unique_ptr<::faust::dsp> make() { auto d = std::make_unique<Dsp>(); d->init ((int) sampleRate); return d; }

    explicit BranchModel (std::unique_ptr<::faust::dsp> d, bool active) : dsp (std::move (d)), activeNow (active) {}

    void switchTo (bool active)
    {
        if (active == activeNow)
            return;

        activeNow = active;
        ramp = std::make_unique<Ramp> (active ? 0.0f : 1.0f, active ? 1.0f : 0.0f);

        if (active)
            dsp->instanceClear();
    }

    void tick (float& l, float& r)
    {
        if (ramp != nullptr && ramp->left > 0)
        {
            const auto g = ramp->next();
            float a = g * l, b = g * r;
            run (a, b);
            l = (1.0f - g) * l + g * a;
            r = (1.0f - g) * r + g * b;
            return;
        }

        if (activeNow)
            run (l, r);
    }

    void run (float& l, float& r)
    {
        float in[2] = { l, r }, out[2];
        float* ins[2] = { &in[0], &in[1] };
        float* outs[2] = { &out[0], &out[1] };
        dsp->compute (1, ins, outs);
        l = out[0];
        r = out[1];
    }

    std::unique_ptr<::faust::dsp> dsp;
    bool activeNow;
    std::unique_ptr<Ramp> ramp;
};

/** The network written out: dry gain, wet gain, the two branches added. */
struct WowModel
{
    WowModel (double dryWet, double wow, double intensity, double speed)
        : autoWah (BranchModel::make<project::_wahWah>(), true), pedal (BranchModel::make<project::_cryBaby>(), false)
    {
        const auto v = network_laws::stepped (dryWet, 0.1) / 100.0;
        dry = std::make_unique<Ramp> (1.0f, fadeGain (std::sqrt (juce::jlimit (0.0, 1.0, 1.0 - v))));
        wet = std::make_unique<Ramp> (1.0f, fadeGain (std::sqrt (juce::jlimit (0.0, 1.0, v))));

        // intensity: a 0.1 step, back to percent, then a 0.01 step; speed: there and back
        // through its skew
        const auto percent = network_laws::stepped (intensity, 0.1) / 100.0 * 100.0;
        const auto p = std::pow ((speed - 10.0) / 770.0, 1.01897);
        setControl (*autoWah.dsp, "Wah Wah", (float) (network_laws::stepped (wow, 0.1) / 100.0));
        setControl (*autoWah.dsp, "Speed", (float) (770.0 * std::exp (std::log (p) / 1.01897) + 10.0));
        setControl (*autoWah.dsp, "Wah wah intensity", (float) network_laws::stepped (percent, 0.01));
        setControl (*pedal.dsp, "Wah parameter", (float) (network_laws::stepped (wow, 0.1) / 100.0));
        setControl (*pedal.dsp, "Bypass", 0.0f);
    }

    static void setControl (::faust::dsp& d, const juce::String& label, float v)
    {
        orvo::testing::FaustControls controls (d);
        controls.set (label, v);
    }

    void tick (float& l, float& r)
    {
        const auto gd = dry->next(), gw = wet->next();
        float wl = gw * l, wr = gw * r;
        float cl = wl, cr = wr;
        autoWah.tick (wl, wr);
        pedal.tick (cl, cr);
        l = gd * l + wl + cl;
        r = gd * r + wr + cr;
    }

    BranchModel autoWah, pedal;
    std::unique_ptr<Ramp> dry, wet;
};

TEST (WowFilter, EachKnobReachesTheWahsThroughItsLaw)
{
    Wow w;

    // the defaults, each knob reduced to its 0.1 step (50 lands on 49.9); the pedal's own
    // bypass off
    EXPECT_FLOAT_EQ (zone (w.getAutoWah(), 0), 0.499f);
    EXPECT_FLOAT_EQ (zone (w.getPedalWah(), 1), 0.499f);
    EXPECT_FLOAT_EQ (zone (w.getAutoWah(), 1), 400.0f);
    EXPECT_NEAR (zone (w.getAutoWah(), 2), 49.9f, 1e-4f);
    EXPECT_EQ (zone (w.getPedalWah(), 0), 0.0f);
    EXPECT_NEAR (w.getDryGain().getTargetFactor(), fadeGain (std::sqrt (1.0 - 0.499)), 1e-6);

    struct Case { int parameter; double value; int faustIndex; bool pedal; float expected; };

    for (auto c : { Case { Wow::KnbWow, 73.05, 0, false, 0.73f }, Case { Wow::KnbWow, 73.05, 1, true, 0.73f },
                    Case { Wow::KnbIntensity, 33.37, 2, false, 33.3f }, Case { Wow::KnbIntensity, 100.0, 2, false, 99.9f },
                    Case { Wow::KnbSpeed, 10.0, 1, false, 10.0f }, Case { Wow::KnbSpeed, 612.5, 1, false, 612.5f },
                    Case { Wow::KnbSpeed, 780.0, 1, false, 780.0f } })
    {
        w.setParameter (c.parameter, c.value);
        const auto v = c.pedal ? zone (w.getPedalWah(), c.faustIndex) : zone (w.getAutoWah(), c.faustIndex);
        EXPECT_NEAR (v, c.expected, 2e-4f) << c.parameter << " " << c.value;
    }

    // 0 is dry only; 100, reduced to 99.9, all but silences the dry path
    w.setParameter (Wow::KnbDryWet, 0.0);
    EXPECT_EQ (w.getDryGain().getTargetFactor(), 1.0f);
    EXPECT_EQ (w.getWetGain().getTargetFactor(), 0.0f);
    w.setParameter (Wow::KnbDryWet, 100.0);
    EXPECT_NEAR (w.getDryGain().getTargetFactor(), fadeGain (std::sqrt (0.001)), 1e-6);
    EXPECT_NEAR (w.getWetGain().getTargetFactor(), fadeGain (std::sqrt (0.999)), 1e-6);
}

TEST (WowFilter, ItsOutputIsTheModelOfItsBranchesAtEveryBlockSize)
{
    for (int blockSize : { 1, 2, 3, 4, 64, 441, 4096 })
    {
        SCOPED_TRACE (blockSize);
        Wow w;
        w.setParameter (Wow::KnbDryWet, 70.0);
        w.setParameter (Wow::KnbWow, 35.0);
        w.setParameter (Wow::KnbIntensity, 80.0);
        w.setParameter (Wow::KnbSpeed, 250.0);
        w.prepare (makeSpecs (blockSize));
        w.reset();

        WowModel model (70.0, 35.0, 80.0, 250.0);

        auto l = signal (16000, 0.5f, 0.01f), r = signal (16000, 0.3f, 0.023f);
        auto ml = l, mr = r;

        // halfway, the pedal takes over
        render (w, l, r, blockSize, [&] (size_t pos) { if (pos <= 8000 && pos + (size_t) blockSize > 8000) w.setParameter (Wow::KnbMode, 1.0); });

        const size_t switchAt = (8000 / (size_t) blockSize) * (size_t) blockSize;

        for (size_t i = 0; i < ml.size(); ++i)
        {
            if (i == switchAt)
            {
                model.autoWah.switchTo (false);
                model.pedal.switchTo (true);
            }

            model.tick (ml[i], mr[i]);
        }

        for (size_t i = 0; i < l.size(); ++i)
        {
            ASSERT_NEAR (l[i], ml[i], 2e-5f) << i;
            ASSERT_NEAR (r[i], mr[i], 2e-5f) << i;
        }
    }
}

TEST (WowFilter, TheModeSwitchesAtOneHalfAndBelowMinusOneHalfBothAreOut)
{
    Wow w;
    w.prepare (makeSpecs (441));
    w.reset();
    std::vector<float> l (441), r (441);

    w.setParameter (Wow::KnbMode, 0.49);
    render (w, l, r, 441);
    EXPECT_EQ (w.getAutoBranch().getRampValue(), 1.0f);
    EXPECT_EQ (w.getPedalBranch().getRampValue(), 0.0f);

    // the crossfade takes 20 ms in both branches
    w.setParameter (Wow::KnbMode, 0.5);
    render (w, l, r, 441);
    EXPECT_NEAR (w.getAutoBranch().getRampValue(), 0.5f, 1e-3f);
    EXPECT_NEAR (w.getPedalBranch().getRampValue(), 0.5f, 1e-3f);
    render (w, l, r, 441);
    EXPECT_EQ (w.getAutoBranch().getRampValue(), 0.0f);
    EXPECT_EQ (w.getPedalBranch().getRampValue(), 1.0f);

    // both out: the wet path carries the wet-gained input twice
    w.setParameter (Wow::KnbMode, -0.5);
    w.setParameter (Wow::KnbDryWet, 100.0);

    for (int b = 0; b < 4; ++b)
    {
        std::fill (l.begin(), l.end(), 0.25f);
        std::fill (r.begin(), r.end(), -0.25f);
        render (w, l, r, 441);
    }

    const auto twice = 2.0f * w.getWetGain().getTargetFactor() + w.getDryGain().getTargetFactor();
    EXPECT_FLOAT_EQ (l.back(), 0.25f * twice);
    EXPECT_FLOAT_EQ (r.back(), -0.25f * twice);
}

TEST (WowFilter, FramesCarryNoWahAndAHalfwayBypassGivesThreeQuarters)
{
    Wow w;
    w.setParameter (Wow::KnbDryWet, 100.0);
    const auto wet = w.getWetGain().getTargetFactor(), dry = w.getDryGain().getTargetFactor();
    w.prepare (makeSpecs (1));
    w.reset();

    // settled: both branches pass the frame, the wet path carries it twice
    for (int i = 0; i < 2000; ++i)
    {
        float a = 0.1f, b = -0.2f;
        w.processStereoFrame (a, b);

        if (i == 1999)
        {
            EXPECT_FLOAT_EQ (a, 0.1f * (dry + 2.0f * wet));
            EXPECT_FLOAT_EQ (b, -0.2f * (dry + 2.0f * wet));
        }
    }

    // halfway through the switch each branch gives (1 - r + r r) = 0.75 of its frame
    w.setParameter (Wow::KnbMode, 1.0);
    float a = 0.0f, b = 0.0f;

    for (int i = 0; i < rampSteps / 2; ++i)
    {
        a = 0.1f, b = -0.2f;
        w.processStereoFrame (a, b);
    }

    a = 0.1f, b = -0.2f;
    w.processStereoFrame (a, b);
    EXPECT_NEAR (a, 0.1f * (dry + 1.5f * wet), 1e-4f);
    EXPECT_NEAR (b, -0.2f * (dry + 1.5f * wet), 1e-4f);
}

TEST (WowFilter, SilenceGivesSilenceAndAMinuteOfItAfterALoudSoundIsNoSlower)
{
    auto n = std::make_unique<Wow>();
    n->setParameter (Wow::KnbDryWet, 100.0);
    n->setParameter (Wow::KnbIntensity, 100.0);
    n->prepare (makeSpecs (512));
    n->reset();

    auto loud = network_rig::LoudSound::noise (11);
    loud.fill = [&n, noise = loud.fill, half = loud.numBlocks / 2] (int b, std::vector<float>& l, std::vector<float>& r)
    {
        if (b == half)
            n->setParameter (Wow::KnbMode, 1.0);

        noise (b, l, r);
    };

    network_rig::expectAMinuteOfSilenceEndsSilentAndNoSlower (*n, { 1e-10f, loud, true });
}

TEST (WowFilter, TheRegistryCreatesItByIdAndRefusesAVoice)
{
    network_rig::expectTheRegistryCreatesItAndItRefusesAVoice ("WowFilter", 5, false);
}

} // namespace wow_filter_network_tests
