/*
 * Drives the plate reverb network from its knobs to its sound. Some tests set knobs and read the
 * result straight from the reverb's controls and the two mix gains; others render impulses, noise
 * or silence and judge the output. The same network is then reached through the registry by id,
 * through a node path, and inside a master effect host, where the factory must be registered first
 * and withdrawn once the host is gone. Where gains are meant to glide, prepare comes before reset,
 * and the knobs are usually set before both so that rendering starts from the wanted settings.
 */
#include "lattix/nodes/project/networks/ReverbPlate.h"
#include "tests/lattix/nodes/project/networks/support/NetworkRig.h"
#include "tests/lattix/nodes/project/networks/StepLaw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

// a named namespace: the suite's sources are compiled together
namespace reverb_plate_network_tests
{
using Plate = ReverbPlate_impl::instance<1>;
using network_rig::sampleRate;
using network_rig::makeSpecs;
using network_rig::render;

// the value a control of the reverb holds now
float control (Plate& p, int index)
{
    // The index is the position in the reverb's own parameter list, not a knob number: one knob
    // may drive two controls, as KnbDecay drives 2 and 3. Reordering that list would make the
    // numbers used in these tests point elsewhere.
    return *p.getReverb().ui.parameters[(size_t) index]->zones[0];
}

using network_rig::crossfadeFactor;

/** The reverberation time of a stereo impulse response: the slope of its level in 50 ms
    windows from 0.2 s on, extended to -60 dB.
*/
double measureRt60 (const std::vector<float>& lr, size_t length)
{
    // The cast comes first, so this is an integer division: 44100 / 20 gives windows of 2205
    // samples.
    const auto window = (size_t) sampleRate / 20;
    // Running sums for a least-squares line through the points (window centre in seconds, level in
    // dB).
    double sx = 0, sy = 0, sxy = 0, sxx = 0, n = 0;

    // Skipping the first 0.2 s keeps the direct sound and the early build-up out of the fit. A
    // window that would run past the end is dropped. The fit needs two windows or more, as a
    // single point makes its denominator zero.
    for (auto start = (size_t) sampleRate / 5; start + window <= length; start += window)
    {
        double e = 0.0;

        // The right channel follows the left in one vector, so its samples start at the offset
        // length. Adding both energies gives one level per window.
        for (auto i = start; i < start + window; ++i)
            e += (double) lr[i] * lr[i] + (double) lr[length + i] * lr[length + i];

        // The window must hold some energy, since the logarithm of zero would turn the whole fit
        // into infinities or NaN.
        const auto x = (double) (start + window / 2) / sampleRate, y = 10.0 * std::log10 (e);
        sx += x; sy += y; sxy += x * y; sxx += x * x; n += 1.0;
    }

    // The slope is in dB per second and negative for a dying tail. At -23.4375 dB/s the time to
    // fall by 60 dB is -60 / -23.4375 = 2.56 s.
    const auto slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return -60.0 / slope;
}

TEST (ReverbPlate, TheDefaultsReachTheReverbAndThePanners)
{
    auto p = std::make_unique<Plate>();
    p->prepare (makeSpecs (512));
    p->reset();
    // The pre-delay control moves while blocks are rendered, so a block runs before the controls
    // are read.
    render (*p, std::vector<float> (512), std::vector<float> (512), 512);

    // The default decay of 32 gives 8 s * 0.32 = 2.56 s, and the same value must reach the mid and
    // the low control.
    EXPECT_NEAR (control (*p, 3), 2.56f, 1e-6f);            // Mid RT60
    EXPECT_NEAR (control (*p, 2), 2.56f, 1e-6f);            // Low RT60
    EXPECT_NEAR (control (*p, 4), 1500.0f + 22020.0f * 0.34f, 1e-2f);
    // Both controls come from the default brightness of 42, cut to whole numbers: 40 + 2460 * 0.42
    // = 1073.2 gives 1073, and 160 + 9840 * 0.42 = 4292.8 gives 4292.
    EXPECT_EQ (control (*p, 5), 1073.0f);
    EXPECT_EQ (control (*p, 7), 4292.0f);
    EXPECT_EQ (control (*p, 6), 0.0f);
    EXPECT_EQ (control (*p, 8), 0.0f);
    EXPECT_EQ (control (*p, 0), 24.0f);                     // In Delay
    EXPECT_EQ (control (*p, 1), 581.0f);                    // LF X
    EXPECT_EQ (control (*p, 9), -1.0f);                     // reverberation only
    EXPECT_EQ (control (*p, 10), 1.04308e-6f);

    // the crossfade at 50: equal power on both sides
    EXPECT_NEAR (p->getDryGain().getTargetFactor(), crossfadeFactor (std::sqrt (0.5)), 1e-6f);
    EXPECT_NEAR (p->getWetGain().getTargetFactor(), crossfadeFactor (std::sqrt (0.5)), 1e-6f);
}

// The network is never prepared here, so this also shows that a knob reaches its control, and a
// gain its target, without any rendering.
TEST (ReverbPlate, EachParameterReachesItsControlThroughItsLaw)
{
    auto p = std::make_unique<Plate>();

    // A knob setting, the index of one control it drives, and the value that control must then
    // hold. A knob with two controls has rows for both.
    struct Case { int parameter; double value; int control; double expected; };

    using network_laws::stepped;

    // The expected values restate the laws. For KnbBrightness at 33.3, control 5 gets 40 + 819.18
    // = 859.18, stepped to 859, and control 7 gets 160 + 3276.72 = 3436.72, stepped to 3436.
    // KnbLevel runs through a 0 to 1 position first: 2 dB is 17/30 of the range from -15 to 15.
    const Case cases[] = {
        { Plate::KnbDecay, 0.0, 3, 0.0 },
        { Plate::KnbDecay, 100.0, 2, 8.0 },
        { Plate::KnbDecay, 62.5, 3, 5.0 },
        { Plate::KnbDamp, 100.0, 4, 23520.0 },
        { Plate::KnbDamp, 10.0, 4, 1500.0 + 2202.0 },
        { Plate::KnbBrightness, 0.0, 5, 40.0 },
        { Plate::KnbBrightness, 100.0, 7, 10000.0 },
        { Plate::KnbBrightness, 33.3, 5, stepped (40.0 + 2460.0 * 0.333, 1.0) },
        { Plate::KnbBrightness, 33.3, 7, stepped (160.0 + 9840.0 * 0.333, 1.0) },
        { Plate::KnbLevel, 2.0, 6, stepped (-15.0 + 30.0 * (17.0 / 30.0), 0.1) },
        { Plate::KnbLevel, 2.0, 8, stepped (-15.0 + 30.0 * (17.0 / 30.0), 0.1) },
        { Plate::KnbLevel, -15.0, 8, stepped (-15.0, 0.1) },
        { Plate::KnbLevel, 0.0, 6, 0.0 },
    };

    for (const auto& c : cases)
    {
        p->setParameter (c.parameter, c.value);
        EXPECT_FLOAT_EQ (control (*p, c.control), (float) c.expected) << c.parameter << " " << c.value;
    }

    // the step loses one step on an exact multiple: 2 dB becomes 1.9
    p->setParameter (Plate::KnbLevel, 2.0);
    EXPECT_NEAR (control (*p, 6), 1.9f, 1e-5f);
    p->setParameter (Plate::KnbLevel, -15.0);
    // The lost step goes toward zero, so the lower end of the range comes out as -14.9 and not
    // -15.1.
    EXPECT_NEAR (control (*p, 6), -14.9f, 1e-5f);

    for (const auto x : { 0.0, 25.0, 100.0 })
    {
        p->setParameter (Plate::KnbDryWet, x);
        // The square roots make the two powers add up to one: at 25 the dry side is sqrt (0.75) =
        // 0.866 and the wet side 0.5, before crossfadeFactor turns them into gains.
        EXPECT_NEAR (p->getDryGain().getTargetFactor(), crossfadeFactor (std::sqrt (1.0 - x / 100.0)), 1e-6f) << x;
        EXPECT_NEAR (p->getWetGain().getTargetFactor(), crossfadeFactor (std::sqrt (x / 100.0)), 1e-6f) << x;
    }
}

TEST (ReverbPlate, APreDelayJumpGlidesOverOneHundredMilliseconds)
{
    auto p = std::make_unique<Plate>();
    // Blocks of 441 samples last 10 ms at 44.1 kHz, which lets the loops below count time in
    // blocks.
    p->prepare (makeSpecs (441));
    p->reset();
    std::vector<float> silence (441);
    render (*p, silence, silence, 441);
    ASSERT_EQ (control (*p, 0), 24.0f);

    p->setParameter (Plate::KnbDelay, 84.0);

    // one 10 ms block after another: halfway after 50 ms, there after 100 ms
    for (int b = 0; b < 5; ++b)
        render (*p, silence, silence, 441);

    // A straight glide from 24 to 84 stands at 54 after half its time, and the bounds allow 20
    // either way. A jump would break the upper bound, and a control that stays put the lower one.
    EXPECT_GT (control (*p, 0), 34.0f);
    EXPECT_LT (control (*p, 0), 74.0f);

    // Six more blocks make eleven, one beyond the 100 ms, so the glide has ended and the control
    // must hold its target.
    for (int b = 0; b < 6; ++b)
        render (*p, silence, silence, 441);

    EXPECT_FLOAT_EQ (control (*p, 0), 84.0f);
}

TEST (ReverbPlate, ItsDecayFollowsTheDecayParameter)
{
    double previous = 0.0;

    for (const auto decay : { 12.5, 25.0, 50.0 })
    {
        auto p = std::make_unique<Plate>();
        // Fully wet, with KnbDamp fixed at its top value for each run, so KnbDecay is what differs
        // between the measurements.
        p->setParameter (Plate::KnbDryWet, 100.0);
        p->setParameter (Plate::KnbDecay, decay);
        p->setParameter (Plate::KnbDamp, 100.0);
        p->prepare (makeSpecs (512));
        p->reset();

        const auto expected = 8.0 * decay / 100.0;
        // The render grows with the expected time: a decay of 12.5 means 1 s, rendered for 1.25 s,
        // which gives measureRt60 21 windows after the 0.2 s it skips.
        const auto length = (size_t) (sampleRate * (expected * 0.75 + 0.5));
        std::vector<float> l (length), r (length);
        l[0] = r[0] = 1.0f;
        const auto out = render (*p, l, r, 512);
        const auto measured = measureRt60 (out, length);
        EXPECT_NEAR (measured, expected, 0.15 * expected) << "decay " << decay;
        // The expected times double (1, 2, 4 s), so each measurement must clearly exceed the one
        // before; the first is compared with zero.
        EXPECT_GT (measured, previous * 1.5);
        previous = measured;
    }
}

TEST (ReverbPlate, DryOnlyPassesTheInputAndFramesCarryNoReverberation)
{
    auto p = std::make_unique<Plate>();
    p->setParameter (Plate::KnbDryWet, 0.0);
    p->prepare (makeSpecs (64));    // no reset: that would fade the wet gain out from 0 dB

    std::vector<float> l (4096), r (4096);
    // A fixed seed gives the same noise on every run.
    juce::Random rng (3);

    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = rng.nextFloat() - 0.5f;
        r[i] = rng.nextFloat() - 0.5f;
    }

