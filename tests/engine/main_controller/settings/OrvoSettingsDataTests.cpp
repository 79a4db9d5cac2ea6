#include "engine/main_controller/settings/OrvoSettingsData.h"
#include "engine/main_controller/services/CodeHandler.h"
#include "engine/main_controller/settings/GlobalSettingManager.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/project/files/FrontendHandler.h"
#include "tests/engine/main_controller/support/SettingsTestController.h"

#include <gtest/gtest.h>

using namespace orvo;
using namespace orvo::OrvoSettings;
using orvo::testing::ScopedSettingsFolder;
using orvo::testing::SettingsTestAudioDevice;
using orvo::testing::SettingsTestController;

namespace
{
void writeDeviceFile (const juce::String& xmlText)
{
    const auto file = FrontendHandler::getAppDataDirectory().getChildFile (Data::deviceSettingsFileName);
    ASSERT_TRUE (file.replaceWithText (xmlText));
}

juce::var getStored (Data& data, const juce::Identifier& group, const juce::Identifier& key)
{
    return data.getSettingsRoot().getChildWithName (group).getChildWithName (key).getProperty (PropertyIds::value);
}

struct SettingsModel  : public ::testing::Test
{
    ScopedSettingsFolder folder;
};
} // namespace

TEST_F (SettingsModel, AnswersDefaultsAndTurnsYesNoIntoBooleans)
{
    SettingsTestController mc;
    auto& data = mc.createData();

    EXPECT_TRUE (data.getSetting (KeyIds::EmbedAudioFiles).isBool());
    EXPECT_TRUE ((bool) data.getSetting (KeyIds::EmbedAudioFiles));
    EXPECT_TRUE (data.getSetting (KeyIds::AutosaveInterval).isInt());
    EXPECT_EQ ((int) data.getSetting (KeyIds::AutosaveInterval), 5);
    EXPECT_TRUE (data.getSetting (KeyIds::Name).isVoid());
    EXPECT_EQ (data.getSetting (KeyIds::CompileTimeout), juce::var (5.0));

    auto other = data.getSettingsRoot().getChildWithName (GroupIds::OtherSettings);
    other.getChildWithName (KeyIds::EnableAutosave).setProperty (PropertyIds::value, "No", nullptr);
    other.getChildWithName (KeyIds::ShowWelcomeScreen).setProperty (PropertyIds::value, "no", nullptr);

    EXPECT_EQ (data.getSetting (KeyIds::EnableAutosave), juce::var (false));
    EXPECT_EQ (data.getSetting (KeyIds::ShowWelcomeScreen).toString(), "no");
}

TEST_F (SettingsModel, HoldsTheThreeGroupsWithEveryKeyOfTheOtherSettings)
{
    SettingsTestController mc;
    auto& data = mc.createData();
    auto root = data.getSettingsRoot();

    ASSERT_EQ (root.getNumChildren(), 3);
    EXPECT_EQ (root.getChild (0).getType(), GroupIds::OtherSettings);
    EXPECT_EQ (root.getChild (1).getType(), GroupIds::AudioSettings);
    EXPECT_EQ (root.getChild (2).getType(), GroupIds::MidiSettings);
    EXPECT_EQ (root.getChild (0).getNumChildren(), 10);
}

TEST_F (SettingsModel, ReadsTheDeviceFileIntoTheAudioAndMidiGroups)
{
    struct Case { const char* bufferAttributes; const char* expectedBufferSize; };

    const Case cases[] = {
        { "", "512" },
        { "audioDeviceBufferSize=\"256\"", "256" },
        { "bufferSize=\"128\"", "128" },
    };

    for (const auto& c : cases)
    {
        writeDeviceFile (juce::String ("<DEVICESETUP deviceType=\"Test Driver\" audioOutputDeviceName=\"Second Device\" "
                                       "audioDeviceRate=\"48000.0\" ") + c.bufferAttributes + ">"
                         "<MIDIINPUT name=\"Gone Keys\"/><MIDIINPUT name=\"Pads\"/></DEVICESETUP>");

        SettingsTestController mc;
        mc.midiInputNames = { "Keys", "Other", "Pads" };
        auto& data = mc.createData();

        SCOPED_TRACE (c.bufferAttributes);
        EXPECT_EQ (getStored (data, GroupIds::AudioSettings, KeyIds::Driver).toString(), "Test Driver");
        EXPECT_EQ (getStored (data, GroupIds::AudioSettings, KeyIds::Device).toString(), "Second Device");
        EXPECT_EQ (getStored (data, GroupIds::AudioSettings, KeyIds::Samplerate).toString(), "48000.0");
        EXPECT_EQ (getStored (data, GroupIds::AudioSettings, KeyIds::BufferSize).toString(), c.expectedBufferSize);
        EXPECT_FALSE (data.getSettingsRoot().getChildWithName (GroupIds::AudioSettings).getChildWithName (KeyIds::Output).isValid());

        // Only "Pads" still exists, now at index 2.
        EXPECT_EQ ((juce::int64) getStored (data, GroupIds::MidiSettings, KeyIds::MidiInput), (juce::int64) 4);
    }
}

