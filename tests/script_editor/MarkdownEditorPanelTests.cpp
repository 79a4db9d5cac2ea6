/*
 * Drives a MarkdownEditorPanel inside a FloatingTile and checks its layout, tool bar, loading,
 * saving, new-file rule and settings window. The panel's file chooser and root folder are
 * overridden with values the test sets, and message windows get a fixed yes or no through a global
 * answer provider. A typical test sets the answer, clicks a button or sends a key, runs the
 * message loop for 50 ms, then compares files on disk, recorded titles and the document's text.
 * The pumping has to come before the checks, because the clicks are delivered as messages.
 */
#include "script_editor/MarkdownEditorPanel.h"

#include "engine/main_controller/dialogs/ModalBaseWindow.h"
#include "engine/main_controller/settings/GlobalSettingManager.h"
#include "engine/main_controller/settings/SettingWindows.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "tests/support/TestMainController.h"
#include "ui/floating_tiles/FloatingTile.h"

#include <gtest/gtest.h>

namespace orvo
{

namespace
{
    /** A panel whose file dialogs answer from the test. */
    struct TestPanel  : public MarkdownEditorPanel
    {
        using MarkdownEditorPanel::MarkdownEditorPanel;

        // The suffix tells apart the two dialog modes, so a save under "Create new file" is
        // recorded as "Create new file (save)". The suggested start file is ignored.
        juce::File chooseFile (const juce::String& title, const juce::File&, bool forSaving) override
        {
            dialogs.add (title + (forSaving ? " (save)" : " (open)"));
            return answer;
        }

        // A test that leaves root unset gives the panel an empty juce::File, which stands for
        // having no documentation folder.
        juce::File getRootDirectory() const override    { return root; }

        juce::StringArray dialogs;
        juce::File answer, root;
    };

    /** Answers every message window and records its title. */
    struct Windows
    {
        // The provider is global and captures this object by pointer, so a Windows object has to
        // stay where it was built and be the single one alive at a time.
        explicit Windows (bool yes)
        {
            MessageWithIcon::setAnswerProvider ([this, yes] (MessageWithIcon::WindowKind, const juce::String& title, const juce::String&)
            {
                titles.add (title);
                return juce::var (yes);
            });
        }

        // An empty provider replaces the lambda, which would otherwise be called later with a
        // dangling pointer.
        ~Windows()  { MessageWithIcon::setAnswerProvider ({}); }

        juce::StringArray titles;
    };

    struct Folder
    {
        // createTempFile only picks an unused name and creates nothing, so the folder has to be
        // made here.
        Folder()  { root.createDirectory(); }
        ~Folder() { root.deleteRecursively(); }

        juce::File root { juce::File::createTempFile ("markdown_editor") };
    };

    struct PanelInTile
    {
        explicit PanelInTile (int width = 800, int height = 400)
        {
            tile.setSize (width, height);
            panel.setBounds (tile.getLocalBounds());
        }

