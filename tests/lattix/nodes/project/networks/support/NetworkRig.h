#pragma once

#include "lattix/core/Error.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/OpaqueNode.h"
#include "lattix/core/VoiceIndexHandler.h"
#include "lattix/core/hosts/HardcodedMasterFX.h"
#include "lattix/nodes/project/FrontendHostFactory.h"
#include "lattix/nodes/project/ProjectFactory.h"
#include "engine/modules/stretch/DllBoundaryTempoSyncer.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

/** The set-up the compiled networks' tests share: specs at their rate, block rendering, the
    registry's checks, a minute of silence after a loud sound, the note-on of the LFO networks
    and the two hosts that create a network by its name. What differs between networks (ids,
    parameter tables, settings, bounds) comes in as arguments.
*/
namespace network_rig
{
constexpr double sampleRate = 44100.0;

//==============================================================================
/** The host's clock as the network's specs carry it. */
struct Host
{
    explicit Host (double bpm)
    {
        syncer.onTempoChange (bpm);
        handler.setTempoSyncer (&syncer);
    }

    kurn::Types::DllBoundaryTempoSyncer syncer;
    lattix::VoiceIndexHandler handler { false };
};

inline lattix::PrepareSpecs makeSpecs (int blockSize, int numChannels = 2, Host* host = nullptr, double rate = sampleRate)
{
    lattix::PrepareSpecs specs;
    specs.sampleRate = rate;
    specs.blockSize = blockSize;
    specs.numChannels = numChannels;
    specs.voiceIndex = host != nullptr ? &host->handler : nullptr;
    return specs;
}

/** Runs left and right through the node in blocks of blockSize; returns the left output
    followed by the right one.
*/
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

/** Runs left and right through the node in place, in blocks of blockSize. */
template <typename N>
void renderInPlace (N& n, std::vector<float>& l, std::vector<float>& r, int blockSize)
{
    for (size_t pos = 0; pos < l.size(); pos += (size_t) blockSize)
    {
        float* ch[2] = { l.data() + pos, r.data() + pos };
        lattix::BlockData d { ch, nullptr, (int) std::min ((size_t) blockSize, l.size() - pos), 0, 2 };
        n.process (d);
    }
}

/** The gain factor the equal-power crossfade gives a level through the decibel range (skew
    5.42227); 0 at -100 dB.
*/
inline float crossfadeFactor (double level)
{
    const auto db = -100.0 + 100.0 * std::exp (std::log (level) / 5.42227);
    return db > -100.0 ? (float) std::pow (10.0, db * 0.05) : 0.0f;
}

/** The model of a network whose effect sits behind the wet gain of the equal-power crossfade at
    dryWet (in percent), beside the dry input at the dry gain: the effect renders the input at
    the wet factor in 512-sample blocks, and the dry input is added. energy receives the
    effect's part of it (left then right).
*/
template <typename Fx>
std::vector<float> effectBehindTheWetGain (Fx& fx, const std::vector<float>& l, const std::vector<float>& r, double dryWet, double& energy)
{
    const auto length = l.size();
    const auto c = dryWet / 100.0;
    const auto dry = crossfadeFactor (std::sqrt (1.0 - c)), wet = crossfadeFactor (std::sqrt (c));
    auto wl = l, wr = r;

    for (size_t i = 0; i < length; ++i)
    {
        wl[i] *= wet;
        wr[i] *= wet;
    }

    auto expected = render (fx, wl, wr, 512);
    energy = 0.0;

    for (size_t i = 0; i < length; ++i)
    {
        energy += (double) expected[i] * expected[i] + (double) expected[length + i] * expected[length + i];
        expected[i] += dry * l[i];
        expected[length + i] += dry * r[i];
    }

    return expected;
}

//==============================================================================
/** The registry's index of the node with this id, or -1. */
inline int findIndex (const lattix::dll::FactoryBase& f, const char* id)
{
    for (int i = 0; i < f.getNumNodes(); ++i)
        if (f.getId (i) == id)
            return i;

    return -1;
}

/** A network the project's registry creates by its id, in its monophonic form and, on
    request, its polyphonic one. The registry outlives both.
*/
struct RegistryNode
{
    /** Fails (fatally) unless the id is found and each form is created. */
    void create (const char* id, bool withPolyphonicForm = true)
    {
        const auto index = findIndex (*factory, id);
        ASSERT_GE (index, 0);
        ASSERT_TRUE (factory->initOpaqueNode (&mono, index, false));

        if (withPolyphonicForm)
        {
            ASSERT_TRUE (factory->initOpaqueNode (&poly, index, true));
        }
    }

