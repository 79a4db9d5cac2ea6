/*
 * Runs four kinds of save against a simulated full disk and checks that each reports failure,
 * leaves the old file byte for byte as it was and drops no temporary file beside it. Each case
 * first writes a good target, then prepares the new content, and only the save itself runs while
 * ScopedFullDisk is in force.
 */
#include "engine/main_controller/presets/PresetBrowserFiles.h"
#include "engine/main_controller/scripts/ExternalScriptFile.h"
#include "engine/main_controller/settings/GlobalSettingManager.h"
#include "engine/main_controller/settings/OrvoSettingsData.h"
#include "tests/engine/main_controller/support/SettingsTestController.h"
#include "tests/support/FullDisk.h"

#include <gtest/gtest.h>

#include <memory>

namespace orvo
{
namespace
{
    using namespace OrvoSettings;
    using testing::ScopedFullDisk;
    using testing::SettingsTestController;

    /** The save to try: given the file it must not damage, it gets everything ready and
        answers the call that saves (true when the save claims success).
    */
    struct Case
    {
        const char* name;
        std::function<juce::File (const juce::File& folder)> prepareTarget;
        std::function<std::function<bool()> (const juce::File& target)> prepareSave;
    };

    const juce::String longText = juce::String::repeatedString ("var x = 1; // edited\n", 2561);   // 53,781 bytes
}

TEST (SavingOnAFullDisk, KeepsTheOldFileAndReportsTheFailure)
{
    // Lives for the whole test, since the two settings cases take their target from the settings
    // code and ignore the temporary folder.
    const testing::ScopedSettingsFolder settingsFolder;

    const Case cases[] =
    {
        { "script file",
          [] (const juce::File& folder)
          {
              const auto f = folder.getChildFile ("Script.js");
              f.replaceWithText (juce::String::repeatedString ("var old = 0;\n", 4000));
              return f;
          },
          [] (const juce::File& target) -> std::function<bool()>
          {
              ExternalScriptFile::Ptr script (new ExternalScriptFile (target));
              script->getScriptDocument().replaceAllContent (longText);
              // The lambda holds a Ptr, which keeps the edited script alive after prepareSave has
              // returned.
              return [script] { return script->writeToFile(); };
          } },

        { "preset note",
          [] (const juce::File& folder)
          {
              const auto f = folder.getChildFile ("Bright.preset");
              f.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset Version=\"1.0.0\" Tags=\"Keys\">\n"
                                 + juce::String::repeatedString ("  <Control type=\"ScriptSlider\" id=\"Knob\" value=\"0.5\"/>\n", 100)
                                 + "</Preset>\n");
              return f;
          },
          [] (const juce::File& target) -> std::function<bool()>
          {
              return [target] { return PresetBrowserFiles::writePresetNote (target, longText); };
          } },

        { "settings group",
          [] (const juce::File&)
          {
              // This controller only writes the good file and is gone before the save is prepared;
              // prepareSave builds another one.
              SettingsTestController mc (false);
              EXPECT_TRUE (mc.createData().saveGroupToFile (GroupIds::OtherSettings).wasOk());
              return Data::getFileForGroup (GroupIds::OtherSettings);
          },
          [] (const juce::File&) -> std::function<bool()>
          {
              auto mc = std::make_shared<SettingsTestController> (false);
              auto& data = mc->createData();
              data.getSettingsRoot().getChildWithName (GroupIds::OtherSettings)
                  .getChildWithName (KeyIds::AutosaveInterval).setProperty (PropertyIds::value, 12, nullptr);

              // data is a reference obtained from the controller, so mc is captured with it to
              // keep the controller alive until the save has run.
              return [mc, &data] { return data.saveGroupToFile (GroupIds::OtherSettings).wasOk(); };
          } },

        { "general settings",
          [] (const juce::File&)
          {
              SettingsTestController mc (false);
              EXPECT_TRUE (mc.saveSettingsAsXml().wasOk());
              return GlobalSettingManager::getGlobalSettingsFile();
          },
          [] (const juce::File&) -> std::function<bool()>
          {
              // A changed setting is written at once, so the change itself is the save.
              auto mc = std::make_shared<SettingsTestController> (false);

              return [mc]
              {
                  mc->setGlobalScaleFactor (1.25, juce::dontSendNotification);
                  // The setter's call hands back no result here, so the outcome is read from the
                  // controller afterwards.
                  return mc->getLastSaveResult().wasOk();
              };
          } },
    };

    // createTempFile only picks an unused name; the folder itself is made by the next call.
    const auto folder = juce::File::createTempFile ("fulldisk");
    folder.createDirectory();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        const auto target = c.prepareTarget (folder);
        juce::MemoryBlock before;
        ASSERT_TRUE (target.loadFileAsData (before));
        // The old file must be larger than the 64 given to ScopedFullDisk below. The script
        // target, for one, has 4000 lines of 13 bytes, which makes 52,000.
        ASSERT_GT (before.getSize(), 64u);

        const auto save = c.prepareSave (target);
        bool saved = true;

        {
            // The inner scope ends the full disk right after the save, so the checks below read
            // the files under normal conditions.
            const ScopedFullDisk fullDisk (64);
            saved = save();
        }

        EXPECT_FALSE (saved);

        juce::MemoryBlock after;
        // The result needs no check: if the target had vanished, after would stay empty and differ
        // from before, which holds more than 64 bytes.
        target.loadFileAsData (after);
        EXPECT_EQ (after, before);

        // Looks in the target's own folder, which for the settings cases is not the temporary one.
        for (const auto& f : target.getParentDirectory().findChildFiles (juce::File::findFiles, false))
            EXPECT_FALSE (f.getFileName().contains ("temp")) << "left behind: " << f.getFileName();
    }

    folder.deleteRecursively();
}

} // namespace orvo