        // The tile is declared before the panel, which keeps a pointer to it. Members are
        // destroyed in reverse order, so the panel goes first.
        FloatingTile tile { nullptr, nullptr };
        TestPanel panel { &tile };
    };
}

TEST (MarkdownEditorPanel, LaysOutTheToolBarAboveACentredEditor)
{
    PanelInTile shown;
    // A tile that shows its title takes 18 pixels off the top, and every expected y below is
    // shifted by this amount.
    const auto top = shown.tile.showTitle() ? 18 : 0;

    // Each icon sits in a 46-pixel cell, reduced by 10 on every side; two 20-pixel gaps.
    const int expectedX[] = { 10, 76, 122, 168, 234, 280, 326, 764 };
    // Traced by cell: the first icon starts at 0 + 10, a gap moves the next cell to 46 + 20 = 66
    // and its icon to 76. The last button is aligned to the right edge instead: 800 - 46 + 10 =
    // 764.
    auto buttons = shown.panel.getButtons();

    for (int i = 0; i < buttons.size(); ++i)
        EXPECT_EQ (buttons[i]->getBounds(), juce::Rectangle<int> (expectedX[i], top + 10, 26, 26)) << buttons[i]->getName();

    EXPECT_EQ (shown.panel.getEditor().getBounds(), juce::Rectangle<int> (0, top + 46, 800, 400 - top - 46));

    // The editor is no wider than 2000 pixels here, so 2400 leaves (2400 - 2000) / 2 = 200 on each
    // side. At 800 it fills the width.
    PanelInTile wide (2400, 400);
    EXPECT_EQ (wide.panel.getEditor().getBounds(), juce::Rectangle<int> (200, top + 46, 2000, 400 - top - 46));
}

TEST (MarkdownEditorPanel, NamesItsButtonsAndTheirTooltipsInToolBarOrder)
{
    PanelInTile shown;

    const char* const expected[][2] =
    {
        { "Live Preview", "Enable live preview of the editor's content" },
        { "New File", "Create new file" },
        { "Open File", "Open a file" },
        { "Save File", "Save a file" },
        { "Create Link", "Create a link" },
        { "Create image", "Create a image link" },
        { "Create Table", "Create a table" },
        { "Show Settings", "Show settings" },
    };

    auto buttons = shown.panel.getButtons();
    // The size is asserted first, since the loop indexes the expected table with the button's
    // position.
    ASSERT_EQ (buttons.size(), 8);

    for (int i = 0; i < buttons.size(); ++i)
    {
        EXPECT_EQ (buttons[i]->getName(), expected[i][0]);
        EXPECT_EQ (buttons[i]->getTooltip(), expected[i][1]);
        EXPECT_TRUE (buttons[i]->isVisible());
    }

    EXPECT_FALSE (buttons[0]->getToggleState());
}

TEST (MarkdownEditorPanel, TheFactoryKnowsTheSevenToolBarIcons)
{
    MarkdownEditorPanel::Factory factory;

    // A display name and its hyphenated id both find an icon. "Show Settings" gets an empty path
    // from this factory although it has a button.
    EXPECT_FALSE (factory.createPath ("Live Preview").isEmpty());
    EXPECT_FALSE (factory.createPath ("create-table").isEmpty());
    EXPECT_TRUE (factory.createPath ("Show Settings").isEmpty());
    EXPECT_EQ (factory.getIds().joinIntoString (","), "live-preview,new-file,open-file,save-file,create-link,create-image,create-table");
    EXPECT_EQ (factory.getId(), "Markdown Editor");
}

TEST (MarkdownEditorPanel, LoadsFilesAndTextsWithTheirTitles)
{
    Folder folder;
    const auto file = folder.root.getChildFile ("page.md");
    // The last arguments ask for plain text with "\n" line ends, so the content comparison below
    // holds on each platform.
    file.replaceWithText ("# Page\n", false, false, "\n");

    PanelInTile shown;
    shown.panel.loadFile (file);
    EXPECT_EQ (shown.panel.getTitle(), "Editor - page.md");
    EXPECT_EQ (shown.panel.getDocument().getAllContent(), "# Page\n");
    EXPECT_EQ (shown.panel.getCurrentFile(), file);

    // Loading free text has to drop the earlier file, or the next save would overwrite page.md
    // with unrelated text.
    shown.panel.loadText ("free text");
    EXPECT_EQ (shown.panel.getTitle(), "Editor");
    EXPECT_EQ (shown.panel.getDocument().getAllContent(), "free text");
    EXPECT_EQ (shown.panel.getCurrentFile(), juce::File());
}

TEST (MarkdownEditorPanel, ANewFileNeedsAValidUrlAndStartsFromTheTemplate)
{
    Folder folder;
    PanelInTile shown;
    Windows windows (true);

    shown.panel.root = folder.root;

    // "page-Two" differs from a valid name only by its capital letter, so it shows that upper case
    // alone is enough for a refusal.
    const struct { const char* name; bool created; } cases[] =
    {
        { "My Page", false },
        { "page-Two", false },
        { "my-new-page", true },
    };

    for (const auto& c : cases)
    {
        // Titles are cleared for each case, while the dialogs pile up. That is why the dialog
        // check below looks at the last entry.
        windows.titles.clear();
        shown.panel.answer = folder.root.getChildFile (juce::String (c.name) + ".md");
        shown.panel.getButtons()[1]->triggerClick();
        // triggerClick posts a message and returns at once, so nothing has happened until the loop
        // runs.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        EXPECT_EQ (shown.panel.dialogs[shown.panel.dialogs.size() - 1], "Create new file (save)");
        // The chosen file becomes the current one for refused names too. What tells the cases
        // apart is whether it exists on disk.
        EXPECT_EQ (shown.panel.getCurrentFile(), shown.panel.answer) << c.name;
        EXPECT_EQ (shown.panel.answer.existsAsFile(), c.created) << c.name;
        EXPECT_EQ (windows.titles.contains ("No valid URL"), ! c.created) << c.name;

        if (c.created)
        {
            // The template takes its keyword from the file name without the extension.
            EXPECT_TRUE (shown.panel.getDocument().getAllContent().startsWith ("---\nkeywords: my-new-page\nsummary:  New file\n"));
            EXPECT_EQ (shown.panel.getTitle(), "Editor - my-new-page.md");
        }
    }
}

TEST (MarkdownEditorPanel, SavingOverAFileAsksFirst)
{
    Folder folder;
    const auto file = folder.root.getChildFile ("page.md");
    file.replaceWithText ("old");

    // The "no" pass has to come first: it expects the file to hold "old" still, and the "yes" pass
    // replaces that content.
    for (const bool yes : { false, true })
    {
        PanelInTile shown;
        Windows windows (yes);
        shown.panel.loadFile (file);
        // The document is given a CRLF line end to show that saving writes a plain "\n".
        shown.panel.getDocument().replaceAllContent ("line one\r\nline two");

        EXPECT_TRUE (shown.panel.keyPressed (juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0)));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        EXPECT_EQ (windows.titles, juce::StringArray ("Overwrite file"));
        EXPECT_EQ (file.loadFileAsString(), yes ? "line one\nline two" : "old");
        // The file is already known from loadFile, so the overwrite question is the only one asked
        // and no chooser opens.
        EXPECT_TRUE (shown.panel.dialogs.isEmpty());
    }
}

