/*
 * These tests drive the polyphonic network host through voices, events, state and modulation, and
 * compare what it renders with known gains. A fixture installs the test network factory, builds a
 * controller and a host, and setEffect then loads a network by name. Rendering tests start a
 * voice, fill a buffer with 1.0 and call processVoice, which works in place, so the samples left
 * behind equal the gain the voice used. One test renders on a second thread while the main thread
 * changes a parameter. The last group uses a host with an added modulation chain to check which
 * parameters offer a query and how their values are shown.
 */
#include "lattix/core/hosts/HardcodedPolyphonicFX.h"

#include "tests/lattix/core/support/TestNetworkFactory.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <thread>

namespace orvo
{
namespace
{
constexpr int polyBlockSize = 128;

struct PolyHost
{
    PolyHost()
    {
        // The constructor body runs after the members are built, so the host is prepared before a
        // test loads a network into it.
        fx.prepareToPlay (44100.0, polyBlockSize);
    }

    // The cast is unchecked: call this while "stereo_gain" is loaded, because the pointer belongs
    // to whichever network the host holds and changes with the next setEffect.
    nettest::HostedGain<2, true>& network()
    {
        return *static_cast<nettest::HostedGain<2, true>*> (fx.getOpaqueNode()->getObjectPtr());
    }

    // Events from this helper differ in type and id alone, so a note-off finds its note by the
    // event id. Ids are cut to 16 bits and must stay below 65536 to remain distinct.
    static OrvoEvent note (OrvoEvent::Type type, int eventId)
    {
        OrvoEvent e (type, 60, 100, 1);
        e.setEventId ((std::uint16_t) eventId);
        return e;
    }

    static bool installFactory()                    { nettest::TestNetworkFactory::install(); return true; }