    std::unique_ptr<lattix::dll::FactoryBase> factory = project::createProjectFactory();
    lattix::OpaqueNode mono, poly;
};

/** A parameter as the registry describes it. */
struct Parameter
{
    const char* id;
    double defaultValue;
};

/** The parameters in their order with their defaults; fails fatally on another count. */
inline void expectParameters (const lattix::parameter::data::List& parameters, const std::vector<Parameter>& expected)
{
    ASSERT_EQ (parameters.size(), (int) expected.size());

    for (int i = 0; i < (int) expected.size(); ++i)
    {
        EXPECT_EQ (parameters[i].id, expected[(size_t) i].id);
        EXPECT_EQ (parameters[i].defaultValue, expected[(size_t) i].defaultValue) << expected[(size_t) i].id;
    }
}

/** Preparing with one channel throws ChannelMismatch. */
inline void expectOneChannelRefused (lattix::OpaqueNode& node)
{
    try
    {
        node.prepare (makeSpecs (64, 1));
        FAIL() << "one channel prepared";
    }
    catch (const lattix::Error& e)
    {
        EXPECT_EQ (e.code, (uint32_t) lattix::Error::ChannelMismatch);
    }
}

/** Preparing the polyphonic form throws IllegalPolyphony. */
inline void expectAVoiceRefused (lattix::OpaqueNode& poly)
{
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

/** What the registry holds of a stereo network that has no polyphonic form. */
struct RegistryEntry
{
    const char* id;
    std::vector<Parameter> parameters;
    bool refusesOneChannel;
};

/** The registry creates the network by its id in both forms with its parameters; the
    monophonic form prepares at two channels (and refuses one where the entry says so), the
    polyphonic form refuses to prepare. alsoCheck runs on the monophonic form after its
    parameters.
*/
inline void expectTheRegistryCreatesIt (const RegistryEntry& entry, const std::function<void (lattix::OpaqueNode&)>& alsoCheck = {})
{
    RegistryNode node;
    ASSERT_NO_FATAL_FAILURE (node.create (entry.id));
    ASSERT_NO_FATAL_FAILURE (expectParameters (node.mono.createParameters(), entry.parameters));

    if (alsoCheck)
        alsoCheck (node.mono);

    if (entry.refusesOneChannel)
        expectOneChannelRefused (node.mono);

    EXPECT_NO_THROW (node.mono.prepare (makeSpecs (64)));
    expectAVoiceRefused (node.poly);
}

/** The registry's check of the effects that say only that they throw: the parameter count,
    a refused voice and a refused single channel, then a plain stereo prepare.
*/
inline void expectTheRegistryCreatesItAndItRefusesAVoice (const char* id, int numParameters, bool checkCanBeSuspended)
{
    RegistryNode node;
    ASSERT_NO_FATAL_FAILURE (node.create (id));

    if (checkCanBeSuspended)
    {
        EXPECT_TRUE (node.mono.canBeSuspended);
    }

    EXPECT_EQ (node.mono.createParameters().size(), numParameters);
    EXPECT_THROW (node.poly.prepare (makeSpecs (64)), lattix::Error);
    EXPECT_THROW (node.mono.prepare (makeSpecs (64, 1)), lattix::Error);
    node.mono.prepare (makeSpecs (64));
}

//==============================================================================
/** A parameter index and the value it is set to. */
struct Setting
{
    int parameter;
    double value;
};

/** How a loud sound is played before the minute of silence. */
struct LoudSound
{
    /** Fills block number b of the loud sound. */
    std::function<void (int b, std::vector<float>& l, std::vector<float>& r)> fill;
    int numBlocks;

    /** A second of full-scale noise, the same on both sides. */
    static LoudSound noise (int seed)
    {
        auto rng = std::make_shared<juce::Random> (seed);

        return { [rng] (int, std::vector<float>& l, std::vector<float>& r)
                 {
                     for (size_t i = 0; i < l.size(); ++i)
                         l[i] = r[i] = rng->nextFloat() * 2.0f - 1.0f;
                 },
                 (int) (sampleRate / 512.0) };
    }
};

/** What the minute of silence is checked for. */
struct SilenceCheck
{
    float lastSecondBound = 1e-6f;
    LoudSound loud = LoudSound::noise (5);

    /** A block of silence from the cleared state must come out as exact zeros first. */
    bool silenceGivesSilence = false;
};

/** Plays the loud sound through a prepared network in 512-sample blocks, then a minute of
    silence: the last second must peak below the bound and take no more than twice the CPU
    time of the first (and 20 ms). The denormal flag is left as it is, as a host that does not
    set it would run the network.
*/
template <typename N>
void expectAMinuteOfSilenceEndsSilentAndNoSlower (N& n, const SilenceCheck& check = {})
{
    std::vector<float> l (512, 0.0f), r (512, 0.0f);

    if (check.silenceGivesSilence)
    {
        renderInPlace (n, l, r, 512);

        for (size_t i = 0; i < l.size(); ++i)
        {
            ASSERT_EQ (l[i], 0.0f);
            ASSERT_EQ (r[i], 0.0f);
        }
    }

    float* ch[2] = { l.data(), r.data() };
    lattix::BlockData d { ch, nullptr, 512, 0, 2 };

    for (int b = 0; b < check.loud.numBlocks; ++b)
    {
        check.loud.fill (b, l, r);
        n.process (d);
    }

    const auto blocksPerSecond = (int) (sampleRate / 512.0);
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
            n.process (d);

            for (size_t i = 0; i < l.size(); ++i)
                lastPeak = juce::jmax (lastPeak, std::abs (l[i]), std::abs (r[i]));
        }

        seconds.push_back ((double) (std::clock() - start));
    }