TEST (MarkdownEditorPanel, SavingATextWithoutFileAsksWhereAndOnlyItsOwnKeysAreTaken)
{
    Folder folder;
    PanelInTile shown;
    shown.panel.loadText ("text");
    shown.panel.answer = folder.root.getChildFile ("saved.md");

    // The capital letter is used here and the small one in the overwrite test, so the shortcut has
    // to accept both.
    EXPECT_TRUE (shown.panel.keyPressed (juce::KeyPress ('S', juce::ModifierKeys::commandModifier, 0)));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_EQ (shown.panel.dialogs, juce::StringArray ("Save file (save)"));
    EXPECT_EQ (shown.panel.answer.loadFileAsString(), "text");
    EXPECT_EQ (shown.panel.getCurrentFile(), shown.panel.answer);

    // A true result means the panel consumed the key. Plain "s" has to be passed on, or the letter
    // could not be typed.
    EXPECT_TRUE (shown.panel.keyPressed (juce::KeyPress (juce::KeyPress::F5Key)));
    EXPECT_FALSE (shown.panel.keyPressed (juce::KeyPress ('s')));
    EXPECT_FALSE (shown.panel.keyPressed (juce::KeyPress (juce::KeyPress::F4Key)));
}

TEST (MarkdownEditorPanel, ANewFileIsNeverWrittenOutsideTheDocumentationFolder)
{
    Folder folder;
    Folder outside;
    PanelInTile shown;
    Windows windows (true);

    const auto docs = folder.root.getChildFile ("docs");
    docs.createDirectory();
    shown.panel.root = docs;

    // A link that lies inside the docs folder but leads to the other temporary folder. A
    // comparison of path text alone would take files below it for inside ones.
    const auto linked = docs.getChildFile ("linked");
    ASSERT_TRUE (outside.root.createSymbolicLink (linked, true));

    // "chosen" is what the dialog returns and "written" is where such a file would land once dots
    // and links are resolved. For example docs/new/../../dotted.md climbs out of "new" and then
    // "docs", and ends beside docs. The folder "docs-two" begins with the same letters as "docs",
    // so a prefix test without a separator would accept it.
    const struct { juce::File chosen; juce::File written; } cases[] =
    {
        { docs.getChildFile ("../escaped.md"),        folder.root.getChildFile ("escaped.md") },
        { outside.root.getChildFile ("absolute.md"),  outside.root.getChildFile ("absolute.md") },
        { linked.getChildFile ("through-link.md"),    outside.root.getChildFile ("through-link.md") },
        { docs.getSiblingFile ("docs-two").getChildFile ("sibling.md"), docs.getSiblingFile ("docs-two").getChildFile ("sibling.md") },
        { juce::File (docs.getFullPathName() + "/new/../../dotted.md"), folder.root.getChildFile ("dotted.md") },
    };

    for (const auto& c : cases)
    {
        windows.titles.clear();
        shown.panel.answer = c.chosen;
        shown.panel.getButtons()[1]->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        // The resolved place is checked rather than the chosen path, since the chosen spelling can
        // name the same file in another way.
        EXPECT_FALSE (c.written.exists()) << c.chosen.getFullPathName();
        EXPECT_TRUE (windows.titles.contains ("No valid URL")) << c.chosen.getFullPathName();
    }

    // Without a documentation folder, no new file is made anywhere.
    shown.panel.root = juce::File();
    shown.panel.answer = outside.root.getChildFile ("no-root.md");
    shown.panel.getButtons()[1]->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (shown.panel.answer.exists());

    // The counterpart to the refusals: a valid name in a subfolder that does not exist yet is
    // accepted, and the folder is created along with the file.
    shown.panel.root = docs;
    shown.panel.answer = docs.getChildFile ("sub/inside-page.md");
    shown.panel.getButtons()[1]->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (shown.panel.answer.existsAsFile());
}

