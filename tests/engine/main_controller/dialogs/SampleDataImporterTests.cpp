#include "engine/main_controller/dialogs/SampleDataImporter.h"

#include "tests/engine/main_controller/support/ArchiveDialogsTestSupport.h"
#include "tests/engine/main_controller/support/DialogsTestComponents.h"
#include "tests/engine/sampler/archive/support/ArchiveTestWriter.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
    using namespace orvo::testing;
    using Marker = pemra::PemraArchiver::Marker;

    /** An instrument whose window shows the importer; every message window is recorded. */
    struct ImporterFixture  : public ::testing::Test
    {
        ~ImporterFixture() override
        {
            window.clearModalComponent();
        }

        SampleDataImporter& show (const juce::File& archiveToUse, const juce::File& folder)
        {
            importer = new SampleDataImporter (&window, archiveToUse, folder);
            importer->setModalBaseWindowComponent (&window);
            importer->setDestroyWhenFinished (false);
            return *importer;
        }

        /** Presses "OK" and runs the message loop until a message window was shown. */
        void pressOkAndWait()
        {
            importer->buttonClicked (findButton (*importer, "OK"));
            ASSERT_TRUE (runMessageLoopUntil ([this] { return messages.titles.size() > 0; }, 5000));
        }

        juce::String status()
        {
            return importer->getTextEditor (DialogWindowWithBackgroundThread::statusEditorName)->getText();
        }

        /** An archive with one plain file and one monolith entry, whose target exists already. */
        void writeArchive()
        {
            ArchiveTestWriter().metadata ("{\"Name\": \"Test Product\"}")
                .extraFile ("readme.txt", ArchiveTestWriter::bytesOf ("installed"))
                .entry ("Legato.ch1", juce::Time::getCurrentTime() - juce::RelativeTime::hours (1))
                .monolithData (ArchiveTestWriter::makeFlacData (1, 1000), true, Marker::EndMonolith)
                .marker (Marker::EndOfArchive)
                .writeTo (archive);

            target.createDirectory();
            target.getChildFile ("Legato.ch1").replaceWithText ("existing");
        }

        ArchiveScopedAppData appData;
        ArchiveTempFolder temp;
        juce::File archive = temp.folder.getChildFile ("Test Product Resources 1.0.0.vr1");
        juce::File target = temp.folder.getChildFile ("Samples");
        SettingsTestController mc { false };
        ArchiveTestWindow window { mc };
        ArchiveRecordedMessages messages;
        SampleDataImporter* importer = nullptr;
    };
}

//==============================================================================
TEST_F (ImporterFixture, StatusAsksForWhatIsMissing)
{
    struct Case { bool archiveExists; bool folderExists; const char* status; };

    const Case cases[] =
    {
        { true, true, "Press OK to extract the samples" },
        { false, true, "Please choose the Sample Archive file" },
        { true, false, "Please choose the target directory" }
    };

    for (const auto& c : cases)
    {
        archive.deleteFile();
        target.deleteRecursively();

        if (c.archiveExists)
            archive.replaceWithText ("x");

        if (c.folderExists)
            target.createDirectory();

        show (archive, target);
        EXPECT_EQ (status(), c.status);
        window.clearModalComponent();
    }
}

TEST_F (ImporterFixture, OkWithoutArchiveOrFolderShowsAMessageAndStartsNothing)
{
    struct Case { bool archiveExists; bool targetIsAFile; const char* title; juce::String text; };

    const Case cases[] =
    {
        { false, false, "No Sample Archive selected", "Please select the Test Product Resources 1.0.0.vr1 file that you've downloaded" },
        { true, true, "No Sample Location selected", "Please select the location where you want to install the samples" }
    };

    for (const auto& c : cases)
    {
        messages.titles.clear();
        messages.messages.clear();
        archive.deleteFile();
        target.deleteRecursively();

        if (c.archiveExists)
            archive.replaceWithText ("x");

        if (c.targetIsAFile)
            target.replaceWithText ("not a folder");

        auto& d = show (archive, target);
        d.buttonClicked (findButton (d, "OK"));

        EXPECT_EQ (messages.titles, juce::StringArray (c.title));
        EXPECT_EQ (messages.messages[0], c.text);
        EXPECT_EQ (d.getCurrentThread(), nullptr);
        EXPECT_TRUE (window.isCurrentlyModal());
        window.clearModalComponent();
    }
}

TEST_F (ImporterFixture, FolderRemovedBeforeTheRunIsReportedByTheRun)
{
    writeArchive();
    auto& d = show (archive, target);
    ASSERT_TRUE (d.checkConditionsBeforeStartingThread());

    target.deleteRecursively();
    d.runSynchronous (false);

    EXPECT_EQ (d.getResult().getErrorMessage(), "You haven't specified a valid target directory");
    EXPECT_EQ (messages.titles, juce::StringArray ("Error during sample installation"));
    EXPECT_EQ (messages.messages[0], "You haven't specified a valid target directory");
}