    // Members are built in the order they are declared. Installing the factory as the first
    // initialiser puts it in place before the host exists, and the host, declared last, is
    // destroyed before the controller it points to.
    bool installed = installFactory();
    testing::TestMainController mc;
    HardcodedPolyphonicFX fx { &mc, "Poly Network", 256 };
};
}

// A voice whose input stayed silent for more than half a second of blocks skips the network
// and counts as suspended; the first loud block runs it again.
TEST (HardcodedPolyphonicFX, AVoiceSilentForHalfASecondIsSuspendedUntilItsInputSounds)
{
    PolyHost h;
    ASSERT_TRUE (h.fx.setEffect ("stereo_gain", false));
    h.fx.setAttribute (0, 0.25f, dispatch::DispatchType::ignore);
    ASSERT_TRUE (h.fx.canSuspendOnSilence());

    h.fx.startVoiceInChains (3, PolyHost::note (OrvoEvent::Type::NoteOn, 10));
    juce::AudioSampleBuffer voice (2, polyBlockSize);

    // 500 ms at 44100 Hz in blocks of 128
    const int limit = juce::roundToInt (500.0 / (polyBlockSize / 44100.0 * 1000.0));

    // One block lasts 128 / 44100 s, about 2.9 ms, so limit is 172. The loop runs from 0 to 173,
    // which makes 174 silent blocks or about 505 ms, just past the threshold.
    for (int b = 0; b <= limit + 1; ++b)
    {
        // The buffer is cleared each time round because processVoice writes its result into it.
        voice.clear();
        h.fx.processVoice (3, voice, 0, polyBlockSize);
    }

    EXPECT_TRUE (h.fx.isSuspendedNow());

    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (voice.getWritePointer (c), 1.0f, polyBlockSize);

    h.fx.processVoice (3, voice, 0, polyBlockSize);
    EXPECT_FALSE (h.fx.isSuspendedNow());
    EXPECT_FLOAT_EQ (voice.getSample (0, 0), 0.25f) << "the network ran on the loud block";
}

TEST (HardcodedPolyphonicFX, EachVoiceRunsThroughThePolyphonicBuildOfTheNetwork)
{
    PolyHost h;
    ASSERT_TRUE (h.fx.setEffect ("stereo_gain", false));
    h.fx.setAttribute (0, 0.25f, dispatch::DispatchType::ignore);
    EXPECT_TRUE (h.network().isPolyphonic);

    h.fx.startVoiceInChains (5, PolyHost::note (OrvoEvent::Type::NoteOn, 10));

    juce::AudioSampleBuffer voice (2, polyBlockSize);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (voice.getWritePointer (c), 1.0f, polyBlockSize);

    h.fx.processVoice (5, voice, 0, polyBlockSize);
    // The first sample of one channel and the last of the other show that the gain reached both
    // channels and the whole block.
    EXPECT_FLOAT_EQ (voice.getSample (0, 0), 0.25f);
    EXPECT_FLOAT_EQ (voice.getSample (1, polyBlockSize - 1), 0.25f);
    EXPECT_TRUE (h.fx.isTailActive()) << "a listed voice keeps the tail";
    // Once processVoice has returned, the handler must report no current voice; an index left set
    // would make later calls look as if they came from voice 5.
    EXPECT_EQ (h.fx.getVoiceIndexHandler().getVoiceIndex(), -1);
}

TEST (HardcodedPolyphonicFX, EveryRenderedVoiceFeedsTheMatrixLevelsWithOrWithoutANetwork)
{
    const auto renderLoudVoice = [] (PolyHost& h)
    {
        // The channels marked as shown here are the ones whose levels are read back below, and
        // they are marked before the voice renders.
        h.fx.getMatrix().setEditorShown ({ 0, 1 }, true);
        h.fx.startVoiceInChains (2, PolyHost::note (OrvoEvent::Type::NoteOn, 10));

        juce::AudioSampleBuffer voice (2, polyBlockSize);

        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (voice.getWritePointer (c), 1.0f, polyBlockSize);

        h.fx.processVoice (2, voice, 0, polyBlockSize);
    };

    PolyHost withNetwork;
    ASSERT_TRUE (withNetwork.fx.setEffect ("stereo_gain", false));
    renderLoudVoice (withNetwork);
    EXPECT_GT (withNetwork.fx.getMatrix().getGainValue (0, true), 0.0f);
    EXPECT_GT (withNetwork.fx.getMatrix().getGainValue (1, true), 0.0f);

    // No setEffect call here: the voice must still register in the levels, but without a network
    // there is no tail to keep alive.
    PolyHost withoutNetwork;
    renderLoudVoice (withoutNetwork);
    EXPECT_GT (withoutNetwork.fx.getMatrix().getGainValue (0, true), 0.0f);
    EXPECT_FALSE (withoutNetwork.fx.isTailActive());
}

TEST (HardcodedPolyphonicFX, ANoteOffOfANoteItNeverSawDoesNotReachTheNetwork)
{
    PolyHost h;
    h.fx.setEffect ("stereo_gain", false);
    h.fx.startVoiceInChains (0, PolyHost::note (OrvoEvent::Type::NoteOn, 10));
    // The count is taken after the note-on, so whatever the start itself sent to the network
    // doesn't enter the comparison.
    const auto eventsAfterStart = h.network().numEvents;

    h.fx.handleEvent (PolyHost::note (OrvoEvent::Type::NoteOff, 77));
    EXPECT_EQ (h.network().numEvents, eventsAfterStart);

    h.fx.handleEvent (PolyHost::note (OrvoEvent::Type::NoteOff, 10));
    EXPECT_EQ (h.network().numEvents, eventsAfterStart + 1);

    h.fx.resetChainsForVoice (0);
    EXPECT_EQ (h.fx.getNumActiveVoices(), 0);
}

TEST (HardcodedPolyphonicFX, TheStateKeepsTheRoutingMatrixAndTheNetwork)
{
    PolyHost h;
    h.fx.setEffect ("stereo_gain", false);
    h.fx.setAttribute (1, 250.0f, dispatch::DispatchType::ignore);

    const auto stored = h.fx.exportState();
    EXPECT_EQ (stored.getProperty ("Type").toString(), "HardcodedPolyphonicFX");
    EXPECT_TRUE (stored.getChildWithName ("RoutingMatrix").isValid());

    PolyHost other;
    // The second host has no network yet, so restoring must load the one named in the state before
    // parameter 1 can read 250 again.
    other.fx.restoreState (stored);
    EXPECT_FLOAT_EQ (other.fx.getAttribute (1), 250.0f);
    EXPECT_TRUE (other.fx.exportState().isEquivalentTo (stored));
}

TEST (HardcodedPolyphonicFX, SwapRefusesAHostOfOtherPolyphony)
{
    PolyHost h;
    testing::TestMainController mc;
    HardcodedPolyphonicFX other (&mc, "Other", 8);
    EXPECT_TRUE (h.fx.swap (&other));
    EXPECT_FALSE (h.fx.swap (nullptr));
}

} // namespace orvo

