/*
 * Checks the Widener network against a model that recomputes its output frame by frame. Settings
 * hands one set of knob values to both the network and Model, which turns them into Ramp gains and
 * advances them once per frame. Audio is planar in a single vector, left channel in the first half
 * and right in the second, and the network renders it in place block by block. The main test
 * changes the settings halfway and compares both outputs; the others pin the default wet path, the
 * balance ends, silence and the registry's parameters.
 */
#include "lattix/nodes/project/networks/Widener.h"
#include "tests/lattix/nodes/project/networks/support/NetworkRig.h"
#include "tests/lattix/nodes/project/networks/StepLaw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

// a named namespace: the suite's sources are compiled together
namespace widener_network_tests
{
using Widener = Widener_impl::instance<1>;
constexpr double sampleRate = 44100.0;

// Maps a fade of 0..1 onto -100..0 dB with a skew. At n = 0 the logarithm is minus infinity and
// its exponential 0, so db is exactly -100 and the strict comparison returns a true zero; n = 1
// gives 0 dB, a factor of 1.
float crossfadeFactor (double n)
{
    const auto db = -100.0 + 100.0 * std::exp (std::log (n) / 5.42227);
    return db > -100.0 ? (float) std::pow (10.0, db * 0.05) : 0.0f;
}

// A triangle of width one around position k, rooted before the decibel law: v = 0.25 gives the
// root of 0.75 for k = 0 and of 0.25 for k = 1. The clamp keeps the root's argument from going
// negative.
float rmsFade (int k, double v)     { return crossfadeFactor (std::sqrt (juce::jlimit (0.0, 1.0, 1.0 - std::abs (v - (double) k)))); }
// -100 dB and below count as silence, so the default mid gain yields 0 and not 0.00001.
float dbFactor (double db)          { return db > -100.0 ? (float) std::pow (10.0, db * 0.05) : 0.0f; }

struct Settings
{
    // The defaults match those the registry test expects, so an empty Settings describes an
    // untouched network.
    double dryWet = 50.0, midGain = -100.0, sideGain = 1.49012e-6, balance = 50.0, makeUp = 0.0;

    void applyTo (Widener& w) const
    {
        w.setParameter (Widener::KnbDryWet, dryWet);
        w.setParameter (Widener::KnbMidGain, midGain);
        w.setParameter (Widener::KnbSideGain, sideGain);
        w.setParameter (Widener::KnbMidSideBalance, balance);
        w.setParameter (Widener::KnbMakeUpGain, makeUp);
    }
};

/** A gain's linear 20 ms glide, the value before each step applied. */
struct Ramp
{
    float current = 1.0f, target = 1.0f, step = 0.0f;
    int stepsLeft = 0;
    // 20 ms at 44.1 kHz: 0.02 x 44100 = 882 steps.
    static constexpr int numSteps = 882;

    void setTarget (float t)
    {
        // Repeating the target of a running glide must not restart it, or the remaining steps
        // would be stretched to a full 20 ms again. A new target does restart it, from the value
        // reached so far.
        if (t == target && stepsLeft > 0)
            return;

        target = t;

        if (t == current)
        {
            stepsLeft = 0;
            return;
        }

        step = (t - current) * (1.0f / (float) numSteps);
        stepsLeft = numSteps;
    }

    float advance()
    {
        const auto v = current;

        // The last step assigns the target itself, so the rounding of 882 additions does not
        // remain and a later comparison of t with current holds exactly.
        if (stepsLeft > 0)
            current = --stepsLeft == 0 ? target : current + step;

        return v;
    }
};

/** The widener as its description has it: sum and difference of the wet-gained input, each
    through its gain and its balance gain, back to left/right halved, the make-up gain, and
    the dry signal added; the two crossfades follow the rms law.
*/
struct Model
{
    explicit Model (const Settings& s)
    {
        set (s);

        // Ramps are born at 1, so set() has just started glides from there; landing them on their
        // targets lets the model begin without a fade-in.
        for (auto* r : { &dry, &wet, &mid, &midBalance, &side, &sideBalance, &makeUp })
        {
            r->current = r->target;
            r->stepsLeft = 0;
        }
    }

