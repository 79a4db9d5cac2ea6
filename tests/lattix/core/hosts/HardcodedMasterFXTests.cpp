#include "lattix/core/hosts/HardcodedMasterFX.h"
#include "lattix/core/hosts/HardcodedSynthesiser.h"

#include "engine/processors/chains/Chain.h"
#include "engine/processors/effects/EffectProcessorChain.h"

#include "engine/foundation/complex_data/FilterDataObject.h"
#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/complex_data/Table.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "tests/lattix/core/support/TestNetworkFactory.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestInstrumentProcessor.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <functional>
#include <thread>
#include <vector>

namespace orvo
{
namespace
{
constexpr int blockSize = 256;

/** What a hosted node holds with the neural network "amp" made: that network and the host's
    own modulation source.
*/
constexpr int numSourcesWithOneNeuralNetwork = 2;

struct Host
{
    Host()
    {
        fx.prepareToPlay (44100.0, blockSize);
    }

    /** One block of a constant input through the host's network. */
    juce::AudioSampleBuffer render (float input = 1.0f)
    {
        juce::AudioSampleBuffer b (2, blockSize);
        b.clear();

        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c), input, blockSize);

        fx.applyEffect (b, 0, blockSize);
        return b;
    }

    static bool installFactory()                    { nettest::TestNetworkFactory::install(); return true; }

    bool installed = installFactory();
    testing::TestMainController mc;
    HardcodedMasterFX fx { &mc, "Network FX" };
};

juce::StringArray attributeIds (const Processor& p)
{
    juce::StringArray ids;

    for (int i = 0; i < p.getNumParameters(); ++i)
        ids.add (p.getParameterId (i).toString());

    return ids;
}
}

TEST (HardcodedMasterFX, AFreshHostHasNoNetworkAndNoParameters)
{
    Host h;
    EXPECT_EQ (h.fx.getCurrentEffectId(), "No network");
    EXPECT_EQ (h.fx.getParameterProperties().size(), 0);
    EXPECT_TRUE (h.fx.getParameterProperties().isArray());
    EXPECT_EQ (h.fx.getNumParameters(), 0);
    EXPECT_FALSE (h.fx.hasTail());
    EXPECT_TRUE (h.fx.canSuspendOnSilence());
    EXPECT_EQ (h.fx.getModuleList(), nettest::TestNetworkFactory::getIds());
    EXPECT_EQ (h.render().getSample (0, 10), 1.0f);
}

TEST (HardcodedMasterFX, AChosenNetworkGivesItsParametersAsAttributesAndProcessesTheRoutedChannels)
{
    Host h;
    ASSERT_TRUE (h.fx.setEffect ("stereo_gain", false));

    EXPECT_EQ (h.fx.getCurrentEffectId(), "stereo_gain");
    EXPECT_EQ (attributeIds (h.fx), juce::StringArray ({ "Gain", "Freq-Hz" }));
    EXPECT_FLOAT_EQ (h.fx.getAttribute (0), 0.5f);
    EXPECT_FLOAT_EQ (h.fx.getAttribute (1), 1000.0f);
    EXPECT_TRUE (h.fx.hasTail());

    // the default reached the network's setter before its first block
    auto out = h.render();
    EXPECT_FLOAT_EQ (out.getSample (0, 0), 0.5f);
    EXPECT_FLOAT_EQ (out.getSample (1, blockSize - 1), 0.5f);

    h.fx.setAttribute (0, 0.25f, dispatch::DispatchType::ignore);
    out = h.render();
    EXPECT_FLOAT_EQ (out.getSample (0, 7), 0.25f);
    EXPECT_FLOAT_EQ (out.getSample (1, 7), 0.25f);
    EXPECT_FLOAT_EQ (h.fx.getAttribute (0), 0.25f);

    // the node was prepared with the module's settings and the routed channel count
    auto props = h.fx.getParameterProperties();
    ASSERT_EQ (props.size(), 2);
    EXPECT_EQ (props[0]["text"].toString(), "Gain");
    EXPECT_DOUBLE_EQ ((double) props[1]["middlePosition"], 10010.0);
    EXPECT_DOUBLE_EQ ((double) props[1]["defaultValue"], 1000.0);
}

TEST (HardcodedMasterFX, TheMiddlePositionOfASymmetricSkewIsTheMiddleOfTheRange)
{
    Host h;
    ASSERT_TRUE (h.fx.setEffect ("symmetric_range", false));

    const auto props = h.fx.getParameterProperties();
    ASSERT_EQ (props.size(), 2);
    EXPECT_DOUBLE_EQ ((double) props[1]["middlePosition"], 10010.0);
}

// A network that draws filter bands offers them for dragging like a script effect does, and
// its displays hear of every value once one asked for the statistics.
TEST (HardcodedMasterFX, AHostKeepsADraggableFilterDescriptionAndTellsItsDisplaysOfEveryValue)
{
    struct Heard  : public Processor::OtherListener
    {
        using Processor::OtherListener::OtherListener;
        void otherChange (Processor*) override  { ++numCalls; }
        int numCalls = 0;
    };

    Host h;
    ASSERT_TRUE (h.fx.setEffect ("stereo_gain", false));

    auto* holder = dynamic_cast<ProcessorWithCustomFilterStatistics*> (&h.fx);
    ASSERT_NE (holder, nullptr);

    auto description = ProcessorWithCustomFilterStatistics::createDefaultDescription();
    description.getDynamicObject()->setProperty ("NumFilterBands", 3);
    holder->setFilterStatisticsDescription (description);
    EXPECT_EQ ((int) holder->getFilterStatisticsDescription()["NumFilterBands"], 3);

    Heard heard (&h.fx, ProcessorWithCustomFilterStatistics::filterStatisticsChangeKind);
    h.fx.setAttribute (0, 0.3f, dispatch::DispatchType::ignore);
    testing::runMessageLoopFor (50);
    EXPECT_EQ (heard.numCalls, 0) << "nobody draws the bands yet";

    const auto stats = holder->createFilterStatistics();
    EXPECT_EQ (stats->getNumFilterBands(), 3);

    h.fx.setAttribute (0, 0.4f, dispatch::DispatchType::ignore);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return heard.numCalls > 0; }));
}

TEST (HardcodedMasterFX, ANetworkChangeDropsTheFilterEntriesOfSourcesThatAreGone)
{
    Host h;
    auto* filter = FilterDataObject::fromComplexData (h.fx.getComplexDataObject (kurn::ExternalData::DataType::FilterCoefficients, 0));
    ASSERT_NE (filter, nullptr);

    FilterDataObject::Broadcaster kept;
    auto gone = std::make_unique<FilterDataObject::Broadcaster>();
    ASSERT_TRUE (FilterDataObject::addFilterSource (gone.get(), filter));
    ASSERT_TRUE (FilterDataObject::addFilterSource (&kept, filter));
    gone = nullptr;
    ASSERT_EQ (filter->getNumFilters(), 2);

    ASSERT_TRUE (h.fx.setEffect ("stereo_gain", false));
    EXPECT_EQ (filter->getNumFilters(), 1);
    EXPECT_EQ (filter->indexOfSource (&kept), 0);
}

