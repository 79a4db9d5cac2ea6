/*
 * Exercises the documentation preview's edit mode, the choice of a repository folder, opening
 * pages in the markdown editor, and the update of the cached documentation. A substitute network
 * refuses every connection, and the folder chooser and message windows answer with values the test
 * has set. Turning the edit mode on or off starts an updater, either directly or in a dialog when
 * the tile sits in a modal base window. The updater works in the background and reports through
 * the message thread, so tests wait in bounded loops for its result. The last test rebuilds the
 * database on a worker thread while previews come and go on the message thread.
 */
#include "script_editor/OrvoMarkdownPreview.h"

#include "engine/main_controller/settings/GlobalSettingManager.h"
#include "engine/main_controller/settings/SettingIds.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "tests/engine/main_controller/support/DialogsTestComponents.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/support/TestMainController.h"
#include "engine/markdown/DocumentationNetwork.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTileContainer.h"
#include "ui/floating_tiles/FloatingTileContent.h"
#include "script_editor/MarkdownEditorPanel.h"

#include <gtest/gtest.h>

namespace orvo
{

namespace
{
    /** No test reaches the network: every probe fails and is counted. */
    struct OfflineNetwork  : public DocumentationNetwork
    {
        // The network instance is global, so this object has to be created before the preview and
        // outlive it.
        OfflineNetwork()   { DocumentationNetwork::setInstance (this); }
        ~OfflineNetwork() override { DocumentationNetwork::setInstance (nullptr); }

        bool canConnect (const juce::URL&, int) override            { ++probes; return false; }
        juce::String readEntireText (const juce::URL&) override     { return {}; }
        bool downloadToFile (const juce::URL&, const juce::File&, const std::function<bool()>&, int) override  { return false; }

        // Counted on the updater's thread and read by the test, hence atomic.
        std::atomic<int> probes { 0 };
    };

    // A database holder whose answer to "is the documentation there" is a plain flag. That flag
    // decides whether enabling the edit mode has to ask for a folder first.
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

        // An unset folder is returned as an empty juce::File, just as if the user had cancelled
        // the chooser.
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
        explicit AnsweredWindows (bool yes)
        {
            // The lambda points at this object, and the destructor takes it out again before the
            // titles are gone.
            MessageWithIcon::setAnswerProvider ([this, yes] (MessageWithIcon::WindowKind, const juce::String& title, const juce::String&)
            {
                titles.add (title);
                return juce::var (yes);
            });
        }

        ~AnsweredWindows()  { MessageWithIcon::setAnswerProvider ({}); }

        juce::StringArray titles;
    };

    struct PreviewInTile
    {
        PreviewInTile()
        {
            root.createDirectory();
            // The preview needs a parent tile, because it changes the title of the tile it sits
            // in.
            tile.addAndMakeVisible (preview);
        }

        // This body runs before the members are destroyed, so the folder is removed while the
        // preview and its holder still exist.
        ~PreviewInTile() { root.deleteRecursively(); }

