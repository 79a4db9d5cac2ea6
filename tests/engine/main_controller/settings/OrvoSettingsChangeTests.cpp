/*
 * Sends setting values through the Data model and checks what comes of them in a live controller.
 * Data::validateValue only judges a value and answers with a message, while applyChange carries it
 * on to the desktop scale, MIDI filter, audio device, expansion handler, logger, autosave timer or
 * scripts. Apart from the validation test, the tests share a fixture that owns the controller and
 * its Data. Where a test alters HOME or the shared ProjectInfo, it puts the old value back at its
 * end.
 */
#include "engine/main_controller/settings/OrvoSettingsData.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/files/FileHandlerBase.h"
#include "engine/project/files/ProjectInfo.h"
#include "tests/engine/main_controller/support/SettingsTestController.h"
#include "tests/support/FullDisk.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace orvo;
using namespace orvo::OrvoSettings;
using orvo::testing::ScopedMessageAnswers;
using orvo::testing::ScopedSettingsFolder;
using orvo::testing::SettingsTestController;

namespace
{
const juce::String autosaveMessage ("The autosave interval must be between 1 and 30 minutes");
const juce::String codeMessage ("The code doesn't match the required formula. Use something like 'Abcd'\n"
                                "This is required for exported AU plugins to pass the AU validation.");

struct SettingsChanges  : public ::testing::Test
{
    // Reads the tree directly instead of asking getSetting. A missing group or key gives an
    // invalid tree and thus a void value, which fails the comparison rather than crashing.
    juce::var stored (const juce::Identifier& group, const juce::Identifier& key)
    {
        return data.getSettingsRoot().getChildWithName (group).getChildWithName (key).getProperty (PropertyIds::value);
    }

    // The order of these three matters. The folder comes first, so it is there before the
    // controller is built and until after it is destroyed, and data can only be bound once mc
    // exists.
    ScopedSettingsFolder folder;
    SettingsTestController mc;
    Data& data = mc.createData();
};
} // namespace

TEST (SettingsValidation, AcceptsOrRejectsWithTheFixedMessage)
{
    struct Case { juce::Identifier key; juce::var value; juce::String expectedError; };

    const auto tempFolder = juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName();

    // The interval takes 1 and 29.5 but not 30 or 0.5. A version needs three parts, may start with
    // a V and needn't be all numbers. A plugin or company code is one capital and three small
    // letters, so ABCD, abcd and Abcde fail. The temp folder exists, which is enough for a script
    // folder but not for the ORVO path, where source code must be found too.
    const Case cases[] = {
        { KeyIds::AutosaveInterval, 1, {} },
        { KeyIds::AutosaveInterval, "29.5", {} },
        { KeyIds::AutosaveInterval, 30, autosaveMessage },
        { KeyIds::AutosaveInterval, "0.5", autosaveMessage },
        { KeyIds::AutosaveInterval, "abc", autosaveMessage },
        { KeyIds::AutosaveInterval, "inf", autosaveMessage },
        { KeyIds::Version, "1.0.0", {} },
        { KeyIds::Version, "V2.1.3", {} },
        { KeyIds::Version, "1.x.0", {} },
        { KeyIds::Version, "1.0", "The version number is not a valid semantic version number. Use something like 1.0.0.\n"
                                  " This is required for the user presets to detect whether it should ask for updating the presets after a version bump." },
        { KeyIds::BundleIdentifier, "com.company.product", {} },
        { KeyIds::BundleIdentifier, "company.product", "BundleIdentifier doesn't match the required format." },
        { KeyIds::AppGroupID, "group.company.product", {} },
        { KeyIds::AppGroupID, "com.company.product", "AppGroupID doesn't match the required format." },
        { KeyIds::PluginCode, "Abcd", {} },
        { KeyIds::PluginCode, "ABCD", codeMessage },
        { KeyIds::CompanyCode, "abcd", codeMessage },
        { KeyIds::PluginCode, "Abcde", codeMessage },
        { KeyIds::Name, "My Synth-2", {} },
        { KeyIds::Company, "Synth!", "Illegal Project name\nThe Project name must not contain exotic characters" },
        { KeyIds::Name, "", "The project name / company name must not be empty" },
        { KeyIds::OrvoPath, tempFolder, "The ORVO path does not contain the ORVO source code" },
        { KeyIds::OrvoPath, "/no/such/folder", "The ORVO path is not a valid directory" },
        { KeyIds::GlobalScriptPath, tempFolder, {} },
        { KeyIds::GlobalScriptPath, "relative", "The global script folder is not a valid directory" },
        { KeyIds::UseOpenGL, "anything", {} },
    };

    for (const auto& c : cases)
    {
        const auto result = Data::validateValue (c.key, c.value);
        SCOPED_TRACE (c.key.toString() + " = " + c.value.toString());
        EXPECT_EQ (result.wasOk(), c.expectedError.isEmpty());
        EXPECT_EQ (result.getErrorMessage(), c.expectedError);
    }
}