// An instrument reset deletes its modules asynchronously; the hosts of compiled networks let
// go of their networks and data at the reset itself.
TEST (HardcodedMasterFX, AnInstrumentResetShutsTheHostDownBeforeItsModuleGoes)
{
    // What the host holds when its chain lets it go, before the removal deletes it.
    struct AtRemoval  : public Chain::Handler::Listener
    {
        void processorChanged (Chain::Handler::EventType t, Processor* p) override
        {
            if (auto* host = dynamic_cast<HardcodedMasterFX*> (p); host != nullptr && t == Chain::Handler::ProcessorRemoved)
            {
                heard = true;
                hadNode = host->hasNode();
                numTables = host->getNumDataObjects (kurn::ExternalData::DataType::Table);
                acceptedNetwork = host->setEffect ("stereo_gain", false);
            }
        }

        bool heard = false, hadNode = true, acceptedNetwork = true;
        int numTables = -1;
    };

    Host::installFactory();
    testing::TestInstrumentProcessor instrument;
    auto* chain = instrument.getMainSynthChain();
    auto* fx = new HardcodedMasterFX (&instrument, "Network FX");
    chain->getEffectChain()->getHandler()->add (fx, nullptr);

    ASSERT_TRUE (fx->setEffect ("with_data", false));
    ASSERT_EQ (fx->getNumDataObjects (kurn::ExternalData::DataType::Table), 2);

    AtRemoval atRemoval;
    chain->getEffectChain()->getHandler()->addListener (&atRemoval);
    chain->reset();
    chain->getEffectChain()->getHandler()->removeListener (&atRemoval);

    ASSERT_TRUE (atRemoval.heard);
    EXPECT_FALSE (atRemoval.hadNode);
    EXPECT_EQ (atRemoval.numTables, 0);
    EXPECT_FALSE (atRemoval.acceptedNetwork) << "no network change after the shut-down";

    testing::runMessageLoopFor (100);
}

TEST (HardcodedMasterFX, ChoosingTheCurrentNetworkAgainKeepsItsNode)
{
    Host h;
    ASSERT_TRUE (h.fx.setEffect ("stereo_gain", false));
    h.fx.setAttribute (0, 0.1f, dispatch::DispatchType::ignore);
    const auto alive = nettest::NetworkLifetimes::numAlive().load();

    EXPECT_TRUE (h.fx.setEffect ("stereo_gain", false));
    EXPECT_EQ (nettest::NetworkLifetimes::numAlive().load(), alive);
    EXPECT_FLOAT_EQ (h.render().getSample (0, 0), 0.1f);
}

TEST (HardcodedMasterFX, AnUnknownIdLeavesNoNetworkAndAnEmptyId)
{
    Host h;
    ASSERT_TRUE (h.fx.setEffect ("stereo_gain", false));
    const auto alive = nettest::NetworkLifetimes::numAlive().load();

    EXPECT_FALSE (h.fx.setEffect ("no_such_network", false));
    EXPECT_EQ (h.fx.getCurrentEffectId(), "");
    EXPECT_FALSE (h.fx.hasNode());
    EXPECT_EQ (nettest::NetworkLifetimes::numAlive().load(), alive - 1);
    EXPECT_EQ (h.render().getSample (0, 3), 1.0f);

    h.fx.setEffect ("stereo_gain", false);
    h.fx.clearEffect();
    EXPECT_FALSE (h.fx.hasNode());
}

TEST (HardcodedMasterFX, TheNetworkChangeBroadcasterHoldsTheLastChange)
{
    Host h;
    auto& changes = h.fx.getNetworkChangeBroadcaster();

    h.fx.setEffect ("stereo_gain", false);
    EXPECT_EQ (changes.getLastValue(), std::make_tuple (juce::String ("stereo_gain"), 0, true));

    h.fx.setEffect ("with_data", false);
    EXPECT_EQ (changes.getLastValue(), std::make_tuple (juce::String ("with_data"), 1, true)) << "its data counts differ";

    h.fx.setEffect ("no_such_network", false);
    EXPECT_EQ (changes.getLastValue(), std::make_tuple (juce::String(), 1, false));

    // choosing the current network sends nothing
    h.fx.setEffect ("stereo_gain", false);
    h.fx.getErrorBroadcaster().sendMessage (juce::dontSendNotification, juce::String ("marker"));
    h.fx.setEffect ("stereo_gain", false);
    EXPECT_EQ (std::get<0> (h.fx.getErrorBroadcaster().getLastValue()), "marker");
}

TEST (HardcodedMasterFX, ANetworkWithOtherChannelsThanTheRoutingPassesTheAudioUnchanged)
{
    Host h;
    ASSERT_TRUE (h.fx.setEffect ("mono_gain", false));
    EXPECT_FALSE (h.fx.areChannelsOk());
    EXPECT_EQ (h.render().getSample (0, 3), 1.0f);
    EXPECT_FALSE (h.fx.isFadedBypassComplete());
}

TEST (HardcodedMasterFX, AMonoRoutedNetworkSuspendsOnSilenceAndMetersItsChannelsLikeAStereoOne)
{
    // With other than two routed channels the network gets the whole buffer without the soft
    // bypass, but still rests through long silence and feeds the matrix's level meters.
    Host h;
    h.fx.getMatrix().setNumSourceChannels (1);
    ASSERT_TRUE (h.fx.setEffect ("mono_gain", false));
    ASSERT_TRUE (h.fx.areChannelsOk());
    h.fx.getMatrix().setEditorShown ({ 0 }, true);

    auto block = [&h] (float input)
    {
        juce::AudioSampleBuffer b (2, blockSize);
        b.clear();
        juce::FloatVectorOperations::fill (b.getWritePointer (0), input, blockSize);
        h.fx.processWholeBuffer (b);
        return b.getSample (0, blockSize - 1);
    };

    EXPECT_FLOAT_EQ (block (1.0f), 0.5f);
    EXPECT_GT (h.fx.getMatrix().getGainValue (0, true), 0.0f);
    EXPECT_FALSE (h.fx.isSuspendedNow());

    for (int i = 0; i <= h.fx.getSilenceLimitInBlocks() + 1; ++i)
        block (0.0f);

    EXPECT_TRUE (h.fx.isSuspendedNow());

    EXPECT_FLOAT_EQ (block (1.0f), 0.5f);
    EXPECT_FALSE (h.fx.isSuspendedNow());
}

