/*
 * Runs a driver through start-up, device changes, a restart and its settings dialog, and compares
 * the open device with the settings file on disk. The fixture supplies a settings folder, a device
 * manager with test devices and a player; a test creates an instrument on them and calls
 * initialiseAudioDriver, with stored XML or null, before it changes a device. Tests of a machine
 * without a sound card use a manager of their own, and tests of a plug-in pass null for both
 * manager and player.
 */
#include "ui/controls/AudioProcessorDriver.h"
#include "ui/controls/AudioDeviceDialog.h"
#include "engine/main_controller/settings/ToggleButtonList.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

using namespace orvo;
using orvo::testing::ScopedSettingsFolder;
using orvo::testing::SettingsTestAudioDeviceType;

namespace
{
/** The standalone instrument: a processor that is its own controller and device driver. */
struct DriverTestInstrument  : public orvo::testing::TestInstrumentProcessor,
                               public AudioProcessorDriver
{
    // Both pointers may be null, which is the plug-in case. The body runs after both bases are
    // built, so initData gets an object whose driver part already exists.
    DriverTestInstrument (juce::AudioDeviceManager* dm, juce::AudioProcessorPlayer* p)
        : AudioProcessorDriver (dm, p)
    {
        initData (this);
    }
};

/** A device type that finds no hardware, as on a machine without a sound card. */
struct EmptyDeviceType  : public juce::AudioIODeviceType
{
    // Index -1 and an empty name list tell JUCE there is nothing to open, and createDevice returns
    // null should it be asked anyway.
    EmptyDeviceType() : juce::AudioIODeviceType ("Empty") {}
    void scanForDevices() override                                  {}
    juce::StringArray getDeviceNames (bool) const override          { return {}; }
    int getDefaultDeviceIndex (bool) const override                 { return -1; }
    int getIndexOfDevice (juce::AudioIODevice*, bool) const override { return -1; }
    bool hasSeparateInputsAndOutputs() const override               { return false; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override { return nullptr; }
};

struct AudioProcessorDriverTest  : public ::testing::Test
{
    AudioProcessorDriverTest()
    {
        // JUCE creates the platform's own device types only when its list is empty, so adding one
        // before first use keeps real hardware out of these tests.
        deviceManager.addAudioDeviceType (std::make_unique<SettingsTestAudioDeviceType>());
    }

    std::unique_ptr<DriverTestInstrument> createInstrument()
    {
        return std::make_unique<DriverTestInstrument> (&deviceManager, &player);
    }

    juce::String getDeviceName()
    {
        auto* device = deviceManager.getCurrentAudioDevice();
        // With no open device this gives an empty string, so a comparison with a device name fails
        // instead of reading through null.
        return device != nullptr ? device->getName() : juce::String();
    }