TEST_F (SettingsModel, PluginWithoutDeviceManagerKeepsTheDeviceGroupsEmpty)
{
    writeDeviceFile ("<DEVICESETUP deviceType=\"Test Driver\" audioOutputDeviceName=\"Test Device\"/>");

    SettingsTestController mc (false);
    auto& data = mc.createData();
    data.refreshDeviceSettings (false);

    EXPECT_EQ (data.getSettingsRoot().getChildWithName (GroupIds::AudioSettings).getNumChildren(), 0);
    EXPECT_EQ (data.getSettingsRoot().getChildWithName (GroupIds::MidiSettings).getNumChildren(), 0);
    EXPECT_TRUE (data.getOptionsFor (KeyIds::Driver).isEmpty());
    EXPECT_EQ (data.getOptionsFor (KeyIds::MidiChannels).size(), 17);
    EXPECT_EQ (data.getDefaultValue (KeyIds::Device).toString(), "No Device");
}

TEST_F (SettingsModel, RefreshAddsMissingDeviceKeysOrOverwritesThemFromTheDevice)
{
    writeDeviceFile ("<DEVICESETUP deviceType=\"Test Driver\" audioOutputDeviceName=\"Old Device\" bufferSize=\"64\"/>");

    SettingsTestController mc;
    mc.setChannelData (1 << 3);
    auto& data = mc.createData();

    data.refreshDeviceSettings (false);
    EXPECT_EQ (getStored (data, GroupIds::AudioSettings, KeyIds::Device).toString(), "Old Device");
    EXPECT_EQ (getStored (data, GroupIds::AudioSettings, KeyIds::Output).toString(), "Out 1 + 2");
    EXPECT_EQ (getStored (data, GroupIds::MidiSettings, KeyIds::MidiChannels).toString(), "Channel 3");

    data.refreshDeviceSettings (true);
    EXPECT_EQ (getStored (data, GroupIds::AudioSettings, KeyIds::Device).toString(), "Test Device");
    EXPECT_EQ ((int) getStored (data, GroupIds::AudioSettings, KeyIds::BufferSize), 512);
}

TEST_F (SettingsModel, MidiChannelsDefaultIsTheHighestBitOfTheChannelWord)
{
    struct Case { int word; const char* expected; };
    const Case cases[] = { { 1, "All channels" }, { 0, "" }, { 1 << 16, "Channel 16" }, { (1 << 2) | 1, "Channel 2" } };

    SettingsTestController mc;
    auto& data = mc.createData();

    for (const auto& c : cases)
    {
        mc.setChannelData (c.word);
        EXPECT_EQ (data.getDefaultValue (KeyIds::MidiChannels).toString(), c.expected) << c.word;
    }
}

TEST_F (SettingsModel, BufferSizeOptionsPreferStandardSizesOnlyWhenEnoughAreOffered)
{
    struct Case { juce::Array<int> offered; int defaultSize; juce::Array<int> expected; };

    const Case cases[] = {
        { { 32, 48, 64, 96, 128, 192, 256, 512 }, 48, { 48, 64, 128, 256, 512 } },
        { { 32, 48, 64, 96, 128, 192, 384, 768 }, 48, { 32, 48, 64, 96, 128, 192, 384, 768 } },
        { { 100, 200 }, 300, { 100, 200, 300 } },
    };

    for (const auto& c : cases)
    {
        SettingsTestAudioDevice::Spec spec;
        spec.bufferSizes = c.offered;
        spec.defaultBufferSize = c.defaultSize;
        SettingsTestAudioDevice device ("Test Device", "Test Driver", spec);
        device.open ({}, 3, 44100.0, c.offered[1]);

        EXPECT_EQ (Data::getBufferSizes (&device), c.expected);
    }

    EXPECT_TRUE (Data::getBufferSizes (nullptr).isEmpty());
}

