/*
 * Checks the reverb network against its control values, a decibel law for its return level and a
 * model made of the bare effect plus the input. The dry signal stays at full level throughout, so
 * the mix knob moves just the wet gain, and wetFactor supplies the expected value wherever that
 * level matters. Decay is judged from rendered impulse responses, through a line fitted to their
 * level. Rendered signals hold the left channel first and the right channel after it.
 */
#include "lattix/nodes/project/networks/LushReverb.h"
#include "tests/lattix/nodes/project/networks/support/NetworkRig.h"
#include "tests/lattix/nodes/project/networks/StepLaw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

// a named namespace: the suite's sources are compiled together
namespace lush_reverb_network_tests
{
using Lush = LushReverb_impl::instance<1>;
using network_rig::sampleRate;
using network_rig::makeSpecs;
using network_rig::render;

// The effect's parameter order, which differs from the knob order. The plain array of control
// values in the model test has to follow it too.
enum Control { damp, decay, diffusion, modDepth, predelay, size };

float control (Lush& n, int index)
{
    return *n.getReverb().ui.parameters[(size_t) index]->zones[0];
}

// the return level's law, computed apart from the network: step, skewed decibels, factor
float wetFactor (double x)
{
    const auto v = network_laws::stepped (x, 0.1) / 100.0;
    // For 32 the step gives v = 0.319 and the result is about -18.03 dB, a factor near 0.125. For
    // 0 the logarithm is minus infinity, its exponential 0 and the level -100 dB, which the next
    // line turns into a true zero.
    const auto db = juce::jlimit (-100.0, -6.0, -100.0 + 94.0 * std::exp (std::log (v) / 8.34289));
    return db > -100.0 ? (float) std::pow (10.0, db * 0.05) : 0.0f;
}

/** The reverberation time of a stereo response: the slope of its level in 50 ms windows from
    `from` seconds to `to`, extended to -60 dB.
*/
double measureRt60 (const std::vector<float>& lr, size_t length, double from, double to)
{
    const auto window = (size_t) sampleRate / 20;
    // Running sums for a least squares line through the points of time and level.
    double sx = 0, sy = 0, sxy = 0, sxx = 0, n = 0;

    // Whole windows count, and at least two must fit, or the slope below divides zero by zero.
    for (auto start = (size_t) (sampleRate * from); start + window <= (size_t) (sampleRate * to); start += window)
    {
        double e = 0.0;

        for (auto i = start; i < start + window; ++i)
            e += (double) lr[i] * lr[i] + (double) lr[length + i] * lr[length + i];

        // Time is taken at the window's centre and the level from its energy, hence 10 and not 20
        // times the logarithm. A window of pure silence would give minus infinity and spoil the
        // fit, so the response must still sound at the end of the range.
        const auto x = (double) (start + window / 2) / sampleRate, y = 10.0 * std::log10 (e);
        sx += x; sy += y; sxy += x * y; sxx += x * x; n += 1.0;
    }

    // The slope is in decibels per second: -30 would mean a reverberation time of 2 seconds.
    const auto slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return -60.0 / slope;
}

TEST (LushReverb, EachKnobReachesItsControlAndTheLevelFollowsItsDecibelLaw)
{
    auto n = std::make_unique<Lush>();

    // the defaults
    EXPECT_FLOAT_EQ (control (*n, decay), 3.8f);
    EXPECT_FLOAT_EQ (control (*n, damp), 55.0f);
    EXPECT_FLOAT_EQ (control (*n, size), 1.25f);
    EXPECT_FLOAT_EQ (control (*n, diffusion), 84.0f);
    EXPECT_FLOAT_EQ (control (*n, modDepth), 16.0f);
    EXPECT_FLOAT_EQ (control (*n, predelay), 22.0f);
    // The stepped default of 32 lands at about -18.03 dB, which is why the tolerance is 0.05.
    EXPECT_NEAR (20.0 * std::log10 (n->getWetGain().getTargetFactor()), -18.0, 0.05);
    EXPECT_EQ (n->getDryGain().getTargetFactor(), 1.0f);

    // Knob and control are paired by hand because their numbers follow different orders.
    struct Case { int parameter; double value; int control; };

    // no conversion on the way, and no clamping before the effect computes
    const Case cases[] = {
        { Lush::KnbDecay, 20.0, decay }, { Lush::KnbDecay, 0.7, decay },
        { Lush::KnbDamp, 12.5, damp }, { Lush::KnbSize, 2.2, size },
        { Lush::KnbDiffusion, 33.0, diffusion }, { Lush::KnbModDepth, 99.0, modDepth },
        { Lush::KnbPredelay, 79.5, predelay },
    };

    for (const auto& c : cases)
    {
        // The control is read straight after the call with no block between, so these knobs must
        // write through at once. The decay of 20 has to arrive unchanged, although the effect
        // computes with 12 at most.
        n->setParameter (c.parameter, c.value);
        EXPECT_FLOAT_EQ (control (*n, c.control), (float) c.value) << c.parameter;
    }

    // 0.05 steps down to 0 and must be as silent as 0 itself; 99.95 and 100 both step down to
    // 99.9.
    for (const auto x : { 0.0, 0.05, 1.0, 32.0, 50.0, 58.0, 99.95, 100.0 })
    {
        n->setParameter (Lush::KnbDryWet, x);
        EXPECT_NEAR (n->getWetGain().getTargetFactor(), wetFactor (x), 1e-6f) << x;
        EXPECT_EQ (n->getDryGain().getTargetFactor(), 1.0f) << x;
    }

    n->setParameter (Lush::KnbDryWet, 100.0);
    EXPECT_NEAR (20.0 * std::log10 (n->getWetGain().getTargetFactor()), -6.0, 0.02);
    n->setParameter (Lush::KnbDryWet, 0.0);
    EXPECT_EQ (n->getWetGain().getTargetFactor(), 0.0f);
}

TEST (LushReverb, ItIsTheDryInputPlusTheEffectAtItsLevelAtEveryBlockSize)
{
    const auto length = (size_t) sampleRate;
    // A quarter of a second of silence comes first, well over the 60 ms the wet gain needs to
    // glide to its level.
    const auto at = (size_t) sampleRate / 4;
    std::vector<float> l (length), r (length);
    juce::Random rng (11);

    for (size_t i = at; i < at + 3000; ++i)
    {
        // A sine on the left and noise from a fixed seed on the right keep the channels distinct
        // and the run repeatable.
        l[i] = 0.5f * std::sin ((float) i * 0.05f);
        r[i] = rng.nextFloat() - 0.5f;
    }

    for (const auto x : { 32.0, 100.0 })
    {
        // the model: the effect alone with the default controls, scaled, plus the input
        auto rev = std::make_unique<LushReverb_impl::Reverb>();
        // Damping, decay, diffusion, modulation depth, predelay and size, in the order of Control.
        const double controls[] = { 55.0, 3.8, 84.0, 16.0, 22.0, 1.25 };

        for (size_t i = 0; i < 6; ++i)
            rev->ui.parameters[i]->setValue (controls[i]);

        rev->prepare (makeSpecs (512));
        rev->reset();
        auto model = render (*rev, l, r, 512);
        const auto g = wetFactor (x);
        double energy = 0.0;

        for (size_t i = 0; i < length; ++i)
        {
            // The energy has to be summed before the next two lines overwrite the wet signal with
            // the finished mix. It therefore measures the unscaled effect, and the tolerance is
            // the same for both levels.
            energy += (double) model[i] * model[i] + (double) model[length + i] * model[length + i];
            model[i] = l[i] + g * model[i];
            model[length + i] = r[i] + g * model[length + i];
        }

        ASSERT_GT (energy, 1e-2);

        // from the signal on: the wet gain's 60 ms glide out of silence is over by then
        network_rig::expectEveryBlockSizeGivesTheModel<Lush> ({ { Lush::KnbDryWet, x } },
                                                              l, r, model, at, 1e-8 * energy, "level " + juce::String (x));
    }
}

TEST (LushReverb, TheEffectHoldsADecayAboveItsRangeAtTwelveSeconds)
{
    std::vector<float> l (44100), r (44100);
    l[0] = r[0] = 1.0f;
    std::vector<float> outs[2];
    int k = 0;

    for (const auto d : { 20.0, 12.0 })
    {
        auto n = std::make_unique<Lush>();
        n->setParameter (Lush::KnbDecay, d);
        n->setParameter (Lush::KnbDryWet, 100.0);
        n->prepare (makeSpecs (256));
        n->reset();
        // The first pass stores the render for 20, the second the one for 12.
        outs[k++] = render (*n, l, r, 256);
    }

    // A new network still shows the default, so the decays set above have not leaked into shared
    // state.
    EXPECT_FLOAT_EQ (control (*std::make_unique<Lush>(), decay), 3.8f);
    ASSERT_EQ (outs[0].size(), outs[1].size());

    // Equality is exact: both renders must run the same arithmetic from the same state after
    // reset, modulation included.
    for (size_t i = 0; i < outs[0].size(); ++i)
        ASSERT_EQ (outs[0][i], outs[1][i]) << i;
}

// The loop gain is 10^(-k / decay) for a fixed size, so with damping off the reverberation time
// is proportional to the decay knob.
TEST (LushReverb, ItsReverberationTimeIsProportionalToTheDecayKnob)
{
    // Holds the measured reverberation time per second of decay knob, which is the same number for
    // each setting if the two are proportional.
    std::vector<double> perSecond;

    for (const auto d : { 1.0, 2.0, 4.0 })
    {
        auto n = std::make_unique<Lush>();
        n->setParameter (Lush::KnbDryWet, 100.0);
        n->setParameter (Lush::KnbDecay, d);
        // With modulation and damping at zero, the loop gain is left to set the decay, and the
        // level falls close to a straight line.
        n->setParameter (Lush::KnbModDepth, 0.0);
        n->setParameter (Lush::KnbDamp, 0.0);
        n->prepare (makeSpecs (512));
        n->reset();

        // The render grows with the decay, from 1.8 seconds for 1 to 5.4 for 4, so the fit spans a
        // similar drop in level each time. It starts at 0.3 seconds to leave out the early
        // build-up.
        const auto seconds = d * 1.2 + 0.6;
        const auto length = (size_t) (sampleRate * seconds);
        std::vector<float> l (length), r (length);
        l[0] = r[0] = 1.0f;
        const auto out = render (*n, l, r, 512);
        perSecond.push_back (measureRt60 (out, length, 0.3, seconds) / d);
    }

    // The middle setting is the reference, and the others may differ from it by a fifth.
    for (const auto p : perSecond)
        EXPECT_NEAR (p, perSecond[1], 0.2 * perSecond[1]);

    // and damping shortens it
    auto n = std::make_unique<Lush>();
    n->setParameter (Lush::KnbDryWet, 100.0);
    n->setParameter (Lush::KnbDecay, 2.0);
    n->setParameter (Lush::KnbModDepth, 0.0);
    n->setParameter (Lush::KnbDamp, 90.0);
    n->prepare (makeSpecs (512));
    n->reset();
    const auto length = (size_t) (sampleRate * 3.0);
    std::vector<float> l (length), r (length);
    l[0] = r[0] = 1.0f;
    // perSecond[1] times 2 is the undamped time at decay 2, fitted over the same 0.3 to 3 seconds.
    // Damping must cut at least a tenth from it.
    EXPECT_LT (measureRt60 (render (*n, l, r, 512), length, 0.3, 3.0), 0.9 * 2.0 * perSecond[1]);
}

TEST (LushReverb, DryOnlyPassesTheInputAndFramesCarryNoReverberation)
{
    auto n = std::make_unique<Lush>();
    n->setParameter (Lush::KnbDryWet, 0.0);
    n->prepare (makeSpecs (64));
    n->reset();

    std::vector<float> l (4096), r (4096);
    juce::Random rng (3);

    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = rng.nextFloat() - 0.5f;
        r[i] = rng.nextFloat() - 0.5f;
    }

