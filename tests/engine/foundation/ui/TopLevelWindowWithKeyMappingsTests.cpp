/*
 * Checks how a window keeps named shortcuts as numbered commands, and how components inside it use
 * them through static helpers. A helper climbs from the component it is given to the enclosing
 * window and looks the identifier up there. The window registers its defaults and then applies the
 * settings file on top, so a saved map only has to hold the differences. Each test gets its own
 * temporary file, and the save and load tests pass it from one window to the next or fill it with
 * content that cannot be used.
 */
#include "engine/foundation/ui/TopLevelWindowWithKeyMappings.h"
#include "tests/support/FullDisk.h"

#include <gtest/gtest.h>

namespace
{
    using Mappings = orvo::TopLevelWindowWithKeyMappings;

    const juce::Identifier saveId ("save");
    const juce::KeyPress ctrlS ('s', juce::ModifierKeys::ctrlModifier, 0);
    const juce::KeyPress ctrlShiftS ('s', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0);

    struct KeyWindow : public juce::Component,
                       public orvo::TopLevelWindowWithKeyMappings
    {
        explicit KeyWindow (juce::File f) : file (std::move (f))
        {
            // Loading has to start in this constructor and not in a base class: it calls the two
            // virtual methods below, which reach these overrides only once the bases are built,
            // and it needs the file member to be set.
            addAndMakeVisible (child);
            loadKeyPressMap();
        }

        void initialiseAllKeyPresses() override
        {
            addShortcut (this, "Editing", saveId, "Save file", ctrlS);
        }

        juce::File getKeyPressSettingFile() const override    { return file; }

        juce::File file;
        juce::Component child;
    };

    // The temporary file has a unique name and is deleted with the fixture. It does not exist
    // until a test writes to it, so a window normally starts from its defaults.
    struct KeyMappingsOnScreen : public ::testing::Test
    {
        juce::TemporaryFile settings { ".xml" };
    };
}

TEST_F (KeyMappingsOnScreen, AnIdIsRegisteredOnceAndTheFirstGetsCommandOne)
{
    KeyWindow window (settings.getFile());
    // The identifier is already taken by the window's own shortcut. This second registration is
    // ignored completely, including its key and its description.
    Mappings::addShortcut (&window.child, "Editing", saveId, "Another description", ctrlShiftS);
    Mappings::addShortcut (&window.child, "View", "zoom", "Zoom in", juce::KeyPress ('+', juce::ModifierKeys::ctrlModifier, 0));

    auto* manager = &window.getKeyPressMappingSet().getCommandManager();
    ASSERT_EQ (manager->getNumCommands(), 2);

    auto* save = manager->getCommandForID (1);
    ASSERT_NE (save, nullptr);
    // The displayed name also contains the identifier with a dollar sign, in the same form that
    // getKeyPressFromString() accepts.
    EXPECT_EQ (save->shortName, "Save file ($save)");
    EXPECT_EQ (save->categoryName, "Editing");
    EXPECT_EQ (Mappings::getFirstKeyPress (&window.child, saveId), ctrlS);
    EXPECT_EQ (manager->getCommandForID (2)->categoryName, "View");
}

TEST_F (KeyMappingsOnScreen, ChildrenMatchKeyPressesAgainstTheirWindowsShortcuts)
{
    KeyWindow window (settings.getFile());

    EXPECT_TRUE (Mappings::matches (&window.child, ctrlS, saveId));
    EXPECT_FALSE (Mappings::matches (&window.child, ctrlShiftS, saveId));
    EXPECT_FALSE (Mappings::matches (&window.child, ctrlS, "unknown"));
}

TEST_F (KeyMappingsOnScreen, HelpersAreInertWithoutAWindow)
{
    // This component has no parent, so the search for a window ends without a result. Adding then
    // does nothing, and the lookups return an invalid key press or false.
    juce::Component lonely;
    Mappings::addShortcut (&lonely, "Editing", saveId, "Save file", ctrlS);

    EXPECT_FALSE (Mappings::getFirstKeyPress (&lonely, saveId).isValid());
    EXPECT_FALSE (Mappings::matches (&lonely, ctrlS, saveId));
    EXPECT_FALSE (Mappings::getKeyPressFromString (&lonely, "$save").isValid());
    EXPECT_FALSE (Mappings::getFirstKeyPress (nullptr, saveId).isValid());
}

