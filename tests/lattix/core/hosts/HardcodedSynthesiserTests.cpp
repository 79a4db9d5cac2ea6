#include "lattix/core/hosts/HardcodedSynthesiser.h"

#include "tests/lattix/core/support/TestNetworkFactory.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

namespace orvo
{
namespace
{
/** The generator's own "Gain" is reserved: its network's gain is called "Level" here. */
struct SynthHost
{
    using PolyGain = nettest::HostedGain<2, true>;

    ~SynthHost()                                    { PolyGain::parameterName = "Gain"; }

    static bool installFactory()                    { nettest::TestNetworkFactory::install(); PolyGain::parameterName = "Level"; return true; }

    bool installed = installFactory();
    testing::TestMainController mc;
    HardcodedSynthesiser synth { &mc, "Network Synth", 8 };
};
}

TEST (HardcodedSynthesiser, TheGeneratorsAttributesComeBeforeTheNetworks)
{
    SynthHost h;
    h.synth.setEffect ("stereo_gain", false);

    EXPECT_EQ (h.synth.getParameterId (3).toString(), "KillFadeTime");
    EXPECT_EQ (h.synth.getParameterId (4).toString(), "Level");
    EXPECT_TRUE (h.synth.areChannelsOk());

    h.synth.setAttribute (4, 0.125f, dispatch::DispatchType::ignore);
    EXPECT_FLOAT_EQ (h.synth.getAttribute (4), 0.125f);
    EXPECT_FLOAT_EQ (h.synth.getHardcodedAttribute (0), 0.125f);
}

TEST (HardcodedSynthesiser, TwoExtraChainsFollowTheGeneratorsChains)
{
    SynthHost h;
    EXPECT_EQ (h.synth.getNumChildProcessors(), 6);
    ASSERT_NE (h.synth.getChildProcessor (4), nullptr);
    ASSERT_NE (h.synth.getChildProcessor (5), nullptr);
    EXPECT_EQ (h.synth.getChildProcessor (4)->getId(), "Extra1");
    EXPECT_EQ (h.synth.getChildProcessor (5)->getId(), "Extra2");
}

// The network's level is its first modulation slot: the first extra chain takes the attribute
// as its constant (normalised), the second, with no slot of its own, is bypassed, and the node
// is prepared for the network's modulation block size.
TEST (HardcodedSynthesiser, AModulatedParameterGoesToItsExtraChainAndTheNodeRunsInItsModulationBlocks)
{
    SynthHost h;
    h.synth.prepareToPlay (44100.0, 512);
    ASSERT_TRUE (h.synth.setEffect ("modulated_level", false));

    auto* extra1 = dynamic_cast<ModulatorChain*> (h.synth.getChildProcessor (4));
    auto* extra2 = dynamic_cast<ModulatorChain*> (h.synth.getChildProcessor (5));
    ASSERT_TRUE (extra1 != nullptr && extra2 != nullptr);
    EXPECT_FALSE (extra1->isBypassed());
    EXPECT_TRUE (extra2->isBypassed());

    auto& network = *static_cast<nettest::ModulatedLevel*> (h.synth.getOpaqueNode()->getObjectPtr());
    EXPECT_EQ (network.specs.blockSize, 32);

    const auto levelBefore = network.gain;
    h.synth.setAttribute (4, 3.0f, dispatch::DispatchType::ignore);
    EXPECT_FLOAT_EQ (h.synth.getAttribute (4), 3.0f);
    EXPECT_TRUE (extra1->hasConstantModulationValue());
    EXPECT_FLOAT_EQ (extra1->getInitialValue(), 0.75f);
    EXPECT_EQ (network.gain, levelBefore) << "the chain, not the attribute, sets the level while the module plays";

    // a network without slots leaves both chains bypassed
    ASSERT_TRUE (h.synth.setEffect ("stereo_value", false));
    EXPECT_TRUE (extra1->isBypassed());
}

// The synthesiser's extra chain shows its values as the modulated network parameter does
// ("Level" is shown in decibels), as the effect hosts' chains do.
TEST (HardcodedSynthesiser, TheChainOfAModulatedParameterShowsValuesInTheParametersDisplayType)
{
    SynthHost h;
    ASSERT_TRUE (h.synth.setEffect ("modulated_level", false));

    auto* extra1 = dynamic_cast<ModulatorChain*> (h.synth.getChildProcessor (4));
    ASSERT_NE (extra1, nullptr);
    const auto toText = extra1->getModulatorChainHandler().getTableConverterFunction();
    ASSERT_TRUE (toText != nullptr) << "the chain was given no value-to-text converter";

    const auto decibels = ValueToTextConverter::createForMode ("Decibel");

    for (const float v : { 0.0f, 0.25f, 1.0f })
        EXPECT_EQ (toText (v), decibels.getTextForValue ((double) v)) << v;
}

TEST (HardcodedSynthesiser, AReservedGeneratorNameStopsTheNetwork)
{
    nettest::ReservedNameGain::reservedName = "VoiceLimit";
    SynthHost h;
    h.synth.setEffect ("reserved", false);
    nettest::ReservedNameGain::reservedName = "Bypassed";

    EXPECT_EQ (h.synth.getLastErrorMessage(), "Reserved parameter ID in network: VoiceLimit");
    EXPECT_FALSE (h.synth.areChannelsOk());
}

TEST (HardcodedSynthesiser, TheStateStoresTheTypeAndTheNetwork)
{
    SynthHost h;
    h.synth.setEffect ("stereo_gain", false);
    EXPECT_TRUE (h.synth.areChannelsOk());
    const auto stored = h.synth.exportState();
    EXPECT_EQ (stored.getProperty ("Type").toString(), "HardcodedSynth");
    EXPECT_EQ (stored.getProperty ("Network").toString(), "stereo_gain");
    EXPECT_TRUE (stored.hasProperty ("Level"));

    SynthHost other;
    other.synth.restoreState (stored);
    EXPECT_EQ (other.synth.getCurrentEffectId(), "stereo_gain");
    EXPECT_TRUE (other.synth.areChannelsOk());
}

} // namespace orvo

