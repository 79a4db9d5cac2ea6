/*
 * Checks the hall network, which runs two reverbs side by side, one per input channel, and mixes
 * them through spread panners, a wet gain and a make-up gain that depends on decay. Expected turns
 * knob values into the eight control values both reverbs should hold, and the knob tests as well
 * as the audio model rely on it. Tests set knobs, prepare, reset and render at least one block
 * before reading gliding controls, because the first rendered step is what brings them to their
 * targets. Damping, decay and diffusion glide; delay and filter arrive at once.
 */
#include "lattix/nodes/project/networks/ReverbHall.h"
#include "tests/lattix/nodes/project/networks/support/NetworkRig.h"
#include "tests/lattix/nodes/project/networks/StepLaw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

// a named namespace: the suite's sources are compiled together
namespace reverb_hall_network_tests
{
using Hall = ReverbHall_impl::instance<1>;
using network_rig::sampleRate;
using network_rig::makeSpecs;
using network_rig::render;

// The order is the reverb's parameter order. The values array in Expected and the numbered setters
// in modelWetResponse follow it too, so a change here must be made in all three places.
enum Control { bw, dampings, decayrate, diffusion1, diffusion2, diffusiond1, diffusiond2, predelay };

// Takes one reverb instead of the network, since the hall has two and both need checking.
float control (ReverbHall_impl::Reverb& r, int index)
{
    return *r.ui.parameters[(size_t) index]->zones[0];
}

using network_rig::crossfadeFactor;

// the make-up gain's decibels for a stepped, normalised decay
double makeUpDb (double n)      { return 3.0 * std::exp (std::log (1.0 - n) / 1.286); }

// the parameter's step as the host's stepped value: v minus fmod (v, 0.1)
double stepped (double v)       { return network_laws::stepped (v, 0.1); }

/** What both reverbs should hold for a set of knob values, computed from the knob laws. */
struct Expected
{
    // The arguments are knob values in percent, and their order differs from that of the controls.
    // All five are plain doubles, so the compiler will not notice two that are swapped.
    Expected (double damp, double decay, double diffusion, double delay, double filter)
    {
        // One diffusion knob drives four controls. The default 72 gives 0.72, 0.54, about 0.667
        // and about 0.534, and the offsets keep the last two above zero even with the knob at 0.
        const auto d = diffusion / 100.0;
        // Only decay goes through the 0.1 step; the other knobs are taken as they are. Damping 55
        // becomes 0.05 + 0.5225 = 0.5725.
        values = { (float) (filter / 100.0), (float) (0.05 + 0.95 * damp / 100.0), (float) (stepped (decay) / 100.0),
                   (float) d, (float) (0.75 * d), (float) (0.826 * d + 0.072), (float) (0.57521 * d + 0.11935),
                   (float) (delay / 100.0) };
    }