TEST (HardcodedMasterFX, ABypassedHostOfOtherThanTwoChannelsPassesItsInputAtOnceAndComesBack)
{
    // Without the soft bypass of two routed channels, a bypass of a mono routing must still
    // take the network out of the signal, at once, and bring it back when lifted.
    Host::installFactory();
    testing::TestInstrumentProcessor instrument;
    instrument.setAllowSoftBypassRamps (true);
    auto* chain = instrument.getMainSynthChain();
    auto* fx = new HardcodedMasterFX (&instrument, "Network FX");
    chain->getEffectChain()->getHandler()->add (fx, nullptr);
    fx->getMatrix().setNumSourceChannels (1);
    ASSERT_TRUE (fx->setEffect ("mono_gain", false));
    ASSERT_TRUE (fx->areChannelsOk());
    fx->prepareToPlay (44100.0, blockSize);

    auto& network = *static_cast<nettest::HostedGain<1, false>*> (fx->getOpaqueNode()->getObjectPtr());

    auto block = [chain]
    {
        juce::AudioSampleBuffer b (2, blockSize);
        b.clear();
        juce::FloatVectorOperations::fill (b.getWritePointer (0), 1.0f, blockSize);
        chain->getEffectChain()->renderMasterEffects (b);
        return b.getSample (0, blockSize - 1);
    };

    EXPECT_FLOAT_EQ (block(), 0.5f);

    fx->setBypassed (true, dispatch::DispatchType::ignore);
    const auto resetsBefore = network.numResets;

    for (int i = 0; i < fx->getFadeLengthInBlocks() + 2; ++i)
        EXPECT_FLOAT_EQ (block(), 1.0f) << "block " << i << " of the bypass";

    EXPECT_GT (network.numResets, resetsBefore) << "the bypassed network kept its state";
    EXPECT_FALSE (fx->isFadedBypassComplete());

    fx->setBypassed (false, dispatch::DispatchType::ignore);
    EXPECT_FLOAT_EQ (block(), 0.5f);
}

TEST (HardcodedMasterFX, AReservedParameterNameStopsTheNetworkWithItsMessage)
{
    for (auto name : { "Bypassed", "Type", "ID", "Network" })
    {
        nettest::ReservedNameGain::reservedName = name;
        Host h;
        h.fx.setEffect ("reserved", false);

        EXPECT_EQ (h.fx.getLastErrorMessage(), juce::String ("Reserved parameter ID in network: ") + name);
        EXPECT_FALSE (h.fx.areChannelsOk()) << name;
        EXPECT_EQ (h.render().getSample (0, 0), 1.0f) << name;
        EXPECT_EQ (h.fx.getParameterId (0).toString(), juce::String (name)) << "the attribute is still added";
    }

    nettest::ReservedNameGain::reservedName = "Bypassed";
}

TEST (HardcodedMasterFX, TheStateStoresTheNetworkAndCleanedParameterKeysAndRestoresThem)
{
    Host h;
    h.fx.setEffect ("stereo_gain", false);
    h.fx.setAttribute (0, 0.125f, dispatch::DispatchType::ignore);
    h.fx.setAttribute (1, 440.0f, dispatch::DispatchType::ignore);

    const auto stored = h.fx.exportState();
    EXPECT_EQ (stored.getProperty ("Type").toString(), "Hardcoded Master FX");
    EXPECT_EQ (stored.getProperty ("Network").toString(), "stereo_gain");
    EXPECT_FLOAT_EQ ((float) stored.getProperty ("FreqHz"), 440.0f);
    EXPECT_FALSE (stored.hasProperty ("Freq-Hz"));

    Host other;
    other.fx.restoreState (stored);
    EXPECT_EQ (other.fx.getCurrentEffectId(), "stereo_gain");
    EXPECT_FLOAT_EQ (other.fx.getAttribute (1), 440.0f);
    EXPECT_FLOAT_EQ (other.render().getSample (0, 0), 0.125f);
    EXPECT_TRUE (other.fx.exportState().isEquivalentTo (stored));

    // a stored value that is missing takes the parameter's default
    auto withoutGain = stored.createCopy();
    withoutGain.removeProperty ("Gain", nullptr);
    other.fx.restoreState (withoutGain);
    EXPECT_FLOAT_EQ (other.fx.getAttribute (0), 0.5f);

    // a tree without "Network" leaves the host without one
    other.fx.restoreHardcodedData (juce::ValueTree ("Processor"));
    EXPECT_FALSE (other.fx.hasNode());
}

TEST (HardcodedMasterFX, SwapExchangesNetworksAndValues)
{
    Host a, b;
    a.fx.setEffect ("stereo_gain", false);
    a.fx.setAttribute (0, 0.2f, dispatch::DispatchType::ignore);

    ASSERT_TRUE (a.fx.swap (&b.fx));
    EXPECT_EQ (b.fx.getCurrentEffectId(), "stereo_gain");
    EXPECT_EQ (a.fx.getCurrentEffectId(), "No network");
    EXPECT_FLOAT_EQ (b.render().getSample (0, 0), 0.2f);
    EXPECT_EQ (a.render().getSample (0, 0), 1.0f);
    EXPECT_EQ (attributeIds (b.fx), juce::StringArray ({ "Gain", "Freq-Hz" }));
    EXPECT_EQ (a.fx.getNumParameters(), 0);
}

// A swap prepares both nodes again and waits for the hosts' network changes: a script's MIDI
// callback on the audio thread gets false and both hosts keep what they have.
TEST (HardcodedMasterFX, ASwapAskedForOnTheAudioThreadIsRefused)
{
    Host a, b;
    ASSERT_TRUE (a.fx.setEffect ("stereo_gain", false));

    auto& handler = a.mc.getKillStateHandler();
    auto swapped = true;

    std::thread audio ([&]
    {
        handler.addThreadIdToAudioThreadList();
        swapped = a.fx.swap (&b.fx);
        handler.removeThreadIdFromAudioThreadList();
    });

    audio.join();

    EXPECT_FALSE (swapped);
    EXPECT_EQ (a.fx.getCurrentEffectId(), "stereo_gain");
    EXPECT_TRUE (a.fx.hasNode());
    EXPECT_FALSE (b.fx.hasNode());
}

TEST (HardcodedMasterFX, SwapTakesTheDataObjectsAlongWithTheNodesThatHoldThem)
{
    Host a, b;
    ASSERT_TRUE (a.fx.setEffect ("with_data", false));
    auto* table = a.fx.getTable (1);
    table->addTablePoint (0.5f, 0.25f);
    const auto edited = table->toBase64String();

    ASSERT_TRUE (a.fx.swap (&b.fx));

    auto& network = *static_cast<nettest::HostedData*> (b.fx.getOpaqueNode()->getObjectPtr());
    ASSERT_EQ (network.received.size(), 3u);
    EXPECT_EQ (network.received[0].object, static_cast<orvo::ComplexDataUIBase*> (b.fx.getTable (0)));
    EXPECT_EQ (b.fx.getTable (1), table) << "the editor of the moved network shows the table it plays";
    EXPECT_EQ (b.fx.getNumDataObjects (kurn::ExternalData::DataType::Table), 2);
    EXPECT_EQ (a.fx.getNumDataObjects (kurn::ExternalData::DataType::Table), 0);

    const auto stored = b.fx.exportState();
    EXPECT_EQ (stored.getChildWithName ("Tables").getChild (1).getProperty ("EmbeddedData").toString(), edited);
}