    const auto out = render (*p, l, r, 64);

    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_FLOAT_EQ (out[i], l[i]) << i;
        ASSERT_FLOAT_EQ (out[l.size() + i], r[i]) << i;
    }

    // frame by frame the reverb passes: an impulse leaves no tail
    auto q = std::make_unique<Plate>();
    q->setParameter (Plate::KnbDryWet, 100.0);
    q->prepare (makeSpecs (1));
    q->reset();

    // The first frame must come through, or the zeros checked below would prove nothing.
    float fl = 1.0f, fr = 1.0f;
    q->processStereoFrame (fl, fr);
    EXPECT_GT (std::abs (fl) + std::abs (fr), 0.1f);

    // 20000 frames are about 0.45 s, far beyond the default pre-delay of 24 ms, so a reverberation
    // that ran in frames would show up in this span.
    for (int i = 0; i < 20000; ++i)
    {
        fl = fr = 0.0f;
        q->processStereoFrame (fl, fr);
        ASSERT_EQ (fl, 0.0f) << i;
        ASSERT_EQ (fr, 0.0f) << i;
    }
}

TEST (ReverbPlate, TheRegistryCreatesItByIdWithItsSevenParameters)
{
    const auto f = project::createProjectFactory();
    ASSERT_EQ (f->getId (32), "ReverbPlate");

    lattix::OpaqueNode mono, poly;
    ASSERT_TRUE (f->initOpaqueNode (&mono, 32, false));
    ASSERT_TRUE (f->initOpaqueNode (&poly, 32, true));

    ASSERT_NO_FATAL_FAILURE (network_rig::expectParameters (mono.createParameters(), { { "KnbDryWet", 50 }, { "KnbDecay", 32 }, { "KnbDamp", 34 }, { "KnbDelay", 24 }, { "KnbSpread", 72 }, { "KnbBrightness", 42 }, { "KnbLevel", 0 } }));

    EXPECT_EQ (poly.createParameters().size(), 7);

    // The plate needs two channels. FAIL returns from the test if prepare accepts one, and the
    // catch checks that the error carries both counts.
    try
    {
        mono.prepare (makeSpecs (64, 1));
        FAIL() << "one channel prepared";
    }
    catch (const lattix::Error& e)
    {
        EXPECT_EQ (e.code, (uint32_t) lattix::Error::ChannelMismatch);
        EXPECT_EQ (e.expected, 2);
        EXPECT_EQ (e.actual, 1);
    }

    // The refusal must not spoil the node: the same one still prepares with the default channel
    // count.
    EXPECT_NO_THROW (mono.prepare (makeSpecs (64)));
    network_rig::expectAVoiceRefused (poly);
}

} // namespace reverb_plate_network_tests