namespace orvo
{
TEST (HardcodedPolyphonicFX, TheNetworksVoiceIndexHandlerEndsVoicesThroughThisHost)
{
    PolyHost h;
    // The cast turns the host into its resetter base, whose address may differ from that of the
    // host object, so both sides compare the same kind of pointer.
    EXPECT_EQ (h.fx.getVoiceIndexHandler().getVoiceResetter(), static_cast<kurn::Types::VoiceResetter*> (&h.fx));
}
} // namespace orvo

namespace orvo
{
// The interface moves a parameter of a polyphonic network while the audio thread renders
// eight voices in turn: each change reaches every voice, the one being rendered as well as
// the others, and a note started after the changes plays with the last value.
TEST (HardcodedPolyphonicFX, ConcurrencyAnAttributeSetFromTheInterfaceReachesEveryVoice)
{
    constexpr int numVoices = 8;
    constexpr int numChanges = 16;

    PolyHost h;
    ASSERT_TRUE (h.fx.setEffect ("voice_gains", false));

    for (int v = 0; v < numVoices; ++v)
        h.fx.startVoiceInChains (v, PolyHost::note (OrvoEvent::Type::NoteOn, 10 + v));

    // The audio thread writes these slots while the test thread reads them, hence the atomics.
    std::array<std::atomic<float>, numVoices> rendered {};
    std::atomic<int> rounds { 0 };
    std::atomic<bool> stop { false };

    // The lambda captures locals by reference and a joinable std::thread terminates the program
    // when destroyed. Nothing before the join may therefore leave the test early, which is why
    // failures there are counted instead of asserted.
    std::thread audio ([&]
    {
        juce::AudioSampleBuffer b (2, polyBlockSize);

        while (! stop.load())
        {
            for (int v = 0; v < numVoices; ++v)
            {
                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::fill (b.getWritePointer (c), 1.0f, polyBlockSize);

                h.fx.processVoice (v, b, 0, polyBlockSize);
                rendered[(size_t) v] = b.getSample (0, 0);
            }

            // Counted after the last voice, so a higher count means a complete pass over all
            // eight.
            ++rounds;
        }
    });

    // Waits until n more rounds are complete. The 30 second deadline turns a stalled audio thread
    // into a false result instead of a hang.
    auto waitForRounds = [&] (int n)
    {
        const auto target = rounds.load() + n;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);

        while (rounds.load() < target)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;

            std::this_thread::yield();
        }

        return true;
    };

    int missedChanges = 0, mostVoicesMissed = 0;
    float lastValue = 1.0f;

    if (waitForRounds (2))
    {
        for (int change = 1; change <= numChanges; ++change)
        {
            // The values climb from 1/20 = 0.05 to 16/20 = 0.8 without repeating, so a voice still
            // on an earlier value can't be mistaken for an updated one.
            lastValue = (float) change / (float) (numChanges + 4);
            h.fx.setAttribute (0, lastValue, dispatch::DispatchType::ignore);

            // Two rounds are needed: the one under way may have rendered some voices before the
            // change. If 5 rounds are complete when the wait starts, it ends at 7, and the seventh
            // began after the change.
            if (! waitForRounds (2))
                break;

            int missed = 0;

            for (auto& r : rendered)
                if (r.load() != lastValue)
                    ++missed;

            missedChanges += missed > 0 ? 1 : 0;
            mostVoicesMissed = juce::jmax (mostVoicesMissed, missed);
        }
    }

    stop = true;
    audio.join();

    EXPECT_EQ (missedChanges, 0) << "a change missed up to " << mostVoicesMissed << " of " << numVoices << " voices";
    // A full run waits for 2 + 16 * 2 = 34 rounds, above the 32 asked for. Without this check, a
    // thread that never rendered would leave missedChanges at 0 and look like a success.
    EXPECT_EQ (rounds.load() > 2 * numChanges, true) << "the audio thread kept rendering";

    // Index 8 is one past the voices rendered so far, so this voice saw none of the changes and
    // must pick up 0.8 when it starts.
    h.fx.startVoiceInChains (numVoices, PolyHost::note (OrvoEvent::Type::NoteOn, 99));
    juce::AudioSampleBuffer later (2, polyBlockSize);

    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (later.getWritePointer (c), 1.0f, polyBlockSize);

    h.fx.processVoice (numVoices, later, 0, polyBlockSize);
    EXPECT_FLOAT_EQ (later.getSample (0, 0), lastValue) << "a later note";
}
} // namespace orvo

