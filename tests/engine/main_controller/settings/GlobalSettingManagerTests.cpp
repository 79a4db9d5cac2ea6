/*
 * Drives a settings controller against a real XML file: attributes are restored from it, written
 * back by the setters, and tempos the clock couldn't run at are refused. The tests call
 * restoreGlobalSettings themselves when they want the file read, then parse the file again to see
 * what a setter left there. A second controller on the same file plays the part of a restart.
 * Later tests follow a value onwards, to scale listeners, voice limits and the rendered tempo.
 */
#include "engine/main_controller/settings/GlobalSettingManager.h"
#include "engine/project/files/FrontendHandler.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/processors/synths/group/ModulatorSynthGroup.h"
#include "tests/engine/main_controller/support/SettingsTestController.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace orvo;
using orvo::testing::ScopedSettingsFolder;
using orvo::testing::SettingsTestController;

namespace
{
struct CountingListener  : public GlobalSettingManager::ScaleFactorListener
{
    void scaleFactorChanged (float newScaleFactor) override
    {
        values.add (newScaleFactor);
    }

    juce::Array<float> values;
};

struct GlobalSettings  : public ::testing::Test
{
    // Belongs to the fixture and so outlives the controllers, which are locals of the test bodies.
    // A controller also writes its settings when destroyed, and the folder has to be there for
    // that.
    ScopedSettingsFolder folder;
};
} // namespace

TEST_F (GlobalSettings, RestoresAttributesWhateverTheRootTagAndKeepsTheTempoFraction)
{
    // The root tag differs from the GLOBAL_SETTINGS the manager writes, and OPEN_GL holds a word
    // instead of the written "1". Both must still be understood, as restoring goes by the
    // attributes and not by the tag.
    ASSERT_TRUE (GlobalSettingManager::getGlobalSettingsFile().replaceWithText (
        "<OTHER_ROOT DISK_MODE=\"1\" SCALE_FACTOR=\"1.25\" VOICE_AMOUNT_MULTIPLIER=\"4\" GLOBAL_BPM=\"120.5\" "
        "MIDI_CHANNELS=\"5\" OPEN_GL=\"yes\"/>"));

    SettingsTestController mc;
    GlobalSettingManager::restoreGlobalSettings (&mc, false);

    EXPECT_EQ (mc.getDiskMode(), 1);
    EXPECT_FLOAT_EQ (mc.getGlobalScaleFactor(), 1.25f);
    EXPECT_EQ (mc.getVoiceAmountSetting(), 4);
    EXPECT_EQ (mc.getGlobalBPM(), 120.5);
    EXPECT_EQ (mc.getChannelData(), 5);
    EXPECT_TRUE (mc.useOpenGLRenderer());
    // The mask has to reach the synth chain's own filter too, not just the manager's copy; 5 is
    // bits 0 and 2.
    EXPECT_EQ (mc.getMainSynthChain()->getActiveChannelData().exportData(), 5);
}

TEST_F (GlobalSettings, MissingOrMalformedFileChangesNothing)
{
    for (auto text : { "", "not a settings document" })
    {
        if (juce::String (text).isNotEmpty())
        {
            ASSERT_TRUE (GlobalSettingManager::getGlobalSettingsFile().replaceWithText (text));
        }

        SettingsTestController mc;
        mc.setGlobalBPM (90.0);
        GlobalSettingManager::restoreGlobalSettings (&mc, false);

        EXPECT_EQ (mc.getGlobalBPM(), 90.0);
        EXPECT_EQ (mc.getChannelData(), 1);
    }
}