    std::array<float, 8> values;
};

void expectControls (Hall& h, const Expected& e, const char* what)
{
    // Both reverbs must hold the same values, so a knob wired to just one of them fails here.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 8; ++c)
            EXPECT_NEAR (control (h.getReverb (r), c), e.values[(size_t) c], 2e-6f) << what << " reverb " << r << " control " << c;
}

TEST (ReverbHall, TheDefaultsReachBothReverbsThroughTheirLaws)
{
    auto h = std::make_unique<Hall>();
    h->prepare (makeSpecs (512));
    h->reset();
    render (*h, std::vector<float> (512), std::vector<float> (512), 512);   // the ramps' first step reaches the targets

    expectControls (*h, Expected (55, 58, 72, 4, 78), "defaults");
    EXPECT_NEAR (control (h->getReverb (0), decayrate), 0.579f, 1e-6f);   // 58 loses one step

    EXPECT_NEAR (h->getDryGain().getTargetFactor(), 0.49025f, 1e-5f);
    EXPECT_NEAR (h->getWetGain().getTargetFactor(), 0.49025f, 1e-5f);
    // Shorter decays get more make-up: the default 0.579 gives about 1.53 dB, a factor near 1.193,
    // while decay 0 gives the full 3 dB.
    EXPECT_NEAR (h->getMakeUpGain().getTargetFactor(), (float) std::pow (10.0, makeUpDb (0.579) / 20.0), 1e-6f);
    EXPECT_NEAR (makeUpDb (0.579), 1.531, 1e-3);
}

TEST (ReverbHall, EachKnobSetsItsControlsAfterAReset)
{
    struct Case { double damp, decay, diffusion, delay, filter; };

    const Case cases[] = {
        { 0, 0, 0, 0, 0 },              // damping never below 0.05, the d-stages keep their offsets
        { 100, 100, 100, 100, 100 },    // decay 100 becomes 99.9
        { 33.3, 58.07, 12.5, 61, 7 },   // 58.07 becomes 58.0
    };

    for (const auto& c : cases)
    {
        // A new network for each case keeps values and ramps from the previous one out of the
        // result.
        auto h = std::make_unique<Hall>();
        h->setParameter (Hall::KnbDamp, c.damp);
        h->setParameter (Hall::KnbDecay, c.decay);
        h->setParameter (Hall::KnbDiffusion, c.diffusion);
        h->setParameter (Hall::KnbDelay, c.delay);
        h->setParameter (Hall::KnbFilter, c.filter);
        h->prepare (makeSpecs (256));
        h->reset();
        render (*h, std::vector<float> (256), std::vector<float> (256), 256);

        expectControls (*h, Expected (c.damp, c.decay, c.diffusion, c.delay, c.filter), "case");
        EXPECT_NEAR (h->getMakeUpGain().getTargetFactor(),
                     (float) std::pow (10.0, makeUpDb (stepped (c.decay) / 100.0) / 20.0), 1e-6f) << c.decay;
    }

    EXPECT_NEAR (stepped (58.07), 58.0, 1e-9);
    EXPECT_NEAR (stepped (100.0), 99.9, 1e-9);

    // This network is never prepared: the gains' targets follow the dry/wet knob even before then.
    // The knob is not stepped here, so 100 gives the dry side exactly 0.
    auto h = std::make_unique<Hall>();

    for (const auto x : { 0.0, 25.0, 100.0 })
    {
        h->setParameter (Hall::KnbDryWet, x);
        EXPECT_NEAR (h->getDryGain().getTargetFactor(), crossfadeFactor (std::sqrt (1.0 - x / 100.0)), 1e-6f) << x;
        EXPECT_NEAR (h->getWetGain().getTargetFactor(), crossfadeFactor (std::sqrt (x / 100.0)), 1e-6f) << x;
    }
}

TEST (ReverbHall, DampDecayAndDiffusionGlideWhileDelayAndFilterJump)
{
    // 10 ms blocks: the damping ramp takes 20 of them, decay and diffusion 10
    auto h = std::make_unique<Hall>();
    h->prepare (makeSpecs (441));
    h->reset();
    std::vector<float> silence (441);
    // This block brings the ramps to the default values, so the glides below start from a known
    // point.
    render (*h, silence, silence, 441);

    h->setParameter (Hall::KnbDamp, 100.0);
    h->setParameter (Hall::KnbDecay, 0.0);
    h->setParameter (Hall::KnbDiffusion, 0.0);
    h->setParameter (Hall::KnbDelay, 50.0);
    h->setParameter (Hall::KnbFilter, 20.0);

    // Read with no block rendered since the knobs were set, which is what proves that these two
    // controls jump.
    EXPECT_EQ (control (h->getReverb (0), predelay), 0.5f);
    EXPECT_EQ (control (h->getReverb (1), bw), 0.2f);
    const auto damp0 = control (h->getReverb (0), dampings);

    // Six blocks are 60 ms: about 30 percent of the damping ramp and 60 percent of the other two.
    // The bounds below therefore ask for values that have left the start but not yet arrived.
    for (int b = 0; b < 6; ++b)
        render (*h, silence, silence, 441);

    for (int r = 0; r < 2; ++r)
    {
        EXPECT_GT (control (h->getReverb (r), dampings), damp0 + 0.05f);
        EXPECT_LT (control (h->getReverb (r), dampings), 0.9f);
        EXPECT_GT (control (h->getReverb (r), decayrate), 0.05f);
        EXPECT_LT (control (h->getReverb (r), decayrate), 0.5f);
        EXPECT_GT (control (h->getReverb (r), diffusion1), 0.05f);
    }

    // Together with the first six this makes 22 blocks, or 220 ms, just past the longest ramp of
    // 200 ms.
    for (int b = 0; b < 16; ++b)
        render (*h, silence, silence, 441);

    expectControls (*h, Expected (100, 0, 0, 50, 20), "after the glides");
}

/** The hall built from its parts outside the network: one reverbDattorro per input channel with
    the knob laws' control values, the balanced spread panners' gains, the wet and make-up gains.
*/
std::vector<float> modelWetResponse (const std::vector<float>& l, const std::vector<float>& r, double spread)
{
    // These are the network's default knob values, so the model fits only a hall whose damping,
    // decay, diffusion, delay and filter are left alone.
    const Expected e (55, 58, 72, 4, 78);
    std::vector<float> sumL (l.size()), sumR (l.size());

    for (int which = 0; which < 2; ++which)
    {
        auto rev = std::make_unique<ReverbHall_impl::Reverb>();

        // The setter's index is a template argument and has to be a constant, so the eight
        // controls are written out instead of looped over.
        lattix::parameter::callNodeSetter<0> (*rev, e.values[0]);
        lattix::parameter::callNodeSetter<1> (*rev, e.values[1]);
        lattix::parameter::callNodeSetter<2> (*rev, e.values[2]);
        lattix::parameter::callNodeSetter<3> (*rev, e.values[3]);
        lattix::parameter::callNodeSetter<4> (*rev, e.values[4]);
        lattix::parameter::callNodeSetter<5> (*rev, e.values[5]);
        lattix::parameter::callNodeSetter<6> (*rev, e.values[6]);
        lattix::parameter::callNodeSetter<7> (*rev, e.values[7]);
        rev->prepare (makeSpecs (512));
        rev->reset();

        // Each reverb hears one input channel and silence on the other, yet answers on both
        // outputs, so the two results are added per side.
        const auto out = render (*rev, which == 0 ? l : std::vector<float> (l.size()),
                                       which == 1 ? r : std::vector<float> (l.size()), 512);

        for (size_t i = 0; i < l.size(); ++i)
        {
            sumL[i] += out[i];
            sumR[i] += out[l.size() + i];
        }
    }

    // balanced panning at -spread: left whole, right 1 - spread; the centred one passes both
    const auto g = (double) crossfadeFactor (1.0) * std::pow (10.0, makeUpDb (0.579) / 20.0);
    std::vector<float> out (2 * l.size());

    for (size_t i = 0; i < l.size(); ++i)
    {
        // The factor 2 is the panned and the centred path added together on the left, where both
        // pass whole. On the right the panned path keeps 1 - spread, so 0.68 gives 1.32.
        out[i] = (float) (g * 2.0 * sumL[i]);
        out[l.size() + i] = (float) (g * (2.0 - spread) * sumR[i]);
    }

    return out;
}

TEST (ReverbHall, EachInputFeedsItsOwnReverbAtEveryBlockSize)
{
    // a second of settling (the gains' 20 ms glides), then an impulse on one side
    const auto length = (size_t) sampleRate * 3 / 2;
    // The impulse comes a full second in, which leaves half a second of response to compare.
    const auto at = (size_t) sampleRate;

    for (const auto side : { 0, 1 })
    {
        std::vector<float> l (length), r (length);
        (side == 0 ? l : r)[at] = 1.0f;
        const auto model = modelWetResponse (l, r, 0.68);

        double energy = 0.0;

        // The sum starts one sample after the impulse, so it measures the reverberation alone.
        for (size_t i = at + 1; i < length; ++i)
            energy += (double) model[i] * model[i] + (double) model[length + i] * model[length + i];

        ASSERT_GT (energy, 1e-4);

        // The sizes cover single samples, an odd length, the model's own 512 and a large block, so
        // state carried wrongly from one block to the next would show.
        for (const auto blockSize : { 1, 17, 512, 4096 })
        {
            auto h = std::make_unique<Hall>();
            h->setParameter (Hall::KnbDryWet, 100.0);
            h->prepare (makeSpecs (blockSize));
            h->reset();

            const auto out = render (*h, l, r, blockSize);
            double error = 0.0;

            // The error, unlike the energy, includes the impulse's own sample, so dry signal
            // getting through would count against the result.
            for (size_t i = at; i < length; ++i)
            {
                const auto dl = (double) out[i] - model[i], dr = (double) out[length + i] - model[length + i];
                error += dl * dl + dr * dr;
            }

            EXPECT_LT (error, 1e-6 * energy) << "side " << side << " block " << blockSize;
        }
    }
}

TEST (ReverbHall, ItsTailGrowsWithTheDecayKnob)
{
    double previous = 0.0;

    for (const auto decay : { 20.0, 50.0, 80.0 })
    {
        auto h = std::make_unique<Hall>();
        h->setParameter (Hall::KnbDryWet, 100.0);
        h->setParameter (Hall::KnbDecay, decay);
        h->prepare (makeSpecs (512));
        h->reset();

        const auto length = (size_t) sampleRate * 2;
        std::vector<float> l (length), r (length);
        // Both channels get the impulse on the first sample, so the two halves measured below are
        // the first and second seconds of the response.
        l[0] = r[0] = 1.0f;
        const auto out = render (*h, l, r, 512);

        // the energy of the second second against the first
        double first = 0.0, second = 0.0;

        for (size_t i = 0; i < length; ++i)
        {
            const auto e = (double) out[i] * out[i] + (double) out[length + i] * out[length + i];
            (i < length / 2 ? first : second) += e;
        }

        const auto ratio = second / first;
        // Comparing the ratio of late to early energy cancels the overall level, which changes
        // with decay through the make-up gain. Each setting must at least double the ratio before
        // it; the first only has to be above zero.
        EXPECT_GT (ratio, previous * 2.0) << decay;
        previous = ratio;
    }
}

TEST (ReverbHall, DryOnlyPassesTheInputAndFramesCarryNoReverberation)
{
    auto h = std::make_unique<Hall>();
    h->setParameter (Hall::KnbDryWet, 0.0);
    h->prepare (makeSpecs (64));    // no reset: that would fade the wet gain out from 0 dB

    std::vector<float> l (4096), r (4096);
    juce::Random rng (3);

    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = rng.nextFloat() - 0.5f;
        r[i] = rng.nextFloat() - 0.5f;
    }

