/*
 * Runs the preset helpers on real files in a temporary folder and checks what is on disk, what the
 * user was asked and what the listener heard. The fixture puts its own answers and note storage in
 * place of the dialogs and the real note access, and save() sends a preset through the
 * controller's main chain. Tests steer a save with extraState.text, which ends up in the file, and
 * with consent, which answers the overwrite question.
 */
#include "tests/engine/main_controller/support/PresetsTestModules.h"
#include "engine/project/presets/UserPresetHelpers.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "tests/support/FullDisk.h"

#include <gtest/gtest.h>

using namespace orvo;
using namespace orvo::testing;

namespace
{

class UserPresetHelpersTest  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder.createDirectory();
        mc.getUserPresetHandler().addListener (&listener);
        mc.getUserPresetHandler().addStateManager (&extraState);

        // The provider is static, so it serves every window of the process until TearDown empties
        // it. It reads consent at the time of the question, which lets a test change its answer
        // between two saves.
        MessageWithIcon::setAnswerProvider ([this] (MessageWithIcon::WindowKind, const juce::String& title, const juce::String& text)
        {
            questions.add (title + ": " + text);
            return juce::var (consent);
        });

        // Notes are kept in a map by full path, so a test can set or read the note of a preset
        // without touching the file.
        UserPresetHelpers::NoteAndTagAccess access;
        access.readNote = [this] (const juce::File& f) { return notes[f.getFullPathName()]; };
        access.writeNote = [this] (const juce::File& f, const juce::String& n) { notes.set (f.getFullPathName(), n); return true; };
        UserPresetHelpers::setNoteAndTagAccess (access);
    }

    void TearDown() override
    {
        // Both hooks capture this fixture and would outlive it, so they have to be emptied before
        // it is destroyed.
        UserPresetHelpers::setNoteAndTagAccess ({});
        MessageWithIcon::setAnswerProvider ({});
        mc.getUserPresetHandler().removeListener (&listener);
        folder.deleteRecursively();
    }

    juce::Result save (const juce::File& f, bool notify = false)
    {
        return UserPresetHelpers::saveUserPreset (mc.getMainSynthChain(), f, notify);
    }

    PresetsTestController mc;
    PresetsTestListener listener;
    PresetsTestState extraState;
    juce::TemporaryFile tempFolder;
    // Takes its path from tempFolder, which therefore has to be declared first.
    juce::File folder { tempFolder.getFile() };
    juce::StringArray questions;
    juce::StringPairArray notes;
    bool consent = true;
};

TEST_F (UserPresetHelpersTest, OverwritingAsksFirstAndACancelLeavesTheOldPreset)
{
    const auto file = folder.getChildFile ("Existing.preset");
    extraState.text = "old";
    ASSERT_TRUE (save (file).wasOk());
    // The file did not exist yet, so the first save must not ask.
    EXPECT_TRUE (questions.isEmpty());

    const auto oldText = file.loadFileAsString();

    consent = false;
    extraState.text = "new";
    EXPECT_TRUE (save (file).failed());

    ASSERT_EQ (questions.size(), 1);
    EXPECT_EQ (questions[0], juce::String ("Confirm overwrite: Do you want to overwrite the preset (Press cancel to create a new user preset?"));
    EXPECT_EQ (file.loadFileAsString(), oldText);
    // The one entry comes from the first save; a cancelled save must not be announced.
    EXPECT_EQ (listener.saved.size(), 1u);
}

TEST_F (UserPresetHelpersTest, OverwritingReplacesTheFileWholeAndKeepsItsNote)
{
    const auto file = folder.getChildFile ("Existing.preset");
    ASSERT_TRUE (save (file).wasOk());
    notes.set (file.getFullPathName(), "a note");

    extraState.text = "new";
    ASSERT_TRUE (save (file, true).wasOk());

    EXPECT_TRUE (file.loadFileAsString().contains ("\"new\""));
    EXPECT_EQ (notes[file.getFullPathName()], juce::String ("a note"));
    // One file means that the save left no temporary or backup file beside the preset.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 1);
    EXPECT_EQ (mc.getUserPresetHandler().getCurrentPresetFile(), file);

    // Runs the queued jobs first, so that a list change sent through the dispatcher is counted
    // too.
    mc.getLockFreeDispatcher().dispatchPendingJobs();
    EXPECT_GE (listener.numListChanges, 1);
}

