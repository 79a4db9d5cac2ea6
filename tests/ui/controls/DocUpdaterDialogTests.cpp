/*
 * Runs the DocUpdaterDialog against a temporary markdown folder, a fake network and a test window
 * that owns the dialog. The fixture writes a small source tree, records each message window as
 * text instead of showing it, and offers show() and runAction() to open the dialog and carry an
 * action through to the end. The update runs on a background thread and the dialog deletes itself
 * when it is done, so the tests hold it through a SafePointer and run the message loop until that
 * pointer turns null. The last two tests swap in a server that hangs, to stop a download halfway
 * by Cancel and by closing the window.
 */
#include "ui/controls/DocUpdaterDialog.h"

#include "engine/project/ui/MessageWithIcon.h"
#include "tests/engine/main_controller/support/DialogsTestComponents.h"
#include "tests/support/MessageLoop.h"
#include "tests/engine/markdown/DocsTestFolder.h"
#include "tests/engine/markdown/FakeDocumentationNetwork.h"
#include "engine/markdown/DirectoryItemGenerator.h"
#include "engine/markdown/MarkdownDatabaseHolder.h"
#include "engine/markdown/MarkdownLinkResolvers.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
    /** A markdown folder with one page and an export template, and a cache folder beside it. */
    struct SourceHolder  : public MarkdownDatabaseHolder
    {
        juce::URL getBaseURL() const override                  { return baseURL; }

        void registerContentProcessor (MarkdownContentProcessor* p) override
        {
            p->addLinkResolver (new MarkdownParser::FileLinkResolver (root));
        }

        void registerItemGenerators() override
        {
            addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (root, juce::Colours::grey));
        }

        juce::File getCachedDocFolder() const override         { return cache; }
        juce::File getDatabaseRootDirectory() const override   { return root; }

        // Both are assigned in the fixture's constructor, before a dialog asks for them through
        // the getters above.
        juce::File root, cache;
        juce::URL baseURL { "https://docs.test/" };
    };

    struct DocUpdaterDialogFixture  : public ::testing::Test
    {
        DocUpdaterDialogFixture()
        {
            holder.root = docs.folder.getChildFile ("source");
            holder.cache = docs.folder.getChildFile ("cache");
            // The source folder comes into being with the files written below; the cache has no
            // file yet, so it is created explicitly.
            holder.cache.createDirectory();
            docs.write ("source/guide.md", "---\nkeywords: Guide\nsummary: The guide\n---\n# Guide\n\nSome text.\n");
            docs.write ("source/template/header.html", "<base href=\"{BASE_URL}\">\n");
            docs.write ("source/template/footer.html", "</body>\n");
            // Starts with cached data switched off, so that the cache update test can see the flag
            // turn on.
            holder.setForceCachedDataUse (false, true);

            MessageWithIcon::setAnswerProvider ([this] (MessageWithIcon::WindowKind, const juce::String& title, const juce::String& text)
            {
                // Stores "title: text", so one string comparison covers both. The empty var
                // returned stands for the answer and lets the run go on without a user.
                windows.add (title + ": " + text);
                return juce::var();
            });
        }

        ~DocUpdaterDialogFixture() override
        {
            // The provider is global and captures this, so it must not outlive the fixture.
            MessageWithIcon::setAnswerProvider ({});
        }

        // The test window takes over the dialog and deletes the one it held before. The returned
        // pointer is therefore borrowed, and a caller that runs the message loop needs a
        // SafePointer.
        DocUpdaterDialog* show (bool editingEnabled)
        {
            auto* d = new DocUpdaterDialog (holder, editingEnabled);
            d->setModalBaseWindowComponent (&window);
            return d;
        }

        /** Chooses the action, presses OK and waits until the dialog has closed itself. */
        void runAction (int action, const juce::String& baseURL = {})
        {
            juce::Component::SafePointer<DocUpdaterDialog> d (show (true));
            // Sent synchronously, so the dialog has reacted to the chosen action before the fields
            // are filled and OK is pressed.
            d->getActionBox().setSelectedItemIndex (action, juce::sendNotificationSync);
            d->getBaseURLEditor().setText (baseURL, false);
            d->getTargetDirectoryChooser().setCurrentFile (exportFolder.folder, false, juce::dontSendNotification);

            d->buttonClicked (testing::findButton (*d, DialogWindowWithBackgroundThread::okButtonName));
            // The dialog goes away through the message loop, so the pointer is polled for up to
            // ten seconds. A failed ASSERT leaves just this helper, not the calling test.
            ASSERT_TRUE (testing::runMessageLoopUntil ([&d] { return d == nullptr; }, 10000));
        }

        // Members are destroyed in reverse order: the window and a dialog it may still hold go
        // first, then the holder the dialog works on, then the network and the folders on disk.
        testing::DocsTestFolder docs, exportFolder;
        testing::FakeDocumentationNetwork network;
        SourceHolder holder;
        testing::TestModalWindow window;
        juce::StringArray windows;
    };
}