        // Declared first so that the network is replaced before the preview is built and restored
        // only after the preview has gone.
        OfflineNetwork offline;
        juce::File root { juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvo_docs_" + juce::Uuid().toString()) };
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
    // The folder is already known, so neither a question nor a chooser may appear on the way in.
    EXPECT_TRUE (windows.titles.isEmpty());
    EXPECT_TRUE (s.preview.folderDialogs.isEmpty());
    ASSERT_NE (s.tile.getContent(), nullptr);
    EXPECT_EQ (s.tile.getContent()->getTitle(), "Preview");

    s.preview.enableEditing (false);
    EXPECT_FALSE (s.preview.editingEnabled);
    // Leaving the edit mode asks exactly one question, about the local cache. The tile's title
    // changes back whatever the later update does.
    EXPECT_EQ (windows.titles, juce::StringArray ("Update local cached documentation"));
    EXPECT_EQ (s.tile.getContent()->getTitle(), "ORVO Documentation");
}

TEST (OrvoMarkdownPreview, SetsUpTheRepositoryFolderOnlyWhenItIsTheRepositoryRoot)
{
    // A folder counts as the repository only when it holds "orvo-modules". In the last row the
    // user says yes but picks no folder: no further window follows the question, and editing is
    // on.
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

        // The button is switched on silently first, as a click would leave it. enableEditing then
        // has to switch it back off when the setup does not succeed.
        s.preview.getTopbar().editButton.setToggleState (true, juce::dontSendNotification);
        s.preview.enableEditing (true);

        EXPECT_EQ (s.preview.editingEnabled, c.editing) << c.lastWindow;
        EXPECT_EQ (s.preview.getTopbar().editButton.getToggleState(), c.editing) << c.lastWindow;
        EXPECT_EQ (windows.titles[windows.titles.size() - 1], c.lastWindow);
        // The chooser opens only after a yes to the question.
        EXPECT_EQ (s.preview.folderDialogs.size(), c.answer ? 1 : 0);
    }
}

TEST (OrvoMarkdownPreview, EditingAMissingPageOffersToCreateIt)
{
    for (const bool yes : { false, true })
    {
        PreviewInTile s;
        AnsweredWindows windows (yes);
        // The link "/my-page" has no extension, so the page is expected as my-page.md directly
        // below the root.
        const auto expected = s.root.getChildFile ("my-page.md");

        s.preview.editCurrentPage (MarkdownLink (s.root, "/my-page"), false);

        // Guards the access to the first title, which would otherwise hide the real failure.
        ASSERT_GE (windows.titles.size(), 1);
        EXPECT_EQ (windows.titles[0], "No file found");
        EXPECT_EQ (expected.existsAsFile(), yes);

        if (yes)
        {
            // This is the placeholder summary, which shows that the new page was filled in and not
            // just created empty.
            EXPECT_TRUE (expected.loadFileAsString().contains ("summary:  Please enter a brief description."));
        }
    }
}

TEST (OrvoMarkdownPreview, OpensThePageOrItsSourceInTheMarkdownEditorTile)
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvo_docs_" + juce::Uuid().toString());
    root.createDirectory();
    root.getChildFile ("page.md").replaceWithText ("# The page\n", false, false, "\n");

    OfflineNetwork offline;
    TestHolder holder (root);
    // Two tiles side by side, told apart by their layout IDs. The first will hold the editor and
    // the second the preview.
    FloatingTile rootTile (nullptr, nullptr, juce::JSON::parse (R"({"Type": "HorizontalTile", "Content": [
        {"Type": "Spacer", "LayoutData": {"ID": "Markdown Editor"}}, {"Type": "Spacer", "LayoutData": {"ID": "Docs"}}]})"));

    auto* container = dynamic_cast<FloatingTileContainer*> (rootTile.getContent());
    ASSERT_NE (container, nullptr);
    ASSERT_EQ (container->getNumComponents(), 2);

    auto* editorTile = container->getComponent (0);
    // The type has to be registered before setContentType can create the panel. It is added to the
    // registries of both the root tile and the editor's tile.
    editorTile->getPanelTypeRegistry().registerType<MarkdownEditorPanel> (9999);
    rootTile.getPanelTypeRegistry().registerType<MarkdownEditorPanel> (9999);
    editorTile->setContentType<MarkdownEditorPanel>();

    auto* panel = dynamic_cast<MarkdownEditorPanel*> (editorTile->getContent());
    ASSERT_NE (panel, nullptr);

    TestPreview preview (holder);
    // The preview is put in the neighbouring tile, so it has to find the editor through the tiles
    // around it.
    container->getComponent (1)->addAndMakeVisible (preview);
    AnsweredWindows windows (true);

    preview.editCurrentPage (MarkdownLink (root, "/page"), false);
    EXPECT_EQ (panel->getCurrentFile(), root.getChildFile ("page.md"));
    EXPECT_EQ (panel->getDocument().getAllContent(), "# The page\n");
    // Opening a page also connects the editor with this preview and sets up the object that syncs
    // the two.
    EXPECT_EQ (panel->getPreview(), &preview);
    EXPECT_NE (panel->getSyncer(), nullptr);

    // This text has no file behind it. With true as the second argument of editCurrentPage the
    // shown text is loaded instead of a page, so the empty link does not matter and the editor
    // ends up without a current file.
    preview.setNewText ("# Shown text", MarkdownLink (root, "/other"));
    preview.editCurrentPage ({}, true);
    EXPECT_EQ (panel->getCurrentFile(), juce::File());
    EXPECT_TRUE (panel->getDocument().getAllContent().contains ("# Shown text"));
    // The page exists and the text is taken from the preview, so there was no reason to ask
    // anything.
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

