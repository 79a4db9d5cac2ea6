/*
 * Checks the settings window against a controller with its own juce::AudioDeviceManager and fake
 * audio drivers. The fixture registers the drivers and starts audio but leaves the panel closed,
 * so a test can first prepare settings or a failed device. Picks go through the combo boxes and
 * buttons with synchronous notification, and the outcome is read from the instrument, the device
 * manager or the refilled rows. Item ids and texts are thus part of what the tests fix: a menu in
 * another order breaks them.
 */
#include "ui/floating_tiles/panels/CustomSettingsWindowPanel.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/project/files/FrontendHandler.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestInstrumentProcessor.h"
#include "ui/controls/AudioProcessorDriver.h"
#include "ui/floating_tiles/FloatingTile.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{
using W = CustomSettingsWindow;

/** The instrument as the application runs it: its own controller and device driver. Without
    a device manager it is the plug-in's.
*/
struct DriverInstrument  : public TestInstrumentProcessor,
                           public AudioProcessorDriver
{
    DriverInstrument (juce::AudioDeviceManager* dm, juce::AudioProcessorPlayer* p)
        : AudioProcessorDriver (dm, p)
    {
        // Both bases are complete once the body runs, so this can be handed out here but not from
        // the initialiser list.
        initData (this);
    }
};

/** Keeps the debug log inside the test's settings folder. */
struct LogFolder  : public DebugLogger::Environment
{
    explicit LogFolder (juce::File f) : root (std::move (f)) {}
    juce::File getApplicationDataFolder() const override   { return root; }
    juce::File root;
};

/** A second driver with one device of its own. */
struct OtherDriverType  : public juce::AudioIODeviceType
{
    // The name given here is what the driver row lists and what getCurrentAudioDeviceType()
    // returns. createDevice() passes the same text to its device, so the two strings must stay
    // equal.
    OtherDriverType() : juce::AudioIODeviceType ("Other Driver") {}
    void scanForDevices() override                                  {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override { return wantInputNames ? juce::StringArray() : juce::StringArray ("Other Device"); }
    int getDefaultDeviceIndex (bool) const override                 { return 0; }
    // An unknown name gives -1 through indexOf(), the same answer as for a null device.
    int getIndexOfDevice (juce::AudioIODevice* d, bool asInput) const override { return d != nullptr ? getDeviceNames (asInput).indexOf (d->getName()) : -1; }
    bool hasSeparateInputsAndOutputs() const override               { return false; }

    // Only the listed name gives a device. Any other gives null, which is how a JUCE driver says
    // that it cannot supply the device.
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        SettingsTestAudioDevice::Spec spec;
        spec.outputNames = { "Left", "Right" };
        return outputName == "Other Device" ? new SettingsTestAudioDevice (outputName, "Other Driver", spec) : nullptr;
    }
};