    EXPECT_LT (lastPeak, check.lastSecondBound);
    EXPECT_LT (seconds.back(), 2.0 * seconds.front() + 0.02 * CLOCKS_PER_SEC);
}

/** The same for a new network with these settings, prepared at 512-sample blocks and reset. */
template <typename N>
void expectAMinuteOfSilenceEndsSilentAndNoSlower (std::initializer_list<Setting> settings, const SilenceCheck& check = {})
{
    auto n = std::make_unique<N>();

    for (const auto& s : settings)
        n->setParameter (s.parameter, s.value);

    n->prepare (makeSpecs (512));
    n->reset();
    expectAMinuteOfSilenceEndsSilentAndNoSlower (*n, check);
}

//==============================================================================
/** The squared error of both channels of a render (left then right) against the expected
    one, from sample `from` on.
*/
inline double squaredError (const std::vector<float>& out, const std::vector<float>& expected, size_t from)
{
    const auto length = out.size() / 2;
    double error = 0.0;

    for (size_t i = from; i < length; ++i)
    {
        const auto dl = (double) out[i] - expected[i], dr = (double) out[length + i] - expected[length + i];
        error += dl * dl + dr * dr;
    }

    return error;
}

/** A new network with these settings, prepared and reset at each of the block sizes 1, 3, 64,
    512 and 4096, renders the expected output from sample `from` on with a squared error below
    the bound; what names the case in a failure.
*/
template <typename N>
void expectEveryBlockSizeGivesTheModel (std::initializer_list<Setting> settings, const std::vector<float>& l, const std::vector<float>& r,
                                        const std::vector<float>& expected, size_t from, double bound, const juce::String& what = {})
{
    for (const auto blockSize : { 1, 3, 64, 512, 4096 })
    {
        auto n = std::make_unique<N>();

        for (const auto& s : settings)
            n->setParameter (s.parameter, s.value);

        n->prepare (makeSpecs (blockSize));
        n->reset();
        const auto out = render (*n, l, r, blockSize);

        EXPECT_LT (squaredError (out, expected, from), bound) << what << (what.isEmpty() ? "" : " ") << "block " << blockSize;
    }
}