    // Instruments made in a test body are destroyed before these members, so the manager and
    // player pointers they were given stay valid for their whole life. The folder is declared
    // first and therefore outlives the manager and player.
    ScopedSettingsFolder folder;
    juce::AudioDeviceManager deviceManager;
    juce::AudioProcessorPlayer player;
};
} // namespace

TEST_F (AudioProcessorDriverTest, OpensTheStoredDeviceAndConnectsThePlayer)
{
    ASSERT_TRUE (AudioProcessorDriver::getDeviceSettingsFile().replaceWithText (
        "<DEVICESETUP deviceType=\"Test Driver\" audioOutputDeviceName=\"Second Device\" audioDeviceRate=\"48000.0\"/>"));

    auto instrument = createInstrument();
    instrument->initialiseAudioDriver (AudioProcessorDriver::getSettings().get());

    EXPECT_EQ (getDeviceName(), "Second Device");
    // The instrument has several bases, so the cast names the one whose address is compared with
    // the pointer the player holds.
    EXPECT_EQ (player.getCurrentProcessor(), static_cast<juce::AudioProcessor*> (instrument.get()));
    EXPECT_EQ (instrument->AudioProcessorDriver::getCurrentSampleRate(), 48000.0);

    // The model's audio and MIDI keys are complete once the device runs.
    auto audio = instrument->getSettingsObject()->getSettingsRoot().getChildWithName (OrvoSettings::GroupIds::AudioSettings);
    EXPECT_EQ (audio.getChildWithName (OrvoSettings::KeyIds::Output).getProperty (OrvoSettings::PropertyIds::value).toString(), "Out 1 + 2");
}

TEST_F (AudioProcessorDriverTest, FallsBackToTheDefaultDevice)
{
    // The first document names a device that the test above opens without trouble, so it is the
    // wrong root tag that must lead to the default. The other two carry the right tag and name
    // devices that must not end up open.
    const char* storedDocuments[] = {
        "<OTHERSETUP deviceType=\"Test Driver\" audioOutputDeviceName=\"Second Device\"/>",
        "<DEVICESETUP deviceType=\"Test Driver\" audioOutputDeviceName=\"Broken Device\"/>",
        "<DEVICESETUP deviceType=\"Test Driver\" audioOutputDeviceName=\"Unplugged Device\"/>",
    };

    for (auto* text : storedDocuments)
    {
        ASSERT_TRUE (AudioProcessorDriver::getDeviceSettingsFile().replaceWithText (text));

        auto instrument = createInstrument();
        instrument->initialiseAudioDriver (AudioProcessorDriver::getSettings().get());

        EXPECT_EQ (getDeviceName(), "Test Device") << text;
        EXPECT_NE (player.getCurrentProcessor(), nullptr);
    }
}

TEST_F (AudioProcessorDriverTest, WithoutASoundCardTheDriverStillConnectsAndReportsNoDevice)
{
    juce::AudioDeviceManager emptyManager;
    emptyManager.addAudioDeviceType (std::make_unique<EmptyDeviceType>());

    DriverTestInstrument instrument (&emptyManager, &player);
    instrument.initialiseAudioDriver (nullptr);

    EXPECT_EQ (emptyManager.getCurrentAudioDevice(), nullptr);
    EXPECT_NE (player.getCurrentProcessor(), nullptr);
    EXPECT_EQ (instrument.getSettingsObject()->getDefaultValue (OrvoSettings::KeyIds::Device).toString(), "No Device");
}

TEST_F (AudioProcessorDriverTest, WritesTheDeviceFileOnlyAfterExplicitSettings)
{
    {
        // The inner scope destroys the instrument before the file is looked for, so a write during
        // destruction would be noticed as well.
        auto instrument = createInstrument();
        instrument->initialiseAudioDriver (nullptr);
    }

    EXPECT_FALSE (AudioProcessorDriver::getDeviceSettingsFile().existsAsFile());

    {
        auto instrument = createInstrument();
        instrument->initialiseAudioDriver (nullptr);
        instrument->setAudioDevice ("Second Device");
        instrument->setCurrentBlockSize (256);
    }

    auto xml = AudioProcessorDriver::getSettings();
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("DEVICESETUP"));
    EXPECT_EQ (xml->getStringAttribute ("audioOutputDeviceName"), "Second Device");
    EXPECT_EQ (xml->getIntAttribute ("audioDeviceBufferSize"), 256);
    EXPECT_TRUE (GlobalSettingManager::getGlobalSettingsFile().existsAsFile());
}

TEST_F (AudioProcessorDriverTest, PluginWithoutDevicesWritesOnlyTheGeneralSettings)
{
    {
        DriverTestInstrument instrument (nullptr, nullptr);
        instrument.initialiseAudioDriver (nullptr);
        instrument.toggleMidiInput ("Keys", true);

        EXPECT_TRUE (instrument.getMidiInputState().isZero());
        EXPECT_EQ (instrument.AudioProcessorDriver::getCurrentBlockSize(), 0);
    }

    EXPECT_FALSE (AudioProcessorDriver::getDeviceSettingsFile().existsAsFile());
    EXPECT_TRUE (GlobalSettingManager::getGlobalSettingsFile().existsAsFile());
}

