/*
 * Drives the overlay that covers an editor while the engine has something to report, such as
 * missing samples or a script's message. A state goes in through setOverlayMessage() on the
 * processor, the message loop delivers the notification, and the tests read state, text and
 * buttons back from a DeactiveOverlay on that processor. Overlays built later on the same
 * processor stand for a reopened editor and take over what is still pending. The last two tests
 * open a real window to watch the installer dialog and a cancelled file chooser.
 */
#include "app/frontend/DeactiveOverlay.h"
#include "app/frontend/FrontendProcessorEditor.h"
#include "engine/main_controller/dialogs/SampleDataImporter.h"
#include "engine/project/files/FrontendHandler.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "scripting/components/ScriptedLookAndFeel.h"
#include "tests/app/frontend/support/UiTestHelpers.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/support/DefaultProject.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
// The members are built in the order they are declared and destroyed in reverse, so the settings
// folder is in place before the processor exists, and the overlay is gone before the processor it
// points to.
struct DeactiveOverlayTest  : public ::testing::Test
{
    /** Sets the state and waits until the overlay has heard of it. */
    void sendState (int state, const juce::String& message = {})
    {
        // The wait compares the state number alone, so it can't tell a second message of the same
        // state from the first. A failed ASSERT leaves just this helper; the calling test runs on.
        instrument.setOverlayMessage (state, message);
        ASSERT_TRUE (testing::runMessageLoopUntil ([this, state] { return overlay.getShownState() == state; }));
    }

    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
    DeactiveOverlay overlay { &instrument };
};
} // namespace

TEST_F (DeactiveOverlayTest, StaysHiddenUntilTheEngineReportsAState)
{
    // No state has been sent yet; -1 is the value getShownState() gives while nothing is shown, as
    // it does again after a dismissal.
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (overlay.getShownState(), -1);
    EXPECT_TRUE (overlay.getShownText().isEmpty());
}

TEST_F (DeactiveOverlayTest, ShowsEachStateWithItsTextAndChoices)
{
    // With usesMessage set, the overlay must show the text that was sent; otherwise it must show
    // the broadcaster's fixed text for the state, whatever was sent along.
    struct Case
    {
        int state;
        const char* message;
        bool usesMessage, offersSamples, canBeDismissed;
    };

    // The critical error comes last: nothing replaces it.
    const Case cases[] = {
        { OverlayMessageBroadcaster::SamplesNotInstalled,        "",                 false, true,  false },
        { OverlayMessageBroadcaster::SamplesNotFound,            "The sample x",     false, true,  false },
        { OverlayMessageBroadcaster::IllegalBufferSize,          "",                 false, false, true },
        { OverlayMessageBroadcaster::CustomErrorMessage,         "Something broke",  true,  false, true },
        { OverlayMessageBroadcaster::CustomInformation,          "Did you know",     true,  false, true },
        { OverlayMessageBroadcaster::CriticalCustomErrorMessage, "Fatal",            true,  false, false },
    };

    // One overlay goes through the whole table without a dismissal in between, so each row also
    // checks that a new state replaces the text and the buttons of the row before it.
    for (const auto& c : cases)
    {
        sendState (c.state, c.message);

        // "Not installed" has a placeholder as its broadcaster text; the overlay tells the user
        // to choose the folder, as for samples not found.
        const auto textState = c.state == OverlayMessageBroadcaster::SamplesNotInstalled ? (int) OverlayMessageBroadcaster::SamplesNotFound : c.state;
        // For SamplesNotFound, "The sample x" is sent but the broadcaster's text is expected; for
        // CustomErrorMessage, "Something broke" is expected word for word.
        const auto expectedText = c.usesMessage ? juce::String (c.message) : OverlayMessageBroadcaster::getOverlayTextMessage (textState);
        // Guards against the placeholder text reaching the user, which a comparison with the
        // broadcaster's own text could not notice by itself.
        EXPECT_FALSE (overlay.getShownText().contains ("should never show")) << c.state;

        EXPECT_TRUE (overlay.isVisible()) << c.state;
        EXPECT_EQ (overlay.getShownText(), expectedText) << c.state;
        EXPECT_EQ (overlay.getInstallButton().isVisible(), c.offersSamples) << c.state;
        EXPECT_EQ (overlay.getChooseFolderButton().isVisible(), c.offersSamples) << c.state;
        EXPECT_EQ (overlay.getDismissButton().isVisible(), c.canBeDismissed) << c.state;
    }
}