    const auto out = render (*h, l, r, 64);

    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_FLOAT_EQ (out[i], l[i]) << i;
        ASSERT_FLOAT_EQ (out[l.size() + i], r[i]) << i;
    }

    // frame by frame the reverbs pass: the wet-gained input through spread and make-up only
    auto q = std::make_unique<Hall>();
    q->setParameter (Hall::KnbDryWet, 100.0);
    // With no spread both paths pass each side whole, so left and right get the same factor of 2.
    q->setParameter (Hall::KnbSpread, 0.0);
    q->prepare (makeSpecs (1));
    q->reset();

    // 2000 frames are about 45 ms, longer than the gains' 20 ms glides, so the next frame meets
    // settled gains.
    for (int i = 0; i < 2000; ++i)
    {
        float fl = 0.0f, fr = 0.0f;
        q->processStereoFrame (fl, fr);
    }

    float fl = 0.5f, fr = -0.25f;
    q->processStereoFrame (fl, fr);
    // The factor is 2 * 1.193, about 2.39, so an input of 0.5 comes out near 1.19.
    const auto g = 2.0f * (float) std::pow (10.0, makeUpDb (0.579) / 20.0);
    EXPECT_NEAR (fl, 0.5f * g, 1e-5f);
    EXPECT_NEAR (fr, -0.25f * g, 1e-5f);

    // The comparison is with exact zero, so even the faintest tail from the frame above would
    // fail. 20000 frames give it about 453 ms to appear.
    for (int i = 0; i < 20000; ++i)
    {
        fl = fr = 0.0f;
        q->processStereoFrame (fl, fr);
        ASSERT_EQ (fl, 0.0f) << i;
        ASSERT_EQ (fr, 0.0f) << i;
    }
}

