/*
 * Runs short scripts on the Settings object and compares what they print with fixed answers, under
 * two set-ups: a controller with a device manager and one without. The googletest fixtures build a
 * new settings folder, controller and script for each test, so changes do not carry over between
 * tests. Within a test the rows of a case table share one script and controller, so a setter's
 * effect stays for what follows. Where a printed value could be a mere echo, the test also reads
 * the controller, the device or the channel data directly.
 */
#include "CoreApiScript.h"

#include "engine/main_controller/debug/DebugLogger.h"
#include "engine/main_controller/services/SampleManager.h"
#include "tests/engine/main_controller/support/SettingsTestController.h"

namespace orvo
{
namespace
{

/** The standalone program: a device manager with the test driver's devices. */
struct SettingsWithDevices  : public ::testing::Test
{
    // The order of the members matters: the folder is there before the controller is built and
    // outlives it, and the script comes last because it takes the controller's address.
    testing::ScopedSettingsFolder folder;
    testing::SettingsTestController mc { true };
    CoreApiScript script { &mc };
};

/** The plug-in: a setting store without device manager. */
struct SettingsInThePlugin  : public ::testing::Test
{
    testing::ScopedSettingsFolder folder;
    testing::SettingsTestController mc { false };
    CoreApiScript script { &mc };
};

TEST_F (SettingsWithDevices, DeviceQueriesListTheOpenDevice)
{
    // These rows describe the state before any change, so 512 and channel index 0 are the start
    // values. The typeof row is needed because the joined list would read the same for numbers and
    // strings.
    const ApiCase cases[] = {
        { "Console.print(Settings.getAvailableDeviceTypes().join(\",\"));", "Test Driver" },
        { "Console.print(Settings.getAvailableDeviceNames().join(\",\"));", "Test Device,Second Device,Broken Device" },
        { "Console.print(Settings.getCurrentAudioDeviceType());", "Test Driver" },
        { "Console.print(Settings.getCurrentAudioDevice());", "Test Device" },
        { "Console.print(Settings.getAvailableSampleRates().join(\",\"));", "44100,48000" },
        { "Console.print(typeof Settings.getAvailableSampleRates()[0]);", "string" },
        { "Console.print(Settings.getAvailableBufferSizes().join(\",\"));", "128,256,512" },
        { "Console.print(Settings.getAvailableOutputChannels().length);", "2" },
        { "Console.print(Settings.getCurrentOutputChannel());", "0" },
        { "Console.print(Settings.getCurrentBufferSize());", "512" },
    };

    expectCases (script, cases, std::size (cases));
}

// The MIDI inputs are the system's, with or without a device manager; an array of their names.
TEST_F (SettingsInThePlugin, MidiInputDevicesAreTheSystemsInputNames)
{
    // The expected names are read at run time because they depend on the machine. The results of
    // several prints are joined with a bar, so inputs A and B give "1|A|B", and no input gives
    // "1|".
    juce::StringArray names;

    for (const auto& d : juce::MidiInput::getAvailableDevices())
        names.add (d.name);

    EXPECT_EQ (script.run ("Console.print(Array.isArray(Settings.getMidiInputDevices()));"
                           "Console.print(Settings.getMidiInputDevices().join(\"|\"));"),
               "1|" + names.joinIntoString ("|"));
}

TEST_F (SettingsWithDevices, DeviceChangesApplyToTheDeviceManager)
{
    EXPECT_EQ (script.run ("Settings.setOutputChannel(1); Console.print(Settings.getCurrentOutputChannel());"), "1");

    auto* device = mc.getDeviceManager()->getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    // Output channels are chosen as stereo pairs: index 1 is the second pair, bits 2 and 3, hence
    // 0b1100. The device is checked before the script below switches to another one.
    EXPECT_EQ (device->getActiveOutputChannels().toInteger(), 0b1100);

    EXPECT_EQ (script.run ("Settings.setBufferSize(256); Console.print(Settings.getCurrentBufferSize());"), "256");
    EXPECT_EQ (script.run ("Settings.setSampleRate(48000); Console.print(Settings.getCurrentSampleRate());"), "48000.0");
    EXPECT_EQ (script.run ("Settings.setAudioDevice(\"Second Device\"); Console.print(Settings.getCurrentAudioDevice());"), "Second Device");
}

TEST_F (SettingsInThePlugin, DeviceQueriesAnswerAsWithNoDeviceOpenAndChangesDoNothing)
{
    // Without a device the sample rate answers -1.0, while buffer size and output channel answer
    // 0. The last row calls the setters first and then reads the rate again, so a stored 96000
    // would show.
    const ApiCase cases[] = {
        { "Console.print(Settings.getAvailableDeviceTypes().length);", "0" },
        { "Console.print(Settings.getAvailableDeviceNames().length);", "0" },
        { "Console.print(Settings.getCurrentAudioDeviceType() == \"\");", "1" },
        { "Console.print(Settings.getCurrentAudioDevice() == \"\");", "1" },
        { "Console.print(Settings.getAvailableSampleRates().length);", "0" },
        { "Console.print(Settings.getCurrentSampleRate());", "-1.0" },
        { "Console.print(Settings.getAvailableBufferSizes().length);", "0" },
        { "Console.print(Settings.getCurrentBufferSize());", "0" },
        { "Console.print(Settings.getAvailableOutputChannels().length);", "0" },
        { "Console.print(Settings.getCurrentOutputChannel());", "0" },
        { "Console.print(Settings.isMidiInputEnabled(\"Keys\"));", "0" },
        { "Settings.setAudioDevice(\"x\"); Settings.setAudioDeviceType(\"x\"); Settings.setBufferSize(64);"
          "Settings.setSampleRate(96000); Settings.setOutputChannel(2); Settings.toggleMidiInput(\"Keys\", true);"
          "Console.print(Settings.getCurrentSampleRate());", "-1.0" },
    };

    expectCases (script, cases, std::size (cases));
}

TEST_F (SettingsInThePlugin, StoredSettingsAreReadAndWritten)
{
    // The zoom level is held between 0.25 and 2.0: a request for 3 reads back as 2.0, and 0 as
    // 0.25.
    const ApiCase cases[] = {
        { "Settings.setZoomLevel(3); Console.print(Settings.getZoomLevel());", "2.0" },
        { "Settings.setZoomLevel(0); Console.print(Settings.getZoomLevel());", "0.25" },
        { "Console.print(Settings.isIppEnabled(true));", "0" },
        { "Settings.setEnableOpenGL(true); Console.print(Settings.isOpenGLEnabled());", "1" },
        { "Settings.setVoiceMultiplier(4); Console.print(Settings.getCurrentVoiceMultiplier());", "4" },
        { "Settings.setDiskMode(1); Console.print(Settings.getDiskMode());", "1" },
    };

    expectCases (script, cases, std::size (cases));
    // Both values were set by rows of the table above, so these checks must come after it.
    EXPECT_EQ (mc.getVoiceAmountSetting(), 4);
    EXPECT_TRUE (mc.getSampleManager().isUsingDiskMode());
}

TEST_F (SettingsInThePlugin, MidiChannelIndexZeroIsTheAllChannelsFlag)
{
    // Both the flag and the first channel start switched on. Script index 0 means the flag and 1
    // to 16 mean the data's channels 0 to 15, so clearing index 0 must print "0|1": flag off,
    // first channel untouched.
    auto& data = mc.getMainSynthChain()->getActiveChannelData();
    data.setEnableAllChannels (true);
    data.setEnableMidiChannel (0, true);

    EXPECT_EQ (script.run ("Settings.toggleMidiChannel(0, false); Console.print(Settings.isMidiChannelEnabled(0));"
                           "Console.print(Settings.isMidiChannelEnabled(1));"), "0|1");
    EXPECT_FALSE (data.areAllChannelsEnabled());

    EXPECT_EQ (script.run ("Settings.toggleMidiChannel(16, true); Console.print(Settings.isMidiChannelEnabled(16));"), "1");
    EXPECT_TRUE (data.isChannelEnabled (15));
}

TEST_F (SettingsInThePlugin, MidiChannelIndexesOutsideTheFlagsAreRefused)
{
    // 17 and -1 lie just past the two ends of the valid range. The error text comes back as the
    // result of the run.
    for (auto* code : { "Settings.isMidiChannelEnabled(17);", "Settings.isMidiChannelEnabled(-1);",
                        "Settings.toggleMidiChannel(17, true);", "Settings.toggleMidiChannel(-5, true);" })
        EXPECT_TRUE (script.run (code).contains ("MIDI channel index must be between 0 and 16")) << code;
}

TEST_F (SettingsInThePlugin, CrashAndBurnOnlyReportsAnError)
{
    EXPECT_EQ (script.run ("Settings.crashAndBurn(); Console.print(\"alive\");"), "alive");
    // The assertion stops the test here if the list is empty, so the element access below stays in
    // range.
    ASSERT_EQ (script.errors.size(), 1);
    EXPECT_TRUE (script.errors[0].contains ("crashAndBurn"));
}

TEST_F (SettingsInThePlugin, DebugModeStartsAndStopsTheLogger)
{
    EXPECT_EQ (script.run ("Settings.setEnableDebugMode(true);"), "");
    EXPECT_TRUE (mc.getDebugLogger().isLogging());
    EXPECT_EQ (script.run ("Settings.setEnableDebugMode(false);"), "");
    EXPECT_FALSE (mc.getDebugLogger().isLogging());
}

} // namespace
} // namespace orvo