TEST_F (SettingsChanges, ScaleFactorAppliesOnlyWithinItsRange)
{
    struct Case { const char* text; float expected; };
    // The order counts, as a refused factor shows by the one before it staying: 200% leaves 0.85
    // and 50% leaves 1.5. The closing 100% also sets the desktop, which the whole process shares,
    // back to 1.0.
    const Case cases[] = { { "85%", 0.85f }, { "200%", 0.85f }, { "150%", 1.5f }, { "50%", 1.5f }, { "100%", 1.0f } };

    for (const auto& c : cases)
    {
        data.applyChange (KeyIds::GlobalOrvoScaleFactor, c.text);
        EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), c.expected) << c.text;
    }
}

TEST_F (SettingsChanges, MidiChannelTextSelectsOneChannelAndUnknownTextKeepsTheFilter)
{
    auto& filter = mc.getMainSynthChain()->getActiveChannelData();

    EXPECT_TRUE (data.applyChange (KeyIds::MidiChannels, "Channel 16").wasOk());
    // Channel n is bit n of the mask, so channel 16 is 1 << 16 = 65536. Bit 0 stands for all
    // channels, hence the 1 below.
    EXPECT_EQ (filter.exportData(), 65536);

    EXPECT_TRUE (data.applyChange (KeyIds::MidiChannels, "All channels").wasOk());
    EXPECT_EQ (filter.exportData(), 1);

    data.applyChange (KeyIds::MidiChannels, "Channel 3");
    const auto result = data.applyChange (KeyIds::MidiChannels, "Channel 17");
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("Channel 17"));
    EXPECT_EQ (filter.exportData(), 1 << 3);
}

TEST_F (SettingsChanges, AnExpansionLinkThatCannotBeWrittenIsReported)
{
    // The link goes into the user's application-data folder: here, that of a home folder of
    // the test's own.
    const juce::TemporaryFile home;
    ASSERT_TRUE (home.getFile().createDirectory().wasOk());
    const juce::String previousHome (std::getenv ("HOME"));
    // Changes the variable for the whole process, so it has to come before the application-data
    // folder is looked up below and be undone at the end.
    setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);

    const auto expansions = home.getFile().getChildFile ("Project Expansions Of A Long Project Name");
    ASSERT_TRUE (expansions.createDirectory().wasOk());
    mc.getExpansionHandler().setExpansionFolder (expansions);

    const auto link = FileHandlerBase::getLinkFile (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                                        .getChildFile (data.getSetting (KeyIds::Company).toString())
                                                        .getChildFile (data.getSetting (KeyIds::Name).toString())
                                                        .getChildFile ("Expansions"));

    // An EXPECT and not an ASSERT, since returning here would skip the line that restores HOME. If
    // the platform finds the folder without HOME, the loop breaks off before it deletes or writes
    // a link in the real user's folder.
    EXPECT_TRUE (link.isAChildOf (home.getFile())) << link.getFullPathName();

    struct Case { bool fullDisk; bool expectedOk; };
    const Case cases[] = { { true, false }, { false, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fullDisk ? "full disk" : "room on the disk");

        if (! link.isAChildOf (home.getFile()))
            break;

        link.deleteFile();
        juce::Result r = juce::Result::ok();

        {
            std::unique_ptr<orvo::testing::ScopedFullDisk> fullDisk;

            if (c.fullDisk)
                fullDisk = std::make_unique<orvo::testing::ScopedFullDisk> (8);

            r = data.applyChange (KeyIds::LinkExpansionsToProject, "Yes");
        }

        EXPECT_EQ (r.wasOk(), c.expectedOk) << r.getErrorMessage();
        // After a failed write the link must be missing or empty; a cut-off path would fail here.
        // After a good one it holds the whole folder path.
        EXPECT_EQ (link.existsAsFile() ? link.loadFileAsString() : juce::String(),
                   c.expectedOk ? expansions.getFullPathName() : juce::String());
    }

    setenv ("HOME", previousHome.toRawUTF8(), 1);
    home.getFile().deleteRecursively();
}