TEST_F (ImporterFixture, SuccessfulImportRelinksTheSamplesAndResumesTheInstrument)
{
    struct Case { int deleteArchiveIndex; bool archiveKept; };

    for (const auto& c : { Case { 0, true }, Case { 1, false } })
    {
        messages.titles.clear();
        messages.messages.clear();
        writeArchive();

        // Parts that follow the first one, as a download of a large archive has them.
        const auto laterParts = { archive.withFileExtension (".vr2"), archive.withFileExtension (".vr3") };

        for (const auto& p : laterParts)
            ASSERT_TRUE (p.replaceWithText ("part"));

        mc.setAllSamplesFound (false);
        mc.suspendProcessing (true);

        auto& d = show (archive, target);
        d.getComboBoxComponent (SampleDataImporter::overwriteBoxId)->setSelectedItemIndex (1, juce::dontSendNotification);
        d.getComboBoxComponent (SampleDataImporter::deleteArchiveBoxId)->setSelectedItemIndex (c.deleteArchiveIndex, juce::dontSendNotification);
        pressOkAndWait();

        EXPECT_TRUE (d.getResult().wasOk()) << d.getResult().getErrorMessage();
        EXPECT_EQ (messages.titles, juce::StringArray ("Samples imported"));
        EXPECT_EQ (messages.messages[0], "All samples were imported successfully. Please relaunch the instrument.");

        // "Leave existing files" keeps the existing monolith.
        EXPECT_EQ (target.getChildFile ("Legato.ch1").loadFileAsString(), "existing");
        EXPECT_EQ (target.getChildFile ("readme.txt").loadFileAsString(), "installed");

        EXPECT_EQ (FrontendHandler::getSampleLocation(), target);
        EXPECT_TRUE (mc.areAllSamplesFound());
        EXPECT_FALSE (mc.isSuspended());
        EXPECT_EQ (archive.existsAsFile(), c.archiveKept);

        for (const auto& p : laterParts)
            EXPECT_EQ (p.existsAsFile(), c.archiveKept) << p.getFileName();

        window.clearModalComponent();
    }
}

TEST_F (ImporterFixture, ReplacingTheSampleFolderLinkIsAskedOnTheMessageThreadAndARefusalIsAFailure)
{
    struct Case { bool answer; bool linked; };

    juce::StringArray titles;
    bool answer = true;
    bool everyQuestionOnTheMessageThread = true;

    MessageWithIcon::setAnswerProvider ([&] (MessageWithIcon::WindowKind kind, const juce::String& title, const juce::String&)
    {
        titles.add (title);

        if (kind != MessageWithIcon::WindowKind::yesNo)
            return juce::var();

        everyQuestionOnTheMessageThread = everyQuestionOnTheMessageThread
                                           && juce::MessageManager::getInstance()->isThisTheMessageThread();
        return juce::var (answer);
    });

    for (const auto& c : { Case { true, true }, Case { false, false } })
    {
        SCOPED_TRACE (c.answer);

        // The samples are linked to another folder already.
        const auto previous = temp.folder.getChildFile ("Previous");
        ASSERT_TRUE (previous.createDirectory().wasOk());
        answer = true;
        ASSERT_TRUE (FrontendHandler::setSampleLocation (previous));

        writeArchive();
        mc.setAllSamplesFound (false);
        titles.clear();
        answer = c.answer;
        everyQuestionOnTheMessageThread = true;

        auto& d = show (archive, target);
        importer->buttonClicked (findButton (*importer, "OK"));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return titles.contains (SampleDataImporter::importedTitle)
                                                     || titles.contains (SampleDataImporter::installErrorTitle); }, 5000));

        EXPECT_TRUE (everyQuestionOnTheMessageThread);
        EXPECT_EQ (FrontendHandler::getSampleLocation(), c.linked ? target : previous);
        EXPECT_EQ (d.getResult().getErrorMessage(), c.linked ? juce::String() : juce::String (SampleDataImporter::linkFailedText));
        EXPECT_EQ (titles.contains (SampleDataImporter::importedTitle), c.linked);
        EXPECT_EQ (mc.areAllSamplesFound(), c.linked);

        window.clearModalComponent();
    }

    MessageWithIcon::setAnswerProvider ({});
}

TEST_F (ImporterFixture, CriticalErrorOfTheArchiverTakesPrecedence)
{
    ArchiveTestWriter().marker (Marker::EndMetadata).writeTo (archive);
    target.createDirectory();

    auto& d = show (archive, target);
    pressOkAndWait();

    EXPECT_EQ (d.getErrorText(), "Read error");
    EXPECT_EQ (d.getResult().getErrorMessage(), "Something went wrong during extraction");
    EXPECT_EQ (messages.titles, juce::StringArray ("Error during sample installation"));
    EXPECT_EQ (messages.messages[0], "Read error");
    EXPECT_NE (FrontendHandler::getSampleLocation(), target);
}

} // namespace orvo