TEST_F (AudioProcessorDriverTest, DeviceSettersChangeTheRunningDevice)
{
    auto instrument = createInstrument();
    instrument->initialiseAudioDriver (nullptr);

    instrument->setCurrentSampleRate (48000.0);
    instrument->setOutputChannel (3);

    auto* device = deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
    // Channel numbers start at 0, so channel 3 is bit 3 and the mask is 8. Comparing the whole
    // mask also shows that no other output is active.
    EXPECT_EQ (device->getActiveOutputChannels().toInteger(), 1 << 3);

    instrument->resetToDefaultDevices();
    EXPECT_EQ (getDeviceName(), "Test Device");
}

TEST_F (AudioProcessorDriverTest, ADeviceChangeIsWrittenAtOnceAndOpensTheSameDeviceAfterARestart)
{
    auto instrument = createInstrument();
    instrument->initialiseAudioDriver (nullptr);
    instrument->setAudioDevice ("Second Device");
    instrument->setCurrentSampleRate (48000.0);
    instrument->setCurrentBlockSize (256);

    // On disk while the instrument still runs.
    auto xml = AudioProcessorDriver::getSettings();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("audioOutputDeviceName"), "Second Device");
    EXPECT_EQ (xml->getDoubleAttribute ("audioDeviceRate"), 48000.0);
    EXPECT_EQ (xml->getIntAttribute ("audioDeviceBufferSize"), 256);
    EXPECT_TRUE (instrument->getLastDeviceSaveResult().wasOk());
    // Kept as the full text, so the comparison at the end notices a change in parts of the file
    // that the checks above do not read.
    const auto written = AudioProcessorDriver::getDeviceSettingsFile().loadFileAsString();

    // The instrument goes before its device is closed, and the device is closed before the second
    // manager opens one, as when a program ends and starts again.
    instrument.reset();
    deviceManager.closeAudioDevice();

    juce::AudioDeviceManager restartedManager;
    restartedManager.addAudioDeviceType (std::make_unique<SettingsTestAudioDeviceType>());
    juce::AudioProcessorPlayer restartedPlayer;

    {
        // This scope ends before the file is read again, so whatever the restarted instrument
        // writes up to its destruction is part of the comparison.
        DriverTestInstrument restarted (&restartedManager, &restartedPlayer);
        restarted.initialiseAudioDriver (AudioProcessorDriver::getSettings().get());

        auto* device = restartedManager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getName(), "Second Device");
        EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
        EXPECT_EQ (device->getCurrentBufferSizeSamples(), 256);
    }

    // The restarted instrument wrote back the very settings it read.
    EXPECT_EQ (AudioProcessorDriver::getDeviceSettingsFile().loadFileAsString(), written);
}

TEST_F (AudioProcessorDriverTest, ADeviceChangeWhoseFileCannotBeWrittenIsReported)
{
    auto instrument = createInstrument();
    instrument->initialiseAudioDriver (nullptr);

    // Creating a child also creates its parent folders, so a folder now stands at the settings
    // file's own path. This works because starting with null has written no file there; an
    // existing file would make create fail and stop the test.
    ASSERT_TRUE (AudioProcessorDriver::getDeviceSettingsFile().getChildFile ("keep").create());
    instrument->setCurrentBlockSize (128);

    EXPECT_TRUE (instrument->getLastDeviceSaveResult().failed());
    EXPECT_TRUE (instrument->getLastDeviceSaveResult().getErrorMessage().contains ("DeviceSettings.xml"));
    ASSERT_TRUE (AudioProcessorDriver::getDeviceSettingsFile().deleteRecursively());
}

