#include "app/frontend/FrontendProcessor.h"
#include "engine/modules/modulators/VelocityModulator.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/effects/MasterEffectProcessor.h"
#include "engine/processors/routing/RoutableProcessor.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "lattix/core/hosts/HardcodedSwappableEffect.h"
#include "lattix/nodes/dll/DynamicLibraryHostFactory.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/lattix/core/support/TestNetworkFactory.h"
#include "tests/realtime/support/HostSimulation.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace orvo
{
namespace lattix_host_realtime
{
namespace
{
using testing::HostSimulation;
using testing::RealtimeCounts;
using testing::RealtimeWatch;

constexpr double sampleRate = 44100.0;
constexpr int totalLength = 12000;

const std::vector<std::vector<int>> blockPatterns = {
    { 1 }, { 13 }, { 64 }, { 512 }, { 1300 }, { 4096 },
    { 512, 13, 4096, 7, 64, 1, 1300, 200, 4096, 24 },
};

/** Sixteen notes on the engine's 8-sample raster, where every block pattern places them alike. */
juce::MidiBuffer makeNotes()
{
    juce::MidiBuffer midi;

    for (int i = 0; i < 16; ++i)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + i, 0.8f), 8 + 304 * i);
        midi.addEvent (juce::MidiMessage::noteOff (1, 40 + i), 9000 + 96 * i);
    }

    return midi;
}

/** The blocking locks besides the one JUCE's message manager takes in every block. */
int countForbiddenBlockingLocks()
{
    int forbidden = 0;

    for (const auto& site : RealtimeWatch::getCallSites())
    {
        if (site.kind != "blocking lock")
            continue;

        bool allowed = false;

        for (const auto& frame : site.stack)
            allowed = allowed || frame.contains ("juce::MessageManager::isThisTheMessageThread");

        if (! allowed)
            forbidden += site.count;
    }

    return forbidden;
}

bool isClean (const RealtimeCounts& c)
{
    return c.allocations == 0 && c.deallocations == 0 && c.lockWaits == 0 && countForbiddenBlockingLocks() == 0;
}

/** One network host type as the guard plays it: how it joins an empty instrument (created
    by its stored type id from the factory of the chain it belongs in) and which test network
    it runs.
*/
struct HostRow
{
    const char* type;
    const char* network;
    std::function<Processor* (FrontendProcessor&)> build;
};

/** Creates a module by its type id from the chain's factory and appends it to the chain. */
Processor* addByType (Chain* chain, const char* type)
{
    auto created = chain->getFactoryType()->createFromType (type, juce::String (type) + " 1");

    if (created == nullptr)
        return nullptr;

    auto* raw = created.release();
    chain->getHandler()->add (raw, nullptr);
    return raw;
}

SineSynth* addSine (FrontendProcessor& p)
{
    auto* sine = new SineSynth (&p, "Sine", 256);
    sine->ensureDefaultEnvelope();
    p.getMainSynthChain()->getHandler()->add (sine, nullptr);
    return sine;
}

Processor* addNetworkSynth (FrontendProcessor& p)
{
    auto* synth = dynamic_cast<ModulatorSynth*> (addByType (p.getMainSynthChain(), "HardcodedSynth"));

    if (synth != nullptr)
        synth->ensureDefaultEnvelope();

    return synth;
}