TEST_F (GlobalSettings, ATempoTheClockCantRunAtIsRefusedAndAStoredOneReadsAsUnset)
{
    const auto inf = std::numeric_limits<double>::infinity();
    // NaN is in the list because every ordered comparison with it is false, so a careless range
    // check lets it through.
    const double refused[] { std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1.0e300, 0.0, -5.0, 1000.5 };

    for (const auto bpm : refused)
    {
        SCOPED_TRACE ("tempo " + juce::String (bpm));

        SettingsTestController mc;
        // Gives memory and file the same known tempo, so a refused value must leave 90 in both
        // places, whichever of the two overloads it came through.
        mc.setGlobalBPM (90.0);
        mc.setGlobalBPM (bpm);
        mc.setGlobalBPM (bpm, GlobalSettingManager::SaveTiming::onMessageThread);
        EXPECT_EQ (mc.getGlobalBPM(), 90.0);

        auto xml = juce::XmlDocument::parse (GlobalSettingManager::getGlobalSettingsFile());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getDoubleAttribute ("GLOBAL_BPM"), 90.0);
    }

    // The ends of the range and the unset value are tempos.
    for (const auto bpm : { GlobalSettingManager::minimumBPM, GlobalSettingManager::maximumBPM, GlobalSettingManager::unsetBPM })
    {
        SettingsTestController mc;
        mc.setGlobalBPM (90.0);
        mc.setGlobalBPM (bpm);
        EXPECT_EQ (mc.getGlobalBPM(), bpm);
    }

    // A file written before tempos were checked starts without a stored tempo.
    for (auto text : { "nan", "inf", "1e300" })
    {
        // These come in by way of the file and not the setter. The controller has no earlier tempo
        // to fall back on, so the result is unsetBPM and not 90 as above.
        ASSERT_TRUE (GlobalSettingManager::getGlobalSettingsFile().replaceWithText (
            "<GLOBAL_SETTINGS GLOBAL_BPM=\"" + juce::String (text) + "\"/>"));

        SettingsTestController mc;
        GlobalSettingManager::restoreGlobalSettings (&mc, false);
        EXPECT_EQ (mc.getGlobalBPM(), GlobalSettingManager::unsetBPM) << text;
    }
}

TEST_F (GlobalSettings, DestructionWritesTheSevenAttributes)
{
    {
        SettingsTestController mc;
        mc.setGlobalBPM (120.0);
        mc.setAllSamplesFound (true);
    }

    auto xml = juce::XmlDocument::parse (GlobalSettingManager::getGlobalSettingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("GLOBAL_SETTINGS"));
    EXPECT_EQ (xml->getNumAttributes(), 7);
    EXPECT_EQ (xml->getStringAttribute ("GLOBAL_BPM"), "120.0");
    EXPECT_EQ (xml->getStringAttribute ("SCALE_FACTOR"), "1.0");
    EXPECT_EQ (xml->getStringAttribute ("SAMPLES_FOUND"), "1");
    EXPECT_EQ (xml->getStringAttribute ("VOICE_AMOUNT_MULTIPLIER"), "2");
}

TEST_F (GlobalSettings, EveryChangedSettingIsWrittenAtOnceAndComesBackAfterARestart)
{
    struct Case
    {
        const char* attribute;
        std::function<void (GlobalSettingManager&)> change;
        const char* written;
    };

    // Each value has to differ from the start value. An unchanged setting writes nothing, and with
    // the file deleted at the top of the loop the parse would then return null. The voice amount
    // starts at 2, for instance, and is changed to 8.
    const Case cases[] = {
        { "GLOBAL_BPM",              [] (auto& m) { m.setGlobalBPM (97.25); },                                    "97.25" },
        { "DISK_MODE",               [] (auto& m) { m.setDiskMode (1); },                                         "1" },
        { "VOICE_AMOUNT_MULTIPLIER", [] (auto& m) { m.setVoiceAmountMultiplier (8); },                            "8" },
        { "MIDI_CHANNELS",           [] (auto& m) { m.setChannelData (1 << 3); },                                  "8" },
        { "OPEN_GL",                 [] (auto& m) { m.setUseOpenGLRenderer (true); },                             "1" },
        { "SAMPLES_FOUND",           [] (auto& m) { m.setAllSamplesFound (true); },                               "1" },
        { "SCALE_FACTOR",            [] (auto& m) { m.setGlobalScaleFactor (1.5, juce::dontSendNotification); }, "1.5" },
    };

    for (const auto& c : cases)
    {
        GlobalSettingManager::getGlobalSettingsFile().deleteFile();

        SettingsTestController mc;
        c.change (mc);

        // Written while the controller still lives: a crash now would lose nothing.
        auto xml = juce::XmlDocument::parse (GlobalSettingManager::getGlobalSettingsFile());
        ASSERT_NE (xml, nullptr) << c.attribute;
        EXPECT_EQ (xml->getStringAttribute (c.attribute), c.written) << c.attribute;
        EXPECT_TRUE (mc.getLastSaveResult().wasOk());

        // Built while mc is still alive, so what it reads is the file as the setter left it, not
        // one written by mc's destructor.
        SettingsTestController restarted;
        GlobalSettingManager::restoreGlobalSettings (&restarted, false);
        // Saving from the restarted controller turns its restored state back into text. An
        // attribute that restoring had dropped would come out with its start value and not match
        // c.written.
        EXPECT_EQ (restarted.saveSettingsAsXml().wasOk(), true);
        auto again = juce::XmlDocument::parse (GlobalSettingManager::getGlobalSettingsFile());
        ASSERT_NE (again, nullptr);

        if (juce::String (c.attribute) != "SAMPLES_FOUND")   // read only with the reference check
        {
            EXPECT_EQ (again->getStringAttribute (c.attribute), c.written) << c.attribute;
        }
    }
}