namespace orvo
{
TEST (HardcodedSynthesiser, ANetworkParameterNamedGainTakesTheGeneratorsIdAndStopsTheNetwork)
{
    testing::TestMainController mc;
    nettest::TestNetworkFactory::install();
    HardcodedSynthesiser synth (&mc, "Network Synth", 8);
    synth.setEffect ("stereo_gain", false);

    EXPECT_EQ (synth.getLastErrorMessage(), "Reserved parameter ID in network: Gain");
    EXPECT_FALSE (synth.areChannelsOk());
}
TEST (HardcodedSynthesiser, AVoiceLimitThatIsNoNumberOrOutOfRangeIsLimitedNotConverted)
{
    struct Case { float value; int expectedSetting; };
    const auto inf = std::numeric_limits<float>::infinity();
    SynthHost h;
    h.synth.setAttribute (ModulatorSynth::VoiceLimit, 1.0e9f, dispatch::DispatchType::ignore);
    const auto maxSetting = h.synth.getVoiceLimitSetting();
    ASSERT_GT (maxSetting, 2);

    for (const auto& c : { Case { inf, maxSetting }, Case { 3.0e9f, maxSetting }, Case { -inf, 2 },
                           Case { -3.0e9f, 2 }, Case { std::numeric_limits<float>::quiet_NaN(), 2 } })
    {
        h.synth.setAttribute (ModulatorSynth::VoiceLimit, 16.0f, dispatch::DispatchType::ignore);
        h.synth.setAttribute (ModulatorSynth::VoiceLimit, c.value, dispatch::DispatchType::ignore);
        EXPECT_EQ (h.synth.getVoiceLimitSetting(), c.expectedSetting) << c.value;
    }
}

TEST (HardcodedSynthesiser, AKillFadeTimeOfAnySizeGivesAFactorWithoutOverflow)
{
    const auto inf = std::numeric_limits<float>::infinity();

    // A long fade decays slowly; no time, a negative, infinite or invalid one silences at once.
    const auto longFade = ModulatorSynth::getKillFadeFactor (1.0e10f, 44100.0);
    EXPECT_GT (longFade, 0.999f);
    EXPECT_LE (longFade, 1.0f);

    for (const auto ms : { 0.0f, -5.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN() })
        EXPECT_EQ (ModulatorSynth::getKillFadeFactor (ms, 44100.0), 0.0f) << ms;

    SynthHost h;
    h.synth.setAttribute (ModulatorSynth::KillFadeTime, inf, dispatch::DispatchType::ignore);
    h.synth.setAttribute (ModulatorSynth::KillFadeTime, 1.0e10f, dispatch::DispatchType::ignore);
}

} // namespace orvo