TEST_F (SettingsModel, OptionsOfTheRunningDeviceAreDerivedFromIt)
{
    SettingsTestAudioDevice::Spec spec;
    spec.outputNames = { "Out 1", "Out 2", "Out 3", "Out 4", "Out 5", "Out 6", "Out 7" };
    SettingsTestController mc (true, spec);
    auto& data = mc.createData();

    EXPECT_EQ (data.getOptionsFor (KeyIds::Samplerate), juce::StringArray ({ "44100", "48000" }));
    EXPECT_EQ (data.getOptionsFor (KeyIds::Output), juce::StringArray ({ "Out 1 + 2", "Out 3 + 4", "Out 5 + 6", "Out 7" }));
    EXPECT_EQ (data.getOptionsFor (KeyIds::Device), juce::StringArray ({ "Test Device", "Second Device", "Broken Device" }));
    EXPECT_EQ (data.getOptionsFor (KeyIds::Driver), juce::StringArray ({ "Test Driver" }));
}

TEST_F (SettingsModel, ChannelPairNamesCutTheCommonPrefixBackToAWordBoundary)
{
    struct Case { const char* a; const char* b; const char* expected; };
    const Case cases[] = {
        { "Output 1", "Output 2", "Output 1 + 2" },
        { "Out L", "Out R", "Out L + R" },
        { "Input 11", "Input 12", "Input 11 + 12" },
        { "Left", "Right", "Left + Right" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Data::getChannelPairName (c.a, c.b), c.expected);
}

TEST_F (SettingsModel, GroupXmlOfTheProjectLeavesOutTheSampleRedirect)
{
    SettingsTestController mc;
    auto& data = mc.createData();
    data.loadProjectGroups();

    auto project = data.getSettingsRoot().getChildWithName (GroupIds::ProjectSettings);
    ASSERT_TRUE (project.getChildWithName (KeyIds::RedirectSampleFolder).isValid());

    auto xml = Data::getGroupAsXml (project);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByName (KeyIds::RedirectSampleFolder), nullptr);
    EXPECT_NE (xml->getChildByName (KeyIds::Version), nullptr);
    EXPECT_TRUE (project.getChildWithName (KeyIds::RedirectSampleFolder).isValid());
}

TEST_F (SettingsModel, GroupFilesAreSharedByTheDeviceGroupsAndKeepTheOtherSettings)
{
    EXPECT_EQ (Data::getFileForGroup (GroupIds::AudioSettings), Data::getFileForGroup (GroupIds::MidiSettings));
    EXPECT_EQ (Data::getFileForGroup (GroupIds::AudioSettings).getFileName(), "DeviceSettings.xml");
    EXPECT_EQ (Data::getFileForGroup (GroupIds::GeneralSettings).getFileName(), "GeneralSettings.xml");
    EXPECT_EQ (Data::getFileForGroup (GroupIds::ProjectSettings), juce::File());

    // A saved edit of the other settings comes back with the next model.
    {
        SettingsTestController mc;
        auto& data = mc.createData();
        data.getSettingsRoot().getChildWithName (GroupIds::OtherSettings)
            .getChildWithName (KeyIds::AutosaveInterval).setProperty (PropertyIds::value, 12, nullptr);
        EXPECT_TRUE (data.saveGroupToFile (GroupIds::OtherSettings).wasOk());
        EXPECT_TRUE (data.saveGroupToFile (GroupIds::ProjectSettings).failed());
    }

    SettingsTestController mc;
    auto& data = mc.createData();
    EXPECT_EQ (data.getSetting (KeyIds::AutosaveInterval).toString(), "12");
    EXPECT_EQ (data.getSetting (KeyIds::EnableAutosave), juce::var (true));
}

TEST_F (SettingsModel, SavedOtherSettingsTakeEffectWhenTheNextModelStarts)
{
    {
        SettingsTestController mc;
        auto other = mc.createData().getSettingsRoot().getChildWithName (GroupIds::OtherSettings);
        other.getChildWithName (KeyIds::GlobalOrvoScaleFactor).setProperty (PropertyIds::value, "125%", nullptr);
        other.getChildWithName (KeyIds::AudioThreadGuardEnabled).setProperty (PropertyIds::value, "No", nullptr);
        ASSERT_TRUE (mc.getSettingsObject()->saveGroupToFile (GroupIds::OtherSettings).wasOk());
    }

    // A new process starts with the desktop at its own scale.
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);

    SettingsTestController mc;
    ASSERT_TRUE (mc.getKillStateHandler().isReportingEnabled());
    mc.createData();

    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.25f);
    EXPECT_FALSE (mc.getKillStateHandler().isReportingEnabled());

    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
}

