#include "app/frontend/FrontendProcessor.h"
#include "app/standalone/StandaloneProcessor.h"
#include "engine/foundation/helpers/SanitizerBuild.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/project/files/FrontendHandler.h"
#include "engine/project/presets/UserPresetHelpers.h"
#include "tests/app/standalone/support/PacedTestAudioDevice.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/support/DefaultProject.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace orvo
{
namespace
{

/** Counts the loads the preset handler reports on the message thread. */
struct LoadCounter  : public MainController::UserPresetHandler::Listener
{
    void onPresetLoaded (const juce::File&) override    { ++numLoads; }
    void onPresetListChanged() override                 {}

    int numLoads = 0;
};

/** The standalone's instrument on a device that calls it at a real device's pace, with its
    editor open, while the user switches the factory presets as the browser does.
*/
struct PresetSwitchTiming  : public ::testing::Test
{
    static constexpr int numSwitches = 64;

    // A callback that waits for a tail fade or a load takes over 100 ms, on every eighth
    // switch or more. A machine busy with other work can hold the device's thread back now
    // and then for longer than the limit: a switch or two of the 64 may, a fault's eight may not.
    // The sanitizer builds run a callback about three times slower (3.5 ms where a plain build
    // takes about 1), and beside other work a fifth of them then passed 10 ms.
    static constexpr double maxCallbackMs = isSanitizerBuild ? 40.0 : 10.0;
    static constexpr int maxSlowSwitches = 2;

    struct Switch
    {
        int firstCallback = 0, lastCallback = 0;
        double waitMs = 0.0;            ///< from the request to the start of the restore
    };

    void SetUp() override
    {
        ASSERT_TRUE (testing::installDefaultSampleBank (FrontendHandler::getSampleLocation()));

        holder = std::make_unique<StandaloneProcessor>();
        auto* manager = holder->getDeviceManager();
        manager->addAudioDeviceType (std::make_unique<testing::PacedTestAudioDeviceType>());
        manager->setCurrentAudioDeviceType (testing::PacedTestAudioDeviceType::typeName, true);
        device = dynamic_cast<testing::PacedTestAudioDevice*> (manager->getCurrentAudioDevice());
        ASSERT_NE (device, nullptr);

        holder->getCurrentProcessor()->getUserPresetHandler().addListener (&loads);
        editor = holder->createEditor();
        ASSERT_NE (editor, nullptr);
        testing::runMessageLoopFor (500);
    }

    void TearDown() override
    {
        if (holder != nullptr)
            holder->getCurrentProcessor()->getUserPresetHandler().removeListener (&loads);

        if (editor != nullptr)
            holder->getCurrentProcessor()->editorBeingDeleted (editor.get());

        editor = nullptr;
        holder = nullptr;
    }

    void sendChord (bool on)
    {
        auto& midi = holder->getPlayer()->getMidiMessageCollector();
        const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;

        for (int key : { 48, 55, 60, 64 })
            midi.addMessageToQueue ((on ? juce::MidiMessage::noteOn (1, key, (juce::uint8) 100)
                                        : juce::MidiMessage::noteOff (1, key)).withTimeStamp (now));
    }

    /** Switches the presets in turn, a chord held over each switch when asked. */
    std::vector<Switch> switchPresets (bool withChords)
    {
        const char* names[] { "Soft Pad", "Bright", "Init" };
        auto* instrument = holder->getCurrentProcessor();
        auto& handler = instrument->getUserPresetHandler();
        std::vector<Switch> switches;

        for (int i = 0; i < numSwitches; ++i)
        {
            if (withChords)
            {
                sendChord (true);
                testing::runMessageLoopFor (40);
            }

            const auto loadsBefore = loads.numLoads;
            Switch s;
            s.firstCallback = device->getNumCallbacks();
            const auto file = FrontendHandler::getPresetFolder().getChildFile (juce::String (names[i % 3]) + ".preset");
            const auto requested = (double) juce::Time::getMillisecondCounter();
            UserPresetHelpers::loadPresetFile (instrument, file);

            if (! testing::runMessageLoopUntil ([&] { return loads.numLoads > loadsBefore; }, 5000))
            {
                ADD_FAILURE() << "switch " << i << " did not end";
                return switches;
            }

            const auto restoreStarted = (double) juce::Time::getMillisecondCounter() - 1000.0 * handler.getSecondsSinceLastPresetLoad();
            s.waitMs = restoreStarted - requested;

            if (withChords)
                sendChord (false);

            testing::runMessageLoopFor (40);
            s.lastCallback = device->getNumCallbacks();
            switches.push_back (s);
        }

        return switches;
    }

    double getLongestCallbackMs (const Switch& s) const
    {
        double longest = 0.0;

        for (int c = s.firstCallback; c < s.lastCallback; ++c)
            longest = std::max (longest, device->getCallbackMs (c));

        return longest;
    }

    testing::ScopedSettingsFolder settingsFolder;
    std::unique_ptr<StandaloneProcessor> holder;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    testing::PacedTestAudioDevice* device = nullptr;
    LoadCounter loads;
};

TEST_F (PresetSwitchTiming, NoAudioCallbackTakesLongWhileTheUserSwitchesPresets)
{
    // Every switch kills a sounding chord and a ringing reverb before the load.
    const auto switches = switchPresets (true);
    ASSERT_EQ ((int) switches.size(), numSwitches);

    juce::String text;
    int numSlowSwitches = 0;

    for (size_t i = 0; i < switches.size(); ++i)
    {
        const auto longest = getLongestCallbackMs (switches[i]);
        numSlowSwitches += longest >= maxCallbackMs ? 1 : 0;
        text << (int) i << ": longest callback " << juce::String (longest, 2) << " ms\n";
    }

    EXPECT_LE (numSlowSwitches, maxSlowSwitches) << text;
}

TEST_F (PresetSwitchTiming, ASwitchWhileNothingSoundsDoesNotWaitForTheReverbsFade)
{
    // Nothing has played: the reverb's tail is silent, so the kill that comes before the
    // load has nothing to fade. The load waits for the next callback and the loading
    // thread's next look (20 ms steps), not for the 128 ms of the master effects' tail fade.
    const auto switches = switchPresets (false);
    ASSERT_EQ ((int) switches.size(), numSwitches);

    std::vector<double> waits;
    int numSlowSwitches = 0, numLongWaits = 0;

    for (const auto& s : switches)
    {
        waits.push_back (s.waitMs);
        numSlowSwitches += getLongestCallbackMs (s) >= maxCallbackMs ? 1 : 0;
        numLongWaits += s.waitMs >= 80.0 ? 1 : 0;
    }

    EXPECT_LE (numSlowSwitches, maxSlowSwitches);

    std::sort (waits.begin(), waits.end());
    EXPECT_LT (waits[waits.size() / 2], 40.0) << "median";
    EXPECT_LE (numLongWaits, maxSlowSwitches) << "longest " << waits.back() << " ms";
}

} // namespace
} // namespace orvo
