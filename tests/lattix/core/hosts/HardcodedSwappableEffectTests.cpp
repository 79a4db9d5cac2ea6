#include "lattix/core/hosts/HardcodedEnvelopeModulator.h"
#include "lattix/core/hosts/HardcodedMasterFX.h"

#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/complex_data/Table.h"
#include "engine/modules/routing/GlobalRoutingManager.h"
#include "tests/lattix/core/support/TestNetworkFactory.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace swappable_effect
{
struct Host
{
    Host()                                          { fx.prepareToPlay (44100.0, 256); }

    static bool installFactory()                    { nettest::TestNetworkFactory::install(); return true; }

    template <typename T>
    T& network()                                    { return *static_cast<T*> (fx.getOpaqueNode()->getObjectPtr()); }

    bool installed = installFactory();
    testing::TestMainController mc;
    HardcodedMasterFX fx { &mc, "Network FX" };
};
}

using SwapHost = swappable_effect::Host;

TEST (HardcodedSwappableEffect, ANetworkHearsTheTempoFromItsStartAndEveryChange)
{
    SwapHost h;
    EXPECT_EQ (h.fx.getTempoSyncer().getTempo(), 120.0) << "a fresh host starts at 120 bpm";

    h.mc.setCurrentBpm (96.0);
    ASSERT_TRUE (h.fx.setEffect ("tempo_gain", false));
    EXPECT_EQ (h.network<nettest::TempoGain>().tempo, 96.0) << "a new network is given the current tempo";

    h.mc.getTransportHandler().updateTransport (nullptr, 256, 140.0, false);
    EXPECT_EQ (h.network<nettest::TempoGain>().tempo, 140.0);
}

// The network's public modulation slot publishes into the host's record, and its event-data
// nodes find the controller's routing manager, through the tempo syncer the host hands over.
TEST (HardcodedSwappableEffect, ANetworksPublicModulationReachesTheHostAndItsEventDataTheController)
{
    SwapHost h;
    auto manager = lattix::routing::GlobalRoutingManager::getOrCreate (&h.mc);
    ASSERT_TRUE (h.fx.setEffect ("public_value", false));
    auto& network = h.network<nettest::PublicValue>();
    EXPECT_EQ (network.manager, manager.get());

    // the change gives the network its defaults, which publishes the first value
    double v = -1.0;
    ASSERT_TRUE (h.fx.takeModValue (v));
    EXPECT_DOUBLE_EQ (v, 0.0);
    h.fx.setAttribute (0, 0.375f, dispatch::DispatchType::ignore);
    ASSERT_TRUE (h.fx.takeModValue (v));
    EXPECT_DOUBLE_EQ (v, 0.375);
    EXPECT_FALSE (h.fx.takeModValue (v)) << "taken once";

    OrvoEvent on (OrvoEvent::Type::NoteOn, 60, 100, 1);
    on.setEventId (77);
    h.fx.getOpaqueNode()->handleOrvoEvent (on);
    double stored = 0.0;
    ASSERT_TRUE (manager->getEventDataValue (77, 0, stored));
    EXPECT_DOUBLE_EQ (stored, 0.375);

    // the envelope host hands the manager over as well
    HardcodedEnvelopeModulator env (&h.mc, "Network Envelope", 256, Modulation::GainMode);
    env.prepareToPlay (44100.0, 512);
    ASSERT_TRUE (env.setEffect ("public_value", false));
    EXPECT_EQ (static_cast<nettest::PublicValue*> (env.getOpaqueNode()->getObjectPtr())->manager, manager.get());
}

TEST (HardcodedSwappableEffect, AHostGoneBeforeTheControllerLeavesNoTempoListenerBehind)
{
    nettest::TestNetworkFactory::install();
    testing::TestMainController mc;

    {
        HardcodedMasterFX fx (&mc, "Network FX");
        fx.prepareToPlay (44100.0, 256);
        fx.setEffect ("tempo_gain", false);
    }

    mc.getTransportHandler().updateTransport (nullptr, 256, 100.0, false);
    SUCCEED();
}

TEST (HardcodedSwappableEffect, AReloadedOrRedirectedDataObjectIsLinkedIntoTheNetworkAgain)
{
    SwapHost h;
    ASSERT_TRUE (h.fx.setEffect ("with_data", false));
    auto& network = h.network<nettest::HostedData>();
    ASSERT_EQ (network.received.size(), 3u);

    auto* audio = h.fx.getAudioFile (0);
    audio->getUpdater().sendContentRedirectedMessage();
    ASSERT_EQ (network.received.size(), 4u);
    EXPECT_EQ (network.received.back().type, kurn::ExternalData::DataType::AudioFile);
    EXPECT_EQ (network.received.back().object, static_cast<ComplexDataUIBase*> (audio));

    h.fx.getTable (1)->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, 0);
    ASSERT_EQ (network.received.size(), 5u);
    EXPECT_EQ (network.received.back().index, 1);

    // the audio file loads through the project's pool and offers the two sample-set providers
    EXPECT_NE (audio->getProvider(), nullptr);
    const auto providers = audio->getAvailableXYZProviders();
    EXPECT_TRUE (providers.contains ("SampleMap"));
    EXPECT_TRUE (providers.contains ("SFZ"));

    // a display position is no content change
    h.fx.getTable (0)->getUpdater().sendDisplayIndexMessage (0.5f, juce::sendNotificationSync);
    EXPECT_EQ (network.received.size(), 5u);
}