TEST_F (UserPresetHelpersTest, AWriteThatCannotHappenIsReported)
{
    const auto blocker = folder.getChildFile ("NotAFolder");
    blocker.replaceWithText ("a file where the preset's folder should be");

    struct Case { juce::File file; };
    // A parent that is a plain file, a target that is itself a folder, and an empty path. Since
    // consent stays true, no failure here can come from a cancelled question.
    const Case cases[] = { { blocker.getChildFile ("Preset.preset") }, { folder }, { juce::File() } };

    for (const auto& c : cases)
        EXPECT_TRUE (save (c.file).failed()) << c.file.getFullPathName();

    EXPECT_TRUE (listener.saved.empty());
}

TEST_F (UserPresetHelpersTest, AFullDiskKeepsTheOldPresetAndReportsTheFailure)
{
    const auto file = folder.getChildFile ("Existing.preset");
    extraState.text = "old";
    ASSERT_TRUE (save (file).wasOk());
    const auto oldText = file.loadFileAsString();

    // 5000 repeats of four characters make 20000, far above the limit of 1024, so the new preset
    // can't fit.
    extraState.text = juce::String::repeatedString ("new ", 5000);
    juce::Result r = juce::Result::ok();

    {
        // The limit ends with this scope, before the checks read the file and the folder.
        const ScopedFullDisk fullDisk (1024);
        r = save (file);
    }

    EXPECT_TRUE (r.failed());
    EXPECT_EQ (file.loadFileAsString(), oldText);
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 1) << "no temporary file is left";
}

TEST_F (UserPresetHelpersTest, PresetFilesAreFoundWithoutHiddenOnesAndSortedIgnoringCase)
{
    for (auto name : { "b.preset", "A.preset", ".hidden.preset", "c.txt", "sub/C.preset" })
    {
        auto f = folder.getChildFile (name);
        f.getParentDirectory().createDirectory();
        f.replaceWithText ("<Preset/>");
    }

    juce::StringArray flat, deep;

    for (auto& f : UserPresetHelpers::findPresetFiles (folder, false))
        flat.add (f.getRelativePathFrom (folder));

    for (auto& f : UserPresetHelpers::findPresetFiles (folder, true))
        deep.add (f.getRelativePathFrom (folder));

    // The hidden file and the text file appear in neither list. The one in the subfolder appears
    // when the second argument asks for a recursive search.
    EXPECT_EQ (flat.joinIntoString (","), juce::String ("A.preset,b.preset"));
    EXPECT_EQ (deep.joinIntoString (","), juce::String ("A.preset,b.preset,sub/C.preset"));
}

} // namespace

TEST_F (UserPresetHelpersTest, APresetFileGivesACollectorEntryAndOtherFilesGiveNone)
{
    const auto presetXml = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset Version=\"1.0.0\"/>\n");

    struct Case
    {
        const char* name;
        // Null stands for the valid XML above. The first three cases thus differ in name alone,
        // and the last has a good name with bad content.
        const char* text;
        bool hasEntry;
    };

    const Case cases[] = {
        { "Init.preset", nullptr, true },
        { ".Hidden.preset", nullptr, false },
        { "Init.xml", nullptr, false },
        { "Broken.preset", "this is no XML", false },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithText (c.text != nullptr ? juce::String (c.text) : presetXml));

        const auto entry = UserPresetHelpers::createPresetFileEntry (file);
        EXPECT_EQ (entry.isValid(), c.hasEntry) << c.name;

        // An invalid tree has no type, properties or child to compare.
        if (! c.hasEntry)
            continue;

        EXPECT_EQ (entry.getType().toString(), "PresetFile");
        // The entry drops the extension: "Init.preset" becomes "Init".
        EXPECT_EQ (entry["FileName"].toString(), "Init");
        EXPECT_FALSE ((bool) entry["isDirectory"]);
        ASSERT_EQ (entry.getNumChildren(), 1);
        EXPECT_EQ (entry.getChild (0).getType().toString(), "Preset");
        // The preset's own root element hangs below the entry with its attributes, so a reader of
        // the entry needn't open the file again.
        EXPECT_EQ (entry.getChild (0)["Version"].toString(), "1.0.0");
    }
}