TEST (MarkdownEditorPanel, ShowSettingsOpensTheSettingsWindowOverTheBaseWindow)
{
    struct SettingsController  : public testing::TestMainController,
                                 public GlobalSettingManager
    {
        // initData runs after both bases are built, so the settings are ready before a tile refers
        // to this controller.
        SettingsController()   { initData (this); }
    };

    struct BaseWindow  : public juce::Component,
                         public ModalBaseWindow
    {
    };

    SettingsController mc;
    BaseWindow base;
    base.setSize (1200, 900);
    // The controller and the base window are declared before the tile and so outlive it.
    FloatingTile tile { &mc, nullptr };
    base.addAndMakeVisible (tile);
    tile.setBounds (base.getLocalBounds());

    {
        // The inner scope destroys the panel before the window is examined, so the window cannot
        // rely on the panel's look and feel or other members.
        TestPanel panel { &tile };
        panel.getButtons().getLast()->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    // The window stays usable after the panel that opened it has gone.
    auto* window = dynamic_cast<SettingWindows*> (base.getModalComponent());
    ASSERT_NE (window, nullptr);
    EXPECT_NE (dynamic_cast<GlobalOrvoLookAndFeel*> (&window->getLookAndFeel()), nullptr);
    EXPECT_TRUE (window->isShownQuasiModal());

    // Painting into an image makes the window use its look and feel, which would touch freed
    // memory if it had belonged to the panel.
    juce::Image image (juce::Image::ARGB, window->getWidth(), window->getHeight(), true);
    juce::Graphics g (image);
    window->paintEntireComponent (g, false);

    // The window is closed while the controller and the tile it was opened from still exist.
    base.clearModalComponent();
}

} // namespace orvo