TEST_F (SettingsModel, AnOtherSettingsFileOfAnotherGroupIsRefusedWithAMessage)
{
    ASSERT_TRUE (Data::getFileForGroup (GroupIds::OtherSettings)
                     .replaceWithText ("<ProjectSettings><Name value=\"Intruder\"/><AutosaveInterval value=\"20\"/></ProjectSettings>"));

    SettingsTestController mc;
    auto& data = mc.createData();

    EXPECT_EQ (data.getSettingsRoot().getChild (0).getType(), GroupIds::OtherSettings);
    EXPECT_EQ (data.getSettingsRoot().getChildWithName (GroupIds::OtherSettings).getNumChildren(), 10);
    EXPECT_TRUE (data.getSetting (KeyIds::Name).isVoid());
    EXPECT_EQ ((int) data.getSetting (KeyIds::AutosaveInterval), 5);

    juce::StringArray messages;
    mc.getCodeHandler().getMessageQueue().callForEveryElementInQueue ([&] (MainController::CodeHandler::ConsoleMessage& m)
    {
        messages.add (m.message);
        return MultithreadedQueueHelpers::ReturnStatus::Continue;
    });

    EXPECT_TRUE (messages.joinIntoString ("\n").contains (Data::wrongGroupFileText));
}

TEST_F (SettingsModel, KeysOfOtherGroupsInTheOtherSettingsFileAreIgnoredWithAMessage)
{
    ASSERT_TRUE (Data::getFileForGroup (GroupIds::OtherSettings)
                     .replaceWithText ("<OtherSettings><Name value=\"Intruder\"/><Samplerate value=\"8000\"/>"
                                       "<AutosaveInterval value=\"20\"/></OtherSettings>"));

    SettingsTestController mc;
    auto& data = mc.createData();
    data.loadProjectGroups();

    // The group's own key is kept; the others answer from their own groups.
    EXPECT_EQ ((int) data.getSetting (KeyIds::AutosaveInterval), 20);
    EXPECT_EQ (data.getSetting (KeyIds::Name), getStored (data, GroupIds::ProjectSettings, KeyIds::Name));
    EXPECT_NE (data.getSetting (KeyIds::Name).toString(), "Intruder");
    EXPECT_NE (data.getSetting (KeyIds::Samplerate).toString(), "8000");
    EXPECT_EQ (data.getSettingsRoot().getChildWithName (GroupIds::OtherSettings).getNumChildren(), 10);

    juce::StringArray messages;
    mc.getCodeHandler().getMessageQueue().callForEveryElementInQueue ([&] (MainController::CodeHandler::ConsoleMessage& m)
    {
        messages.add (m.message);
        return MultithreadedQueueHelpers::ReturnStatus::Continue;
    });

    EXPECT_TRUE (messages.joinIntoString ("\n").contains (Data::foreignKeysText));
}

TEST_F (SettingsModel, MalformedGroupFileGivesDefaults)
{
    ASSERT_TRUE (Data::getFileForGroup (GroupIds::OtherSettings).replaceWithText ("<OtherSettings><UseOpenGL"));

    SettingsTestController mc;
    auto& data = mc.createData();
    EXPECT_EQ (data.getSettingsRoot().getChildWithName (GroupIds::OtherSettings).getNumChildren(), 10);
    EXPECT_EQ (data.getSetting (KeyIds::UseOpenGL), juce::var (false));
}

TEST_F (SettingsModel, SettingsFilesThatNestTooDeeplyGiveDefaults)
{
    struct Case
    {
        const char* what;
        juce::File file;
        const char* rootTag;
    };

    const Case cases[] = {
        { "general settings", GlobalSettingManager::getGlobalSettingsFile(), "GLOBAL_SETTINGS" },
        { "device settings", FrontendHandler::getAppDataDirectory().getChildFile (Data::deviceSettingsFileName), "DEVICESETUP" },
        { "group file", Data::getFileForGroup (GroupIds::OtherSettings), "OtherSettings" },
    };

    for (const auto& c : cases)
    {
        // JUCE's parser recurses once per level of this document.
        juce::MemoryOutputStream deep;
        deep << "<" << c.rootTag << " SCALE_FACTOR=\"2.0\" OPEN_GL=\"1\" DISK_MODE=\"1\">";

        for (int i = 0; i < 200000; ++i)
            deep << "<UseOpenGL>";

        ASSERT_TRUE (c.file.replaceWithData (deep.getData(), deep.getDataSize())) << c.what;

        {
            SettingsTestController mc;
            GlobalSettingManager::restoreGlobalSettings (&mc, false);
            auto& data = mc.createData();

            EXPECT_EQ (mc.getDiskMode(), 0) << c.what;
            EXPECT_FLOAT_EQ (mc.getGlobalScaleFactor(), 1.0f) << c.what;
            EXPECT_EQ (data.getSettingsRoot().getChildWithName (GroupIds::OtherSettings).getNumChildren(), 10) << c.what;
            EXPECT_EQ (data.getSetting (KeyIds::UseOpenGL), juce::var (false)) << c.what;
        }

        ASSERT_TRUE (c.file.deleteFile()) << c.what;
    }
}