namespace orvo
{
using namespace reverb_plate_network_tests;

TEST (ReverbPlate, ANetworkCreatesItByItsProjectPath)
{
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate ("net");
    FrontendHostFactory f (network);

    lattix::NodeBase::Ptr node = f.createNode (nettest::makeNode ("project.ReverbPlate", "plate"), false);
    ASSERT_NE (node, nullptr);

    for (const auto* name : { "KnbDryWet", "KnbDecay", "KnbDamp", "KnbDelay", "KnbSpread", "KnbBrightness", "KnbLevel" })
        EXPECT_NE (node->getParameterFromName (name), nullptr) << name;
}

TEST (ReverbPlate, TheMasterEffectHostRunsItAndItsTailOutlastsTheInput)
{
    project::Factory::registerAsCompiledNetworkFactory();

    {
        // The inner scope destroys the effect and its controller before the factory is withdrawn
        // below.
        testing::TestMainController mc;
        HardcodedMasterFX fx (&mc, "Plate");
        fx.prepareToPlay (44100.0, 512);
        ASSERT_TRUE (fx.setEffect ("ReverbPlate", true));
        ASSERT_EQ (fx.getNumNetworkParameters(), 7);

        fx.setHardcodedAttribute (Plate::KnbDryWet, 100.0f);
        EXPECT_EQ (fx.getHardcodedAttribute (Plate::KnbDryWet), 100.0f);

        juce::AudioSampleBuffer buffer (2, 512);
        double tail = 0.0;

        for (int b = 0; b < 40; ++b)
        {
            // The effect writes into this buffer, so it is cleared each time; otherwise the last
            // output would be fed back as input.
            buffer.clear();

            if (b == 0)
                buffer.setSample (0, 0, 1.0f), buffer.setSample (1, 0, 1.0f);

            fx.applyEffect (buffer, 0, 512);

            // Blocks 20 to 39 start 20 * 512 = 10240 samples, about 0.23 s, after the impulse.
            if (b >= 20)
                tail += buffer.getRMSLevel (0, 0, 512) + buffer.getRMSLevel (1, 0, 512);
        }

        // a quarter of a second after the impulse the plate still sounds
        EXPECT_GT (tail, 1e-5);
    }

    lattix::dll::FactoryBase::registerCompiledNetworkFactory (nullptr);
}
} // namespace orvo