TEST_F (DocUpdaterDialogFixture, TheBaseAddressStartsEmptyWhenTheHolderHasNoOnlineAddress)
{
    // Has to happen before show(), because the dialog fills its address field from the holder when
    // it is built.
    holder.baseURL = juce::URL();
    juce::Component::SafePointer<DocUpdaterDialog> d (show (false));

    EXPECT_TRUE (d->getBaseURLEditor().getText().isEmpty());
    // An empty address must not leave an empty pair of code marks on a line of its own in the help
    // text.
    EXPECT_FALSE (DocUpdaterDialog::getBaseURLHelpText ({}).contains ("\n``  \n"));
}

TEST_F (DocUpdaterDialogFixture, TheDialogOffersTheActionsTheBaseAddressAndBothFolders)
{
    // The window owns the dialog it shows.
    juce::Component::SafePointer<DocUpdaterDialog> d (show (false));

    auto& actions = d->getActionBox();
    EXPECT_EQ (actions.getNumItems(), 4);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (actions.getItemText (i), DocUpdater::getActionNames()[i]);

    // Without editing the server update is preselected.
    EXPECT_EQ (actions.getSelectedItemIndex(), (int) DocUpdater::updateFromServerAction);
    // The base address starts as the holder's online documentation address.
    EXPECT_EQ (d->getBaseURLEditor().getText(), "https://docs.test/");

    EXPECT_TRUE (d->getActionHelpButton().isVisible());
    EXPECT_EQ (d->getActionHelpButton().getParentComponent(), d.getComponent());
    EXPECT_TRUE (DocUpdaterDialog::getActionHelpText().startsWith ("### Action\n"));
    EXPECT_TRUE (DocUpdaterDialog::getBaseURLHelpText ("https://docs.test/").contains ("\n`https://docs.test/`  \n"));
    EXPECT_TRUE (DocUpdaterDialog::getBaseURLHelpText ({}).endsWith ("```\n<base href=\"{BASE_URL}\"/>\n```\n"));

    auto& repository = d->getMarkdownRepositoryChooser();
    auto& target = d->getTargetDirectoryChooser();
    EXPECT_EQ (repository.getName(), "Markdown Repository");
    EXPECT_EQ (repository.getCurrentFile(), holder.root);
    EXPECT_EQ (target.getName(), "Target directory");
    // The default target is a sibling of the source folder: <docs>/source leads to
    // <docs>/html_build.
    EXPECT_EQ (target.getCurrentFile(), docs.folder.getChildFile ("html_build"));
    EXPECT_EQ (target.getParentComponent(), d.getComponent());
    EXPECT_EQ (target.getWidth(), 400);

    // The target is offered once the export is chosen, and stays so.
    EXPECT_FALSE (target.isEnabled());
    // Synchronous notification again: the enabled state is read on the very next line.
    actions.setSelectedItemIndex (DocUpdater::updateLocalCache, juce::sendNotificationSync);
    EXPECT_FALSE (target.isEnabled());
    actions.setSelectedItemIndex (DocUpdater::createLocalHtml, juce::sendNotificationSync);
    EXPECT_TRUE (target.isEnabled());
    actions.setSelectedItemIndex (DocUpdater::createSnippets, juce::sendNotificationSync);
    EXPECT_TRUE (target.isEnabled());

    // While editing, nothing is preselected. The new dialog replaces the first.
    auto* editing = show (true);
    // Showing the second dialog deleted the first, which the SafePointer reports. The raw pointer
    // to the new one stays valid as long as the window keeps it.
    EXPECT_EQ (d.getComponent(), nullptr);
    EXPECT_EQ (editing->getActionBox().getSelectedItemIndex(), -1);
}

TEST_F (DocUpdaterDialogFixture, OkRunsTheChosenActionAndShowsItsWindowsAfterwards)
{
    runAction (DocUpdater::updateLocalCache);

    for (const auto* name : { "content.dat", "images.dat", "hash.json" })
        EXPECT_TRUE (holder.cache.getChildFile (name).existsAsFile()) << name;

    // Comparing the whole list also proves that no second window, such as an error, was shown.
    EXPECT_EQ (windows, juce::StringArray ({ "Cache was updated: Press OK to rebuild the indexes" }));
    EXPECT_TRUE (holder.getForceCachedDataUse());
    // Building the cache from the local folder needs no request to the server.
    EXPECT_EQ (network.requests.load(), 0);
}