TEST_F (SettingsModel, ExtraDefinitionsSplitTheTextAndTakeTheExtraSetLast)
{
    struct Case { const char* text; const char* expectedB; };
    const Case cases[] = { { "A=1, B = two", "two" }, { "A=1;B=three", "three" }, { "A=1\nB=four\n\n", "four" } };

    for (const auto& c : cases)
    {
        SettingsTestController mc;
        auto& data = mc.createData();
        data.loadProjectGroups();
        data.getSettingsRoot().getChildWithName (GroupIds::ProjectSettings)
            .getChildWithName (KeyIds::ExtraDefinitionsWindows).setProperty (PropertyIds::value, c.text, nullptr);

        auto defs = data.getExtraDefinitions();
        EXPECT_EQ (defs["A"].toString(), "1");
        EXPECT_EQ (defs["B"].toString(), c.expectedB);

        data.addExtraDefinition ("A", "override");
        EXPECT_EQ (data.getExtraDefinitions()["A"].toString(), "override");
        EXPECT_EQ (data.getExtraDefinitionsText(), "\nA=override");
    }
}

TEST_F (SettingsModel, NumberRangeIsHalfOpenAndRejectsNonNumbers)
{
    struct Case { juce::var value; bool expected; };
    const Case cases[] = { { 1, true }, { "29.5", true }, { 30, false }, { "0.5", false }, { "inf", false }, { "abc", false } };

    for (const auto& c : cases)
        EXPECT_EQ (Data::isNumberInRange (c.value, 1.0f, 30.0f), c.expected) << c.value.toString();
}

//==============================================================================
TEST (SettingsDisplayNames, BlankBeforeUpperCaseAfterNonUpperCase)
{
    struct Case { const char* key; const char* expected; };
    const Case cases[] = {
        { "EnableAutosave", "Enable Autosave" }, { "UseIPP", "Use IPP" }, { "VST3Support", "VST3 Support" },
        { "AAXCategoryFX", "AAXCategory FX" }, { "MidiChannels", "Midi Channels" }, { "OtherSettings", "Other Settings" },
        { "ABC", "ABC" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Data::prettifyKeyName (juce::Identifier (c.key)), c.expected);

    EXPECT_EQ (Data::prettifyKeyName (juce::Identifier()), "");
}

TEST (SettingsDisplayNames, EveryKeyComesBackFromItsDisplayNameWithoutBlanks)
{
    for (const auto& g : { GroupIds::OtherSettings, GroupIds::AudioSettings, GroupIds::MidiSettings, GroupIds::ProjectSettings,
                           GroupIds::UserSettings, GroupIds::CompilerSettings, GroupIds::ScriptingSettings,
                           GroupIds::ExpansionSettings, GroupIds::DocSettings, GroupIds::KurnWorkbenchSettings })
        for (const auto& key : Data::getKeysForGroup (g))
            EXPECT_EQ (Data::prettifyKeyName (key).removeCharacters (" "), key.toString());
}

TEST (SettingsHelpTexts, HeadingThenEachLine)
{
    EXPECT_EQ (Data::getHelpText (KeyIds::AutosaveInterval),
               "### Autosave Interval\nThe interval for the autosaver in minutes. This must be a number between `1` and `30`.\n");
    EXPECT_TRUE (Data::getHelpText (KeyIds::AddFade).isEmpty());
    EXPECT_TRUE (Data::getHelpText (KeyIds::CompanyURL).isEmpty());
    EXPECT_TRUE (Data::getHelpText ("NotAKey").isEmpty());
    EXPECT_TRUE (Data::getHelpText (KeyIds::UseOpenGL).endsWith ("separately).\n"));
}