    const auto out = render (*n, l, r, 64);

    for (size_t i = 0; i < l.size(); ++i)
    {
        // Exact equality can hold because the dry factor is exactly 1 and the wet factor exactly
        // 0. No lead-in is needed, as the wet gain starts from silence and stays there.
        ASSERT_EQ (out[i], l[i]) << i;
        ASSERT_EQ (out[l.size() + i], r[i]) << i;
    }

    // frames at the default level: the input times 1 + the -18 dB return
    auto q = std::make_unique<Lush>();
    q->prepare (makeSpecs (1));
    q->reset();

    // 4000 frames last about 91 ms, longer than the wet gain's 60 ms glide, so the impulse below
    // meets the settled level.
    for (int i = 0; i < 4000; ++i)
    {
        float fl = 0.0f, fr = 0.0f;
        q->processStereoFrame (fl, fr);
    }

    // wetFactor (32) is about 0.125. The literal check guards the law itself, since the frame
    // checks would otherwise rest on wetFactor alone.
    const auto sum = 1.0f + wetFactor (32.0);
    EXPECT_NEAR (sum, 1.126f, 1e-3f);

    for (int i = 0; i < 1000; ++i)
    {
        float fl = i == 0 ? 0.5f : 0.0f, fr = i == 0 ? -0.25f : 0.0f;
        q->processStereoFrame (fl, fr);
        ASSERT_NEAR (fl, i == 0 ? 0.5f * sum : 0.0f, 1e-6f) << i;
        ASSERT_NEAR (fr, i == 0 ? -0.25f * sum : 0.0f, 1e-6f) << i;
    }
}