namespace reverb_plate_network_tests
{
TEST (ReverbPlate, EachDescriptionsCallbackRunsItsParametersWholePath)
{
    auto p = std::make_unique<Plate>();
    lattix::parameter::data::List list;
    p->describeParameters (list);
    ASSERT_EQ (list.size(), 7);

    // The description list is indexed by the knob constants, so its order must match theirs.
    list.getReference (Plate::KnbDecay).callback.call (50.0);
    EXPECT_FLOAT_EQ (control (*p, 3), 4.0f);
    EXPECT_FLOAT_EQ (control (*p, 2), 4.0f);

    list.getReference (Plate::KnbBrightness).callback.call (100.0);
    EXPECT_EQ (control (*p, 5), 2500.0f);
    EXPECT_EQ (control (*p, 7), 10000.0f);

    list.getReference (Plate::KnbDryWet).callback.call (100.0);
    EXPECT_EQ (p->getDryGain().getTargetFactor(), 0.0f);       // -100 dB is silence
    EXPECT_FLOAT_EQ (p->getWetGain().getTargetFactor(), 1.0f);
}

TEST (ReverbPlate, DestroyingItTellsEditorsThatItsControlNodesAreGone)
{
    auto p = std::make_unique<Plate>();
    const juce::WeakReference<lattix::mothernode> fader (&p->getMixFader());
    ASSERT_NE (fader.get(), nullptr);

    // This resets the pointer and so destroys the network, unlike p->reset(), which resets its
    // playing state. The weak reference must then read null.
    p.reset();
    EXPECT_EQ (fader.get(), nullptr);

    // the registry's node runs the same destructor when its holder takes a new node
    const auto f = project::createProjectFactory();
    lattix::OpaqueNode holder;
    ASSERT_TRUE (f->initOpaqueNode (&holder, 32, false));
    ASSERT_TRUE (f->initOpaqueNode (&holder, 21, false));
    EXPECT_EQ (holder.createParameters().size(), 7);
}
} // namespace reverb_plate_network_tests

namespace reverb_plate_network_tests
{
TEST (ReverbPlate, AMinuteOfSilenceAfterALoudSoundEndsSilentAndNoSlower)
{
    // A decay of 100 is the longest, 8 s, so a minute covers 7.5 decay times.
    network_rig::expectAMinuteOfSilenceEndsSilentAndNoSlower<Plate> ({ { Plate::KnbDryWet, 100.0 }, { Plate::KnbDecay, 100.0 } }, { 1e-10f });
}
} // namespace reverb_plate_network_tests