TEST (HardcodedMasterFX, TheNetworkGetsTheDataObjectsItDeclaresAndTheStateKeepsTheirContent)
{
    Host h;
    ASSERT_TRUE (h.fx.setEffect ("with_data", false));

    auto& network = *static_cast<nettest::HostedData*> (h.fx.getOpaqueNode()->getObjectPtr());
    ASSERT_EQ (network.received.size(), 3u);
    EXPECT_EQ (network.received[0].type, kurn::ExternalData::DataType::Table);
    EXPECT_EQ (network.received[1].index, 1);
    EXPECT_EQ (network.received[2].type, kurn::ExternalData::DataType::AudioFile);
    EXPECT_EQ (network.received[0].object, static_cast<orvo::ComplexDataUIBase*> (h.fx.getTable (0)));
    EXPECT_EQ (h.fx.getNumDataObjects (kurn::ExternalData::DataType::Table), 2);

    // a table's content goes into the stored state and comes back
    auto* table = h.fx.getTable (1);
    const auto untouched = table->toBase64String();
    table->addTablePoint (0.5f, 0.25f);
    const auto edited = table->toBase64String();
    ASSERT_NE (edited, untouched);
    const auto stored = h.fx.exportState();
    const auto tables = stored.getChildWithName ("Tables");
    ASSERT_EQ (tables.getNumChildren(), 2);
    EXPECT_EQ (tables.getChild (1).getProperty ("EmbeddedData").toString(), edited);
    EXPECT_TRUE (stored.getChildWithName ("AudioFiles").getChild (0).hasProperty ("MinValue"));
    EXPECT_FALSE (stored.getChildWithName ("SliderPacks").isValid()) << "a kind without objects adds no child";

    Host other;
    other.fx.restoreState (stored);
    EXPECT_EQ (other.fx.getTable (1)->toBase64String(), edited);
    EXPECT_TRUE (other.fx.exportState().isEquivalentTo (stored));
}

// A host's stored state is outside bytes: an audio file's range of NaN, huge or endless
// numbers restores without a conversion outside int (the sanitizer tree checks) and keeps the
// range inside the file.
TEST (HardcodedMasterFX, AStoredAudioFileRangeOfHostileNumbersRestoresInsideTheFile)
{
    Host h;
    ASSERT_TRUE (h.fx.setEffect ("with_data", false));
    const auto stored = h.fx.exportState();

    const juce::var hostile[] = { std::numeric_limits<double>::quiet_NaN(), 1.0e300, -1.0e300,
                                  std::numeric_limits<double>::infinity(), "99999999999999" };

    for (const auto& start : hostile)
    {
        for (const auto& end : hostile)
        {
            auto state = stored.createCopy();
            auto file = state.getChildWithName ("AudioFiles").getChild (0);
            ASSERT_TRUE (file.isValid());
            file.setProperty ("MinValue", start, nullptr);
            file.setProperty ("MaxValue", end, nullptr);

            Host other;
            other.fx.restoreState (state);
            auto* audio = other.fx.getAudioFile (0);
            ASSERT_NE (audio, nullptr);
            EXPECT_GE (audio->getCurrentRange().getStart(), 0);
            EXPECT_LE (audio->getCurrentRange().getEnd(), audio->getTotalRange().getEnd());
        }
    }
}