TEST_F (DeactiveOverlayTest, DismissingAnInformationHidesTheOverlay)
{
    sendState (OverlayMessageBroadcaster::CustomInformation, "Hello");

    // Calling the handler directly runs it at once, so the result can be checked without the
    // message loop.
    overlay.getDismissButton().onClick();

    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (overlay.getShownState(), -1);
}

TEST_F (DeactiveOverlayTest, AMessageDismissedBeforeItsNotificationArrivedStaysDismissed)
{
    // The overlay built now shows the message before the controller's notification of it.
    instrument.setOverlayMessage (OverlayMessageBroadcaster::CustomInformation, "Hello");
    // The loop has not run since the message was set, so this text can come just from what the
    // processor holds when the overlay is built.
    DeactiveOverlay opened (&instrument);
    ASSERT_EQ (opened.getShownText(), "Hello");

    opened.getDismissButton().onClick();
    // Lets the pending notification arrive after the dismissal. Without this wait the test would
    // end before the message had its chance to come back.
    testing::runMessageLoopFor (50);

    EXPECT_FALSE (opened.isVisible()) << opened.getShownText();
    EXPECT_EQ (opened.getShownState(), -1);
}

TEST_F (DeactiveOverlayTest, DismissingAMessageKeepsANewerOneOfTheSameKindThatWasNotSeenYet)
{
    sendState (OverlayMessageBroadcaster::CustomInformation, "First");

    // The loop does not run between this call and the click, so the overlay still shows "First"
    // when it is dismissed. The dismissal must clear that message and leave "Second", although
    // both have the same state number.
    instrument.setOverlayMessage (OverlayMessageBroadcaster::CustomInformation, "Second");
    overlay.getDismissButton().onClick();
    testing::runMessageLoopFor (50);

    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.getShownState(), (int) OverlayMessageBroadcaster::CustomInformation);
    EXPECT_EQ (overlay.getShownText(), "Second");

    // An editor opened later shows it too, until it is dismissed.
    DeactiveOverlay reopened (&instrument);
    EXPECT_EQ (reopened.getShownText(), "Second");
}

TEST_F (DeactiveOverlayTest, AStateSentBeforeTheOverlayExistedIsShown)
{
    instrument.setOverlayMessage (OverlayMessageBroadcaster::CustomErrorMessage, "Early");
    // The notification is delivered while the later overlay does not exist yet, so that overlay
    // has to ask the processor for its current state.
    testing::runMessageLoopFor (50);

    DeactiveOverlay late (&instrument);

    EXPECT_TRUE (late.isVisible());
    EXPECT_EQ (late.getShownText(), "Early");
}

TEST_F (DeactiveOverlayTest, ChoosingAFolderWithTheSamplesPointsTheSampleFolderThereAndHides)
{
    sendState (OverlayMessageBroadcaster::SamplesNotFound);

    // TemporaryFile just makes up an unused path; the folder itself is created in the next step.
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());

    overlay.useSampleFolder (folder.getFile());

    EXPECT_EQ (FrontendHandler::getSampleLocation(), folder.getFile());
    EXPECT_FALSE (overlay.isVisible());

    // TemporaryFile's destructor can delete a file or an empty folder, so the folder is removed
    // here with whatever it holds.
    folder.getFile().deleteRecursively();
}

TEST_F (DeactiveOverlayTest, AHandledStateIsNotShownAgainByTheNextEditorsOverlay)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());

    // Pairs a state with the user action that settles it, so both ways of handling one go through
    // the same steps below.
    struct Case { const char* name; int state; std::function<void (DeactiveOverlay&)> handle; };
    const Case cases[] = {
        { "dismissed", OverlayMessageBroadcaster::CustomInformation, [] (DeactiveOverlay& o) { o.getDismissButton().onClick(); } },
        { "folder fixed", OverlayMessageBroadcaster::SamplesNotFound, [&] (DeactiveOverlay& o) { o.useSampleFolder (folder.getFile()); } },
    };

    for (const auto& c : cases)
    {
        sendState (c.state, "Hello");
        c.handle (overlay);
        // If the first overlay were still visible, the state would not be handled yet and the
        // reopened overlay would prove nothing.
        ASSERT_FALSE (overlay.isVisible()) << c.name;

        // The editor of a host is closed and opened again.
        DeactiveOverlay reopened (&instrument);
        // A late notification of the handled state would reach the new overlay during this time.
        testing::runMessageLoopFor (50);

        EXPECT_FALSE (reopened.isVisible()) << c.name;
    }

    folder.getFile().deleteRecursively();
}