//==============================================================================
/** A note-on moves the LFO oscillators to the note's frequency, and a prepared oscillator's
    step with it (at the oscillator's own rate); a note-off leaves the frequency alone. The
    event flag is set, so the hosting node hands the network its events. oscillatorsOf gives a
    network's oscillators as a list of pointers.
*/
template <typename N, typename OscillatorsOf>
void expectANoteOnSetsTheFrequencyOfTheLfoOscillators (OscillatorsOf oscillatorsOf)
{
    EXPECT_TRUE (N::isProcessingOrvoEvent);

    for (const bool prepared : { false, true })
    {
        N n;

        if (prepared)
        {
            n.prepare (makeSpecs (512));
            n.reset();
        }

        std::vector<double> stepPerHz;

        for (auto* osc : oscillatorsOf (n))
        {
            EXPECT_NE (osc->getFrequency(), 440.0);
            stepPerHz.push_back (osc->getVoices().getFirst().data.uptimeDelta / osc->getFrequency());
        }

        orvo::OrvoEvent on (orvo::OrvoEvent::Type::NoteOn, 69, 100, 1);
        n.handleOrvoEvent (on);

        size_t i = 0;

        for (auto* osc : oscillatorsOf (n))
        {
            EXPECT_NEAR (osc->getFrequency(), 440.0, 1.0e-6) << prepared;

            if (prepared)
            {
                EXPECT_NEAR (osc->getVoices().getFirst().data.uptimeDelta, 440.0 * stepPerHz[i], 1.0e-9);
            }

            ++i;
        }

        orvo::OrvoEvent off (orvo::OrvoEvent::Type::NoteOff, 81, 0, 1);
        n.handleOrvoEvent (off);
        EXPECT_NEAR (oscillatorsOf (n).front()->getFrequency(), 440.0, 1.0e-6);
    }
}

//==============================================================================
/** How the two hosts reach a network: its project path in a node graph, and its name in the
    master effect host.
*/
struct HostedNetwork
{
    const char* path;           // "project.X"
    const char* nodeId;         // the node's id in the graph
    const char* parameterName;  // a parameter the graph's node must have
    const char* effectName;     // the master effect's own name
    const char* id;             // the network's id in the registry
    int numParameters;
};

/** A network creates it by its path with its parameters, and the master effect host, with the
    project registered as its compiled networks, takes it by id with its parameter count.
    whileHosted runs with the effect set.
*/
inline void expectANetworkAndTheMasterEffectHostCreateIt (const HostedNetwork& n,
                                                          const std::function<void (orvo::HardcodedMasterFX&)>& whileHosted = {})
{
    {
        nettest::TestNetworkHolder holder;
        auto* network = holder.getOrCreate ("net");
        orvo::FrontendHostFactory f (network);
        lattix::NodeBase::Ptr node = f.createNode (nettest::makeNode (n.path, n.nodeId), false);
        ASSERT_NE (node, nullptr);
        EXPECT_NE (node->getParameterFromName (n.parameterName), nullptr);
    }

    project::Factory::registerAsCompiledNetworkFactory();

    {
        orvo::testing::TestMainController mc;
        orvo::HardcodedMasterFX fx (&mc, n.effectName);
        fx.prepareToPlay (44100.0, 512);
        ASSERT_TRUE (fx.setEffect (n.id, true));
        ASSERT_EQ (fx.getNumNetworkParameters(), n.numParameters);

        if (whileHosted)
            whileHosted (fx);
    }

    lattix::dll::FactoryBase::registerCompiledNetworkFactory (nullptr);
}

} // namespace network_rig