namespace orvo
{
// The synthesiser offers its network its own pitch chain as a runtime source; a network that
// takes the record is counted by the chain (which then writes its values for it) until it
// lets go, and a replaced network gives the record back.
TEST (HardcodedSynthesiser, TheNetworkIsOfferedTheGeneratorsPitchChainAndHoldsItWhileConnected)
{
    auto& held = nettest::NetworkLifetimes::heldRuntimeConnections();
    held.clear();

    SynthHost h;
    h.mc.prepareToPlay (44100.0, 512);
    h.synth.prepareToPlay (44100.0, 512);
    ASSERT_TRUE (h.synth.setEffect ("stereo_gain", false));

    auto& pitchSource = h.synth.getPitchChain()->getRuntimeTargetSource();
    const runtime_target::connection* pitch = nullptr;

    for (const auto& c : held)
        if (c.source == &pitchSource)
            pitch = &c;

    ASSERT_NE (pitch, nullptr) << "the pitch chain was not offered";
    EXPECT_EQ (pitch->getRuntimeHash(), 90001);
    EXPECT_EQ (pitch->getType(), ModulatorChain::RuntimeTargetSource::modulationSourceType);
    EXPECT_EQ (pitch->payload[0], &pitchSource);

    ASSERT_NE (pitch->connectFunction, nullptr);
    EXPECT_TRUE (pitch->connectFunction (pitch->source, nullptr));
    EXPECT_TRUE (pitchSource.isConnected());
    EXPECT_EQ (pitchSource.getConnectionLength(), 512 / 8);

    EXPECT_TRUE (pitch->disconnectFunction (pitch->source, nullptr));
    EXPECT_FALSE (pitchSource.isConnected());

    h.synth.setEffect ("unknown", false);
    for (const auto& c : held)
        EXPECT_NE (c.source, &pitchSource) << "the dropped network still holds the pitch chain";
}
} // namespace orvo

namespace orvo
{
TEST (HardcodedSynthesiser, TheNetworksVoiceIndexHandlerEndsVoicesThroughThisHost)
{
    SynthHost h;
    EXPECT_EQ (h.synth.getVoiceIndexHandler().getVoiceResetter(), static_cast<kurn::Types::VoiceResetter*> (&h.synth));
}
/** The network ends a voice from inside the audio thread's processing: the synthesiser must
    find the voice without the voice list's lock, which another thread may hold (the kill fade
    time is set under it), or the audio waits for that thread.
*/
TEST (HardcodedSynthesiser, AVoiceTheNetworkEndsIsFoundWithoutWaitingForTheVoiceListsLock)
{
    struct LockedSynth  : public HardcodedSynthesiser
    {
        using HardcodedSynthesiser::HardcodedSynthesiser;
        juce::CriticalSection& getVoiceListLock() noexcept  { return lock; }
    };

    SynthHost::installFactory();
    testing::TestMainController mc;
    LockedSynth synth { &mc, "Network Synth", 8 };

    std::atomic<bool> locked { false }, release { false }, done { false };

    std::thread other ([&]
    {
        const juce::ScopedLock sl (synth.getVoiceListLock());
        locked = true;

        while (! release.load())
            std::this_thread::yield();
    });

    while (! locked.load())
        std::this_thread::yield();

    std::thread audio ([&]
    {
        synth.onVoiceReset (false, 3);
        done = true;
    });

    for (const auto until = juce::Time::getMillisecondCounterHiRes() + 500.0;
         ! done.load() && juce::Time::getMillisecondCounterHiRes() < until;)
        std::this_thread::yield();

    EXPECT_TRUE (done.load()) << "the audio thread waited for the voice list's lock";

    release = true;
    other.join();
    audio.join();

    SynthHost::PolyGain::parameterName = "Gain";
}

/** A network that ends every voice does so from inside the audio thread's processing: the keys
    held on the keyboard are left to the next chunk's reset, because a key pressed on screen holds
    the keyboard's lock while its listeners run.
*/
TEST (HardcodedSynthesiser, EveryVoiceEndedByTheNetworkLeavesTheKeyboardToTheNextChunk)
{
    struct KeyHeldOnScreen  : public juce::MidiKeyboardState::Listener
    {
        void handleNoteOn (juce::MidiKeyboardState*, int, int, float) override
        {
            holding.signal();
            released.wait (2000);
        }

        void handleNoteOff (juce::MidiKeyboardState*, int, int, float) override {}

        juce::WaitableEvent holding, released;
    };

    SynthHost::installFactory();
    testing::TestMainController mc;
    HardcodedSynthesiser synth { &mc, "Network Synth", 8 };

    KeyHeldOnScreen key;
    auto& keyboard = mc.getKeyboardState();
    keyboard.addListener (&key);

    std::thread presser ([&] { keyboard.noteOn (1, 60, 0.7f); });
    ASSERT_TRUE (key.holding.wait (5000));

    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        mc.getKillStateHandler().addThreadIdToAudioThreadList();
        synth.onVoiceReset (true, -1);
        done = true;
        mc.getKillStateHandler().removeThreadIdFromAudioThreadList();
    });

    for (const auto until = juce::Time::getMillisecondCounterHiRes() + 500.0;
         ! done.load() && juce::Time::getMillisecondCounterHiRes() < until;)
        std::this_thread::yield();

    EXPECT_TRUE (done.load()) << "the audio thread waited for the keyboard's lock";
    EXPECT_TRUE (mc.isAllNotesOffPending()) << "the next chunk resets the keys";

    key.released.signal();
    presser.join();
    audio.join();
    keyboard.removeListener (&key);

    SynthHost::PolyGain::parameterName = "Gain";
}
} // namespace orvo