const std::vector<HostRow>& getHostRows()
{
    static const std::vector<HostRow> rows = {
        { "Hardcoded Master FX", "stereo_gain", [] (FrontendProcessor& p) { return addByType (addSine (p)->getEffectChain(), "Hardcoded Master FX"); } },
        { "HardcodedPolyphonicFX", "stereo_gain", [] (FrontendProcessor& p) { return addByType (addSine (p)->getEffectChain(), "HardcodedPolyphonicFX"); } },
        { "Hardcoded Timevariant Modulator", "mono_value", [] (FrontendProcessor& p) { return addByType (addSine (p)->getGainChain(), "Hardcoded Timevariant Modulator"); } },
        { "Hardcoded Envelope Modulator", "mono_value", [] (FrontendProcessor& p) { return addByType (addSine (p)->getGainChain(), "Hardcoded Envelope Modulator"); } },
        { "HardcodedSynth", "stereo_value", [] (FrontendProcessor& p)
            {
                auto* synth = dynamic_cast<ModulatorSynth*> (addByType (p.getMainSynthChain(), "HardcodedSynth"));

                if (synth != nullptr)
                    synth->ensureDefaultEnvelope();

                return synth;
            } },
        // its level is driven by the extra chain, in sub-blocks of the network's modulation block size
        { "HardcodedSynth", "modulated_level", addNetworkSynth },
    };

    return rows;
}

/** An instrument holding one network host, which runs its row's test network at a network
    parameter of 0.5.
*/
struct HostedInstrument
{
    explicit HostedInstrument (const HostRow& row)
    {
        // after the instrument, whose start-up installs its own compiled-node registry
        nettest::TestNetworkFactory::install();
        module = row.build (instrument);
        fx = dynamic_cast<HardcodedSwappableEffect*> (module);

        if (fx != nullptr)
        {
            fx->setEffect (row.network, true);
            module->setAttribute (fx->getParameterOffset(), 0.5f, dispatch::DispatchType::ignore);
        }
    }

    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
    testing::RenderThread renderThread;
    Processor* module = nullptr;
    HardcodedSwappableEffect* fx = nullptr;
};

class LattixHostRealtime  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! RealtimeWatch::isAvailable())
            GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";
    }
};
}

TEST_F (LattixHostRealtime, EveryHostRendersEveryBlockPatternCleanAndTheSameSamples)
{
    auto patterns = blockPatterns;
    patterns.insert (patterns.begin(), { 512 });

    for (const auto& row : getHostRows())
    {
        juce::AudioSampleBuffer reference;

        for (const auto& pattern : patterns)
        {
            HostedInstrument h (row);
            ASSERT_NE (h.fx, nullptr) << row.type << ": the factory did not create the host from its type id";
            ASSERT_TRUE (h.fx->hasNode()) << row.type;
            ASSERT_TRUE (h.fx->areChannelsOk()) << row.type;

            h.instrument.prepareToPlay (sampleRate, HostSimulation::getLargestBlock (pattern));
            HostSimulation host (h.instrument, h.renderThread, makeNotes(), pattern, totalLength);
            RealtimeWatch::forgetCallSites();
            host.renderUntil();

            EXPECT_TRUE (isClean (host.getCounts())) << row.type << ", blocks of " << pattern.front() << ": "
                                                     << host.getCounts().toString() << "\n"
                                                     << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
            EXPECT_GT (host.getOutput().getMagnitude (0, 0, totalLength), 0.01f) << row.type << ": nothing was heard";

            if (reference.getNumSamples() == 0)
            {
                reference.makeCopyOf (host.getOutput());
                continue;
            }

            float largestDifference = 0.0f;

            for (int c = 0; c < reference.getNumChannels(); ++c)
                for (int i = 0; i < totalLength; ++i)
                    largestDifference = juce::jmax (largestDifference, std::abs (reference.getSample (c, i) - host.getOutput().getSample (c, i)));

            EXPECT_LT (largestDifference, 1.0e-5f) << row.type << ", block pattern starting with " << pattern.front();
        }
    }
}