    void set (const Settings& s)
    {
        dry.setTarget (rmsFade (0, s.dryWet / 100.0));
        wet.setTarget (rmsFade (1, s.dryWet / 100.0));
        // Only the balance is reduced to its 0.1 step here; dry/wet goes into the fades as it is.
        const auto b = network_laws::stepped (s.balance, 0.1) / 100.0;
        midBalance.setTarget (rmsFade (0, b));
        sideBalance.setTarget (rmsFade (1, b));
        mid.setTarget (dbFactor (s.midGain));
        side.setTarget (dbFactor (s.sideGain));
        makeUp.setTarget (dbFactor (s.makeUp));
    }

    // Each ramp advances once per frame and its value serves both channels; a second call would
    // make the glide run twice as fast. Left 0.7 and right 0.1 at unity gains give m = 0.8 and s =
    // 0.6, and halving their sum and difference restores 0.7 and 0.1.
    void processFrame (float& l, float& r)
    {
        const auto gw = wet.advance();
        const auto wl = l * gw, wr = r * gw;
        auto m = wl + wr, s = wl - wr;
        m = m * mid.advance() * midBalance.advance();
        s = s * side.advance() * sideBalance.advance();
        const auto g = makeUp.advance();
        const auto gd = dry.advance();
        l = l * gd + (m + s) * 0.5f * g;
        r = r * gd + (m - s) * 0.5f * g;
    }

    Ramp dry, wet, mid, midBalance, side, sideBalance, makeUp;
};

std::vector<float> testSignal (size_t length)
{
    std::vector<float> s (2 * length);
    // The fixed seed makes the noise the same on each run. The channels differ in level, phase and
    // noise, so both mid and side carry signal.
    juce::Random rng (12);

    for (size_t i = 0; i < length; ++i)
    {
        s[i] = 0.5f * std::sin ((float) i * 0.013f) + 0.2f * (rng.nextFloat() - 0.5f);
        s[length + i] = 0.3f * std::sin ((float) i * 0.013f + 1.0f) + 0.2f * (rng.nextFloat() - 0.5f);
    }

    return s;
}

std::vector<float> render (Widener& w, std::vector<float> x, int blockSize)
{
    const auto length = x.size() / 2;

    for (size_t pos = 0; pos < length; pos += (size_t) blockSize)
    {
        float* ch[2] = { x.data() + pos, x.data() + length + pos };
        // The last block is shortened when the length is no multiple of the block size.
        lattix::BlockData d { ch, nullptr, (int) juce::jmin ((size_t) blockSize, length - pos), 0, 2 };
        w.process (d);
    }

    return x;
}

TEST (Widener, FollowsItsModelAtEveryBlockSize)
{
    struct Case { const char* what; Settings start, change; };
    const auto with = [] (auto f) { Settings s; f (s); return s; };

    const Case cases[] = {
        { "defaults, then mid at 0 dB", {}, with ([] (Settings& s) { s.midGain = 0.0; }) },
        { "balance moves", with ([] (Settings& s) { s.midGain = -3.0; s.balance = 12.37; }),
                           with ([] (Settings& s) { s.midGain = -3.0; s.balance = 91.0; s.makeUp = 4.5; }) },
        { "wet only, then dry only", with ([] (Settings& s) { s.dryWet = 100.0; s.sideGain = 6.0; }),
                                     with ([] (Settings& s) { s.dryWet = 0.0; s.sideGain = -120.0; }) },
    };

    constexpr size_t length = 8000;
    const auto input = testSignal (length);

    for (const auto& c : cases)
    {
        for (const auto blockSize : { 1, 2, 3, 4, 64, 333, 4096 })
        {
            auto net = std::make_unique<Widener>();
            c.start.applyTo (*net);
            net->prepare ({ sampleRate, blockSize, 2, nullptr });
            Model model (c.start);

            // the first half, then the change at the next block boundary
            auto out = input;
            auto expected = input;
            bool changed = false;

            for (size_t pos = 0; pos < length; pos += (size_t) blockSize)
            {
                // The change falls on the first block start at or after sample 4000: 4032 for
                // blocks of 64, 4329 for 333, 4096 for 4096. That leaves room for the 882-step
                // glides to finish before sample 8000.
                if (! changed && pos >= length / 2)
                {
                    c.change.applyTo (*net);
                    model.set (c.change);
                    changed = true;
                }

                const auto n = (int) juce::jmin ((size_t) blockSize, length - pos);
                float* ch[2] = { out.data() + pos, out.data() + length + pos };
                lattix::BlockData d { ch, nullptr, n, 0, 2 };
                net->process (d);

                for (size_t i = pos; i < pos + (size_t) n; ++i)
                    model.processFrame (expected[i], expected[length + i]);
            }

            // The index runs over both channels, so a reported sample of 8000 or more lies in the
            // right one.
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_NEAR (out[i], expected[i], 1e-6f) << c.what << " block size " << blockSize << " sample " << i;
        }
    }
}

TEST (Widener, ByDefaultTheWetPathCarriesOnlyTheSideSignal)
{
    auto net = std::make_unique<Widener>();
    net->setParameter (Widener::KnbDryWet, 100.0);
    net->prepare ({ sampleRate, 64, 2, nullptr });

    // the side balance at one half: fade 0.5, rooted 0.7071, about -6.19 dB; truncating 50 to
    // the step 0.1 in doubles gives 49.9, so the fade is 0.499
    const auto g = crossfadeFactor (std::sqrt (0.499));
    EXPECT_NEAR (g, 0.490f, 0.001f);

    std::vector<float> x (128);
    for (int i = 0; i < 64; ++i)
    {
        x[(size_t) i] = 0.6f;
        x[(size_t) (64 + i)] = i < 32 ? 0.6f : 0.2f;        // mono, then a side of 0.4
    }

    const auto out = render (*net, x, 64);

    // Equal channels have no side and the default mid gain is a true zero, hence exact equality.
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_EQ (out[(size_t) i], 0.0f);
        EXPECT_EQ (out[(size_t) (64 + i)], 0.0f);
    }

