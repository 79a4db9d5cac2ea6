#include "lattix/core/OpaqueNode.h"
#include "lattix/core/hosts/HardcodedMasterFX.h"
#include "lattix/nodes/project/FrontendHostFactory.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/support/TestMainController.h"
#include "lattix/nodes/project/ProjectFactory.h"
#include "lattix/nodes/project/networks/Grains.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

// a named namespace: the suite's sources are compiled together
namespace grains_network_tests
{
using Grains = Grains_impl::instance<1>;
constexpr double sampleRate = 44100.0;

enum Control { size, position, pitch, scatter, density, width };

float control (Grains& n, int index)
{
    return *n.getGranulator().ui.parameters[(size_t) index]->zones[0];
}

lattix::NodeSpecs makeSpecs (int blockSize, int numChannels = 2)
{
    lattix::NodeSpecs specs;
    specs.sampleRate = sampleRate;
    specs.blockSize = blockSize;
    specs.numChannels = numChannels;
    return specs;
}

template <typename N>
std::vector<float> render (N& n, std::vector<float> l, std::vector<float> r, int blockSize)
{
    for (size_t pos = 0; pos < l.size(); pos += (size_t) blockSize)
    {
        float* ch[2] = { l.data() + pos, r.data() + pos };
        lattix::BlockData d;
        d.channels = ch;
        d.numChannels = 2;
        d.numSamples = (int) juce::jmin ((size_t) blockSize, l.size() - pos);
        n.process (d);
    }

    l.insert (l.end(), r.begin(), r.end());
    return l;
}

// the gain factor the equal-power crossfade gives a level through the decibel range
float crossfadeFactor (double level)
{
    const auto db = -100.0 + 100.0 * std::exp (std::log (level) / 5.42227);
    return db > -100.0 ? (float) std::pow (10.0, db * 0.05) : 0.0f;
}

TEST (Grains, EachKnobReachesItsControlUnchanged)
{
    auto n = std::make_unique<Grains>();

    // the defaults: the two oddly named knobs are the pitch and the width
    EXPECT_EQ (control (*n, position), 280.0f);
    EXPECT_EQ (control (*n, size), 31.0f);
    EXPECT_EQ (control (*n, scatter), 25.0f);
    EXPECT_EQ (control (*n, pitch), 0.0f);
    EXPECT_EQ (control (*n, width), 75.0f);
    EXPECT_EQ (control (*n, density), 75.0f);

    struct Case { int parameter; double value; int control; };

    // no conversion and no clamping before the effect computes
    const Case cases[] = {
        { Grains::KnbTimeFree, 20.0, position }, { Grains::KnbTimeFree, 2000.0, position },
        { Grains::KnbSize, 64.5, size }, { Grains::KnbProbability, 3.0, scatter },
        { Grains::KnbTimeSync, -12.0, pitch }, { Grains::KnbTimeSync, 7.0, pitch },
        { Grains::BtnTempoSync, 10.0, width }, { Grains::KnbDensity, 99.0, density },
    };

    for (const auto& c : cases)
    {
        n->setParameter (c.parameter, c.value);
        EXPECT_EQ (control (*n, c.control), (float) c.value) << c.parameter;
    }

    // the mix takes no step
    for (const auto x : { 0.0, 32.0, 58.0, 99.99, 100.0 })
    {
        n->setParameter (Grains::KnbDryWet, x);
        EXPECT_NEAR (n->getDryGain().getTargetFactor(), crossfadeFactor (std::sqrt (1.0 - x / 100.0)), 1e-6f) << x;
        EXPECT_NEAR (n->getWetGain().getTargetFactor(), crossfadeFactor (std::sqrt (x / 100.0)), 1e-6f) << x;
    }

    n->setParameter (Grains::KnbDryWet, 32.0);
    EXPECT_NEAR (20.0 * std::log10 (n->getDryGain().getTargetFactor()), -3.49, 0.01);
    EXPECT_NEAR (20.0 * std::log10 (n->getWetGain().getTargetFactor()), -9.97, 0.01);
}

TEST (Grains, ItIsTheGranulatorMixedAtEqualPowerAtEveryBlockSize)
{
    const auto length = (size_t) sampleRate;
    const auto at = (size_t) sampleRate / 4;
    std::vector<float> l (length), r (length);
    juce::Random rng (11);

    for (size_t i = at; i < at + 20000; ++i)
    {
        l[i] = 0.5f * std::sin ((float) i * 0.05f);
        r[i] = rng.nextFloat() - 0.5f;
    }

    struct Setting { double dryWet, position, pitch; };

    for (const auto& s : { Setting { 32.0, 280.0, 0.0 }, Setting { 80.0, 20.0, 7.0 } })
    {
        // the model: the effect alone, the wet factor after it, plus the dry
        auto fx = std::make_unique<Grains_impl::Granulator>();
        const double controls[] = { 31.0, s.position, s.pitch, 25.0, 75.0, 75.0 };

        for (size_t i = 0; i < 6; ++i)
            fx->ui.parameters[i]->setValue (controls[i]);

        fx->prepare (makeSpecs (512));
        fx->reset();
        auto expected = render (*fx, l, r, 512);

        const auto c = s.dryWet / 100.0;
        const auto dry = crossfadeFactor (std::sqrt (1.0 - c)), wet = crossfadeFactor (std::sqrt (c));
        double energy = 0.0;

        for (size_t i = 0; i < length; ++i)
        {
            energy += (double) expected[i] * expected[i] + (double) expected[length + i] * expected[length + i];
            expected[i] = dry * l[i] + wet * expected[i];
            expected[length + i] = dry * r[i] + wet * expected[length + i];
        }

        ASSERT_GT (energy, 1.0);

        for (const auto blockSize : { 1, 3, 64, 512, 4096 })
        {
            auto n = std::make_unique<Grains>();
            n->setParameter (Grains::KnbDryWet, s.dryWet);
            n->setParameter (Grains::KnbTimeFree, s.position);
            n->setParameter (Grains::KnbTimeSync, s.pitch);
            n->prepare (makeSpecs (blockSize));
            n->reset();
            const auto out = render (*n, l, r, blockSize);
            double error = 0.0;

            for (size_t i = at; i < length; ++i)
            {
                const auto dl = (double) out[i] - expected[i], dr = (double) out[length + i] - expected[length + i];
                error += dl * dl + dr * dr;
            }

            EXPECT_LT (error, 1e-9 * energy) << "mix " << s.dryWet << " block " << blockSize;
        }
    }
}

TEST (Grains, FullyWetSilencesTheDryAndFramesCarryNoGrains)
{
    auto n = std::make_unique<Grains>();
    n->setParameter (Grains::KnbDryWet, 100.0);
    EXPECT_EQ (n->getDryGain().getTargetFactor(), 0.0f);
    EXPECT_EQ (n->getWetGain().getTargetFactor(), 1.0f);

    auto q = std::make_unique<Grains>();
    q->prepare (makeSpecs (1));
    q->reset();

    for (int i = 0; i < 2000; ++i)
    {
        float fl = 0.0f, fr = 0.0f;
        q->processStereoFrame (fl, fr);
    }

    const auto sum = crossfadeFactor (std::sqrt (0.68)) + crossfadeFactor (std::sqrt (0.32));
    EXPECT_NEAR (sum, 0.986f, 1e-3f);

    for (int i = 0; i < 20000; ++i)
    {
        float fl = 0.5f * std::sin ((float) i * 0.01f), fr = -0.25f;
        const auto inL = fl, inR = fr;
        q->processStereoFrame (fl, fr);
        ASSERT_NEAR (fl, inL * sum, 1e-6f) << i;
        ASSERT_NEAR (fr, inR * sum, 1e-6f) << i;
    }
}

int findIndex (const lattix::dll::FactoryBase& f, const char* id)
{
    for (int i = 0; i < f.getNumNodes(); ++i)
        if (f.getId (i) == id)
            return i;

    return -1;
}

TEST (Grains, TheRegistryCreatesItByIdAndRefusesAVoiceAndOneChannel)
{
    const auto f = project::createProjectFactory();
    const auto index = findIndex (*f, "Grains");
    ASSERT_GE (index, 0);

    lattix::OpaqueNode mono, poly;
    ASSERT_TRUE (f->initOpaqueNode (&mono, index, false));
    ASSERT_TRUE (f->initOpaqueNode (&poly, index, true));

    const auto parameters = mono.createParameters();
    ASSERT_EQ (parameters.size(), 7);

    const char* names[] = { "KnbDryWet", "KnbTimeFree", "KnbSize", "KnbProbability", "KnbTimeSync", "BtnTempoSync", "KnbDensity" };
    const double defaults[] = { 32, 280, 31, 25, 0, 75, 75 };

    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (parameters[i].id, names[i]);
        EXPECT_EQ (parameters[i].defaultValue, defaults[i]);
    }