TEST_F (SettingsChanges, TheExpansionTypeFullSwitchesTheHandlerToFullInstrumentExpansions)
{
    const auto previous = ProjectInfo::get();

    struct Case { const char* type; bool full; };

    for (const auto& c : { Case { "Full", true }, Case { "Encrypted", false }, Case { "Full", true }, Case { "Disabled", false } })
    {
        EXPECT_TRUE (data.applyChange (KeyIds::ExpansionType, c.type).wasOk());
        EXPECT_EQ (mc.getExpansionHandler().isFullExpansionMode(), c.full) << c.type;
    }

    ProjectInfo::set (previous);
}

TEST_F (SettingsChanges, CodeFontSizeReachesTheController)
{
    data.applyChange (KeyIds::CodeFontSize, "21");
    EXPECT_FLOAT_EQ (mc.getCodeFontSize(), 21.0f);
}

TEST_F (SettingsChanges, MidiInputMaskSwitchesTheInputsByPosition)
{
    mc.midiInputNames = { "Keys", "", "Pads" };
    mc.enabledMidiInputs.setBit (0);

    // 4 is binary 100, so only the input at position 2, Pads, is to be on. Keys was switched on
    // before and must go off: the mask replaces the old state and isn't added to it.
    data.applyChange (KeyIds::MidiInput, (juce::int64) 4);

    EXPECT_FALSE (mc.enabledMidiInputs[0]);
    EXPECT_FALSE (mc.enabledMidiInputs[1]);
    EXPECT_TRUE (mc.enabledMidiInputs[2]);
}

TEST_F (SettingsChanges, RateBufferAndOutputChangeTheRunningDevice)
{
    data.refreshDeviceSettings (false);

    data.applyChange (KeyIds::BufferSize, "256");
    data.applyChange (KeyIds::Samplerate, "48000");
    data.applyChange (KeyIds::Output, "Out 3 + 4");

    auto* device = mc.getDeviceManager()->getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 256);
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
    // Outputs 3 and 4 are channels 2 and 3 counted from zero, which gives the bits 1100.
    EXPECT_EQ (device->getActiveOutputChannels().toInteger(), 0b1100);

    data.applyChange (KeyIds::Output, "No such pair");
    EXPECT_EQ (mc.getDeviceManager()->getCurrentAudioDevice()->getActiveOutputChannels().toInteger(), 0b1100);
}

TEST_F (SettingsChanges, DeviceChangeRefreshesTheTreeFromTheDevice)
{
    ScopedMessageAnswers answers;
    data.refreshDeviceSettings (false);

    data.applyChange (KeyIds::Device, "Second Device");

    EXPECT_TRUE (answers.titles.isEmpty());
    EXPECT_EQ (stored (GroupIds::AudioSettings, KeyIds::Device).toString(), "Second Device");
}