TEST (ReverbHall, TheRegistryCreatesItByIdAndRefusesAVoice)
{
    // Other tests repeat these defaults as plain numbers: 55, 58, 72, 4 and 78 in Expected, and
    // spread 68 as 0.68 in the block size test. A changed default has to be changed there as well.
    network_rig::expectTheRegistryCreatesIt ({ "ReverbHall",
                                               { { "KnbDryWet", 50 }, { "KnbDamp", 55 }, { "KnbDecay", 58 }, { "KnbDiffusion", 72 }, { "KnbSpread", 68 }, { "KnbDelay", 4 }, { "KnbFilter", 78 } },
                                               false });
}

TEST (ReverbHall, AMinuteOfSilenceAfterALoudSoundEndsSilentAndNoSlower)
{
    // Full wet and a decay above the default give the loud sound a long tail to die away from.
    network_rig::expectAMinuteOfSilenceEndsSilentAndNoSlower<Hall> ({ { Hall::KnbDryWet, 100.0 }, { Hall::KnbDecay, 80.0 } }, { 1e-10f });
}

TEST (ReverbHall, ANetworkAndTheMasterEffectHostCreateIt)
{
    // Handed to the shared helper as an extra check on the hosted effect. It sends one impulse and
    // then looks for sound long after it.
    const auto tailOutlastsAnImpulse = [] (orvo::HardcodedMasterFX& fx)
    {
        fx.setHardcodedAttribute (reverb_hall_network_tests::Hall::KnbDryWet, 100.0f);

        juce::AudioSampleBuffer buffer (2, 512);
        double tail = 0.0;

        for (int b = 0; b < 40; ++b)
        {
            // applyEffect writes its result into the same buffer, so without clearing it the
            // previous output would be fed back in and pass for a tail.
            buffer.clear();

            if (b == 0)
                buffer.setSample (0, 0, 1.0f), buffer.setSample (1, 0, 1.0f);

            fx.applyEffect (buffer, 0, 512);

            // Counting starts at block 20, about 232 ms after the impulse, so the direct sound and
            // the early response cannot satisfy the check.
            if (b >= 20)
                tail += buffer.getRMSLevel (0, 0, 512) + buffer.getRMSLevel (1, 0, 512);
        }

        EXPECT_GT (tail, 1e-5);
    };

    network_rig::expectANetworkAndTheMasterEffectHostCreateIt ({ "project.ReverbHall", "hall", "KnbDiffusion", "Hall", "ReverbHall", 7 }, tailOutlastsAnImpulse);
}
} // namespace reverb_hall_network_tests
