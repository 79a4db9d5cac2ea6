/*
 * Drives OrvoMarkdownPreview through switching its edit mode and opening pages, with the dialogs
 * answered by the test. TestHolder says where the documentation lies and whether a repository is
 * set, TestPreview answers the folder dialog, and AnsweredWindows answers message windows and
 * records their titles in order. A test prepares these answers first, then calls enableEditing or
 * editCurrentPage, and reads the outcome from the titles, the files on disk, the tiles and the
 * edit button.
 */
#include "tools/script_editor/OrvoMarkdownPreview.h"

#include "engine/project/ui/MessageWithIcon.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTileContainer.h"
#include "ui/floating_tiles/FloatingTileContent.h"
#include "tools/script_editor/MarkdownEditorPanel.h"

#include <gtest/gtest.h>

namespace orvo
{

namespace
{
    // With repositorySet left at false, switching the edit mode on leads to the setup question; a
    // test sets it to true to get past that.
    struct TestHolder  : public MarkdownDatabaseHolder
    {
        explicit TestHolder (juce::File r) : root (r) {}

        void registerContentProcessor (MarkdownContentProcessor*) override {}
        void registerItemGenerators() override {}
        juce::File getCachedDocFolder() const override        { return {}; }
        juce::File getDatabaseRootDirectory() const override  { return root; }
        bool databaseDocumentationExists() const override     { return repositorySet; }

        juce::File root;
        bool repositorySet = false;
    };

    struct TestPreview  : public OrvoMarkdownPreview
    {
        using OrvoMarkdownPreview::OrvoMarkdownPreview;

        // A test that leaves folder empty plays a cancelled dialog. The title is recorded even
        // then, so the dialogs can be counted.
        juce::File chooseFolder (const juce::String& title) override
        {
            folderDialogs.add (title);
            return folder;
        }

        juce::StringArray folderDialogs;
        juce::File folder;
    };

    /** Answers every window as the test says and records its title. */
    struct AnsweredWindows
    {
        // The provider is set through a static function and captures this, so the object must stay
        // where it is, and a second instance would take over the answers of the first.
        explicit AnsweredWindows (bool yes)
        {
            MessageWithIcon::setAnswerProvider ([this, yes] (MessageWithIcon::WindowKind, const juce::String& title, const juce::String&)
            {
                titles.add (title);
                return juce::var (yes);
            });
        }

        // Takes the provider out before titles is destroyed; a later window would otherwise write
        // into a dead object.
        ~AnsweredWindows()  { MessageWithIcon::setAnswerProvider ({}); }

        juce::StringArray titles;
    };

    struct PreviewInTile
    {
        PreviewInTile()
        {
            root.createDirectory();
            tile.addAndMakeVisible (preview);
        }

        ~PreviewInTile() { root.deleteRecursively(); }

        // The order of these members matters. The holder is built from root and the preview from
        // the holder, and in reverse the preview is destroyed while the tile that contains it
        // still exists.
        juce::File root { juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("orvo_docs", "") };
        TestHolder holder { root };
        FloatingTile tile { nullptr, nullptr };
        TestPreview preview { holder };
    };
}

TEST (OrvoMarkdownPreview, WithTheRepositorySetEditingStartsAtOnceAndRetitlesTheTile)
{
    PreviewInTile s;
    s.holder.repositorySet = true;
    AnsweredWindows windows (true);

    s.preview.enableEditing (true);
    EXPECT_TRUE (s.preview.editingEnabled);
    EXPECT_TRUE (windows.titles.isEmpty());
    EXPECT_TRUE (s.preview.folderDialogs.isEmpty());
    ASSERT_NE (s.tile.getContent(), nullptr);
    EXPECT_EQ (s.tile.getContent()->getTitle(), "Preview");

    s.preview.enableEditing (false);
    EXPECT_FALSE (s.preview.editingEnabled);
    // Switching on raised no window, so the one title in the list comes from switching off: the
    // question about the cached copy, answered with yes here.
    EXPECT_EQ (windows.titles, juce::StringArray ("Update local cached documentation"));
    EXPECT_EQ (s.tile.getContent()->getTitle(), "ORVO Documentation");
}

TEST (OrvoMarkdownPreview, SetsUpTheRepositoryFolderOnlyWhenItIsTheRepositoryRoot)
{
    // A row gives the answer to the setup question, the folder picked and the outcome. A no ends
    // the setup without a folder dialog, a plain folder is rejected, and one with an orvo-modules
    // subfolder is accepted. A yes followed by a cancelled folder dialog is expected to end with
    // editing on and no further window.
    const struct { bool answer; const char* folder; bool withModules; bool editing; const char* lastWindow; } cases[] =
    {
        { false, nullptr,   false, false, "Setup documentation repository for editing" },
        { true,  "plain",   false, false, "Invalid folder" },
        { true,  "repo",    true,  true,  "Success" },
        { true,  nullptr,   false, true,  "Setup documentation repository for editing" },
    };

    for (const auto& c : cases)
    {
        PreviewInTile s;
        AnsweredWindows windows (c.answer);

        if (c.folder != nullptr)
        {
            s.preview.folder = s.root.getChildFile (c.folder);
            s.preview.folder.createDirectory();

            if (c.withModules)
                s.preview.folder.getChildFile ("orvo-modules").createDirectory();
        }

        // Puts the button where a user's click would leave it, but silently, so that enableEditing
        // runs from the next line alone. Where the setup fails, the preview has to switch the
        // button off again itself.
        s.preview.getTopbar().editButton.setToggleState (true, juce::dontSendNotification);
        s.preview.enableEditing (true);

        EXPECT_EQ (s.preview.editingEnabled, c.editing) << c.lastWindow;
        EXPECT_EQ (s.preview.getTopbar().editButton.getToggleState(), c.editing) << c.lastWindow;
        // On an empty list this asks for index -1, for which a StringArray gives an empty string,
        // so a missing window fails the comparison instead of crashing.
        EXPECT_EQ (windows.titles[windows.titles.size() - 1], c.lastWindow);
        EXPECT_EQ (s.preview.folderDialogs.size(), c.answer ? 1 : 0);
    }
}

TEST (OrvoMarkdownPreview, EditingAMissingPageOffersToCreateIt)
{
    for (const bool yes : { false, true })
    {
        PreviewInTile s;
        AnsweredWindows windows (yes);
        // The link has no extension: /my-page stands for my-page.md below the root.
        const auto expected = s.root.getChildFile ("my-page.md");

        s.preview.editCurrentPage (MarkdownLink (s.root, "/my-page"), false);

        // Asks for at least one window because more may follow the first, which has to be the
        // offer to create the page.
        ASSERT_GE (windows.titles.size(), 1);
        EXPECT_EQ (windows.titles[0], "No file found");
        EXPECT_EQ (expected.existsAsFile(), yes);

        if (yes)
            EXPECT_TRUE (expected.loadFileAsString().contains ("summary:  Please enter a brief description."));
    }
}

TEST (OrvoMarkdownPreview, OpensThePageOrItsSourceInTheMarkdownEditorTile)
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("orvo_docs", "");
    root.createDirectory();
    // The line ending is passed explicitly, because replaceWithText would by default turn \n into
    // \r\n, and the exact comparison with the editor's content below would not hold.
    root.getChildFile ("page.md").replaceWithText ("# The page\n", false, false, "\n");