    for (int i = 32; i < 64; ++i)
    {
        // A side of 0.4 gives 0.5 x 0.4 x 0.490, about 0.098, with opposite signs left and right.
        EXPECT_NEAR (out[(size_t) i], 0.5f * 0.4f * g, 1e-6f);
        EXPECT_NEAR (out[(size_t) (64 + i)], -0.5f * 0.4f * g, 1e-6f);
    }
}

TEST (Widener, TheBalanceEndsPassOnlyTheMidOrOnlyTheSide)
{
    struct Case { double balance; float expectedLeft, expectedRight; };

    // left 0.7, right 0.1: mid 0.8, side 0.6; both gains at 0 dB, wet only
    const Case cases[] = {
        { 0.0, 0.5f * 0.8f, 0.5f * 0.8f },
        { 100.0, 0.5f * 0.6f, -0.5f * 0.6f },
    };

    for (const auto& c : cases)
    {
        auto net = std::make_unique<Widener>();
        net->setParameter (Widener::KnbDryWet, 100.0);
        net->setParameter (Widener::KnbMidGain, 0.0);
        net->setParameter (Widener::KnbSideGain, 0.0);
        net->setParameter (Widener::KnbMidSideBalance, c.balance);
        net->prepare ({ sampleRate, 16, 2, nullptr });

        std::vector<float> x (32);
        std::fill (x.begin(), x.begin() + 16, 0.7f);
        std::fill (x.begin() + 16, x.end(), 0.1f);
        const auto out = render (*net, x, 16);

        // 100 truncated to the step 0.1 in doubles is 99.9: the mid leaks through at about -47 dB
        SCOPED_TRACE (c.balance);
        // Indices 5 and 21 are the same frame, 21 being 16 + 5. The leaking mid adds about 0.0018
        // to each channel, well inside the tolerance.
        EXPECT_NEAR (out[5], c.expectedLeft, 0.006f);
        EXPECT_NEAR (out[21], c.expectedRight, 0.006f);
    }
}

TEST (Widener, SilenceInGivesSilenceOut)
{
    auto net = std::make_unique<Widener>();
    net->prepare ({ sampleRate, 512, 2, nullptr });
    net->reset();

    // The same instance plays a loud signal first, so a tail held over from it would show up in
    // the silence.
    auto loud = render (*net, testSignal (4096), 512);
    const auto out = render (*net, std::vector<float> (2 * 44100, 0.0f), 512);

    for (const auto s : out)
        ASSERT_EQ (s, 0.0f);
}

TEST (Widener, TheRegistryCreatesItWithItsFiveParameters)
{
    network_rig::RegistryNode node;
    // A fatal assertion inside a helper leaves only that helper; the wrapper ends the test before
    // node.mono is used after a failed creation.
    ASSERT_NO_FATAL_FAILURE (node.create ("Widener", false));
    network_rig::expectParameters (node.mono.createParameters(), { { "KnbDryWet", 50.0 }, { "KnbMidGain", -100.0 }, { "KnbSideGain", 1.49012e-6 }, { "KnbMidSideBalance", 50.0 }, { "KnbMakeUpGain", 0.0 } });
}
} // namespace widener_network_tests