TEST_F (DeactiveOverlayTest, FindsTheNearestEnclosingEditor)
{
    FrontendProcessorEditor editor (instrument);
    auto* own = editor.getOverlay();
    ASSERT_NE (own, nullptr);

    // Builds the chain inner, outer, editor, so that the search has to climb more than one level
    // from inner.
    juce::Component inner, outer;
    outer.addChildComponent (inner);
    editor.addChildComponent (outer);

    // The search begins at the parent of the component it is given: the editor's overlay and the
    // nested child find the editor, while the editor itself, the fixture's overlay without a
    // parent and a null pointer find none.
    EXPECT_EQ (DeactiveOverlay::findEditor (own), &editor);
    EXPECT_EQ (DeactiveOverlay::findEditor (&inner), &editor);
    EXPECT_EQ (DeactiveOverlay::findEditor (&editor), nullptr);
    EXPECT_EQ (DeactiveOverlay::findEditor (&overlay), nullptr);
    EXPECT_EQ (DeactiveOverlay::findEditor (nullptr), nullptr);

    editor.removeChildComponent (&outer);
}

TEST_F (DeactiveOverlayTest, DrawsWithTheScriptsGlobalLookWhenItWasSetBeforeAndWithTheAlertLookOtherwise)
{
    using ScriptingObjects::ScriptedLookAndFeel;

    // The fixture's overlay was built before any global look existed, so it has the alert window's
    // look.
    auto& plain = overlay.getOverlayLookAndFeel();
    EXPECT_NE (dynamic_cast<AlertWindowLookAndFeel*> (&plain), nullptr);
    EXPECT_EQ (dynamic_cast<ScriptedLookAndFeel::LafBase*> (&plain), nullptr);
    EXPECT_EQ (&overlay.getInstallButton().getLookAndFeel(), &plain) << "the buttons draw with the overlay's look";

    // Building the object with true as its last argument is enough to make it the processor's
    // global look, which the next line confirms.
    ScriptedLookAndFeel::Ptr global (new ScriptedLookAndFeel (nullptr, &instrument, true));
    ASSERT_EQ (ScriptedLookAndFeel::getGlobal (&instrument), global.get());

    // A second overlay is needed, since this one is built while the global look is set.
    DeactiveOverlay scripted (&instrument);
    auto* laf = dynamic_cast<ScriptedLookAndFeel::Laf*> (&scripted.getOverlayLookAndFeel());
    ASSERT_NE (laf, nullptr);
    EXPECT_EQ (laf->get(), global.get());
    EXPECT_EQ (&scripted.getDismissButton().getLookAndFeel(), laf);

    // The processor belongs to the fixture and lives longer than this test's objects, so the
    // global look is taken away from it before they go.
    instrument.setCurrentScriptLookAndFeelObject (nullptr);
}

TEST_F (DeactiveOverlayTest, InstallSamplesCopiesTheMonolithBankOfTheChosenFileAndACancelDoesNothing)
{
    sendState (OverlayMessageBroadcaster::SamplesNotInstalled);

    // An empty File stands for a chooser that was cancelled. The call returns false, the overlay
    // stays, and no sample folder is created.
    EXPECT_FALSE (overlay.installSampleBank ({}));
    EXPECT_TRUE (overlay.isVisible()) << "a cancelled choice changes nothing";
    EXPECT_FALSE (FrontendHandler::getSampleLocation().isDirectory());

    // The project's own bank, as the README's set-up installs it.
    const auto bank = testing::getDefaultProjectFolder().getChildFile ("Samples/Pluck.ch1");
    ASSERT_TRUE (bank.existsAsFile());
    EXPECT_TRUE (overlay.installSampleBank (bank));

    // The bank keeps its file name in the sample folder. Existence and size are compared, not the
    // content.
    const auto copy = FrontendHandler::getSampleLocation().getChildFile ("Pluck.ch1");
    ASSERT_TRUE (copy.existsAsFile());
    EXPECT_EQ (copy.getSize(), bank.getSize());
    EXPECT_FALSE (overlay.isVisible()) << "nothing is missing any more";
}