// A node is prepared for its own modulation block size, never for the one of the network it
// replaces: a node prepared for 32 samples would be handed whole blocks.
TEST (HardcodedSwappableEffect, ANewNodeIsPreparedForItsOwnModulationBlockSize)
{
    SwapHost h;
    ASSERT_TRUE (h.fx.setEffect ("modulated_level", false));
    EXPECT_EQ (h.network<nettest::ModulatedLevel>().specs.blockSize, 32);

    ASSERT_TRUE (h.fx.setEffect ("stereo_gain", false));
    EXPECT_EQ ((h.network<nettest::HostedGain<2, false>>().specs.blockSize), 256);
}

TEST (HardcodedSwappableEffect, AnOldNetworksDataObjectsNoLongerReachAnyNode)
{
    SwapHost h;
    ASSERT_TRUE (h.fx.setEffect ("with_data", false));
    auto* table = h.fx.getTable (0);
    ASSERT_TRUE (h.fx.setEffect ("stereo_gain", false));

    // the old network is gone: a reload must not link into it
    table->getUpdater().sendContentRedirectedMessage();
    SUCCEED();
}

} // namespace orvo

namespace orvo
{
// The quarter position a network reads through the host's tempo syncer is the controller's
// master clock: the host's transport position while the host plays, the internal clock's
// running count otherwise, at every rate and block size.
TEST (HardcodedSwappableEffect, TheTempoSyncersQuarterPositionFollowsTheHostsTransport)
{
    struct Case { double sampleRate; int blockSize; double bpm; };
    const Case cases[] = { { 44100.0, 64, 120.0 }, { 48000.0, 512, 96.0 }, { 96000.0, 4096, 174.0 }, { 22050.0, 1, 60.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, " + juce::String (c.blockSize) + " samples, " + juce::String (c.bpm) + " bpm");

        SwapHost h;
        auto& clock = h.mc.getMasterClock();
        auto& syncer = h.fx.getTempoSyncer();
        const double samplesPerQuarter = 60.0 / c.bpm * c.sampleRate;

        clock.prepareToPlay (c.sampleRate, c.blockSize);
        h.mc.setCurrentBpm (c.bpm);
        EXPECT_EQ (syncer.getQuartersSince (0), 0.0) << "the clock doesn't run yet";

        // the host plays from quarter 7.5
        clock.setSyncMode (MasterClock::ExternalOnly);
        MasterClock::PositionInfo host;
        host.bpm = c.bpm;
        host.isPlaying = true;

        for (int block = 0; block < 8; ++block)
        {
            host.ppqPosition = 7.5 + block * c.blockSize / samplesPerQuarter;
            clock.updateFromExternalPlayHead (host, c.blockSize);
            EXPECT_NEAR (syncer.getQuartersSince (0), host.ppqPosition, 1.0 / samplesPerQuarter) << "block " << block;
            EXPECT_NEAR (syncer.getQuartersSince ((int) samplesPerQuarter), host.ppqPosition - 1.0, 2.0 / samplesPerQuarter);
        }

        // the internal clock, once started, moves on by one block's quarters per block
        clock.reset();
        clock.prepareToPlay (c.sampleRate, c.blockSize);
        clock.setBpm (c.bpm);
        clock.setSyncMode (MasterClock::InternalOnly);
        ASSERT_TRUE (clock.changeState (0, true, true));
        MasterClock::PositionInfo stopped;
        stopped.bpm = c.bpm;    // the host's tempo, not playing

        clock.processAndCheckGrid (c.blockSize, stopped);
        clock.processAndCheckGrid (c.blockSize, stopped);
        double last = syncer.getQuartersSince (0);

        for (int block = 0; block < juce::jmax (3, 20000 / c.blockSize); ++block)
        {
            clock.processAndCheckGrid (c.blockSize, stopped);
            const auto now = syncer.getQuartersSince (0);
            EXPECT_NEAR (now - last, c.blockSize / samplesPerQuarter, 1.0e-9) << "block " << block;
            EXPECT_EQ (now, clock.getQuartersSince (0));
            last = now;
        }
    }
}

TEST (HardcodedSwappableEffect, ATempoSyncerWithoutAClockCountsNoQuarters)
{
    kurn::Types::DllBoundaryTempoSyncer syncer;
    EXPECT_EQ (syncer.getQuartersSince (0), 0.0);
    EXPECT_EQ (syncer.getQuartersSince (-44100), 0.0);
}
} // namespace orvo