    TestHolder holder (root);
    // Two tiles side by side, with the IDs Markdown Editor and Docs in their layout data. The
    // first is turned into an editor below and the second takes the preview.
    FloatingTile rootTile (nullptr, nullptr, juce::JSON::parse (R"({"Type": "HorizontalTile", "Content": [
        {"Type": "Spacer", "LayoutData": {"ID": "Markdown Editor"}}, {"Type": "Spacer", "LayoutData": {"ID": "Docs"}}]})"));

    auto* container = dynamic_cast<FloatingTileContainer*> (rootTile.getContent());
    ASSERT_NE (container, nullptr);
    ASSERT_EQ (container->getNumComponents(), 2);

    auto* editorTile = container->getComponent (0);
    editorTile->getPanelTypeRegistry().registerType<MarkdownEditorPanel> (9999);
    rootTile.getPanelTypeRegistry().registerType<MarkdownEditorPanel> (9999);
    // This replaces the spacer in the tile, so the panel is fetched from the tile afterwards. The
    // panel type is registered before it is used here.
    editorTile->setContentType<MarkdownEditorPanel>();

    auto* panel = dynamic_cast<MarkdownEditorPanel*> (editorTile->getContent());
    ASSERT_NE (panel, nullptr);

    TestPreview preview (holder);
    container->getComponent (1)->addAndMakeVisible (preview);
    AnsweredWindows windows (true);

    // With false the page's own file is opened in the editor tile. With true, as further down, the
    // editor gets the text the preview is showing, with no file behind it.
    preview.editCurrentPage (MarkdownLink (root, "/page"), false);
    EXPECT_EQ (panel->getCurrentFile(), root.getChildFile ("page.md"));
    EXPECT_EQ (panel->getDocument().getAllContent(), "# The page\n");
    EXPECT_EQ (panel->getPreview(), &preview);
    EXPECT_NE (panel->getSyncer(), nullptr);

    // No file exists for /other, so the text found in the editor afterwards can have come from the
    // preview alone.
    preview.setNewText ("# Shown text", MarkdownLink (root, "/other"));
    preview.editCurrentPage ({}, true);
    EXPECT_EQ (panel->getCurrentFile(), juce::File());
    EXPECT_TRUE (panel->getDocument().getAllContent().contains ("# Shown text"));
    // Checked before the edit mode changes, since leaving that mode raises the window about the
    // cached documentation.
    EXPECT_TRUE (windows.titles.isEmpty());

    // The edit mode shows or hides the two tiles of the container the preview sits in.
    holder.repositorySet = true;

    for (const bool on : { true, false })
    {
        preview.enableEditing (on);
        EXPECT_EQ (container->getComponent (0)->getLayoutData().isVisible(), on);
        EXPECT_EQ (container->getComponent (1)->getLayoutData().isVisible(), on);
    }

    root.deleteRecursively();
}

} // namespace orvo
