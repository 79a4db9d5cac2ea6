#include "ui/multipage/Dialog.h"

#include "ui/multipage/InstallerPayload.h"

#include "ui/multipage/PageBase.h"
#include "ui/multipage/State.h"
#include "ui/multipage/elements/ArchiveTasks.h"
#include "ui/multipage/elements/TextInput.h"
#include "LoopbackHttpServer.h"
#include "elements/TaskFixture.h"

#include <gtest/gtest.h>

namespace orvo::multipage
{

namespace
{
    /** A welcome page that asks for the target folder, then one step that downloads the archive and unpacks it, then a closing page. */
    juce::var makeInstaller (const juce::String& source)
    {
        return juce::JSON::parse (R"({
            "Properties": { "Header": "Installer" },
            "GlobalState": { "source": ")" + source + R"(" },
            "Children": [
                { "Type": "List", "Children": [ { "Type": "MarkdownText", "Text": "Welcome" },
                    { "Type": "TextInput", "ID": "folder", "Text": "Target", "Required": true } ] },
                { "Type": "List", "Children": [
                    { "Type": "CoallascatedTask", "ID": "install", "Text": "Installing", "EventTrigger": "OnSubmit", "Children": [
                        { "Type": "DownloadTask", "ID": "archive", "Text": "Downloading", "Source": "$source" },
                        { "Type": "UnzipTask", "ID": "unpack", "Text": "Unpacking", "Source": "$archive", "Target": "$folder/Samples",
                          "SkipFirstFolder": true } ] } ] },
                { "Type": "List", "Children": [ { "Type": "MarkdownText", "Text": "Installed" } ] } ]
        })");
    }

    struct InstallerRun
    {
        explicit InstallerRun (const juce::var& description)
            : state (new State (description)),
              ownedDialog (std::make_unique<Dialog> (description, *state, true)),
              dialog (*ownedDialog)
        {
            prepare();
        }

        /** An installer read from its payload. */
        explicit InstallerRun (const juce::MemoryBlock& payload)
            : state (new State (juce::var())),
              ownedDialog (readPayload (payload, *state)),
              dialog (*ownedDialog)
        {
            prepare();
        }

        static std::unique_ptr<Dialog> readPayload (const juce::MemoryBlock& payload, State& s)
        {
            juce::MemoryInputStream in (payload, false);
            return InstallerPayload::createDialogFromMonolith (in, s, false);
        }

        void prepare()
        {
            dialog.setSize (800, 600);

            state->bindCallback ("onFinish", [this] (const juce::var::NativeFunctionArgs& a)
            {
                finishes.add ((bool) a.arguments[0]);
                return juce::var();
            });
        }

        ~InstallerRun()
        {
            state->stopThread (4000);
            state->bindCallback ("onFinish", {});
        }

        /** Types the folder into the first page's input and moves on. */
        bool enterFolder (const juce::String& path)
        {
            factory::TextInput* input = nullptr;
            callRecursive<factory::TextInput> (dialog.getCurrentPage(), [&] (factory::TextInput* t) { input = t; return true; });

            if (input == nullptr)
                return false;

            input->editor().setText (path, true);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            return dialog.navigate (true);
        }

        void runUntilIdle()
        {
            auto* mm = juce::MessageManager::getInstance();

            for (int i = 0; i < 2000 && state->isThreadRunning(); ++i)
                mm->runDispatchLoopUntil (10);

            mm->runDispatchLoopUntil (100);
        }

        State::Ptr state;
        std::unique_ptr<Dialog> ownedDialog;
        Dialog& dialog;
        juce::Array<bool> finishes;
    };
}