TEST_F (AudioProcessorDriverTest, TheMidiToggleListShowsTheEnabledInputsAndIsLeftAloneWithoutADevice)
{
    struct NoListener  : public ToggleButtonList::Listener
    {
        void toggleButtonWasClicked (ToggleButtonList*, int, bool) override   { ++clicks; }
        int clicks = 0;
    } listener;

    juce::StringArray names;

    for (const auto& info : juce::MidiInput::getAvailableDevices())
        names.add (info.name);

    // Adds a last toggle that belongs to no input. It keeps the list from being empty on a machine
    // without MIDI inputs, and it lies past the bits that stand for real inputs.
    names.add ("Not a device");
    ToggleButtonList list (names, &listener);

    // All toggles start on, so an input that is off shows up as a toggle that was switched off. No
    // notification is sent, which keeps the click count at 0 for the last check.
    for (int i = 0; i < list.getNumButtons(); ++i)
        list.setValue (i, true, juce::dontSendNotification);

    // Without a device manager (the plug-in) nothing changes.
    DriverTestInstrument plugin (nullptr, nullptr);
    AudioProcessorDriver::updateMidiToggleList (&plugin, &list);

    for (int i = 0; i < list.getNumButtons(); ++i)
        EXPECT_TRUE (list.getButton (i)->getToggleState());

    // With one, every toggle up to the highest enabled input takes that input's state.
    auto instrument = createInstrument();
    instrument->initialiseAudioDriver (nullptr);
    const auto state = instrument->getMidiInputState();
    AudioProcessorDriver::updateMidiToggleList (instrument.get(), &list);

    // getHighestBit gives -1 when no input is enabled, and the loop then checks nothing. With
    // inputs 0 and 2 enabled it checks three toggles: on, off, on.
    for (int i = 0; i <= state.getHighestBit(); ++i)
        EXPECT_EQ (list.getButton (i)->getToggleState(), state[i]);

    // Toggles past the highest enabled input are not touched, and no click is reported.
    EXPECT_TRUE (list.getButton (list.getNumButtons() - 1)->getToggleState());
    EXPECT_EQ (listener.clicks, 0);
}

TEST_F (AudioProcessorDriverTest, TheDeviceDialogLaysOutItsSelectorAndAppliesTheChosenSetup)
{
    auto instrument = createInstrument();
    instrument->initialiseAudioDriver (nullptr);

    AudioDeviceDialog dialog (*instrument);
    dialog.setSize (500, 400);

    EXPECT_EQ (dialog.getName(), "Audio Settings");
    EXPECT_FALSE (dialog.isOpaque());
    // The selector is placed above the buttons; JUCE's selector then fits its height to its rows.
    EXPECT_EQ (dialog.getSelector().getBounds().withHeight (364), juce::Rectangle<int> (0, 0, 500, 364));
    // The check above replaces the height before it compares, so it proves position and width
    // only; this one bounds the real height.
    EXPECT_LE (dialog.getSelector().getHeight(), 364);
    // At 500 by 400 the button row starts at 364 and is 32 high, 4 short of the bottom. Cancel
    // ends 20 short of the right edge, just as Apply starts 20 from the left.
    EXPECT_EQ (dialog.getCancelButton().getBounds(), juce::Rectangle<int> (400, 364, 80, 32));
    EXPECT_EQ (dialog.getApplyButton().getBounds(), juce::Rectangle<int> (20, 364, 200, 32));

    // A choice made in the selector reaches the manager; Cancel stores nothing.
    auto setup = deviceManager.getAudioDeviceSetup();
    setup.outputDeviceName = "Second Device";
    // Passing true marks the setup as chosen by the user; JUCE otherwise treats it as temporary
    // and does not return it as state to save.
    deviceManager.setAudioDeviceSetup (setup, true);
    AudioProcessorDriver::getDeviceSettingsFile().deleteFile();

    // triggerClick only posts the click, so the message loop must run for a moment before its
    // effect can be checked.
    dialog.getCancelButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (AudioProcessorDriver::getDeviceSettingsFile().existsAsFile());

    dialog.getApplyButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    auto xml = AudioProcessorDriver::getSettings();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("audioOutputDeviceName"), "Second Device");
    EXPECT_EQ (getDeviceName(), "Second Device");
    EXPECT_EQ (player.getCurrentProcessor(), static_cast<juce::AudioProcessor*> (instrument.get()));
}