TEST (OrvoMarkdownPreview, EveryChangeOfTheEditModeStartsADocumentationUpdate)
{
    // Switching off with a yes rebuilds from the edited files (the interactive updater);
    // every other change fetches what changed on the server.
    for (const bool yes : { true, false })
    {
        PreviewInTile s;
        s.holder.repositorySet = true;
        AnsweredWindows windows (yes);

        // The updater is made on the first change of the mode, not together with the preview.
        EXPECT_EQ (s.preview.getDocUpdater(), nullptr);

        s.preview.enableEditing (true);
        ASSERT_NE (s.preview.getDocUpdater(), nullptr);
        EXPECT_TRUE (s.preview.getDocUpdater()->isFastMode());

        // Waits for at most 200 * 10 ms = 2 seconds. No messages are handled here, so this updater
        // has to finish on its own thread.
        for (int i = 0; i < 200 && ! s.preview.getDocUpdater()->isFinished(); ++i)
            juce::Thread::sleep (10);

        EXPECT_GT (s.offline.probes.load(), 0);

        s.preview.enableEditing (false);
        ASSERT_NE (s.preview.getDocUpdater(), nullptr);
        // A yes means the full rebuild from the files, a no the fast mode.
        EXPECT_EQ (s.preview.getDocUpdater()->isFastMode(), ! yes);

        // The rebuild from the files runs and says so when it is done.
        if (yes)
        {
            auto* updater = s.preview.getDocUpdater();

            // This wait has to run the message loop instead of sleeping, because the closing
            // message is shown on the message thread. It gives up after about 3 seconds.
            for (int i = 0; i < 300 && ! windows.titles.contains ("Cache was updated"); ++i)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

            // The pointer was taken before the wait, so the updater has to be kept by the preview
            // after it has finished.
            EXPECT_TRUE (updater->isFinished());
            EXPECT_TRUE (windows.titles.contains ("Cache was updated")) << windows.titles.joinIntoString ("|");
        }
    }
}