    try
    {
        mono.prepare (makeSpecs (64, 1));
        FAIL() << "one channel prepared";
    }
    catch (const lattix::Error& e)
    {
        EXPECT_EQ (e.code, (uint32_t) lattix::Error::ChannelMismatch);
    }

    EXPECT_NO_THROW (mono.prepare (makeSpecs (64)));

    try
    {
        poly.prepare (makeSpecs (64));
        FAIL() << "the polyphonic form prepared";
    }
    catch (const lattix::Error& e)
    {
        EXPECT_EQ (e.code, (uint32_t) lattix::Error::IllegalPolyphony);
    }
}

TEST (Grains, AMinuteOfSilenceAfterALoudSoundEndsSilentAndNoSlower)
{
    auto n = std::make_unique<Grains>();
    n->setParameter (Grains::KnbDryWet, 100.0);
    n->setParameter (Grains::KnbDensity, 100.0);
    n->prepare (makeSpecs (512));
    n->reset();

    std::vector<float> l (512), r (512);
    juce::Random rng (5);
    float* ch[2] = { l.data(), r.data() };
    lattix::BlockData d;
    d.channels = ch;
    d.numChannels = 2;
    d.numSamples = 512;

    const auto blocksPerSecond = (int) (sampleRate / 512.0);

    for (int b = 0; b < blocksPerSecond; ++b)
    {
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = r[i] = rng.nextFloat() * 2.0f - 1.0f;

        n->process (d);
    }

    std::vector<double> seconds;
    float lastPeak = 0.0f;

    for (int s = 0; s < 60; ++s)
    {
        const auto start = std::clock();
        lastPeak = 0.0f;

        for (int b = 0; b < blocksPerSecond; ++b)
        {
            std::fill (l.begin(), l.end(), 0.0f);
            std::fill (r.begin(), r.end(), 0.0f);
            n->process (d);

            for (size_t i = 0; i < l.size(); ++i)
                lastPeak = juce::jmax (lastPeak, std::abs (l[i]), std::abs (r[i]));
        }

        seconds.push_back ((double) (std::clock() - start));
    }

    EXPECT_LT (lastPeak, 1e-6f);
    EXPECT_LT (seconds.back(), 2.0 * seconds.front() + 0.02 * CLOCKS_PER_SEC);
}
} // namespace grains_network_tests

namespace orvo
{
TEST (Grains, ANetworkAndTheMasterEffectHostCreateIt)
{
    {
        nettest::TestNetworkHolder holder;
        auto* network = holder.getOrCreate ("net");
        FrontendHostFactory f (network);
        lattix::NodeBase::Ptr node = f.createNode (nettest::makeNode ("project.Grains", "grains"), false);
        ASSERT_NE (node, nullptr);
        EXPECT_NE (node->getParameterFromName ("KnbDensity"), nullptr);
    }

    project::Factory::registerAsCompiledNetworkFactory();

    {
        testing::TestMainController mc;
        HardcodedMasterFX fx (&mc, "Grains");
        fx.prepareToPlay (44100.0, 512);
        ASSERT_TRUE (fx.setEffect ("Grains", true));
        ASSERT_EQ (fx.getNumNetworkParameters(), 7);
    }

    lattix::dll::FactoryBase::registerCompiledNetworkFactory (nullptr);
}
} // namespace orvo