TEST_F (GlobalSettings, AnUnchangedSettingWritesNothing)
{
    SettingsTestController mc;
    // Deleted after the controller is built, so a write by one of the three setters would bring
    // the file back. The check has to come before mc is destroyed.
    GlobalSettingManager::getGlobalSettingsFile().deleteFile();

    mc.setGlobalBPM (mc.getGlobalBPM());
    mc.setVoiceAmountMultiplier (mc.getVoiceAmountSetting());
    mc.setGlobalScaleFactor (mc.getGlobalScaleFactor(), juce::sendNotificationSync);

    EXPECT_FALSE (GlobalSettingManager::getGlobalSettingsFile().exists());
}

TEST_F (GlobalSettings, AWriteAfterAChangeThatFailsIsReported)
{
    // Creating a child makes the settings path itself a folder, so the setter's write has nowhere
    // to go.
    ASSERT_TRUE (GlobalSettingManager::getGlobalSettingsFile().getChildFile ("keep").create());

    {
        SettingsTestController mc;
        mc.setGlobalBPM (133.0);

        EXPECT_TRUE (mc.getLastSaveResult().failed());
        EXPECT_TRUE (mc.getLastSaveResult().getErrorMessage().contains ("GeneralSettings.xml"));
        EXPECT_TRUE (GlobalSettingManager::getGlobalSettingsFile().isDirectory());
    }

    ASSERT_TRUE (GlobalSettingManager::getGlobalSettingsFile().deleteRecursively());
}

TEST_F (GlobalSettings, FailedWriteIsReportedAndLeavesNoPartialFile)
{
    // A folder with content in place of the file cannot be replaced.
    ASSERT_TRUE (GlobalSettingManager::getGlobalSettingsFile().getChildFile ("keep").create());

    SettingsTestController mc;
    const auto result = mc.saveSettingsAsXml();

    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("GeneralSettings.xml"));
    EXPECT_TRUE (GlobalSettingManager::getGlobalSettingsFile().isDirectory());
    ASSERT_TRUE (GlobalSettingManager::getGlobalSettingsFile().deleteRecursively());
}

TEST_F (GlobalSettings, DeviceFileScaleIsTheStartValueWithoutAGeneralFile)
{
    ASSERT_TRUE (FrontendHandler::getAppDataDirectory().getChildFile ("DeviceSettings.xml")
                     .replaceWithText ("<DEVICESETUP SCALE_FACTOR=\"1.5\" OPEN_GL=\"1\"/>"));

    SettingsTestController mc;
    GlobalSettingManager::restoreGlobalSettings (&mc, false);

    EXPECT_FLOAT_EQ (mc.getGlobalScaleFactor(), 1.5f);
    EXPECT_TRUE (mc.useOpenGLRenderer());
}

TEST_F (GlobalSettings, ScaleFactorNotifiesOnlyRealChangesInTheAskedWay)
{
    SettingsTestController mc;
    CountingListener listener;

    mc.addScaleFactorListener (&listener);
    // Added a second time on purpose: the single 1.5 below shows that a listener registered twice
    // is still called once.
    mc.addScaleFactorListener (&listener);

    // 1.0 is already the current factor, so even a synchronous request calls nobody; 1.25 is a
    // change but is stored silently.
    mc.setGlobalScaleFactor (1.0, juce::sendNotificationSync);
    mc.setGlobalScaleFactor (1.25, juce::dontSendNotification);
    EXPECT_TRUE (listener.values.isEmpty());
    EXPECT_FLOAT_EQ (mc.getGlobalScaleFactor(), 1.25f);

    mc.setGlobalScaleFactor (1.5, juce::sendNotificationSync);
    EXPECT_EQ (listener.values, juce::Array<float> ({ 1.5f }));

    mc.setGlobalScaleFactor (0.75, juce::sendNotificationAsync);
    EXPECT_EQ (listener.values.size(), 1);
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return listener.values.size() == 2; }));
    EXPECT_EQ (listener.values[1], 0.75f);

    // The listener is declared after mc and dies first, so it must be taken off before the test
    // ends. The change from 0.75 to 1.0 then reaches nobody.
    mc.removeScaleFactorListener (&listener);
    mc.setGlobalScaleFactor (1.0, juce::sendNotificationSync);
    EXPECT_EQ (listener.values.size(), 2);
}