TEST (OrvoMarkdownPreview, OverTheInterfaceWindowTheRebuildIsTheUpdatersDialog)
{
    // The holder outlives the window, which owns the dialog.
    OfflineNetwork offline;
    const juce::File root (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvo_docs_" + juce::Uuid().toString()));
    root.createDirectory();
    TestHolder holder { root };
    holder.repositorySet = true;
    AnsweredWindows windows (true);

    {
        // The window, tile and preview live in this inner scope so that the dialog is gone before
        // the holder and the folder.
        testing::TestModalWindow window;
        FloatingTile tile { nullptr, nullptr };
        TestPreview preview { holder };
        window.addAndMakeVisible (tile);
        tile.addAndMakeVisible (preview);

        // Switching on and off again with yes as the answer leads to the rebuild, which here opens
        // as a dialog over the window.
        preview.enableEditing (true);
        preview.enableEditing (false);

        auto* dialog = preview.getDocUpdaterDialog();
        ASSERT_NE (dialog, nullptr);
        EXPECT_TRUE (window.isCurrentlyModal());
        // The preview hands out the dialog's own updater, not a second one running beside it.
        EXPECT_EQ (preview.getDocUpdater(), &dialog->getUpdater());
        EXPECT_FALSE (preview.getDocUpdater()->isFastMode());
        EXPECT_EQ (dialog->getActionBox().getSelectedItemIndex(), (int) DocUpdater::updateLocalCache);
        // The dialog only offers the rebuild at this point. Nothing may run until OK is clicked.
        EXPECT_FALSE (windows.titles.contains ("Cache was updated"));

        // OK runs the chosen rebuild; the dialog closes and reports it.
        dialog->buttonClicked (testing::findButton (*dialog, DialogWindowWithBackgroundThread::okButtonName));

        for (int i = 0; i < 300 && ! windows.titles.contains ("Cache was updated"); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        EXPECT_TRUE (windows.titles.contains ("Cache was updated")) << windows.titles.joinIntoString ("|");
        // Once the dialog has closed, the preview must return null and not a pointer to the
        // deleted component.
        EXPECT_EQ (preview.getDocUpdaterDialog(), nullptr);
        EXPECT_FALSE (window.isCurrentlyModal());
    }

    root.deleteRecursively();
}

TEST (OrvoMarkdownPreview, StoresTheRepositoryFolderInTheGlobalSettings)
{
    // The holder is also the settings manager, which gives the preview a place to store the
    // folder. The plain TestHolder used elsewhere has no settings.
    struct SettingHolder  : public TestHolder,
                            public GlobalSettingManager
    {
        SettingHolder (juce::File r, MainController& mc) : TestHolder (r)   { initData (&mc); }
    };

    // The settings are written: into a folder of this test's own, never the user's.
    testing::ScopedSettingsFolder settingsFolder;
    OfflineNetwork offline;
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvo_docs_" + juce::Uuid().toString());
    const auto repository = root.getChildFile ("repo");
    // Creates the missing parent folders too, so root and "repo" need no calls of their own.
    repository.getChildFile ("orvo-modules").createDirectory();

    testing::TestMainController mc;
    SettingHolder holder (root, mc);
    TestPreview preview (holder);
    preview.folder = repository;
    AnsweredWindows windows (true);

    preview.enableEditing (true);

    EXPECT_TRUE (preview.editingEnabled);
    EXPECT_EQ (windows.titles[windows.titles.size() - 1], "Success");
    ASSERT_NE (holder.getSettingsObject(), nullptr);
    // The full path is stored rather than a path relative to the root.
    EXPECT_EQ (holder.getSettingsObject()->getSetting (OrvoSettings::KeyIds::DocRepository).toString(),
               repository.getFullPathName());

    root.deleteRecursively();
}

TEST (OrvoMarkdownPreview, EditsThePageFileThatALinkWithItsFileNameNames)
{
    // The link's address is sanitised, so only the link's own text finds this file.
    PreviewInTile s;
    AnsweredWindows windows (false);
    // create also makes the missing "Guide" folder. The file's name has capitals and a space,
    // which a sanitised address would lose.
    s.root.getChildFile ("Guide/Getting Started.md").create();

    s.preview.editCurrentPage (MarkdownLink (s.root, "/Guide/Getting Started.md"), false);

    // A page that was not found would ask "No file found", so an empty list shows that the
    // existing file was picked up.
    EXPECT_TRUE (windows.titles.isEmpty());
}

TEST (OrvoMarkdownPreviewConcurrency, PreviewsMadeWhileAWorkerRebuildsAreCalledOnlyOnceBuilt)
{
    // Comes first so that the message manager outlives the holder, the worker and the previews.
    const juce::ScopedJuceInitialiser_GUI gui;
    OfflineNetwork offline;
    TestHolder holder { juce::File() };

    // Rebuilds the database over and over, so that previews are created and destroyed at changing
    // points of a rebuild.
    struct RebuildLoop  : public juce::Thread
    {
        explicit RebuildLoop (MarkdownDatabaseHolder& h)  : juce::Thread ("rebuild"), holder (h) {}

        void run() override
        {
            while (! threadShouldExit())
            {
                holder.rebuildDatabase();
                // A short wait that stopThread can interrupt. It also gives the message thread a
                // chance to take its turn between two rebuilds.
                wait (1);
            }
        }

        MarkdownDatabaseHolder& holder;
    };

    {
        RebuildLoop loop (holder);
        loop.startThread();

        // A hundred rounds with a 1 ms pump each make it likely that a rebuild calls into a
        // preview that is just being made or deleted. The holder must call only those that are
        // fully built and still registered.
        for (int i = 0; i < 100; ++i)
        {
            auto preview = std::make_unique<OrvoMarkdownPreview> (holder);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            preview.reset();
        }

        // False would mean that the worker did not leave its loop within 10 seconds, for example
        // because it was stuck on a lock.
        EXPECT_TRUE (loop.stopThread (10000));
    }

    // Handles messages the worker left behind while the holder they may refer to is still alive.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

} // namespace orvo