TEST_F (KeyMappingsOnScreen, KeyPressTextsNameShortcutsOrDescribeKeys)
{
    KeyWindow window (settings.getFile());

    struct Case
    {
        const char* text;
        juce::KeyPress expected;
    };

    // A text with a dollar sign is looked up as an identifier after its dollar signs are removed,
    // so "$sa$ve" finds "save" too. An unknown name gives an invalid key press. Other texts are
    // read as key descriptions; the capital S still equals ctrlShiftS because JUCE compares letter
    // keys without regard to case.
    const Case cases[] = {
        { "", {} },
        { "$save", ctrlS },
        { "$sa$ve", ctrlS },
        { "$never", {} },
        { "$", {} },
        { "ctrl + shift + S", ctrlShiftS },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Mappings::getKeyPressFromString (&window.child, c.text), c.expected) << c.text;
}

TEST_F (KeyMappingsOnScreen, SavedChangesAreRestoredByTheNextWindow)
{
    {
        // The block destroys the first window before the second one is built, so the file is the
        // only way the added key can get across.
        KeyWindow window (settings.getFile());
        window.getKeyPressMappingSet().addKeyPress (1, ctrlShiftS);
        window.saveKeyPressMap();
    }

    const auto text = settings.getFile().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")) << text;
    EXPECT_FALSE (text.containsChar ('\r'));
    EXPECT_TRUE (text.contains ("basedOnDefaults=\"1\"")) << text;

    KeyWindow restored (settings.getFile());
    const auto assigned = restored.getKeyPressMappingSet().getKeyPressesAssignedToCommand (1);
    // Ctrl+S comes from the defaults and Ctrl+Shift+S from the file. Both must be there, because
    // the saved map adds to the defaults.
    EXPECT_TRUE (assigned.contains (ctrlS));
    EXPECT_TRUE (assigned.contains (ctrlShiftS));
}

TEST_F (KeyMappingsOnScreen, AMapThatDoesNotFitOnTheDiskKeepsTheOldFileAndFails)
{
    // The old content consists of XML comments only, so the window finds no mappings in it and
    // starts with the defaults.
    const auto oldText = juce::String::repeatedString ("<!-- an older key map -->\n", 10);
    ASSERT_TRUE (settings.getFile().replaceWithText (oldText, false, false, "\n"));

    KeyWindow window (settings.getFile());
    window.getKeyPressMappingSet().addKeyPress (1, ctrlShiftS);

    // Starts as a success, so a failure seen later can only come from the save.
    juce::Result result = juce::Result::ok();

    {
        // The restriction covers just the save. It ends with the block, before the file is read
        // back for comparison.
        const orvo::testing::ScopedFullDisk fullDisk (32);
        result = window.saveKeyPressMap();
    }

    EXPECT_TRUE (result.failed());
    EXPECT_EQ (settings.getFile().loadFileAsString(), oldText);
}

TEST_F (KeyMappingsOnScreen, AMissingOrBrokenFileKeepsTheDefaults)
{
    // The last one nests deeper than JUCE's parser can recurse.
    juce::MemoryOutputStream deep;
    // This map claims not to be based on the defaults. If any of it were applied, Ctrl+S would be
    // gone and the check below would notice.
    deep << "<KEYMAPPINGS basedOnDefaults=\"0\">";

    for (int i = 0; i < 200000; ++i)
        deep << "<MAPPING>";

    const juce::String contents[] = { "", "this is not XML <", deep.toString() };

    for (const auto& content : contents)
    {
        settings.getFile().replaceWithText (content);
        KeyWindow window (settings.getFile());
        EXPECT_EQ (window.getKeyPressMappingSet().getKeyPressesAssignedToCommand (1), juce::Array<juce::KeyPress> { ctrlS });
    }

    // No window has saved anything, so after this the file is really missing when the next window
    // looks for it.
    settings.getFile().deleteFile();
    KeyWindow window (settings.getFile());
    EXPECT_EQ (Mappings::getFirstKeyPress (&window, saveId), ctrlS);
}