TEST_F (LattixHostRealtime, TheNetworkHalvesTheGeneratorAndItsAttributeFollowsTheHost)
{
    const auto& masterRow = getHostRows().front();
    HostedInstrument h (masterRow);
    ASSERT_NE (h.fx, nullptr);
    h.instrument.prepareToPlay (sampleRate, 512);

    HostSimulation halved (h.instrument, h.renderThread, makeNotes(), { 512 }, totalLength);
    halved.renderUntil();

    HostedInstrument full (masterRow);
    full.module->setAttribute (0, 1.0f, dispatch::DispatchType::ignore);
    full.instrument.prepareToPlay (sampleRate, 512);
    HostSimulation unchanged (full.instrument, full.renderThread, makeNotes(), { 512 }, totalLength);
    unchanged.renderUntil();

    const auto a = halved.getOutput().getMagnitude (0, 0, totalLength);
    const auto b = unchanged.getOutput().getMagnitude (0, 0, totalLength);
    EXPECT_NEAR (a / b, 0.5f, 1.0e-4f);
}

// Host automation sweeps the network parameter on the audio thread between blocks, and the
// message thread changes the network while the instrument plays: the audio thread stays clean.
TEST_F (LattixHostRealtime, ASweptParameterAndANetworkChangeWhileItPlaysLeaveTheAudioThreadClean)
{
    HostedInstrument h (getHostRows().front());
    ASSERT_NE (h.fx, nullptr);
    h.instrument.prepareToPlay (sampleRate, 64);

    constexpr int length = 44100 * 2;
    HostSimulation host (h.instrument, h.renderThread, makeNotes(), { 64 }, length);

    int block = 0;
    host.setBetweenBlocks ([&]
    {
        // the setter runs on the render thread, watched by the next block's watch as well
        RealtimeWatch watch;
        h.module->setAttribute (0, 0.5f + 0.4f * std::sin ((float) block++ * 0.1f), dispatch::DispatchType::ignore);
        EXPECT_TRUE (watch.getCounts().isClean()) << watch.getCounts().toString();
    });

    RealtimeWatch::forgetCallSites();
    int position = 4096;
    host.renderUntil (position);

    // Each change is queued for the loading thread, which waits until the audio side has
    // faded the voices and suspended; the host keeps rendering meanwhile. Only while voices
    // sound must it wait for this thread's next block: the first change faded them, so the
    // second may find none sounding and be done before the caller looks.
    const auto changeWhilePlaying = [&] (const char* networkId, bool voicesSound, bool channelsOkAfter)
    {
        // a watcher reads the channel check the moment the new id shows: the id must not show
        // while the last network's state is still in place
        std::atomic<int> seenChannelsOk { -1 };
        std::thread watcher ([&]
        {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (30);

            while (h.fx->getCurrentEffectId() != networkId && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();

            seenChannelsOk = h.fx->areChannelsOk() ? 1 : 0;
        });

        EXPECT_TRUE (h.fx->setEffect (networkId, false));

        if (voicesSound)
        {
            EXPECT_NE (h.fx->getCurrentEffectId(), networkId) << "the change ran on the caller's thread";
        }

        while (h.fx->getCurrentEffectId() != networkId && position < length)
        {
            position += 256;
            host.renderUntil (position);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        EXPECT_EQ (h.fx->getCurrentEffectId(), networkId);
        watcher.join();
        EXPECT_EQ (seenChannelsOk.load(), channelsOkAfter ? 1 : 0) << networkId << " showed before its channel check";
    };

    changeWhilePlaying ("mono_gain", true, false);
    EXPECT_FALSE (h.fx->areChannelsOk());
    changeWhilePlaying ("stereo_gain", false, true);
    EXPECT_TRUE (h.fx->areChannelsOk());
    host.renderUntil();

    EXPECT_TRUE (isClean (host.getCounts())) << host.getCounts().toString() << "\n"
                                             << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
}

// The generator's first extra chain drives the network's modulated level: a velocity modulator
// in it scales what the voices render, in sub-blocks of the network's modulation block size.
TEST_F (LattixHostRealtime, TheFirstExtraChainDrivesTheNetworksModulatedParameter)
{
    const HostRow row { "HardcodedSynth", "modulated_level", addNetworkSynth };

    const auto renderWith = [&] (bool withVelocity, int& largestNetworkBlock, bool& extra2Bypassed)
    {
        HostedInstrument h (row);
        EXPECT_NE (h.fx, nullptr);

        if (h.fx == nullptr)
            return 0.0f;

        auto* extra1 = dynamic_cast<ModulatorChain*> (h.module->getChildProcessor (4));
        auto* extra2 = dynamic_cast<ModulatorChain*> (h.module->getChildProcessor (5));
        EXPECT_TRUE (extra1 != nullptr && extra2 != nullptr);

        if (extra1 == nullptr || extra2 == nullptr)
            return 0.0f;

        EXPECT_FALSE (extra1->isBypassed()) << "the network's one modulation slot is connected";
        extra2Bypassed = extra2->isBypassed();

        if (withVelocity)
            extra1->getHandler()->add (new VelocityModulator (&h.instrument, "Velocity", 256, Modulation::GainMode), nullptr);

        h.module->setAttribute (4, 2.0f, dispatch::DispatchType::ignore);
        h.instrument.prepareToPlay (sampleRate, 512);
        HostSimulation host (h.instrument, h.renderThread, makeNotes(), { 512 }, totalLength);
        host.renderUntil();

        largestNetworkBlock = static_cast<nettest::ModulatedLevel*> (h.fx->getOpaqueNode()->getObjectPtr())->largestBlock;
        return host.getOutput().getMagnitude (0, 0, totalLength);
    };

    int plainBlock = 0, scaledBlock = 0;
    bool extra2Bypassed = false;
    const auto plain = renderWith (false, plainBlock, extra2Bypassed);
    const auto scaled = renderWith (true, scaledBlock, extra2Bypassed);

    ASSERT_GT (plain, 0.01f);
    EXPECT_TRUE (extra2Bypassed) << "no modulation slot is left for the second chain";
    EXPECT_LT (scaled / plain, 0.9f) << "the velocity in the chain did not reach the level";
    EXPECT_GT (scaled / plain, 0.1f);
    EXPECT_LE (plainBlock, 32);
    EXPECT_LE (scaledBlock, 32);
}

// Host automation sweeps the level that the generator's first extra chain drives: the chain
// takes each value as its constant on the render thread, without allocating or waiting.
TEST_F (LattixHostRealtime, SweepingAChainDrivenParameterLeavesTheAudioThreadClean)
{
    HostedInstrument h ({ "HardcodedSynth", "modulated_level", addNetworkSynth });
    ASSERT_NE (h.fx, nullptr);
    ASSERT_TRUE (h.fx->hasNode());
    h.instrument.prepareToPlay (sampleRate, 64);

    HostSimulation host (h.instrument, h.renderThread, makeNotes(), { 64 }, totalLength);
    int block = 0;

    host.setBetweenBlocks ([&]
    {
        RealtimeWatch watch;
        h.module->setAttribute (4, 2.0f + 1.5f * std::sin ((float) block++ * 0.1f), dispatch::DispatchType::ignore);
        EXPECT_TRUE (watch.getCounts().isClean()) << watch.getCounts().toString();
    });

    RealtimeWatch::forgetCallSites();
    host.renderUntil();

    EXPECT_TRUE (isClean (host.getCounts())) << host.getCounts().toString() << "\n"
                                             << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_GT (host.getOutput().getMagnitude (0, 0, totalLength), 0.01f);
}

// A master host whose routing gives other than two channels takes the whole buffer without the
// soft bypass, but with the silence suspension and the matrix meters: in generators of 1, 3 and
// 8 channels, with one or every channel routed, every block size renders clean, the host rests
// through a long silence and wakes for the next note.
TEST_F (LattixHostRealtime, AMasterHostOfOtherThanTwoChannelsRestsThroughSilenceCleanAtEveryBlockSize)
{
    struct Routing
    {
        int numChannels;
        bool routeEveryChannel;
    };

    constexpr int length = 60000;
    constexpr int secondNote = 52920;

    juce::MidiBuffer notes;
    notes.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 8);
    notes.addEvent (juce::MidiMessage::noteOff (1, 60), 2000);
    notes.addEvent (juce::MidiMessage::noteOn (1, 64, 0.8f), secondNote);
    notes.addEvent (juce::MidiMessage::noteOff (1, 64), secondNote + 2000);

    const std::vector<std::vector<int>> patterns = { { 1 }, { 13 }, { 4096 }, { 512, 13, 4096, 7, 64, 1, 1300 } };

    for (const auto routing : { Routing { 1, true }, Routing { 3, true }, Routing { 8, false }, Routing { 8, true } })
    {
        for (const auto& pattern : patterns)
        {
            const auto what = juce::String (routing.numChannels) + " channels, " + (routing.routeEveryChannel ? "all" : "one")
                            + " routed, blocks of " + juce::String (pattern.front());

            HostedInstrument h ({ "Hardcoded Master FX", "mono_gain", [&routing] (FrontendProcessor& p)
            {
                auto* sine = addSine (p);
                sine->getMatrix().setNumSourceChannels (routing.numChannels, juce::sendNotification);
                return addByType (sine->getEffectChain(), "Hardcoded Master FX");
            } });

            ASSERT_NE (h.fx, nullptr) << what;
            auto* fx = dynamic_cast<MasterEffectProcessor*> (h.module);
            ASSERT_NE (fx, nullptr) << what;
            auto& matrix = fx->getMatrix();
            ASSERT_EQ (matrix.getNumSourceChannels(), routing.numChannels) << what;

            for (int c = 0; c < routing.numChannels; ++c)
            {
                matrix.removeConnection (c, matrix.getConnectionForSourceChannel (c));

                if (c == 0 || routing.routeEveryChannel)
                    matrix.addConnection (c, c);
            }

            EXPECT_EQ (h.fx->areChannelsOk(), routing.numChannels == 1 || ! routing.routeEveryChannel) << what;

            juce::Array<int> allChannels;

            for (int c = 0; c < RoutableProcessor::MatrixData::maxChannels; ++c)
                allChannels.add (c);

            matrix.setEditorShown (allChannels, true);

            h.instrument.prepareToPlay (sampleRate, HostSimulation::getLargestBlock (pattern));
            HostSimulation host (h.instrument, h.renderThread, notes, pattern, length);

            bool restedInTheSilence = false;
            host.setBetweenBlocks ([&] { restedInTheSilence = restedInTheSilence || fx->isSuspendedNow(); });

            RealtimeWatch::forgetCallSites();
            host.renderUntil (secondNote);
            EXPECT_TRUE (restedInTheSilence) << what;

            host.renderUntil (secondNote + 1000);
            EXPECT_FALSE (fx->isSuspendedNow()) << what << ": the host did not wake for the second note";

            host.renderUntil();
            EXPECT_GT (host.getOutput().getMagnitude (0, secondNote, length - secondNote), 0.01f) << what;

            EXPECT_TRUE (isClean (host.getCounts())) << what << ": " << host.getCounts().toString() << "\n"
                                                     << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        }
    }
}

// While a view shows the routing matrix, every network effect host feeds its level meters from
// the audio thread: the polyphonic host once per voice, the master host per block. Both stay
// clean at every block size and the meters see the signal.
TEST_F (LattixHostRealtime, HostsFeedingTheMatrixMetersRenderEveryBlockPatternClean)
{
    for (const auto* type : { "HardcodedPolyphonicFX", "Hardcoded Master FX" })
    {
        for (const auto& pattern : blockPatterns)
        {
            HostedInstrument h ({ type, "stereo_gain", [type] (FrontendProcessor& p) { return addByType (addSine (p)->getEffectChain(), type); } });
            ASSERT_NE (h.fx, nullptr) << type;
            auto* routable = dynamic_cast<RoutableProcessor*> (h.module);
            ASSERT_NE (routable, nullptr) << type;
            routable->getMatrix().setEditorShown ({ 0, 1 }, true);

            h.instrument.prepareToPlay (sampleRate, HostSimulation::getLargestBlock (pattern));
            HostSimulation host (h.instrument, h.renderThread, makeNotes(), pattern, totalLength);

            float loudest = 0.0f;
            host.setBetweenBlocks ([&] { loudest = juce::jmax (loudest, routable->getMatrix().getGainValue (0, true)); });

            RealtimeWatch::forgetCallSites();
            host.renderUntil();

            EXPECT_TRUE (isClean (host.getCounts())) << type << ", blocks of " << pattern.front() << ": "
                                                     << host.getCounts().toString() << "\n"
                                                     << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
            EXPECT_GT (loudest, 0.0f) << type << ", blocks of " << pattern.front() << ": the meters stayed dark";
        }
    }
}

// A master host whose network is the compiled node library's gain: every block pattern renders
// clean and gives the same samples.
TEST_F (LattixHostRealtime, ANetworkFromANodeLibraryRendersEveryBlockPatternCleanAndTheSameSamples)
{
    static const juce::File library (LATTIX_TEST_NODE_LIBRARY);
    const auto createLibraryFactory = [] () -> std::unique_ptr<lattix::dll::FactoryBase>
    {
        return std::make_unique<lattix::dll::DynamicLibraryHostFactory> (new lattix::dll::ProjectDll (library));
    };

    const HostRow row { "Hardcoded Master FX", "poly_gain", [] (FrontendProcessor& p) { return addByType (addSine (p)->getEffectChain(), "Hardcoded Master FX"); } };
    juce::AudioSampleBuffer reference;

    for (const auto& pattern : blockPatterns)
    {
        struct LibraryInstrument
        {
            explicit LibraryInstrument (const HostRow& r, lattix::dll::FactoryBase::Creator f)
            {
                lattix::dll::FactoryBase::registerCompiledNetworkFactory (f);
                module = r.build (instrument);
                fx = dynamic_cast<HardcodedSwappableEffect*> (module);
                nettest::TestNetworkFactory::install();

                if (fx != nullptr)
                {
                    fx->setEffect (r.network, true);
                    module->setAttribute (0, 1.5f, dispatch::DispatchType::ignore);
                }
            }

            testing::ScopedSettingsFolder settingsFolder;
            FrontendProcessor instrument { juce::ValueTree() };
            testing::RenderThread renderThread;
            Processor* module = nullptr;
            HardcodedSwappableEffect* fx = nullptr;
        };

        LibraryInstrument h (row, createLibraryFactory);
        ASSERT_NE (h.fx, nullptr);
        ASSERT_TRUE (h.fx->hasNode()) << "the library's gain was not built";
        ASSERT_TRUE (h.fx->areChannelsOk());

        h.instrument.prepareToPlay (sampleRate, HostSimulation::getLargestBlock (pattern));
        HostSimulation host (h.instrument, h.renderThread, makeNotes(), pattern, totalLength);
        RealtimeWatch::forgetCallSites();
        host.renderUntil();

        EXPECT_TRUE (isClean (host.getCounts())) << "blocks of " << pattern.front() << ": " << host.getCounts().toString() << "\n"
                                                 << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_GT (host.getOutput().getMagnitude (0, 0, totalLength), 0.01f);

        if (reference.getNumSamples() == 0)
        {
            reference.makeCopyOf (host.getOutput());
            continue;
        }

        float largestDifference = 0.0f;

        for (int c = 0; c < reference.getNumChannels(); ++c)
            for (int i = 0; i < totalLength; ++i)
                largestDifference = juce::jmax (largestDifference, std::abs (reference.getSample (c, i) - host.getOutput().getSample (c, i)));

        EXPECT_LT (largestDifference, 1.0e-5f) << "block pattern starting with " << pattern.front();
    }
}

} // namespace lattix_host_realtime
} // namespace orvo