// The installer is a dialog window of the toolkit: it needs a display.
using DeactiveOverlayOnScreen = DeactiveOverlayTest;

TEST_F (DeactiveOverlayOnScreen, InstallingFromAnArchiveShowsTheInstallerInTheEditor)
{
    FrontendProcessorEditor editor (instrument);
    editor.setVisible (true);
    editor.addToDesktop (0);

    auto* own = editor.getOverlay();
    ASSERT_NE (own, nullptr);

    // Neither path exists on disk; the importer is just shown with them and never started.
    const juce::TemporaryFile archive (".vr1"), target;
    own->showSampleImporter (archive.getFile(), target.getFile());

    // The installer has to be modal to the editor, not a window of its own, so it is looked for
    // there.
    auto* importer = dynamic_cast<SampleDataImporter*> (editor.getModalComponent());
    ASSERT_NE (importer, nullptr);
    EXPECT_TRUE (importer->isShownQuasiModal());
    EXPECT_EQ (importer->getArchiveFile(), archive.getFile());

    // Outside an editor there is no window to show it in.
    overlay.showSampleImporter (archive.getFile(), target.getFile());
    EXPECT_EQ (editor.getModalComponent(), importer);

    editor.clearModalComponent();
    editor.removeFromDesktop();
}

TEST_F (DeactiveOverlayOnScreen, CancellingTheChoiceOfInstallSamplesStopsThere)
{
    FrontendProcessorEditor editor (instrument);
    editor.setVisible (true);
    editor.addToDesktop (0);
    sendState (OverlayMessageBroadcaster::SamplesNotInstalled);

    auto* own = editor.getOverlay();
    ASSERT_NE (own, nullptr);
    // Two overlays listen to the processor here. sendState() waited for the fixture's one, so the
    // editor's own needs a wait of its own.
    ASSERT_TRUE (testing::runMessageLoopUntil ([own] { return own->getShownState() == OverlayMessageBroadcaster::SamplesNotInstalled; }));

    // Every question is answered and every file chooser cancelled, as a user who changed
    // their mind would.
    MessageWithIcon::setAnswerProvider ([] (MessageWithIcon::WindowKind, const juce::String&, const juce::String&) { return juce::var (true); });
    int numCancelled = 0;
    bool running = true;

    // Looks for an open file chooser, closes it with 0 as its Cancel button would, and schedules
    // itself again 20 ms later while running is true. It holds the locals by reference, so no call
    // may still be pending when the test returns.
    std::function<void()> cancelChoosers = [&]
    {
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent()))
        {
            ++numCancelled;
            box->exitModalState (0);
        }

        if (running)
            juce::Timer::callAfterDelay (20, cancelChoosers);
    };

    // The polling starts before the click, so it is already under way when the chooser opens.
    juce::Timer::callAfterDelay (20, cancelChoosers);
    own->getInstallButton().triggerClick();
    testing::runMessageLoopUntil ([&] { return numCancelled > 0; }, 3000);
    // Leaves time for a second chooser to open; it would be cancelled too and raise the count to
    // 2.
    testing::runMessageLoopFor (300);
    // Stops the rescheduling. The wait that follows is longer than the 20 ms delay, so the last
    // pending call has run before the locals it refers to are gone.
    running = false;
    testing::runMessageLoopFor (50);
    // The provider is static and would answer the questions of later tests as well.
    MessageWithIcon::setAnswerProvider ({});

    EXPECT_EQ (numCancelled, 1) << "one choice, and nothing asked after its Cancel";
    EXPECT_EQ (editor.getModalComponent(), nullptr) << "no installer without an archive";
    EXPECT_TRUE (own->isVisible());

    editor.clearModalComponent();
    editor.removeFromDesktop();
}

} // namespace orvo