TEST (Installer, RunsItsPagesDownloadAndExtractionToTheEnd)
{
    testing::LoopbackHttpServer server;
    const auto zip = testing::makeZip ({ { "Pack/one.wav", "first" }, { "Pack/sub/two.wav", "second" } });
    server.setAnswer ("/pack.zip", { 200, zip, false });
    testing::TemporaryFolder folder;

    InstallerRun run (makeInstaller (server.getURL ("/pack.zip")));
    ASSERT_TRUE (run.dialog.refreshCurrentPage());

    // The target folder is asked for first.
    EXPECT_FALSE (run.enterFolder (""));
    EXPECT_EQ (run.state->getCurrentPageIndex(), 0);
    ASSERT_TRUE (run.enterFolder (folder.path()));
    EXPECT_EQ (run.state->getCurrentPageIndex(), 1);

    // Next starts the step and waits for it; the dialog moves on by itself once it is done.
    EXPECT_FALSE (run.dialog.navigate (true));
    EXPECT_FALSE (run.dialog.getNextButton().isEnabled());
    run.runUntilIdle();

    EXPECT_EQ (run.state->getCurrentPageIndex(), 2);
    EXPECT_EQ (folder.folder.getChildFile ("Samples/one.wav").loadFileAsString(), "first");
    EXPECT_EQ (folder.folder.getChildFile ("Samples/sub/two.wav").loadFileAsString(), "second");

    // The page is painted with the dialog's look.
    juce::Image image (juce::Image::ARGB, 800, 600, true);
    juce::Graphics g (image);
    run.dialog.paintEntireComponent (g, false);
    EXPECT_GT (image.getPixelAt (400, 300).getAlpha(), 0);

    EXPECT_TRUE (run.dialog.navigate (true));
    EXPECT_EQ (run.finishes, juce::Array<bool> ({ true }));
}

TEST (Installer, RunsFromItsPayload)
{
    testing::LoopbackHttpServer server;
    server.setAnswer ("/pack.zip", { 200, testing::makeZip ({ { "Pack/one.wav", "first" } }), false });
    testing::TemporaryFolder folder;

    juce::MemoryBlock payload;

    {
        const auto description = makeInstaller (server.getURL ("/pack.zip"));
        State::Ptr writer (new State (description));
        Dialog source (description, *writer, true);
        juce::MemoryOutputStream out;
        ASSERT_TRUE (InstallerPayload::exportMonolith (*writer, out, true).wasOk());
        payload = out.getMemoryBlock();
    }

    // The payload carries no global state: the source address comes with the document's step.
    InstallerRun run (payload);
    run.state->getGlobalState().getDynamicObject()->setProperty ("source", server.getURL ("/pack.zip"));
    ASSERT_TRUE (run.dialog.refreshCurrentPage());
    ASSERT_TRUE (run.enterFolder (folder.path()));
    EXPECT_FALSE (run.dialog.navigate (true));
    run.runUntilIdle();

    EXPECT_EQ (run.state->getCurrentPageIndex(), 2);
    EXPECT_EQ (folder.folder.getChildFile ("Samples/one.wav").loadFileAsString(), "first");
}

TEST (Installer, AFailedDownloadKeepsThePageAndLeavesNothingInstalled)
{
    testing::LoopbackHttpServer server;
    juce::MemoryBlock big (400000);
    big.fillWith (7);
    server.setAnswer ("/pack.zip", { 200, big, true });
    testing::TemporaryFolder folder;

    InstallerRun run (makeInstaller (server.getURL ("/pack.zip")));
    run.dialog.refreshCurrentPage();
    ASSERT_TRUE (run.enterFolder (folder.path()));
    run.dialog.navigate (true);
    run.runUntilIdle();

    EXPECT_EQ (run.state->getCurrentPageIndex(), 1);
    EXPECT_TRUE (run.finishes.isEmpty());

    auto* error = dynamic_cast<factory::BackgroundTask*> (run.dialog.getCurrentErrorElement());
    ASSERT_NE (error, nullptr);
    EXPECT_TRUE (error->getRetryButton().isVisible());
    EXPECT_EQ (folder.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

} // namespace orvo::multipage