//==============================================================================
// While the audio runs a network change is a kill-state job on the sample-loading thread: the
// audio thread keeps rendering (the old network, silence while the voices are held off, then
// the new one) and never destroys a network.
TEST (HardcodedMasterFXConcurrency, ANetworkChangeWhileTheAudioRunsHappensOnTheLoadingThread)
{
    Host h;
    h.fx.setEffect ("stereo_gain", false);
    h.fx.setAttribute (0, 0.5f, dispatch::DispatchType::ignore);

    auto& handler = h.mc.getKillStateHandler();
    handler.handleKillState();
    ASSERT_TRUE (handler.isAudioRunning());

    std::atomic<bool> stop { false };
    std::atomic<int> longestSilence { 0 };
    std::atomic<juce::Thread::ThreadID> audioThreadId { nullptr };

    std::thread audio ([&]
    {
        audioThreadId = juce::Thread::getCurrentThreadId();
        handler.addThreadIdToAudioThreadList();
        juce::AudioSampleBuffer b (2, blockSize);
        int silent = 0;

        while (! stop.load())
        {
            if (handler.handleKillState())
            {
                b.clear();
                juce::FloatVectorOperations::fill (b.getWritePointer (0), 1.0f, blockSize);
                juce::FloatVectorOperations::fill (b.getWritePointer (1), 1.0f, blockSize);
                h.fx.applyEffect (b, 0, blockSize);
                silent = 0;
            }
            else
            {
                longestSilence = juce::jmax (longestSilence.load(), ++silent);
            }

            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }

        handler.removeThreadIdFromAudioThreadList();
    });

    nettest::NetworkLifetimes::lastDestroyingThread() = nullptr;
    EXPECT_TRUE (h.fx.setEffect ("no_such_network", false) == false);

    const auto deadline = juce::Time::getMillisecondCounter() + 5000;

    while (h.fx.hasNode() && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    EXPECT_FALSE (h.fx.hasNode());

    EXPECT_TRUE (h.fx.setEffect ("stereo_gain", false));

    while (! h.fx.hasNode() && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    stop = true;
    audio.join();

    EXPECT_TRUE (h.fx.hasNode());
    EXPECT_NE (nettest::NetworkLifetimes::lastDestroyingThread().load(), nullptr);
    EXPECT_NE (nettest::NetworkLifetimes::lastDestroyingThread().load(), audioThreadId.load());
    EXPECT_NE (nettest::NetworkLifetimes::lastDestroyingThread().load(), juce::Thread::getCurrentThreadId())
        << "the change ran on the loading thread, not the caller's";

    // the held-off audio lasts at most the kill-state handler's fade and a job: well under a second
    EXPECT_LT (longestSilence.load(), 1000);
}

TEST (HardcodedMasterFX, TheNodeIsOfferedTheRuntimeSourcesAndDropsThemWhenReplacedOrShutDown)
{
    auto& held = nettest::NetworkLifetimes::numRuntimeSources();
    const auto before = held.load();

    {
        Host h;
        h.mc.getNeuralNetworks().getOrCreate ("amp");

        ASSERT_TRUE (h.fx.setEffect ("stereo_gain", false));
        EXPECT_EQ (held.load(), before + numSourcesWithOneNeuralNetwork);

        EXPECT_FALSE (h.fx.setEffect ("unknown", false));
        EXPECT_EQ (held.load(), before);

        ASSERT_TRUE (h.fx.setEffect ("stereo_gain", false));
        EXPECT_EQ (held.load(), before + numSourcesWithOneNeuralNetwork);
    }

    EXPECT_EQ (held.load(), before) << "the host's shut-down disconnects its node";
}

// What compileAllScripts does to every holder: the running node gives its sources back, then
// takes them again.
TEST (HardcodedMasterFX, TheRunningNodeGivesAllItsRuntimeSourcesBackAndTakesThemAgain)
{
    auto& held = nettest::NetworkLifetimes::numRuntimeSources();
    const auto before = held.load();

    {
        Host h;
        h.mc.getNeuralNetworks().getOrCreate ("amp");
        ASSERT_TRUE (h.fx.setEffect ("stereo_gain", false));
        ASSERT_EQ (held.load(), before + numSourcesWithOneNeuralNetwork);

        RuntimeTargetHolder& holder = h.fx;
        holder.disconnectAllRuntimeTargets (&h.fx);
        EXPECT_EQ (held.load(), before);

        holder.connectAllRuntimeTargets (&h.fx);
        EXPECT_EQ (held.load(), before + numSourcesWithOneNeuralNetwork);
    }

    EXPECT_EQ (held.load(), before);
}

} // namespace orvo

namespace orvo
{
// A network effect moved into another sound generator's effect chain gives its network that
// generator's pitch chain: the old chain's record is handed back, the new one's is held.
TEST (HardcodedMasterFX, AnEffectMovedToAnotherGeneratorGivesItsNetworkThatGeneratorsPitchChain)
{
    auto& held = nettest::NetworkLifetimes::heldRuntimeConnections();
    held.clear();
    nettest::TestNetworkFactory::install();

    testing::TestMainController mc;
    HardcodedSynthesiser first (&mc, "First", 8), second (&mc, "Second", 8);
    auto& firstSource = first.getPitchChain()->getRuntimeTargetSource();
    auto& secondSource = second.getPitchChain()->getRuntimeTargetSource();

    auto holds = [&held] (const runtime_target::source_base& s)
    {
        return std::count_if (held.begin(), held.end(), [&s] (const runtime_target::connection& c) { return c.source == &s; });
    };

    auto* fx = new HardcodedMasterFX (&mc, "Network FX");
    first.getEffectChain()->getHandler()->add (fx, nullptr);
    ASSERT_TRUE (fx->setEffect ("stereo_gain", false));
    ASSERT_EQ (holds (firstSource), 1);

    first.getEffectChain()->getHandler()->remove (fx, false);
    second.getEffectChain()->getHandler()->add (fx, nullptr);

    EXPECT_EQ (holds (firstSource), 0) << "the old generator's pitch chain was not given back";
    EXPECT_EQ (holds (secondSource), 1);
}
} // namespace orvo

namespace orvo
{
namespace
{
/** Holds a network change on the loading thread in the middle of its run until released. */
struct HeldCreation
{
    static std::atomic<bool>& entered()     { static std::atomic<bool> b { false }; return b; }
    static std::atomic<bool>& released()    { static std::atomic<bool> b { false }; return b; }

    static void hold()
    {
        entered() = true;

        while (! released().load())
            std::this_thread::yield();
    }
};

/** Two generators and a prepared network host in the first one's effect chain, with an audio
    thread that runs the host whenever the kill-state handler lets it: the set-up of the tests
    that move the host into the second generator while a network change is held on the
    loading thread. A test that stops early still ends the audio thread and the held change.
*/
struct HeldChangeThenMove
{
    HeldChangeThenMove()
    {
        first.getEffectChain()->getHandler()->add (fx, nullptr);
        fx->prepareToPlay (44100.0, blockSize);
    }

    ~HeldChangeThenMove()
    {
        HeldCreation::released() = true;
        nettest::NetworkLifetimes::creationHook() = nullptr;
        stopAudio();
    }

    /** Lets the audio run and starts its thread. */
    void startAudio()
    {
        handler.handleKillState();
        ASSERT_TRUE (handler.isAudioRunning());

        audio = std::thread ([this]
        {
            handler.addThreadIdToAudioThreadList();
            juce::AudioSampleBuffer b (2, blockSize);

            while (! stop.load())
            {
                if (handler.handleKillState())
                {
                    b.clear();
                    fx->applyEffect (b, 0, blockSize);
                }

                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }

            handler.removeThreadIdFromAudioThreadList();
        });
    }

    /** From now on each network creation waits in the middle until it is released. */
    void holdNetworkCreations()
    {
        HeldCreation::entered() = false;
        HeldCreation::released() = false;
        nettest::NetworkLifetimes::creationHook() = &HeldCreation::hold;
    }

    /** Once the change is held, moves the host into the second generator under the audio lock;
        the move must end within two seconds (failing with whatWaited if not). Then releases
        the change.
    */
    void moveWhileTheChangeIsHeld (const char* whatWaited)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;

        while (! HeldCreation::entered().load() && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        ASSERT_TRUE (HeldCreation::entered().load());

        std::atomic<bool> moved { false };

        std::thread mover ([&]
        {
            const LockHelpers::ScopedTypeLock audioLock (&mc, LockHelpers::AudioLock);
            fx->linkToParent (second.getEffectChain());
            moved = true;
        });

        const auto moveDeadline = juce::Time::getMillisecondCounter() + 2000;

        while (! moved.load() && juce::Time::getMillisecondCounter() < moveDeadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        EXPECT_TRUE (moved.load()) << whatWaited;

        HeldCreation::released() = true;
        mover.join();
    }

    /** Waits (five seconds at most) until isDone holds and no ticket is pending; then ends
        the holding of creations and the audio thread.
    */
    void finish (const std::function<bool()>& isDone)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;

        while ((! isDone() || handler.getNumPendingTickets() > 0) && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        nettest::NetworkLifetimes::creationHook() = nullptr;
        stopAudio();
    }

    void stopAudio()
    {
        stop = true;

        if (audio.joinable())
            audio.join();
    }

    /** How many pitch chain records the networks hold of this source. */
    long holds (const void* source) const
    {
        return std::count_if (held.begin(), held.end(), [source] (const runtime_target::connection& c) { return c.source == source; });
    }

    static bool startLifetimes()
    {
        nettest::NetworkLifetimes::heldRuntimeConnections().clear();
        nettest::TestNetworkFactory::install();
        return true;
    }

    bool started = startLifetimes();
    std::vector<runtime_target::connection>& held = nettest::NetworkLifetimes::heldRuntimeConnections();
    testing::TestMainController mc;
    HardcodedSynthesiser first { &mc, "First", 8 }, second { &mc, "Second", 8 };
    const void* firstSource = &first.getPitchChain()->getRuntimeTargetSource();
    const void* secondSource = &second.getPitchChain()->getRuntimeTargetSource();
    HardcodedMasterFX* fx = new HardcodedMasterFX (&mc, "Network FX");
    MainController::KillStateHandler& handler = mc.getKillStateHandler();
    std::atomic<bool> stop { false };
    std::thread audio;
};
} // namespace

// A module moves under the audio lock. While a network change holds its host on the loading
// thread, the move must not wait for it (the change may want the audio lock, and the audio
// waits meanwhile); the change gives its new network the new generator's pitch chain.
TEST (HardcodedMasterFXConcurrency, AHostMovedUnderTheAudioLockDuringANetworkChangeDoesNotWaitForIt)
{
    HeldChangeThenMove rig;
    auto* fx = rig.fx;
    ASSERT_NO_FATAL_FAILURE (rig.startAudio());

    rig.holdNetworkCreations();
    EXPECT_TRUE (fx->setEffect ("stereo_gain", false));
    ASSERT_NO_FATAL_FAILURE (rig.moveWhileTheChangeIsHeld ("the move waited for the network change under the audio lock"));
    rig.finish ([fx] { return fx->hasNode(); });

    ASSERT_TRUE (fx->hasNode());
    EXPECT_EQ (rig.holds (rig.secondSource), 1) << "the new network follows the move";

    // back where it is owned, so that it goes with its chain
    fx->linkToParent (rig.first.getEffectChain());
}
} // namespace orvo

namespace orvo
{
// Moves under the audio lock race network changes on the loading thread, back and forth: when
// all is done the node holds the pitch chain of the generator it sits in, once, and no other.
TEST (HardcodedMasterFXConcurrency, HostMovesRacingNetworkChangesLeaveTheNodeOnItsGeneratorsChain)
{
    auto& held = nettest::NetworkLifetimes::heldRuntimeConnections();
    held.clear();
    nettest::TestNetworkFactory::install();

    testing::TestMainController mc;
    HardcodedSynthesiser first (&mc, "First", 8), second (&mc, "Second", 8);
    const auto* firstSource = &first.getPitchChain()->getRuntimeTargetSource();
    const auto* secondSource = &second.getPitchChain()->getRuntimeTargetSource();

    auto* fx = new HardcodedMasterFX (&mc, "Network FX");
    first.getEffectChain()->getHandler()->add (fx, nullptr);
    fx->prepareToPlay (44100.0, blockSize);

    auto& handler = mc.getKillStateHandler();
    handler.handleKillState();
    ASSERT_TRUE (handler.isAudioRunning());

    std::atomic<bool> stop { false }, stopMoves { false };

    std::thread audio ([&]
    {
        handler.addThreadIdToAudioThreadList();
        juce::AudioSampleBuffer b (2, blockSize);

        while (! stop.load())
        {
            if (handler.handleKillState())
            {
                const LockHelpers::ScopedTryTypeLock audioLock (&mc, LockHelpers::AudioLock);

                if (audioLock.isLocked())
                {
                    b.clear();
                    fx->applyEffect (b, 0, blockSize);
                }
            }

            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }

        handler.removeThreadIdFromAudioThreadList();
    });

    std::atomic<int> moves { 0 };

    std::thread mover ([&]
    {
        while (! stopMoves.load())
        {
            {
                const LockHelpers::ScopedTypeLock audioLock (&mc, LockHelpers::AudioLock);
                fx->linkToParent ((moves.load() % 2) == 0 ? second.getEffectChain() : first.getEffectChain());
            }

            ++moves;
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    const juce::StringArray ids { "stereo_gain", "mono_gain" };

    for (int i = 0; i < 40; ++i)
    {
        fx->setEffect (ids[i % 2], false);

        const auto deadline = juce::Time::getMillisecondCounter() + 5000;

        while (handler.getNumPendingTickets() > 0 && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::sleep_for (std::chrono::microseconds (100));
    }

    stopMoves = true;
    mover.join();

    const auto deadline = juce::Time::getMillisecondCounter() + 5000;

    while (handler.getNumPendingTickets() > 0 && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    stop = true;
    audio.join();

    ASSERT_TRUE (fx->hasNode());
    const auto inSecond = (moves.load() % 2) == 1;
    const auto holds = [&held] (const void* s) { return std::count_if (held.begin(), held.end(), [s] (const runtime_target::connection& c) { return c.source == s; }); };

    EXPECT_GT (moves.load(), 10);
    EXPECT_EQ (holds (inSecond ? secondSource : firstSource), 1);
    EXPECT_EQ (holds (inSecond ? firstSource : secondSource), 0);

    // back where it is owned, so that it goes with its chain
    {
        const LockHelpers::ScopedTypeLock audioLock (&mc, LockHelpers::AudioLock);
        fx->linkToParent (first.getEffectChain());
    }
}
} // namespace orvo

namespace orvo
{
// A change chosen on the loading thread itself builds at once. A move that comes in the middle
// of it must leave its follow-up to that change, as it does for a queued one: running it
// meanwhile hands the old node the new chain, and that record is never given back.
TEST (HardcodedMasterFXConcurrency, AHostMovedDuringANetworkChangeChosenOnTheLoadingThreadLeavesItsFollowUpToTheChange)
{
    HeldChangeThenMove rig;
    auto* fx = rig.fx;
    ASSERT_TRUE (fx->setEffect ("stereo_gain", false));
    ASSERT_NO_FATAL_FAILURE (rig.startAudio());

    rig.holdNetworkCreations();
    std::atomic<bool> changed { false };

    rig.handler.killVoicesAndCall (fx, [fx, &changed] (Processor*)
    {
        changed = fx->setEffect ("mono_gain", false);
        return SafeFunctionCall::OK;
    }, MainController::KillStateHandler::SampleLoadingThread);

    ASSERT_NO_FATAL_FAILURE (rig.moveWhileTheChangeIsHeld ("the move waited for the network change under the audio lock"));
    rig.finish ([&changed] { return changed.load(); });

    ASSERT_TRUE (changed.load());
    EXPECT_EQ (fx->getCurrentEffectId(), "mono_gain");
    EXPECT_EQ (rig.holds (rig.secondSource), 1) << "the move's follow-up ran inside the change";
    EXPECT_EQ (rig.holds (rig.firstSource), 0);

    // back where it is owned, so that it goes with its chain
    fx->linkToParent (rig.first.getEffectChain());
}
} // namespace orvo

namespace orvo
{
// Restoring a stored state changes the network as a change chosen by id does: a move in the
// middle of it leaves its follow-up to the restore, and the restored node ends up holding the
// new generator's pitch chain once, the old one's not at all.
TEST (HardcodedMasterFXConcurrency, AHostMovedWhileItsStateIsRestoredLeavesItsFollowUpToTheRestore)
{
    HeldChangeThenMove rig;
    auto* fx = rig.fx;
    ASSERT_TRUE (fx->setEffect ("stereo_gain", false));

    auto stored = fx->exportState();
    stored.setProperty ("Network", "mono_gain", nullptr);

    ASSERT_NO_FATAL_FAILURE (rig.startAudio());

    rig.holdNetworkCreations();
    std::atomic<bool> restored { false };

    rig.handler.killVoicesAndCall (fx, [fx, stored, &restored] (Processor*)
    {
        fx->restoreState (stored);
        restored = true;
        return SafeFunctionCall::OK;
    }, MainController::KillStateHandler::SampleLoadingThread);

    ASSERT_NO_FATAL_FAILURE (rig.moveWhileTheChangeIsHeld ("the move waited for the restore under the audio lock"));
    rig.finish ([&restored] { return restored.load(); });

    ASSERT_TRUE (restored.load());
    EXPECT_EQ (fx->getCurrentEffectId(), "mono_gain");
    EXPECT_EQ (rig.holds (rig.secondSource), 1) << "the move's follow-up ran inside the restore";
    EXPECT_EQ (rig.holds (rig.firstSource), 0);

    // back where it is owned, so that it goes with its chain
    fx->linkToParent (rig.first.getEffectChain());
}
} // namespace orvo

namespace orvo
{
// compileAllScripts reconnects a host on the message thread while another thread changes its
// network: the reconnection waits for the change, so the node it reaches is the running one and
// the sources it holds come out even.
TEST (HardcodedMasterFXConcurrency, ReconnectingTheRuntimeSourcesWhileTheNetworkChangesLeavesOneHeldSetConcurrency)
{
    auto& held = nettest::NetworkLifetimes::numRuntimeSources();
    const auto before = held.load();

    {
        Host h;
        h.mc.getNeuralNetworks().getOrCreate ("amp");
        ASSERT_TRUE (h.fx.setEffect ("stereo_gain", false));
        std::atomic<bool> stop { false };

        std::thread changing ([&]
        {
            for (int i = 0; ! stop.load() && i < 400; ++i)
                h.fx.setEffect ((i % 2) == 0 ? "mono_gain" : "stereo_gain", false);
        });

        RuntimeTargetHolder& holder = h.fx;

        for (int i = 0; i < 400; ++i)
        {
            holder.disconnectAllRuntimeTargets (&h.fx);
            holder.connectAllRuntimeTargets (&h.fx);
        }

        stop = true;
        changing.join();

        ASSERT_TRUE (h.fx.setEffect ("stereo_gain", false));
        EXPECT_EQ (held.load(), before + numSourcesWithOneNeuralNetwork);
    }

    EXPECT_EQ (held.load(), before);
}
} // namespace orvo

namespace orvo
{
namespace
{
/** A gain that counts the blocks it processes while its runtime sources are being changed. */
struct ReconnectWatchingGain  : public nettest::HostedGain<2, false>
{
    static std::atomic<bool>& changingSources()     { static std::atomic<bool> b { false }; return b; }
    static std::atomic<int>& numOverlaps()          { static std::atomic<int> n { 0 }; return n; }

    void connectToRuntimeTarget (bool add, const runtime_target::connection& c)
    {
        // a real node rewrites what its audio reads (tables, model pointers) here
        changingSources() = true;
        std::this_thread::sleep_for (std::chrono::microseconds (200));
        HostedGain::connectToRuntimeTarget (add, c);
        changingSources() = false;
    }

    void process (lattix::BlockData& d)
    {
        if (changingSources().load())
            ++numOverlaps();

        HostedGain::process (d);
    }
};

/** The compiled networks of one test: "watched". */
struct ReconnectWatchingFactory  : public nettest::TestNetworkFactory
{
    int getNumNodes() const override                        { return 1; }
    juce::String getId (int) const override                 { return "watched"; }
    int getNumDataObjects (int, int) const override         { return 0; }

    bool initOpaqueNode (lattix::OpaqueNode* n, int index, bool) override
    {
        if (index != 0)
            return false;

        n->create<ReconnectWatchingGain>();
        return true;
    }
};
} // namespace

// compileAllScripts reconnects a host's running node on the message thread while the audio
// thread plays it: the node is left out of the audio while its sources change.
TEST (HardcodedMasterFXConcurrency, ARunningNodeIsNotProcessedWhileItsRuntimeSourcesAreReconnectedConcurrency)
{
    // the other tests' factory comes back however this one ends
    struct FactoryScope
    {
        FactoryScope()  { lattix::dll::FactoryBase::registerCompiledNetworkFactory ([] () -> std::unique_ptr<lattix::dll::FactoryBase> { return std::make_unique<ReconnectWatchingFactory>(); }); }
        ~FactoryScope() { nettest::TestNetworkFactory::install(); }
    } factoryScope;

    {
        testing::TestMainController mc;
        HardcodedMasterFX fx (&mc, "Network FX");
        fx.prepareToPlay (44100.0, blockSize);
        mc.getNeuralNetworks().getOrCreate ("amp");
        ASSERT_TRUE (fx.setEffect ("watched", false));

        ReconnectWatchingGain::numOverlaps() = 0;
        std::atomic<bool> stop { false };
        std::atomic<int> numBlocks { 0 };

        std::thread audio ([&]
        {
            juce::AudioSampleBuffer b (2, blockSize);

            while (! stop.load())
            {
                b.clear();
                fx.applyEffect (b, 0, blockSize);
                ++numBlocks;
            }
        });

        while (numBlocks.load() == 0)
            std::this_thread::yield();

        RuntimeTargetHolder& holder = fx;

        for (int i = 0; i < 300; ++i)
        {
            holder.disconnectAllRuntimeTargets (&fx);
            holder.connectAllRuntimeTargets (&fx);
        }

        stop = true;
        audio.join();

        EXPECT_EQ (ReconnectWatchingGain::numOverlaps().load(), 0) << "blocks processed while the sources changed";
    }
}
} // namespace orvo

namespace orvo
{
// The host's own modulation source is the last runtime source its node is offered, and the
// node gives it back with the network.
TEST (HardcodedMasterFX, TheNodeIsOfferedTheHostsOwnModulationSourceAndGivesItBackWithTheNetwork)
{
    auto& held = nettest::NetworkLifetimes::heldRuntimeConnections();
    held.clear();

    Host h;
    auto* source = h.fx.getModulationTargetSource();
    ASSERT_NE (source, nullptr);

    const auto holds = [&held, source]
    {
        return std::count_if (held.begin(), held.end(), [source] (const runtime_target::connection& c) { return c.source == source; });
    };

    ASSERT_TRUE (h.fx.setEffect ("stereo_gain", false));
    ASSERT_EQ (holds(), 1) << "the node was not offered the host's modulation source";

    for (const auto& c : held)
        if (c.source == source)
        {
            EXPECT_EQ (c.getRuntimeHash(), ModulatorChain::ExtraModulatorRuntimeTargetSource::extraChainsHash);
        }

    h.fx.setEffect ("unknown", false);
    EXPECT_EQ (holds(), 0) << "the dropped network still holds the host's modulation source";
}
} // namespace orvo

namespace orvo
{
namespace
{
/** A master host with one chain slot, which its own modulation source offers to the
    network's first modulation slot.
*/
struct MasterWithExtraChain  : public HardcodedMasterFX
{
    explicit MasterWithExtraChain (MainController* mc)
        : HardcodedMasterFX (mc, "Network FX")
    {
        getChainSlots().emplace_back (ModulatorChain::ChainDescription (this, "Extra", ModulatorChain::NormalChain, Modulation::GainMode));
        completeChainSetup();
        getModulationTargetSource()->initialise (getChainSlots(), 0);
    }
};

struct MasterChainHost
{
    static bool installFactory()                    { nettest::TestNetworkFactory::install(); return true; }

    bool installed = installFactory();
    testing::TestMainController mc;
    MasterWithExtraChain fx { &mc };
};
} // namespace

// "modulated_level" modulates its parameter 0 ("Level", shown in decibels) from slot 0.
TEST (HardcodedMasterFX, AModulatedParameterOffersTheQueryOfItsSlotsChainWithThatParametersTexts)
{
    MasterChainHost h;
    ASSERT_TRUE (h.fx.setEffect ("modulated_level", false));

    EXPECT_NE (h.fx.getModulationQueryFunction (0), nullptr) << "the modulated parameter";
    EXPECT_EQ (h.fx.getModulationQueryFunction (1), nullptr) << "beyond the parameters";

    const auto toText = h.fx.getModulationTargetSource()->getExtraSlot (0)->getChain()->getModulatorChainHandler().getTableConverterFunction();
    ASSERT_TRUE (toText != nullptr);
    EXPECT_EQ (toText (0.5f), ValueToTextConverter::createForMode ("Decibel").getTextForValue (0.5));

    ASSERT_TRUE (h.fx.setEffect ("stereo_gain", false));
    EXPECT_EQ (h.fx.getModulationQueryFunction (0), nullptr) << "an unmodulated parameter";
}
} // namespace orvo

namespace orvo
{
// An instrument reset shuts the host down on the loading thread while the audio thread may
// still render it and move its values: the render passes the signal through from then on.
// A script may swap two slots while the audio plays: the moved nodes are prepared again for
// their new hosts, which must not meet a block that the audio thread renders with them.
TEST (HardcodedMasterFXConcurrency, ASwapWhileTheAudioRendersPreparesNoNodeThatIsProcessing)
{
    Host a, b;
    ASSERT_TRUE (a.fx.setEffect ("prepare_watch", false));
    ASSERT_TRUE (b.fx.setEffect ("with_data", false));
    nettest::PrepareWatchGain::processedWhilePreparing() = 0;

    auto& handler = a.mc.getKillStateHandler();
    handler.handleKillState();

    std::atomic<bool> stop { false };
    std::atomic<int> blocksRendered { 0 };

    std::thread audio ([&]
    {
        handler.addThreadIdToAudioThreadList();
        juce::AudioSampleBuffer buffer (2, blockSize);

        while (! stop.load())
        {
            for (auto* fx : { &a.fx, &b.fx })
            {
                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, blockSize);

                fx->applyEffect (buffer, 0, blockSize);
            }

            ++blocksRendered;
        }

        handler.removeThreadIdFromAudioThreadList();
    });

    for (int i = 0; i < 200; ++i)
    {
        const auto before = blocksRendered.load();
        ASSERT_TRUE (a.fx.swap (&b.fx));

        while (blocksRendered.load() < before + 2)
            std::this_thread::yield();
    }

    stop = true;
    audio.join();

    EXPECT_EQ (nettest::PrepareWatchGain::processedWhilePreparing().load(), 0);
    EXPECT_EQ (a.fx.getCurrentEffectId(), "prepare_watch");
    EXPECT_EQ (b.fx.getCurrentEffectId(), "with_data");
    EXPECT_EQ (a.fx.getNumDataObjects (kurn::ExternalData::DataType::Table), 0);
    EXPECT_EQ (b.fx.getNumDataObjects (kurn::ExternalData::DataType::Table), 2);
    testing::runMessageLoopFor (20);
}

// While the audio plays a network change runs on the loading thread and rebuilds the host's
// node, data objects and their listeners there: a swap called meanwhile waits until it is done
// instead of exchanging a half-built host.
TEST (HardcodedMasterFXConcurrency, ASwapWaitsForANetworkChangeThatRunsOnTheLoadingThread)
{
    Host a, b;
    ASSERT_TRUE (a.fx.setEffect ("stereo_gain", false));

    auto& handler = a.mc.getKillStateHandler();
    handler.handleKillState();
    ASSERT_TRUE (handler.isAudioRunning());

    std::atomic<bool> stop { false }, changePreparing { false }, swapReturned { false }, swapReturnedInsideTheChange { false };

    std::thread audio ([&]
    {
        handler.addThreadIdToAudioThreadList();
        juce::AudioSampleBuffer buffer (2, blockSize);

        while (! stop.load())
        {
            if (handler.handleKillState())
            {
                buffer.clear();
                a.fx.applyEffect (buffer, 0, blockSize);
            }

            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }

        handler.removeThreadIdFromAudioThreadList();
    });

    // the change's own preparation stays open for a while, or until the swap is back
    nettest::PrepareWatchGain::whilePreparing() = [&]
    {
        if (changePreparing.exchange (true))
            return;

        const auto until = juce::Time::getMillisecondCounter() + 300;

        while (! swapReturned.load() && juce::Time::getMillisecondCounter() < until)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        swapReturnedInsideTheChange = swapReturned.load();
    };

    EXPECT_TRUE (a.fx.setEffect ("prepare_watch", false));

    const auto deadline = juce::Time::getMillisecondCounter() + 5000;

    while (! changePreparing.load() && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    ASSERT_TRUE (changePreparing.load());
    EXPECT_TRUE (a.fx.swap (&b.fx));
    swapReturned = true;

    while (b.fx.getCurrentEffectId() != "prepare_watch" && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    stop = true;
    audio.join();
    nettest::PrepareWatchGain::whilePreparing() = nullptr;

    EXPECT_FALSE (swapReturnedInsideTheChange.load());
    EXPECT_EQ (b.fx.getCurrentEffectId(), "prepare_watch") << "the swap moved the changed network";
    EXPECT_EQ (a.fx.getCurrentEffectId(), "No network");
    EXPECT_FALSE (a.fx.hasNode());
    testing::runMessageLoopFor (20);
}

// Two threads swapping the same pair of hosts in opposite order never wait for each other.
TEST (HardcodedMasterFXConcurrency, TwoThreadsSwappingAPairInOppositeOrderBothFinish)
{
    // on a hang the threads keep the hosts: they are let go, never destroyed under them
    auto a = std::make_unique<Host>();
    auto b = std::make_unique<Host>();
    ASSERT_TRUE (a->fx.setEffect ("stereo_gain", false));

    std::atomic<int> finished { 0 };
    const auto swapper = [&] (HardcodedMasterFX* first, HardcodedMasterFX* second)
    {
        return std::thread ([&finished, first, second]
        {
            for (int i = 0; i < 2000; ++i)
                first->swap (second);

            ++finished;
        });
    };

    auto t1 = swapper (&a->fx, &b->fx);
    auto t2 = swapper (&b->fx, &a->fx);

    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    while (finished.load() < 2 && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    if (finished.load() < 2)
    {
        t1.detach();
        t2.detach();
        a.release();
        b.release();
        FAIL() << "the two swaps wait for each other";
    }

    t1.join();
    t2.join();
    EXPECT_EQ (a->fx.getCurrentEffectId(), "stereo_gain");
    EXPECT_EQ (b->fx.getCurrentEffectId(), "No network");
    testing::runMessageLoopFor (20);
}

TEST (HardcodedMasterFXConcurrency, AShutDownWhileTheHostRendersLeavesItPassingTheSignalThrough)
{
    for (int round = 0; round < 5; ++round)
    {
        Host h;
        ASSERT_TRUE (h.fx.setEffect ("with_data", false));
        ASSERT_TRUE (h.fx.hasNode());

        auto& handler = h.mc.getKillStateHandler();
        handler.handleKillState();

        std::atomic<bool> stop { false };
        std::atomic<int> blocksRendered { 0 };

        std::thread audio ([&]
        {
            handler.addThreadIdToAudioThreadList();
            juce::AudioSampleBuffer b (2, blockSize);

            for (int i = 0; ! stop.load(); ++i)
            {
                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::fill (b.getWritePointer (c), 1.0f, blockSize);

                h.fx.setAttribute (0, (float) (i % 3) * 0.25f, dispatch::DispatchType::ignore);
                h.fx.applyEffect (b, 0, blockSize);
                ++blocksRendered;
            }

            handler.removeThreadIdFromAudioThreadList();
        });

        while (blocksRendered.load() < 20)
            std::this_thread::yield();

        h.fx.shutdownForRemoval();

        const auto after = blocksRendered.load();

        while (blocksRendered.load() < after + 20)
            std::this_thread::yield();

        stop = true;
        audio.join();

        EXPECT_FALSE (h.fx.hasNode());
        EXPECT_EQ (h.fx.getNumDataObjects (kurn::ExternalData::DataType::Table), 0);

        const auto b = h.render (0.5f);
        EXPECT_FLOAT_EQ (b.getSample (0, 0), 0.5f) << "passed through";
        testing::runMessageLoopFor (20);
    }
}
} // namespace orvo