TEST_F (DocUpdaterDialogFixture, TheExportTakesTheFieldsAndTheSnippetEntryDoesNothing)
{
    runAction (DocUpdater::createLocalHtml, "https://example.test/docs/");

    const auto header = exportFolder.folder.getChildFile ("template/header.html");
    ASSERT_TRUE (header.existsAsFile());
    EXPECT_TRUE (header.loadFileAsString().contains ("<base href=\"https://example.test/docs/\">"));
    EXPECT_TRUE (windows.isEmpty()) << windows.joinIntoString ("|");

    // Empties the target, so that the zero count below speaks for the snippet run alone. The list
    // of windows is not cleared and has to stay empty over both runs.
    exportFolder.folder.deleteRecursively();
    exportFolder.folder.createDirectory();
    runAction (DocUpdater::createSnippets);

    EXPECT_EQ (exportFolder.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_TRUE (windows.isEmpty()) << windows.joinIntoString ("|");
    EXPECT_FALSE (holder.cache.getChildFile ("content.dat").exists());
}

namespace
{
    /** A server whose content download hangs until the updater is asked to stop. */
    struct HangingDownloadServer  : public testing::FakeDocumentationNetwork
    {
        // Answers the hash request with fixed values. The tests below put no hash.json into the
        // cache, and the update goes on to the download.
        juce::String readEntireText (const juce::URL&) override  { return "{\"content-hash\": 7, \"image-hash\": 7}"; }

        bool downloadToFile (const juce::URL&, const juce::File& target, const std::function<bool()>& shouldStop, int) override
        {
            // Leaves an unfinished file behind, so a cleanup that was forgotten shows up in the
            // file count of the cache.
            target.replaceWithText ("partial");
            // Set after the partial file is written, so a test that sees the flag knows there is
            // something to clean up.
            downloading = true;

            while (! shouldStop())
                juce::Thread::sleep (2);

            // Reports the download as failed once the stop request has ended the loop.
            return false;
        }

        // Written on the updater's thread and read from the message loop of the test, hence
        // atomic.
        std::atomic<bool> downloading { false };
    };
}

TEST_F (DocUpdaterDialogFixture, CancelStopsTheRunningUpdateAndLeavesTheCacheAsItWas)
{
    HangingDownloadServer server;
    // Stands for an earlier cache. Its text and the file count of one prove afterwards that
    // nothing was replaced or added.
    docs.write ("cache/content.dat", "old");

    // Without editing, the server update is preselected, so OK can be pressed without choosing an
    // action.
    juce::Component::SafePointer<DocUpdaterDialog> d (show (false));
    d->buttonClicked (testing::findButton (*d, DialogWindowWithBackgroundThread::okButtonName));
    ASSERT_TRUE (testing::runMessageLoopUntil ([&server] { return server.downloading.load(); }, 10000));

    d->buttonClicked (testing::findButton (*d, DialogWindowWithBackgroundThread::cancelButtonName));
    ASSERT_TRUE (testing::runMessageLoopUntil ([&d] { return d == nullptr; }, 10000));
    // Gives messages posted late by the stopped job a chance to arrive, so that a stray window or
    // file would still be noticed below.
    testing::runMessageLoopFor (50);

    EXPECT_EQ (holder.cache.getChildFile ("content.dat").loadFileAsString(), "old");
    EXPECT_EQ (holder.cache.getNumberOfChildFiles (juce::File::findFiles), 1);
    EXPECT_TRUE (windows.isEmpty()) << windows.joinIntoString ("|");
}

TEST_F (DocUpdaterDialogFixture, ClosingTheWindowDuringADownloadStopsTheJobBeforeTheDialogGoes)
{
    HangingDownloadServer server;
    docs.write ("cache/content.dat", "old");

    juce::Component::SafePointer<DocUpdaterDialog> d (show (false));
    d->buttonClicked (testing::findButton (*d, DialogWindowWithBackgroundThread::okButtonName));
    ASSERT_TRUE (testing::runMessageLoopUntil ([&server] { return server.downloading.load(); }, 10000));

    // The window deletes the dialog while the updater's thread still runs in it.
    window.clearModalComponent();
    // Checked without running the message loop in between: the dialog is deleted synchronously,
    // although the download had been hanging until it was told to stop.
    EXPECT_EQ (d.getComponent(), nullptr);
    testing::runMessageLoopFor (50);

    EXPECT_EQ (holder.cache.getChildFile ("content.dat").loadFileAsString(), "old");
    EXPECT_EQ (holder.cache.getNumberOfChildFiles (juce::File::findFiles), 1);
    EXPECT_TRUE (windows.isEmpty()) << windows.joinIntoString ("|");
}

} // namespace orvo