TEST_F (SettingsChanges, DeviceThatCannotOpenIsReportedOnceAndReplacedByTheDefaults)
{
    ScopedMessageAnswers answers;
    data.refreshDeviceSettings (false);

    data.applyChange (KeyIds::Device, "Broken Device");

    // The broken device leads to one box, one reset and then the default device. The tree has to
    // follow the device that is really open, so it says Test Device and not the name asked for.
    ASSERT_EQ (answers.titles.size(), 1);
    EXPECT_EQ (answers.titles[0], "Error initialising driver");
    EXPECT_EQ (answers.messages[0], "The audio driver could not be opened. The default settings will be loaded.");
    EXPECT_EQ (mc.numResets, 1);
    EXPECT_EQ (mc.getDeviceManager()->getCurrentAudioDevice()->getName(), "Test Device");
    EXPECT_EQ (stored (GroupIds::AudioSettings, KeyIds::Device).toString(), "Test Device");
}

TEST_F (SettingsChanges, OpenGLChangeOnlyAsksForARestart)
{
    ScopedMessageAnswers answers;
    data.applyChange (KeyIds::UseOpenGL, true);

    ASSERT_EQ (answers.titles.size(), 1);
    EXPECT_EQ (answers.titles[0], "Reopen ORVO window");
}

TEST_F (SettingsChanges, DebugModeStartsAndStopsTheLogger)
{
    // Points the logger at the test's own folder. It is installed before debug mode is switched
    // on, so that logging starts with this folder already in place.
    struct LogFolder  : public DebugLogger::Environment
    {
        explicit LogFolder (juce::File f) : root (std::move (f)) {}
        juce::File getApplicationDataFolder() const override   { return root; }
        juce::File root;
    };

    mc.getDebugLogger().setEnvironment (std::make_unique<LogFolder> (folder.companyFolder));

    data.applyChange (KeyIds::EnableDebugMode, true);
    EXPECT_TRUE (mc.getDebugLogger().isLogging());
    EXPECT_EQ (data.getDefaultValue (KeyIds::EnableDebugMode).toString(), "Yes");

    data.applyChange (KeyIds::EnableDebugMode, false);
    EXPECT_FALSE (mc.getDebugLogger().isLogging());
}

TEST_F (SettingsChanges, AutosaveSettingsStartAndStopTheTimer)
{
    // Writes to the tree alone. applyChange is called just for the interval, so the enabled flag
    // can reach the timer only by being read from the tree, and must be stored first.
    auto setStored = [this] (const juce::Identifier& key, const juce::var& value)
    {
        data.getSettingsRoot().getChildWithName (GroupIds::OtherSettings).getChildWithName (key)
            .setProperty (PropertyIds::value, value, nullptr);
    };

    struct Case { juce::var enabled; juce::var interval; int expectedMinutes; };
    // 29.5 is cut to 29 minutes, or 1740000 ms. 45 and 0 are not used and fall back to 5 minutes,
    // 300000 ms. The last case comes while the timer runs and shows it stopped, as the period of a
    // stopped timer is 0.
    const Case cases[] = { { "Yes", 30, 30 }, { "Yes", "29.5", 29 }, { "Yes", 45, 5 }, { "Yes", 0, 5 }, { "No", 10, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.enabled.toString() + ", " + c.interval.toString());
        setStored (KeyIds::EnableAutosave, c.enabled);
        setStored (KeyIds::AutosaveInterval, c.interval);
        data.applyChange (KeyIds::AutosaveInterval, c.interval);

        EXPECT_EQ (mc.getAutoSaver().getTimerPeriodMs(), c.expectedMinutes * 60000);
    }
}

TEST_F (SettingsChanges, OptimizationSwitchCompilesAllScriptsAgain)
{
    auto* globals = mc.getGlobalVariableObject();
    ASSERT_NE (globals, nullptr);
    globals->setProperty ("counter", 3);

    data.applyChange (KeyIds::EnableOptimizations, "Yes");

    // The property outlives the recompile but loses its 3: compiling clears the value and keeps
    // the name. That is how the test sees that the scripts were compiled.
    EXPECT_TRUE (globals->hasProperty ("counter"));
    EXPECT_TRUE (globals->getProperty ("counter").isUndefined());
}
