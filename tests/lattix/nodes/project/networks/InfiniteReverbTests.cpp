/*
 * Drives the reverb network with knob values and impulses, then compares what comes out with laws
 * and models worked out here. The knob tests read the values held by the inner effect, while the
 * sound tests render whole stereo signals, returned as the left channel followed by the right.
 * Settings are mostly made before prepare and reset, so that a render starts from its targets; the
 * glide test changes them afterwards on purpose. The last tests hand registration, long silence
 * and hosting to the shared rig.
 */
#include "lattix/nodes/project/networks/InfiniteReverb.h"
#include "tests/lattix/nodes/project/networks/support/NetworkRig.h"
#include "tests/lattix/nodes/project/networks/StepLaw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

// a named namespace: the suite's sources are compiled together
namespace infinite_reverb_network_tests
{
using Infinite = InfiniteReverb_impl::instance<1>;
using network_rig::sampleRate;
using network_rig::makeSpecs;
using network_rig::render;

// The order is that of the effect's own parameters, not of the knobs. The array from expected and
// the setter indices 0 to 6 in the wet path test rely on the same order.
enum Control { delayTime, damping, size, diffusion, feedback, modDepth, modFreq };

float control (Infinite& n, int index)
{
    // This is the value the effect holds at this moment, so a gliding control shows how far it has
    // come, not its target.
    return *n.getReverb().ui.parameters[(size_t) index]->zones[0];
}

using network_rig::crossfadeFactor;

using network_laws::stepped;

/** The seven control values the knob laws give. */
std::array<float, 7> expected (double sizeKnob, double damp, double diffusionKnob, double depth,
                               double modFreqKnob, double modDepthKnob, double delay)
{
    // The default delay of 160 gives 0.001 + 1.449 * 0.515, about 0.7473, and a delay of 0 leaves
    // just the 0.001. Stepping makes exact multiples lose a step: size 36 counts as 35.9 and
    // becomes 0.5 + 2.5 * 0.359 = 1.3975.
    return { (float) (0.001 + 1.449 * std::pow (delay / 1450.0, 0.30103)),
             (float) stepped (0.99 * damp / 100.0, 0.001),
             (float) (0.5 + 2.5 * stepped (sizeKnob, 0.1) / 100.0),
             (float) (diffusionKnob / 100.0),
             (float) (0.99 * stepped (depth, 0.01) / 100.0),
             (float) (0.99 * stepped (modDepthKnob, 0.01) / 100.0),
             (float) modFreqKnob };
}

void expectControls (Infinite& n, const std::array<float, 7>& e, const char* what)
{
    // The tolerance is absolute up to 1 and relative above it, which matters for size, as that
    // reaches almost 3.
    for (int c = 0; c < 7; ++c)
        EXPECT_NEAR (control (n, c), e[(size_t) c], 2e-5f * juce::jmax (1.0f, e[(size_t) c])) << what << " control " << c;
}

void settle (Infinite& n, int blockSize)
{
    // Renders one block of silence so that pending control values move on; the output is dropped.
    render (n, std::vector<float> ((size_t) blockSize), std::vector<float> ((size_t) blockSize), blockSize);
}

TEST (InfiniteReverb, EachKnobReachesItsControlThroughItsLaw)
{
    struct Case { double size, damp, diffusion, depth, modFreq, modDepth, delay; };

    const Case cases[] = {
        { 36, 42, 72, 58, 0.35, 12, 160 },      // the defaults
        { 0, 0, 0, 0, 0.0, 0, 0 },              // delay 1 ms at least
        { 100, 100, 100, 100, 10.0, 100, 1450 },  // damping 0.99, feedback and depth just below 0.99
        { 50.05, 12.3, 33, 41.5, 4.2, 77.7, 700 },
    };

    for (const auto& c : cases)
    {
        auto n = std::make_unique<Infinite>();
        // These stand in knob order, because the loop below writes them to parameters 1 to 7.
        // Index 0 is the dry/wet mix, which has its own check further down.
        const double values[] = { c.size, c.damp, c.diffusion, c.depth, c.modFreq, c.modDepth, c.delay };

        for (int i = 0; i < 7; ++i)
            n->setParameter (i + 1, values[i]);

        // Preparing and resetting after the knobs are set makes the gliding controls start at
        // their targets, so a single block is enough before reading them.
        n->prepare (makeSpecs (256));
        n->reset();
        settle (*n, 256);
        expectControls (*n, expected (c.size, c.damp, c.diffusion, c.depth, c.modFreq, c.modDepth, c.delay), "case");
    }

    // the edge values, each from its own arithmetic
    auto n = std::make_unique<Infinite>();
    n->prepare (makeSpecs (256));
    n->reset();
    settle (*n, 256);
    EXPECT_NEAR (control (*n, size), 1.3975f, 1e-6f);
    // 0.99 * 0.42 is 0.4158, which steps down to 0.415.
    EXPECT_NEAR (control (*n, damping), 0.415f, 1e-6f);
    EXPECT_NEAR (control (*n, delayTime), 0.7473f, 1e-4f);
    EXPECT_NEAR (control (*n, feedback), 0.99f * 0.5799f, 1e-6f);

    for (const auto x : { 0.0, 50.0, 50.05, 100.0 })
    {
        // 50 steps down to 49.9 and gives w = 0.499, while 50.05 gives 0.5. The squares of the two
        // levels sum to 1. Target factors are read, so nothing has to be rendered first.
        const auto w = stepped (x, 0.1) / 100.0;
        n->setParameter (Infinite::KnbDryWet, x);
        EXPECT_NEAR (n->getDryGain().getTargetFactor(), crossfadeFactor (std::sqrt (1.0 - w)), 1e-6f) << x;
        EXPECT_NEAR (n->getWetGain().getTargetFactor(), crossfadeFactor (std::sqrt (w)), 1e-6f) << x;
    }
}

TEST (InfiniteReverb, DiffusionFeedbackAndDepthGlideWhileTheOthersJump)
{
    auto n = std::make_unique<Infinite>();
    // At 44.1 kHz a block of 441 samples lasts 10 ms, so the block counts below are times in units
    // of 10 ms.
    n->prepare (makeSpecs (441));
    n->reset();
    settle (*n, 441);

    n->setParameter (Infinite::KnabDiffusion, 0.0);
    n->setParameter (Infinite::KnbDepth, 0.0);
    n->setParameter (Infinite::KnbModDepth, 100.0);
    n->setParameter (Infinite::KnbSize, 100.0);
    n->setParameter (Infinite::KnbModFreq, 7.0);

    // Read before any block is rendered: size and modulation frequency must change within
    // setParameter itself.
    EXPECT_NEAR (control (*n, size), 0.5f + 2.5f * 0.999f, 1e-6f);
    EXPECT_NEAR (control (*n, modFreq), 7.0f, 1e-5f);

    for (int b = 0; b < 5; ++b)
        settle (*n, 441);

    // After 50 ms the gliding controls must be under way but not there: diffusion left 0.72 for 0,
    // feedback left about 0.57 for 0, and modulation depth climbs from about 0.12 towards 0.99.
    EXPECT_GT (control (*n, diffusion), 0.1f);
    EXPECT_LT (control (*n, diffusion), 0.65f);
    EXPECT_GT (control (*n, feedback), 0.05f);
    EXPECT_LT (control (*n, modDepth), 0.9f);

    for (int b = 0; b < 7; ++b)
        settle (*n, 441);

    // After 120 ms the comparison with 0 is exact, so the glide has to land on its target rather
    // than creep towards it.
    EXPECT_EQ (control (*n, diffusion), 0.0f);
    EXPECT_EQ (control (*n, feedback), 0.0f);
    EXPECT_NEAR (control (*n, modDepth), 0.99f * 0.9999f, 1e-6f);
}

TEST (InfiniteReverb, ItsWetPathIsTheReverbWithItsKnobsControlsAtEveryBlockSize)
{
    const auto length = (size_t) sampleRate * 3 / 2;
    // The impulse comes a full second in and the error is summed from there, which keeps anything
    // that settles at the start out of the comparison.
    const auto at = (size_t) sampleRate;
    std::vector<float> l (length), r (length);
    l[at] = 1.0f;
    // A different time, sign and size on the right makes swapped or merged channels show up as an
    // error.
    r[at + 100] = -0.5f;

    // the model: the effect alone with the default knobs' control values, at full wet gain
    auto rev = std::make_unique<InfiniteReverb_impl::Reverb>();
    const auto e = expected (36, 42, 72, 58, 0.35, 12, 160);
    lattix::parameter::callNodeSetter<0> (*rev, e[0]);
    lattix::parameter::callNodeSetter<1> (*rev, e[1]);
    lattix::parameter::callNodeSetter<2> (*rev, e[2]);
    lattix::parameter::callNodeSetter<3> (*rev, e[3]);
    lattix::parameter::callNodeSetter<4> (*rev, e[4]);
    lattix::parameter::callNodeSetter<5> (*rev, e[5]);
    lattix::parameter::callNodeSetter<6> (*rev, e[6]);
    rev->prepare (makeSpecs (512));
    rev->reset();
    const auto model = render (*rev, l, r, 512);

    double energy = 0.0;

    // The sum starts one sample after the left impulse. The error bound below is a fraction of
    // this energy, so a nearly silent model has to stop the test first.
    for (size_t i = at + 1; i < length; ++i)
        energy += (double) model[i] * model[i] + (double) model[length + i] * model[length + i];

    ASSERT_GT (energy, 1e-4);

    // The model was rendered in blocks of 512, so the other sizes also show that block borders
    // leave no trace; 17 divides neither 512 nor the length.
    for (const auto blockSize : { 1, 17, 512, 4096 })
    {
        auto n = std::make_unique<Infinite>();
        n->setParameter (Infinite::KnbDryWet, 100.0);
        n->prepare (makeSpecs (blockSize));
        n->reset();
        const auto out = render (*n, l, r, blockSize);

        // 100 steps down to 99.9: a little dry signal stays and the wet gain sits just below 1
        const auto dryF = (double) crossfadeFactor (std::sqrt (0.001)), wetF = (double) crossfadeFactor (std::sqrt (0.999));
        double error = 0.0;

        for (size_t i = at; i < length; ++i)
        {
            const auto dl = (double) out[i] - (wetF * model[i] + dryF * l[i]);
            const auto dr = (double) out[length + i] - (wetF * model[length + i] + dryF * r[i]);
            error += dl * dl + dr * dr;
        }

        // A millionth of the energy is an error 60 dB below the reverberation.
        EXPECT_LT (error, 1e-6 * energy) << "block " << blockSize;
    }
}

TEST (InfiniteReverb, ItsTailGrowsWithTheDepthKnob)
{
    double previous = 0.0;

    for (const auto depth : { 20.0, 60.0, 95.0 })
    {
        auto n = std::make_unique<Infinite>();
        n->setParameter (Infinite::KnbDryWet, 100.0);
        n->setParameter (Infinite::KnbDepth, depth);
        n->prepare (makeSpecs (512));
        n->reset();

        const auto length = (size_t) sampleRate * 4;
        std::vector<float> l (length), r (length);
        l[0] = r[0] = 1.0f;
        const auto out = render (*n, l, r, 512);

        double first = 0.0, last = 0.0;

        for (size_t i = 0; i < length; ++i)
        {
            const auto en = (double) out[i] * out[i] + (double) out[length + i] * out[length + i];
            if (i < length / 4) first += en;
            if (i >= 3 * length / 4) last += en;
        }

        // Comparing the last second with the first cancels the overall level and leaves the decay.
        // Each depth must more than double the ratio before it; for the first depth, this just
        // asks for a tail above zero.
        const auto ratio = last / first;
        EXPECT_GT (ratio, previous * 2.0) << depth;
        previous = ratio;
    }
}

TEST (InfiniteReverb, DryOnlyPassesTheInputAndFramesCarryNoReverberation)
{
    auto n = std::make_unique<Infinite>();
    n->setParameter (Infinite::KnbDryWet, 0.0);
    n->prepare (makeSpecs (64));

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
        ASSERT_FLOAT_EQ (out[i], l[i]) << i;
        ASSERT_FLOAT_EQ (out[l.size() + i], r[i]) << i;
    }