TEST (LushReverb, TheRegistryCreatesItByIdAndRefusesAVoiceAndOneChannel)
{
    // The closing flag is true here, where one channel must be refused as well as a voice.
    network_rig::expectTheRegistryCreatesIt ({ "LushReverb",
                                               { { "KnbDryWet", 32 }, { "KnbDecay", 3.8 }, { "KnbDamp", 55 }, { "KnbSize", 1.25 }, { "KnbDiffusion", 84 }, { "KnbModDepth", 16 }, { "KnbPredelay", 22 } },
                                               true });
}

TEST (LushReverb, AMinuteOfSilenceAfterALoudSoundEndsSilentAndNoSlower)
{
    // Fully wet and at 12 seconds, the longest decay the effect computes with, the tail has the
    // hardest time reaching silence within the minute.
    network_rig::expectAMinuteOfSilenceEndsSilentAndNoSlower<Lush> ({ { Lush::KnbDryWet, 100.0 }, { Lush::KnbDecay, 12.0 } });
}

TEST (LushReverb, ANetworkAndTheMasterEffectHostCreateIt)
{
    // The 7 equals the number of parameters listed in the registry test.
    network_rig::expectANetworkAndTheMasterEffectHostCreateIt ({ "project.LushReverb", "lush", "KnbPredelay", "Lush", "LushReverb", 7 });
}
} // namespace lush_reverb_network_tests