TEST_F (AudioProcessorDriverTest, TheDeviceDialogReportsASettingsFileItCannotWrite)
{
    auto instrument = createInstrument();
    instrument->initialiseAudioDriver (nullptr);
    // Confirms that no failure is recorded yet, so the one found after Apply was not left over
    // from the start.
    ASSERT_TRUE (instrument->getLastDeviceSaveResult().wasOk());

    AudioDeviceDialog dialog (*instrument);
    dialog.setSize (500, 400);

    // A choice made in the selector gives the manager a state to store.
    auto setup = deviceManager.getAudioDeviceSetup();
    setup.outputDeviceName = "Second Device";
    deviceManager.setAudioDeviceSetup (setup, true);

    // A folder with content in place of the file cannot be replaced.
    ASSERT_TRUE (AudioProcessorDriver::getDeviceSettingsFile().getChildFile ("keep").create());
    dialog.getApplyButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_TRUE (instrument->getLastDeviceSaveResult().failed());
    EXPECT_TRUE (instrument->getLastDeviceSaveResult().getErrorMessage().contains ("DeviceSettings.xml"));
    ASSERT_TRUE (AudioProcessorDriver::getDeviceSettingsFile().deleteRecursively());
}

// With no sound card JUCE's selector offers only "<< none >>": the dialog says why.
TEST_F (AudioProcessorDriverTest, TheDeviceDialogSaysWhenNoDeviceWasFound)
{
    juce::AudioDeviceManager emptyManager;
    emptyManager.addAudioDeviceType (std::make_unique<EmptyDeviceType>());
    DriverTestInstrument withoutDevices (&emptyManager, &player);
    withoutDevices.initialiseAudioDriver (nullptr);

    AudioDeviceDialog empty (withoutDevices);
    empty.setSize (500, 400);

    auto& notice = empty.getNoDeviceNotice();
    ASSERT_TRUE (notice.isVisible());
    EXPECT_EQ (notice.getText(), AudioDeviceDialog::noDeviceFoundText);
    EXPECT_TRUE (empty.getLocalBounds().contains (notice.getBounds()));
    EXPECT_FALSE (notice.getBounds().intersects (empty.getSelector().getBounds()));
    EXPECT_FALSE (notice.getBounds().intersects (empty.getApplyButton().getBounds()));

    // Painted: the notice's strip holds the label's text colour, not only the background.
    const auto image = empty.createComponentSnapshot (notice.getBounds(), true, 1.0f);
    const auto textColour = notice.findColour (juce::Label::textColourId);
    // Counts pixels that are more than half opaque and on the same side of half brightness as the
    // text colour. The two > tests bind tighter than ==, so the condition compares two yes-or-no
    // answers. Going by side instead of exact colour also counts blended pixels at the edges of
    // letters.
    int textPixels = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getPerceivedBrightness() > 0.5f == textColour.getPerceivedBrightness() > 0.5f
                && image.getPixelAt (x, y).getAlpha() > 128)
                ++textPixels;

    EXPECT_GT (textPixels, 20);

    // With a device to choose, nothing is said and the selector has the room.
    auto instrument = createInstrument();
    instrument->initialiseAudioDriver (nullptr);
    AudioDeviceDialog withDevices (*instrument);
    withDevices.setSize (500, 400);
    EXPECT_FALSE (withDevices.getNoDeviceNotice().isVisible());
    EXPECT_EQ (withDevices.getSelector().getY(), 0);
}