    // at the default mix each frame is the input times the sum of both gain factors
    auto q = std::make_unique<Infinite>();
    q->prepare (makeSpecs (1));
    q->reset();

    // About 45 ms of silent frames let the gains settle before the level is measured.
    for (int i = 0; i < 2000; ++i)
    {
        float fl = 0.0f, fr = 0.0f;
        q->processStereoFrame (fl, fr);
    }

    const auto g = crossfadeFactor (std::sqrt (1.0 - 0.499)) + crossfadeFactor (std::sqrt (0.499));

    // One impulse frame is followed by 999 silent ones, which must come out as zero: a
    // reverberating frame path would leave a tail here.
    for (int i = 0; i < 1000; ++i)
    {
        float fl = i == 0 ? 0.5f : 0.0f, fr = i == 0 ? -0.25f : 0.0f;
        q->processStereoFrame (fl, fr);
        ASSERT_NEAR (fl, i == 0 ? 0.5f * g : 0.0f, 1e-5f) << i;
        ASSERT_NEAR (fr, i == 0 ? -0.25f * g : 0.0f, 1e-5f) << i;
    }
}

TEST (InfiniteReverb, TheRegistryCreatesItByIdAndRefusesAVoice)
{
    // The list gives the parameters in index order with their default values.
    network_rig::expectTheRegistryCreatesIt ({ "InfiniteReverb",
                                               { { "KnbDryWet", 50 }, { "KnbSize", 36 }, { "KnbDamp", 42 }, { "KnabDiffusion", 72 }, { "KnbDepth", 58 }, { "KnbModFreq", 0.35 }, { "KnbModDepth", 12 }, { "dKnbDelayTime", 160 } },
                                               false });
}

// A fading feedback loop can end in denormal floats, which many processors handle slowly, so speed
// matters here as well as level.
TEST (InfiniteReverb, AMinuteOfSilenceAfterALoudSoundEndsSilentAndNoSlower)
{
    // the default feedback leaves a faint tail after a minute; it must stay far below hearing
    network_rig::expectAMinuteOfSilenceEndsSilentAndNoSlower<Infinite> ({ { Infinite::KnbDryWet, 100.0 } });
}

TEST (InfiniteReverb, ANetworkAndTheMasterEffectHostCreateIt)
{
    // The closing 8 equals the number of parameters in the registry test, so an added knob changes
    // both places.
    network_rig::expectANetworkAndTheMasterEffectHostCreateIt ({ "project.InfiniteReverb", "inf", "KnabDiffusion", "Infinite", "InfiniteReverb", 8 });
}
} // namespace infinite_reverb_network_tests