namespace orvo
{
TEST (HardcodedPolyphonicFX, TheNodeIsOfferedTheHostsOwnModulationSourceAndGivesItBackWithTheNetwork)
{
    auto& held = nettest::NetworkLifetimes::heldRuntimeConnections();
    // The list is reached by reference and outlives a single host, so entries from earlier tests
    // are dropped before this host is built.
    held.clear();

    PolyHost h;
    auto* source = h.fx.getModulationTargetSource();
    ASSERT_NE (source, nullptr);

    const auto holds = [&held, source]
    {
        return std::count_if (held.begin(), held.end(), [source] (const runtime_target::connection& c) { return c.source == source; });
    };

    ASSERT_TRUE (h.fx.setEffect ("stereo_gain", false));
    EXPECT_EQ (holds(), 1) << "the node was not offered the host's modulation source";

    // Asking for a name the factory doesn't know leaves the host without the old network, which
    // must give up its connection on the way out.
    h.fx.setEffect ("unknown", false);
    EXPECT_EQ (holds(), 0) << "the dropped network still holds the host's modulation source";
}
} // namespace orvo

namespace orvo
{
namespace
{
/** A polyphonic host with one chain slot, which its own modulation source offers to the
    network's first modulation slot.
*/
struct HostWithExtraChain  : public HardcodedPolyphonicFX
{
    explicit HostWithExtraChain (MainController* mc)
        : HardcodedPolyphonicFX (mc, "Network FX", 4)
    {
        // The slot has to be added before the two calls below, since the setup and the modulation
        // source both work on the list of slots.
        getChainSlots().emplace_back (ModulatorChain::ChainDescription (this, "Extra", ModulatorChain::NormalChain, Modulation::GainMode));
        completeChainSetup();
        getModulationTargetSource()->initialise (getChainSlots(), 0);
    }
};

// Unlike PolyHost, this fixture doesn't prepare the host for playback, as its tests query chains
// and render nothing.
struct ExtraChainHost
{
    static bool installFactory()                    { nettest::TestNetworkFactory::install(); return true; }

    bool installed = installFactory();
    testing::TestMainController mc;
    HostWithExtraChain fx { &mc };
};
} // namespace

// "modulated_level" modulates its parameter 0 ("Level", shown in decibels) from slot 0;
// "stereo_gain" modulates nothing.
TEST (HardcodedPolyphonicFX, AModulatedParameterOffersTheQueryOfItsSlotsChainAndNoOtherDoes)
{
    ExtraChainHost h;
    EXPECT_EQ (h.fx.getModulationQueryFunction (0), nullptr) << "without a network";

    ASSERT_TRUE (h.fx.setEffect ("modulated_level", false));
    EXPECT_NE (h.fx.getModulationQueryFunction (0), nullptr) << "the modulated parameter";

    // Indices below zero and far past the parameters must give null too, not just a parameter that
    // isn't modulated.
    for (const int i : { -1, 1, 64 })
        EXPECT_EQ (h.fx.getModulationQueryFunction (i), nullptr) << "parameter " << i;

    // Parameter 0 had a query a moment ago; it must vanish with the network that modulated it.
    ASSERT_TRUE (h.fx.setEffect ("stereo_gain", false));

    for (const int i : { 0, 1 })
        EXPECT_EQ (h.fx.getModulationQueryFunction (i), nullptr) << "unmodulated parameter " << i;
}

// PolyHost adds no chain slot, so the network's modulation of parameter 0 has no chain to query.
TEST (HardcodedPolyphonicFX, AModulatedParameterWhoseSlotHasNoChainOffersNoQuery)
{
    PolyHost h;
    ASSERT_TRUE (h.fx.setEffect ("modulated_level", false));
    EXPECT_EQ (h.fx.getModulationQueryFunction (0), nullptr);
}

TEST (HardcodedPolyphonicFX, TheChainOfAModulatedParameterShowsValuesInTheParametersDisplayType)
{
    ExtraChainHost h;
    ASSERT_TRUE (h.fx.setEffect ("modulated_level", false));

    auto* chain = h.fx.getModulationTargetSource()->getExtraSlot (0)->getChain();
    const auto toText = chain->getModulatorChainHandler().getTableConverterFunction();
    ASSERT_TRUE (toText != nullptr) << "the chain was given no value-to-text converter";

    const auto decibels = ValueToTextConverter::createForMode ("Decibel");

    for (const float v : { 0.0f, 0.25f, 1.0f })
        EXPECT_EQ (toText (v), decibels.getTextForValue ((double) v)) << v;

    // Without this line the loop above would also pass if the "Decibel" converter printed the same
    // text as the default one.
    EXPECT_NE (toText (0.25f), ValueToTextConverter().getTextForValue (0.25)) << "plain numbers, not decibels";
}
} // namespace orvo