/** A driver whose only device never opens, as one whose hardware was unplugged. */
struct BrokenDriverType  : public juce::AudioIODeviceType
{
    // It lists a name but creates nothing, so the manager has something to select and still ends
    // without a device. A driver with no names at all is a different case, tested at the end.
    BrokenDriverType() : juce::AudioIODeviceType ("Broken Driver") {}
    void scanForDevices() override                                  {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override { return wantInputNames ? juce::StringArray() : juce::StringArray ("Broken Device"); }
    int getDefaultDeviceIndex (bool) const override                 { return 0; }
    int getIndexOfDevice (juce::AudioIODevice*, bool) const override { return -1; }
    bool hasSeparateInputsAndOutputs() const override               { return false; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override { return nullptr; }
};

struct SettingsConnectionTest  : public ::testing::Test
{
    SettingsConnectionTest()
    {
        // JUCE creates the platform's own drivers only while its list is empty. Adding these first
        // keeps the machine's real hardware out of the tests and fixes the order of the driver
        // row.
        deviceManager.addAudioDeviceType (std::make_unique<SettingsTestAudioDeviceType>());
        deviceManager.addAudioDeviceType (std::make_unique<OtherDriverType>());
        instrument.initialiseAudioDriver (nullptr);
        instrument.getDebugLogger().setEnvironment (std::make_unique<LogFolder> (folder.companyFolder));
    }

    ~SettingsConnectionTest() override
    {
        // The destructor body runs before the members go, so an open log is closed while its
        // folder still exists, even when a test stopped between switching logging on and off.
        if (instrument.getDebugLogger().isLogging())
            instrument.getDebugLogger().stopLogging();
    }

    // Valid only after openPanel(), since it goes through the panel pointer. The reference dies
    // with that panel.
    juce::ComboBox& box (W::Row row)       { return *panel->getSettingsWindow().getComboBox (row); }
    juce::Button& button (W::Row row)      { return *panel->getSettingsWindow().getButton (row); }

    /** Picks an item as a user does: the change notification runs. */
    void pick (W::Row row, int itemId)     { box (row).setSelectedId (itemId, juce::sendNotificationSync); }

    // The new panel is built before the assignment destroys the old one, so when a loop calls this
    // again two panels exist for a moment.
    void openPanel()                       { panel = std::make_unique<CustomSettingsWindowPanel> (&tile); }

    // Call this only while a device is open. It asks the manager each time because picking another
    // device or driver replaces the object.
    juce::AudioIODevice& device()          { return *deviceManager.getCurrentAudioDevice(); }

    // The order of these members matters: the instrument takes pointers to the device manager and
    // the player, the tile one to the instrument, and the panel one to the tile. They are
    // destroyed in reverse, so the folder outlives everything that may write into it.
    ScopedSettingsFolder folder;
    juce::AudioDeviceManager deviceManager;
    juce::AudioProcessorPlayer player;
    DriverInstrument instrument { &deviceManager, &player };
    FloatingTile tile { &instrument, nullptr };
    std::unique_ptr<CustomSettingsWindowPanel> panel;
};
} // namespace

TEST_F (SettingsConnectionTest, TheRowsShowTheCurrentSettingsWhenTheWindowOpens)
{
    // The settings are made before the panel opens, because this test is about the values the rows
    // read at that moment.
    instrument.setGlobalBPM (120.0);
    instrument.setDiskMode (1);
    instrument.setVoiceAmountMultiplier (4);
    instrument.setUseOpenGLRenderer (true);
    openPanel();

    EXPECT_EQ (box (W::GlobalBPM).getText(), "120 BPM");
    EXPECT_EQ (box (W::StreamingMode).getText(), "Slow - HDD");
    // The row shows 256 divided by the multiplier: 4 gives 64 voices, and the 8 picked in the next
    // test gives 32.
    EXPECT_EQ (box (W::VoiceAmountMultiplier).getText(), "64 voices");
    EXPECT_TRUE (button (W::UseOpenGL).getToggleState());
    EXPECT_FALSE (button (W::DebugMode).getToggleState());

    EXPECT_EQ (box (W::Device).getText(), "Test Device");
    // In these two rows the item id is the value itself, in samples or in hertz, which is why
    // other tests can pick 256 or 48000 directly.
    EXPECT_EQ (box (W::BufferSize).getSelectedId(), device().getCurrentBufferSizeSamples());
    EXPECT_EQ (box (W::SampleRate).getSelectedId(), (int) device().getCurrentSampleRate());
    EXPECT_EQ (box (W::Output).getText(), "Out 1 + Out 2");
}

TEST_F (SettingsConnectionTest, PickedChoicesChangeTheGlobalSettings)
{
    openPanel();

    struct Case { W::Row row; int itemId; std::function<bool (DriverInstrument&)> check; const char* what; };
    // Tempo id 1 is the host sync and id 2 is 60 BPM, so 2 + 40 means 60 + 40 = 100. The streaming
    // id is the disk mode plus one, while the voice id is the multiplier itself.
    const Case cases[] =
    {
        { W::GlobalBPM, 2 + 40, [] (auto& i) { return i.getGlobalBPM() == 100.0; }, "100 BPM" },
        { W::GlobalBPM, 1, [] (auto& i) { return i.getGlobalBPM() == -1.0; }, "sync to host" },
        { W::StreamingMode, 2, [] (auto& i) { return i.getDiskMode() == 1; }, "slow disk" },
        { W::StreamingMode, 1, [] (auto& i) { return i.getDiskMode() == 0; }, "fast disk" },
        { W::VoiceAmountMultiplier, 8, [] (auto& i) { return i.getVoiceAmountSetting() == 8; }, "32 voices" },
        { W::ScaleFactor, 5, [] (auto& i) { return i.getGlobalScaleFactor() == 1.5f; }, "150%" },
    };

    for (const auto& c : cases)
    {
        pick (c.row, c.itemId);
        EXPECT_TRUE (c.check (instrument)) << c.what;
    }

    // Each change was written to the settings file at once.
    EXPECT_TRUE (instrument.getLastSaveResult().wasOk());
}

TEST_F (SettingsConnectionTest, PickedAudioChoicesChangeTheRunningDevice)
{
    openPanel();

    pick (W::SampleRate, 48000);
    EXPECT_EQ (device().getCurrentSampleRate(), 48000.0);

    pick (W::BufferSize, 256);
    EXPECT_EQ (device().getCurrentBufferSizeSamples(), 256);

    // The second pair plays on both of its channels.
    pick (W::Output, 2);
    // Item 2 is the second stereo pair, so bits 2 and 3 are set and the first pair, bits 0 and 1,
    // is cleared.
    const auto active = device().getActiveOutputChannels();
    EXPECT_FALSE (active[0]);
    EXPECT_FALSE (active[1]);
    EXPECT_TRUE (active[2]);
    EXPECT_TRUE (active[3]);

    // Stops here if the menu order changed; otherwise the pick below would open some other device
    // and the later failures would mislead.
    ASSERT_EQ (box (W::Device).getItemId (1), 2);
    ASSERT_EQ (box (W::Device).getItemText (1), "Second Device");
    pick (W::Device, 2);
    EXPECT_EQ (device().getName(), "Second Device");

    // The lists follow the new device, without duplicates.
    EXPECT_EQ (box (W::Device).getText(), "Second Device");
    // A refill that appended without clearing would leave six devices here instead of three.
    EXPECT_EQ (box (W::Device).getNumItems(), 3);
    EXPECT_EQ (box (W::SampleRate).getNumItems(), 3);
}

TEST_F (SettingsConnectionTest, PickingAnotherDriverOpensItsDeviceAndListsItsChoices)
{
    openPanel();
    ASSERT_EQ (box (W::Driver).getNumItems(), 2);
    ASSERT_EQ (box (W::Driver).getItemText (1), "Other Driver");

    pick (W::Driver, box (W::Driver).getItemId (1));
    EXPECT_EQ (deviceManager.getCurrentAudioDeviceType(), "Other Driver");
    EXPECT_EQ (device().getName(), "Other Device");

    EXPECT_EQ (box (W::Device).getNumItems(), 1);
    EXPECT_EQ (box (W::Device).getText(), "Other Device");
    // The other device has two outputs, which make a single pair named after its channels.
    ASSERT_EQ (box (W::Output).getNumItems(), 1);
    EXPECT_EQ (box (W::Output).getItemText (0), "Left + Right");
}

TEST_F (SettingsConnectionTest, TheButtonRowsActOnTheEngine)
{
    auto* handler = instrument.getMacroManager().getMidiControlAutomationHandler();
    ASSERT_NE (handler, nullptr);
    // Learning takes two steps: first the target in the main chain, then controller 7 on any
    // channel. Without the resulting assignment the clear button would have nothing to remove.
    handler->prepareMidiLearn (instrument.getMainSynthChain(), 0, { 0.0, 1.0 }, {}, -1);
    handler->completeMidiLearn ({ MidiControllerAutomationHandler::ControllerKey::anyChannel, 7 }, juce::dontSendNotification);
    ASSERT_EQ (handler->getNumAssignments(), 1);

    openPanel();

    button (W::UseOpenGL).setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (instrument.useOpenGLRenderer());
    button (W::UseOpenGL).setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (instrument.useOpenGLRenderer());

    button (W::DebugMode).setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (instrument.getDebugLogger().isLogging());
    button (W::DebugMode).setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (instrument.getDebugLogger().isLogging());

    // Unlike the synchronous toggles above, triggerClick() posts a message, so nothing is cleared
    // until the message loop runs.
    button (W::ClearMidiCC).triggerClick();
    runMessageLoopUntil ([handler] { return handler->getNumAssignments() == 0; });
    EXPECT_EQ (handler->getNumAssignments(), 0);
}

TEST_F (SettingsConnectionTest, AChosenSampleFolderBecomesTheSampleLocationAndAMissingOneIsRefused)
{
    const auto chosen = folder.companyFolder.getChildFile ("My Samples");
    ASSERT_TRUE (chosen.createDirectory().wasOk());

    // The missing folder is tried first, while the chosen one is not yet the sample location, so a
    // wrongly accepted path would show up in the next line.
    EXPECT_FALSE (CustomSettingsWindowConnection::applySampleFolder (chosen.getChildFile ("missing")));
    EXPECT_NE (FrontendHandler::getSampleLocation(), chosen.getChildFile ("missing"));

    EXPECT_TRUE (CustomSettingsWindowConnection::applySampleFolder (chosen));
    EXPECT_EQ (FrontendHandler::getSampleLocation(), chosen);
}

TEST_F (SettingsConnectionTest, InThePluginTheAudioRowsStayEmptyAndTheOtherRowsStillApply)
{
    DriverInstrument plugin (nullptr, nullptr);
    FloatingTile pluginTile (&plugin, nullptr);
    CustomSettingsWindowPanel pluginPanel (&pluginTile);
    auto& window = pluginPanel.getSettingsWindow();

    EXPECT_EQ (window.getComboBox (W::Device)->getNumItems(), 0);
    // The box is empty, but setSelectedId() still notifies for an id it does not hold. The row's
    // handler therefore runs without a device manager and must cope with that.
    window.getComboBox (W::Output)->setSelectedId (2, juce::sendNotificationSync);

    window.getComboBox (W::GlobalBPM)->setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (plugin.getGlobalBPM(), (double) CustomSettingsWindow::lowestBpm);
}

TEST_F (SettingsConnectionTest, ATempoTheMenuDoesNotOfferSelectsNoEntry)
{
    struct Case { double bpm; juce::String shown; };
    // The menu runs from 60 to 179, so 59 and 180 are the nearest misses on either side. 1.0e300
    // does not fit an int, so it cannot simply be cast to an item id.
    const Case cases[] =
    {
        { -1.0, "Sync to Host" },
        { 59.0, "" },
        { 60.0, "60 BPM" },
        { 179.0, "179 BPM" },
        { 180.0, "" },
        { 1.0e300, "" },
    };

    for (const auto& c : cases)
    {
        instrument.setGlobalBPM (c.bpm);
        // Setting the tempo does not go through the row, so the panel is opened anew to read it.
        openPanel();
        EXPECT_EQ (box (W::GlobalBPM).getText(), c.shown) << c.bpm;
    }
}

TEST_F (SettingsConnectionTest, AScaleFactorListWithUnusableEntriesNeverSetsAnUnusableScale)
{
    openPanel();
    auto& window = panel->getSettingsWindow();
    // The entries get the ids 1 to 7 in this order, and the menu shows them only after the
    // rebuild.
    window.setScaleFactorList ({ 0.0, -1.0, "abc", 1.0e300, 3.0, 0.1, 1.25 });
    window.rebuildScaleFactorMenu();

    struct Case { int itemId; double expected; };
    // The order counts: id 7 sets 1.25 first, so the three refused entries can be seen to leave it
    // alone. Then 1.0e300 and 3.0 both end at 2.0, and 0.1 is raised to 0.25.
    const Case cases[] =
    {
        { 7, 1.25 },
        { 1, 1.25 },    // zero: nothing changes
        { 2, 1.25 },    // negative
        { 3, 1.25 },    // not a number
        { 4, 2.0 },     // huge: the largest scale
        { 5, 2.0 },
        { 6, 0.25 },    // tiny: the smallest scale
    };

    for (const auto& c : cases)
    {
        pick (W::ScaleFactor, c.itemId);
        EXPECT_EQ (instrument.getGlobalScaleFactor(), (float) c.expected) << c.itemId;
    }
}

TEST_F (SettingsConnectionTest, ADriverOrDeviceThatFailsToOpenLeavesTheRowsUsable)
{
    // Added last, so it takes index 2 and the other two drivers keep their places.
    deviceManager.addAudioDeviceType (std::make_unique<BrokenDriverType>());
    openPanel();
    ASSERT_EQ (box (W::Driver).getNumItems(), 3);
    ASSERT_EQ (box (W::Driver).getItemText (2), "Broken Driver");

    pick (W::Driver, box (W::Driver).getItemId (2));
    EXPECT_EQ (deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (box (W::Output).getNumItems(), 0);
    EXPECT_EQ (box (W::BufferSize).getNumItems(), 0);

    // Without a device the other audio rows change nothing and fail nowhere.
    box (W::Device).setText ("Broken Device", juce::sendNotificationSync);
    // The rows are empty now, yet each pick still reaches its handler, which finds no current
    // device.
    pick (W::Output, 1);
    pick (W::BufferSize, 512);
    pick (W::SampleRate, 48000);
    EXPECT_EQ (deviceManager.getCurrentAudioDevice(), nullptr);

    // A device name the driver does not have opens nothing either; the working driver
    // still opens afterwards.
    pick (W::Driver, box (W::Driver).getItemId (1));
    ASSERT_NE (deviceManager.getCurrentAudioDevice(), nullptr);
    box (W::Device).setText ("No Such Device", juce::sendNotificationSync);
    pick (W::Driver, box (W::Driver).getItemId (1));
    // Whatever the unknown name left behind, naming the real device has to end with it open.
    box (W::Device).setText ("Other Device", juce::sendNotificationSync);
    ASSERT_NE (deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (device().getName(), "Other Device");
}

TEST_F (SettingsConnectionTest, ADeviceThatNoLongerOpensIsReportedAndTheDefaultDeviceIsListed)
{
    // The stored device of the driver is gone, as after unplugging it.
    deviceManager.setCurrentAudioDeviceType ("Other Driver", true);
    auto setup = deviceManager.getAudioDeviceSetup();
    // The driver does not list this name, so applying the setup closes the running device and
    // opens none.
    setup.outputDeviceName = "Unplugged Device";
    deviceManager.setAudioDeviceSetup (setup, true);
    ASSERT_EQ (deviceManager.getCurrentAudioDevice(), nullptr);

    juce::StringArray shown;
    // Set before the panel opens, because the error is raised by opening it. The callback stands
    // in for the message box and holds a reference to a local list, so it is taken out again
    // before the first assertion can leave the test.
    MessageWithIcon::setAnswerProvider ([&shown] (MessageWithIcon::WindowKind, const juce::String& title, const juce::String& message)
    {
        shown.add (title + "|" + message);
        return juce::var();
    });

    openPanel();
    runMessageLoopUntil ([&shown] { return ! shown.isEmpty(); });
    // The extra 20 ms give a second message time to arrive, which the size check below would then
    // catch.
    runMessageLoopFor (20);
    MessageWithIcon::setAnswerProvider ({});

    ASSERT_EQ (shown.size(), 1);
    EXPECT_EQ (shown[0], "Audio Driver Initialisation Error|The Audio driver Other Driver could not be opened.");

    // The default device is open again and its choices are listed once, not twice.
    ASSERT_NE (deviceManager.getCurrentAudioDevice(), nullptr);
    auto& window = panel->getSettingsWindow();
    EXPECT_EQ (device().getName(), "Other Device");
    EXPECT_EQ (window.getComboBox (W::Driver)->getNumItems(), 2);
    EXPECT_EQ (window.getComboBox (W::Driver)->getText(), "Other Driver");
    EXPECT_GT (window.getComboBox (W::BufferSize)->getNumItems(), 0);
    EXPECT_EQ (window.getComboBox (W::BufferSize)->getNumItems(), device().getAvailableBufferSizes().size());
}

TEST_F (SettingsConnectionTest, ADriverWithoutAnyDeviceShowsNoError)
{
    // A machine without sound card: the driver has nothing that could open.
    struct EmptyDriverType  : public BrokenDriverType
    {
        // The driver's name comes from the base, so it is still selected as "Broken Driver". With
        // no names there is nothing to open, which is a normal state and not a failure.
        juce::StringArray getDeviceNames (bool) const override   { return {}; }
    };

    deviceManager.addAudioDeviceType (std::make_unique<EmptyDriverType>());
    deviceManager.setCurrentAudioDeviceType ("Broken Driver", true);
    ASSERT_EQ (deviceManager.getCurrentAudioDevice(), nullptr);

    int numShown = 0;
    MessageWithIcon::setAnswerProvider ([&numShown] (MessageWithIcon::WindowKind, const juce::String&, const juce::String&)
    {
        ++numShown;
        return juce::var();
    });

    openPanel();
    // There is no event to wait for when nothing may happen, so the loop just runs for a fixed
    // time.
    runMessageLoopFor (50);
    MessageWithIcon::setAnswerProvider ({});

    EXPECT_EQ (numShown, 0);
    EXPECT_EQ (deviceManager.getCurrentAudioDeviceType(), "Broken Driver");
}

} // namespace orvo::testing