TEST_F (GlobalSettings, AsyncScaleChangeOfADeletedManagerDoesNothing)
{
    CountingListener listener;

    {
        SettingsTestController mc;
        mc.addScaleFactorListener (&listener);
        mc.setGlobalScaleFactor (2.0, juce::sendNotification);
    }

    // The change was still queued when mc went away; running the loop gives it the chance to
    // arrive.
    orvo::testing::runMessageLoopFor (50);
    EXPECT_TRUE (listener.values.isEmpty());
}

TEST_F (GlobalSettings, VoiceAmountSettingGivesTheControllersMultiplier)
{
    struct Case { int setting; double expected; };
    // The multiplier is one over the setting for 1, 2, 4 and 8. 3 gives 1.0, and as it comes right
    // after 8 this can't be the 0.125 of the pass before.
    const Case cases[] = { { 1, 1.0 }, { 2, 0.5 }, { 4, 0.25 }, { 8, 0.125 }, { 3, 1.0 } };

    SettingsTestController mc;

    for (const auto& c : cases)
    {
        mc.setVoiceAmountMultiplier (c.setting);
        EXPECT_EQ (mc.getVoiceAmountMultiplier(), c.expected) << c.setting;
    }
}

TEST_F (GlobalSettings, AChangedVoiceAmountReachesTheSynthsWhenTheVoiceLimitsAreUpdated)
{
    SettingsTestController mc;
    mc.setVoiceAmountMultiplier (1);

    auto* group = new ModulatorSynthGroup (&mc, "Group", 8);
    mc.getMainSynthChain()->getHandler()->add (group, nullptr);
    group->setAttribute (ModulatorSynth::VoiceLimit, 64.0f, dispatch::DispatchType::ignore);
    ASSERT_EQ (group->getVoiceLimit(), 64);

    mc.setVoiceAmountMultiplier (4);
    EXPECT_EQ (group->getVoiceLimit(), 64) << "the setting alone is a plain store";

    mc.updateVoiceLimits();
    // Setting 4 means a multiplier of 0.25, and 64 * 0.25 is 16.
    EXPECT_EQ (group->getVoiceLimit(), 16);
    EXPECT_EQ (group->getAttribute (ModulatorSynth::VoiceLimit), 64.0f) << "the attribute keeps the setting";

    mc.getMainSynthChain()->getHandler()->remove (group);
}

TEST_F (GlobalSettings, ScriptingSettingsAreAnsweredFromTheModel)
{
    SettingsTestController mc;
    // Before createData there is no model to ask, and the shortest timeout is the answer; the 5.0
    // below comes from the model.
    EXPECT_EQ (mc.getCompileTimeout(), GlobalScriptCompileBroadcaster::minimumCompileTimeout);

    auto& data = mc.createData();
    EXPECT_EQ (mc.getCompileTimeout(), 5.0);
    EXPECT_FALSE (mc.isCallStackEnabled());

    // Put straight into the tree without applyChange, so the Yes can only be seen if the flag is
    // looked up in the model when asked.
    data.getSettingsRoot().getChildWithName (OrvoSettings::GroupIds::OtherSettings)
        .appendChild (juce::ValueTree (OrvoSettings::KeyIds::EnableCallstack).setProperty (OrvoSettings::PropertyIds::value, "Yes", nullptr), nullptr);
    EXPECT_TRUE (mc.isCallStackEnabled());
}

TEST_F (GlobalSettings, ControllerTempoFollowsTheGlobalTempoSetting)
{
    SettingsTestController mc;
    mc.setGlobalBPM (93.0);
    mc.prepareToPlay (44100.0, 512);
    mc.renderInBlocks ({}, 512, 512);

    EXPECT_EQ (mc.getBpm(), 93.0);
}
