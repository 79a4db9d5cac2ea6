/*
 * Runs dialogs whose job works on a background thread, or on the message thread when synchronous,
 * and checks how starting, finishing, cancelling and deleting them interact. A test dialog reports
 * into a shared JobRecord, because a dialog that closes is deleted and its pointer can't be read
 * any more. Tests press buttons, then run the message loop until the record shows the expected
 * state. The concurrency tests use dialogs of their own, in which a helper thread reports status
 * while the message thread stops the job. The last groups cover the layout of additional rows and
 * the behaviour in a window on screen.
 */
#include "engine/main_controller/dialogs/DialogWindowWithBackgroundThread.h"
#include "engine/foundation/helpers/PluginHostHelpers.h"
#include "tests/engine/main_controller/support/DialogsTestComponents.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <thread>

namespace orvo
{
namespace
{
    using orvo::testing::runMessageLoopUntil;
    using orvo::testing::TestModalWindow;

    /** What a test dialog did; shared so that it can be read after the dialog is gone. */
    struct JobRecord
    {
        // run() touches only the atomic members, as it may be on the job's thread while a test
        // polls them; the plain ones are left to the dialog's other overrides, the finish callback
        // and the tests.
        std::atomic<int> runsStarted { 0 };
        std::atomic<int> runsEnded { 0 };
        std::atomic<bool> sawExitRequest { false };
        // Lets the waiting loop in run() end normally. Set before the start, it makes the job end
        // at its first check.
        std::atomic<bool> release { false };
        // Makes run() carry on after an exit request, so that whoever stops the job has to wait
        // for release.
        std::atomic<bool> ignoreExitUntilReleased { false };
        int finished = 0;
        // Takes the value of finished at the moment the callback runs: 1 shows that the finishing
        // step came first, 0 that the callback came too early or not at all.
        int callbackAfterFinish = 0;
        bool deleted = false;
        bool allowStart = true;
        juce::StringArray otherButtons;
    };

    /** A job that waits until it is released or asked to exit. It only touches the shared
        record, so the base class may stop it.
    */
    class TestDialog  : public DialogWindowWithBackgroundThread
    {
    public:
        TestDialog (std::shared_ptr<JobRecord> r, bool runSynchronously = false)
            : DialogWindowWithBackgroundThread ("Test Dialog", runSynchronously),
              record (std::move (r))
        {
            addBasicComponents (true);
        }

        // Runs before the base class destructor, so deleted can be true while the base class is
        // still waiting for the job.
        ~TestDialog() override      { record->deleted = true; }

        void run() override
        {
            // Read through a copy: a test may delete the dialog while the job still runs.
            auto r = record;
            ++r->runsStarted;
            showStatusMessage ("working");

            while (! r->release)
            {
                // Only this way out sets sawExitRequest, which lets a test tell a stopped job from
                // a released one. The request is noticed within about a millisecond, as the loop
                // sleeps that long between checks.
                if (threadShouldExit() && ! r->ignoreExitUntilReleased)
                {
                    r->sawExitRequest = true;
                    break;
                }

                juce::Thread::sleep (1);
            }

            // Both ways out of the loop get here, so runsEnded also counts cancelled jobs, while
            // finished counts only the finishing step.
            ++r->runsEnded;
        }

        void threadFinished() override                          { ++record->finished; }
        bool checkConditionsBeforeStartingThread() override     { return record->allowStart; }
        void resultButtonClicked (const juce::String& name) override  { record->otherButtons.add (name); }

        juce::Button* button (const juce::String& name)         { return orvo::testing::findButton (*this, name); }

    private:
        std::shared_ptr<JobRecord> record;
    };

    // Holds the window that a dialog is shown in and the record that outlives the dialog. The
    // dialog keeps its own reference to the record, so a test may replace the member between two
    // dialogs.
    struct DialogFixture  : public ::testing::Test
    {
        // The window deletes the dialog when it is closed or cleared, so the returned pointer must
        // not be used after that; check record instead.
        TestDialog* show (bool synchronous = false)
        {
            auto* d = new TestDialog (record, synchronous);
            d->setModalBaseWindowComponent (&window);
            return d;
        }

        bool dialogIsOpen() const   { return window.isCurrentlyModal(); }

        TestModalWindow window;
        std::shared_ptr<JobRecord> record = std::make_shared<JobRecord>();
    };
}

TEST_F (DialogFixture, BasicComponentsGiveStatusLineProgressBarAndTwoButtons)
{
    auto* d = show();

    ASSERT_NE (d->getTextEditor (DialogWindowWithBackgroundThread::statusEditorName), nullptr);
    EXPECT_TRUE (d->getTextEditor (DialogWindowWithBackgroundThread::statusEditorName)->isReadOnly());
    EXPECT_NE (d->button ("OK"), nullptr);
    EXPECT_NE (d->button ("Cancel"), nullptr);
    EXPECT_TRUE (d->button ("OK")->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (d->button ("Cancel")->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (d->findColour (juce::AlertWindow::backgroundColourId), juce::Colour (0xff222222));
    EXPECT_EQ (d->button ("OK")->findColour ((int) 0xff123533), juce::Colour (0x66333333));
}

TEST_F (DialogFixture, OkPressedTwiceWhileRunningStartsOneThread)
{
    auto* d = show();

    // Calling buttonClicked() directly handles the press before it returns, whereas triggerClick()
    // posts it to the message loop. The thread can therefore be read on the next line.
    d->buttonClicked (d->button ("OK"));
    auto* firstThread = d->getCurrentThread();
    // The job has not been released yet, so it is sure to be still running at this second press.
    d->buttonClicked (d->button ("OK"));

    EXPECT_EQ (d->getCurrentThread(), firstThread);
    ASSERT_TRUE (runMessageLoopUntil ([this] { return record->runsStarted == 1; }));

    record->release = true;
    ASSERT_TRUE (runMessageLoopUntil ([this] { return record->deleted; }));

    EXPECT_EQ (record->runsStarted, 1);
    EXPECT_EQ (record->finished, 1);
    EXPECT_FALSE (dialogIsOpen());
}

TEST_F (DialogFixture, FailedPreconditionKeepsDialogOpenWithoutStarting)
{
    record->allowStart = false;
    auto* d = show();

    d->buttonClicked (d->button ("OK"));
    // Gives a thread or message that was started by mistake the time to show up before the checks.
    orvo::testing::runMessageLoopFor (30);

    EXPECT_EQ (d->getCurrentThread(), nullptr);
    EXPECT_EQ (record->runsStarted, 0);
    EXPECT_TRUE (dialogIsOpen());
}

TEST_F (DialogFixture, FinishingStepRunsCallbackAndClosesUnlessKeptOpen)
{
    for (const bool destroyWhenFinished : { true, false })
    {
        SCOPED_TRACE (destroyWhenFinished ? "destroy when finished" : "keep open");
        // A new record for each pass starts the counts at zero, and show() hands it to the new
        // dialog.
        record = std::make_shared<JobRecord>();
        record->release = true;

        auto* d = show();
        d->setDestroyWhenFinished (destroyWhenFinished);
        // The callback holds the record itself, not the fixture or the dialog, so it depends on
        // neither.
        d->setAdditionalFinishCallback ([r = record] { r->callbackAfterFinish = r->finished; });

        d->buttonClicked (d->button ("OK"));
        ASSERT_TRUE (runMessageLoopUntil ([this] { return record->finished == 1; }));
        // The finishing step is counted before the dialog closes, so the loop runs a little longer
        // to let the closing happen, or to show that it doesn't.
        orvo::testing::runMessageLoopFor (20);

        EXPECT_EQ (record->callbackAfterFinish, 1) << "the callback follows the finishing step";
        EXPECT_EQ (record->deleted, destroyWhenFinished);
        EXPECT_EQ (dialogIsOpen(), ! destroyWhenFinished);

        // Removes the dialog that was kept open, so that the next use of the window starts empty.
        window.clearModalComponent();
    }
}

TEST_F (DialogFixture, CancelWhileRunningStopsJobAndCloses)
{
    auto* d = show();
    d->buttonClicked (d->button ("OK"));
    ASSERT_TRUE (runMessageLoopUntil ([this] { return record->runsStarted == 1; }));

    const auto start = juce::Time::getMillisecondCounter();
    d->buttonClicked (d->button ("Cancel"));

    // The job answers an exit request within about a millisecond, so reaching the default time-out
    // would mean that the stop did not get through to it. No message loop runs before these
    // checks: Cancel has to stop the job and close the dialog before it returns.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, (juce::uint32) DialogWindowWithBackgroundThread::defaultTimeoutMs);
    EXPECT_TRUE (record->sawExitRequest);
    EXPECT_EQ (record->runsEnded, 1);
    EXPECT_TRUE (record->deleted);
    EXPECT_FALSE (dialogIsOpen());

    // A finishing step posted by the stopped job would arrive in this time; the count must stay at
    // 0.
    orvo::testing::runMessageLoopFor (20);
    EXPECT_EQ (record->finished, 0);
}

TEST_F (DialogFixture, CancelledJobEndsWithoutFinishingStepAndDialogStaysOpen)
{
    auto* d = show();
    d->buttonClicked (d->button ("OK"));
    ASSERT_TRUE (runMessageLoopUntil ([this] { return record->runsStarted == 1; }));

    // Unlike the Cancel button, this ends only the job. The dialog drops its thread later, through
    // the message loop, so the pointer d stays valid for the wait.
    d->cancelThread();
    ASSERT_TRUE (runMessageLoopUntil ([d] { return d->getCurrentThread() == nullptr; }));

    EXPECT_TRUE (record->sawExitRequest);
    EXPECT_EQ (record->finished, 0);
    EXPECT_TRUE (dialogIsOpen());
}

TEST_F (DialogFixture, DeletingDialogWithRunningJobJoinsItInsteadOfKillingIt)
{
    record->ignoreExitUntilReleased = true;
    auto* d = show();
    // The time-out passes after 20 ms but the job is released only after about 150 ms. A deletion
    // that gave up at the time-out would leave runsEnded at 0.
    d->setTimeoutMs (20);
    d->buttonClicked (d->button ("OK"));
    ASSERT_TRUE (runMessageLoopUntil ([this] { return record->runsStarted == 1; }));

    // The job only ends once released, well after the time-out.
    juce::Thread::launch ([r = record] { juce::Thread::sleep (150); r->release = true; });

    // Deletes the dialog on this thread and must block here until the job has ended.
    window.clearModalComponent();

    EXPECT_TRUE (record->deleted);
    EXPECT_EQ (record->runsEnded, 1) << "the job ran to its end before the dialog was gone";
}

TEST_F (DialogFixture, SynchronousDialogRunsJobOnMessageThreadAndCloses)
{
    // Must come before the press: the job runs inside buttonClicked() on this thread, so nobody
    // could release it later and its loop would not end.
    record->release = true;
    auto* d = show (true);

    d->buttonClicked (d->button ("OK"));

    EXPECT_EQ (record->runsEnded, 1);
    EXPECT_EQ (record->finished, 1);
    EXPECT_TRUE (record->deleted);
}

TEST_F (DialogFixture, StatusMessagesReachStatusLineFromTheJobAndDoNotRecurse)
{
    auto* d = show();
    int logged = 0;

    // The log function reports a status itself, which would call it again without end if the
    // dialog did not guard against it. For "hello" it runs once, and the nested message "echo
    // hello" is the one left on the status line, not "echo echo hello".
    d->setLogFunction ([d, &logged] (const juce::String& m)
    {
        ++logged;
        d->showStatusMessage ("echo " + m);
    });

    d->showStatusMessage ("hello");
    EXPECT_EQ (logged, 1);
    EXPECT_EQ (d->getTextEditor ("state")->getText(), "echo hello");

    // Removed before the job starts, because it would turn the job's "working" into "echo working"
    // and would count in a local variable from the job's thread.
    d->setLogFunction ({});
    d->buttonClicked (d->button ("OK"));
    auto* status = d->getTextEditor ("state");
    // The job is still held by release, so the dialog and its editor stay alive while this waits
    // for the text.
    EXPECT_TRUE (runMessageLoopUntil ([status] { return status->getText() == "working"; }));

    record->release = true;
    ASSERT_TRUE (runMessageLoopUntil ([this] { return record->deleted; }));
}

using DialogWindowWithBackgroundThreadConcurrency = DialogFixture;

TEST_F (DialogWindowWithBackgroundThreadConcurrency, AStatusLineFromAHelperOfAJobThatIsStoppedGivesUp)
{
    // The job waits for a helper thread that reports once the job is asked to stop, while the
    // message thread waits in the stop and serves no lock request: the report must give up.
    // A watchdog stops the helper itself after a while, so that a report which only listens
    // to its own thread ends late instead of hanging the test.
    struct Helper  : public juce::Thread
    {
        Helper (DialogWindowWithBackgroundThread& d) : juce::Thread ("status helper"), dialog (d) {}

        void run() override
        {
            // Watches the exit flag of the dialog's job, not its own, so the report below starts
            // only once the stop is under way.
            while (! dialog.threadShouldExit())
                juce::Thread::sleep (1);

            dialog.showStatusMessage ("late");
            // Set only after showStatusMessage() has returned, so it proves that the report did
            // not hang.
            reported = true;
        }

        DialogWindowWithBackgroundThread& dialog;
        std::atomic<bool> reported { false };
    };

    class HelperDialog  : public DialogWindowWithBackgroundThread
    {
    public:
        HelperDialog() : DialogWindowWithBackgroundThread ("Helper Dialog")   { addBasicComponents (true); }
        // Stops the job while helper and started still exist. The base class destructor would be
        // too late, since these members are destroyed before it runs and the job uses both.
        ~HelperDialog() override    { stopThread(); }

        void run() override
        {
            helper.startThread();
            started = true;
            // Waits without a limit, so the job can't end before the helper has reported, and
            // stopping the job takes as long as the report does.
            helper.waitForThreadToExit (-1);
        }

        void threadFinished() override {}

        Helper helper { *this };
        std::atomic<bool> started { false };
    };

    constexpr int watchdogMs = 3000;
    auto* d = new HelperDialog();
    d->setModalBaseWindowComponent (&window);
    d->buttonClicked (orvo::testing::findButton (*d, "OK"));
    // started is set after the helper's start, so from here on the stop meets a job that is
    // waiting for its helper.
    ASSERT_TRUE (runMessageLoopUntil ([d] { return d->started.load(); }));

    std::atomic<bool> stopped { false };
    // Counts up to 3000 sleeps of 1 ms, or fewer once stopped is set. It then signals the helper
    // in either case, which changes nothing if the helper has already ended.
    std::thread watchdog ([d, &stopped]
    {
        for (int ms = 0; ms < watchdogMs && ! stopped; ++ms)
            juce::Thread::sleep (1);

        d->helper.signalThreadShouldExit();
    });

    const auto start = juce::Time::getMillisecondCounter();
    // Blocks the message thread until the job ends, and with it the helper, so no message is
    // handled during the report.
    d->stopThread();
    const auto elapsed = juce::Time::getMillisecondCounter() - start;
    stopped = true;
    // The watchdog uses d and the local flag, so it has to end before the dialog is cleared and
    // the flag goes out of scope.
    watchdog.join();

    EXPECT_TRUE (d->helper.reported);
    // Half the watchdog's time, 1500 ms, separates a report that gave up by itself from one that
    // ended only when the watchdog signalled at about 3000 ms.
    EXPECT_LT (elapsed, (juce::uint32) watchdogMs / 2) << "the report waited until its own thread was stopped";
    // A report that gives up drops its text instead of delivering it later.
    EXPECT_NE (d->getTextEditor (DialogWindowWithBackgroundThread::statusEditorName)->getText(), "late");

    window.clearModalComponent();
}

// A helper of a job that has ended already reports while the message thread stops the job,
// which deletes its thread: the report listens to that thread for the stop, and must not be
// left listening to a deleted one. Before, ThreadSanitizer saw the thread freed under the
// waiting report (and the report read the dialog's thread while it was replaced).
TEST_F (DialogWindowWithBackgroundThreadConcurrency, AStatusLineFromAHelperAfterItsJobEndedOutlivesTheJobsThread)
{
    class QuickDialog  : public DialogWindowWithBackgroundThread
    {
    public:
        QuickDialog() : DialogWindowWithBackgroundThread ("Quick Dialog")
        {
            addBasicComponents (true);
            // Keeps the dialog open after its job, so that d stays valid until the test clears the
            // window.
            setDestroyWhenFinished (false);
        }

        // Joins the job before ended is destroyed, as run() writes to it.
        ~QuickDialog() override    { stopThread(); }

        void run() override         { ended = true; }
        void threadFinished() override {}

        std::atomic<bool> ended { false };
    };

    auto* d = new QuickDialog();
    d->setModalBaseWindowComponent (&window);
    d->buttonClicked (orvo::testing::findButton (*d, "OK"));

    // Sleeps instead of running the message loop, so that nothing the ended job left for the
    // message thread is handled yet and the dialog still holds its thread.
    while (! d->ended)
        juce::Thread::sleep (1);

    std::atomic<bool> asking { false }, reported { false };

    std::thread helper ([d, &asking, &reported]
    {
        asking = true;
        d->showStatusMessage ("late");
        reported = true;
    });

    // asking is set just before the call, so it doesn't prove that the report is waiting yet; the
    // sleep below gives it time to get there.
    while (! asking)
        juce::Thread::sleep (1);

    // The report now waits for this thread, listening to the job's thread, which goes here.
    juce::Thread::sleep (50);
    d->stopThread();

    // The message loop has to run before the join: the report waits for this thread, so joining
    // first would block both. The job had already ended by itself, so here the text does arrive.
    EXPECT_TRUE (runMessageLoopUntil ([&reported] { return reported.load(); }));
    helper.join();
    EXPECT_EQ (d->getTextEditor (DialogWindowWithBackgroundThread::statusEditorName)->getText(), "late");
    window.clearModalComponent();
}

TEST_F (DialogFixture, OtherButtonsGoToResultButtonClicked)
{
    auto* d = show();

    auto row = std::make_unique<DialogWindowWithBackgroundThread::AdditionalRow> (d);
    row->addButton ("Browse", juce::KeyPress ('b', juce::ModifierKeys::commandModifier, 0));
    auto* browse = orvo::testing::findButton (*row, "Browse");
    ASSERT_NE (browse, nullptr);
    // Only the start is compared, because the text for the shortcut that follows the name differs
    // between platforms.
    EXPECT_TRUE (browse->getTooltip().startsWith ("Browse ("));

    // The click is delivered through the message loop, hence the wait for the name to be recorded.
    browse->triggerClick();
    EXPECT_TRUE (runMessageLoopUntil ([this] { return record->otherButtons.contains ("Browse"); }));
    EXPECT_TRUE (dialogIsOpen());
}

//==============================================================================
TEST (DialogAdditionalRow, ColumnsShareTheWidthLeftByFixedOnes)
{
    // A width of 0 asks for an equal share of what the fixed columns and the 10 pixel gaps leave
    // of 300. Three shares give (300 - 20) / 3 = 93, rounded down, at 0, 103 and 206; with one
    // fixed at 100, the others get (300 - 100 - 20) / 2 = 90. Fixed columns keep their width even
    // if space is left over.
    struct Case { std::vector<int> widths; std::vector<int> expectedWidths; std::vector<int> expectedX; };
    const Case cases[] =
    {
        { { 0, 0, 0 },   { 93, 93, 93 },  { 0, 103, 206 } },
        { { 100, 0, 0 }, { 100, 90, 90 }, { 0, 110, 210 } },
        { { 0 },         { 300 },         { 0 } },
        { { 50, 60 },    { 50, 60 },      { 0, 60 } },
    };

    for (const auto& c : cases)
    {
        DialogWindowWithBackgroundThread::AdditionalRow row (nullptr);
        // The size is set before the columns are added and not changed afterwards, so adding a
        // column has to lay out the row again by itself.
        row.setSize (300, 40);

        for (auto w : c.widths)
            row.addCustomComponent (new juce::Component(), {}, w);

        ASSERT_EQ (row.getNumChildComponents(), (int) c.expectedWidths.size());

        for (int i = 0; i < row.getNumChildComponents(); ++i)
        {
            const auto* column = row.getChildComponent (i);
            EXPECT_EQ (column->getWidth(), c.expectedWidths[(size_t) i]) << "column " << i;
            EXPECT_EQ (column->getX(), c.expectedX[(size_t) i]) << "column " << i;
            EXPECT_EQ (column->getHeight(), 40);
        }
    }
}

TEST (DialogAdditionalRow, LabelledColumnGetsHelpButtonShownOnlyWithInfoText)
{
    DialogWindowWithBackgroundThread::AdditionalRow row (nullptr);
    row.setSize (300, 40);

    row.addComboBox ("mode", { "Fast", "Slow" }, "Mode");
    auto* column = row.getChildComponent (0);
    ASSERT_EQ (column->getNumChildComponents(), 2);

    auto* box = dynamic_cast<juce::ComboBox*> (column->getChildComponent (0));
    auto* help = column->getChildComponent (1);
    ASSERT_NE (box, nullptr);
    // An id of 0 would mean that nothing is selected, so 1 shows a selection made in advance. Item
    // indices count from 0, so index 1 below is the second item.
    EXPECT_EQ (box->getSelectedId(), 1);
    EXPECT_EQ (box->getItemText (1), "Slow");
    EXPECT_EQ (box->getY(), 16) << "the control sits below the label strip";
    EXPECT_FALSE (help->isVisible());

    row.setInfoTextForLastComponent ("Chooses the **mode**.");
    EXPECT_TRUE (help->isVisible());
    // The button sits at the right end of the 16 pixel label strip, above the control; in a column
    // 300 wide it would start at x = 284.
    EXPECT_EQ (help->getBounds(), juce::Rectangle<int> (column->getWidth() - 16, 0, 16, 16));

    // The help is markdown, in the style the dialog gives every column.
    ASSERT_EQ (row.getHelpButton (0), help);
    EXPECT_EQ (row.getHelpButton (0)->getParser()->getMarkdownCode(), "Chooses the **mode**.");

    MarkdownStyleData style;
    style.textColour = juce::Colours::orange;
    // The style arrives after the help button was made, so the row has to pass it on to the
    // existing button and to that button's renderer.
    row.setStyleDataForMarkdownHelp (style);
    EXPECT_EQ (row.getHelpButton (0)->getStyleData().textColour, juce::Colours::orange);
    EXPECT_EQ (row.getHelpButton (0)->getRenderer()->getStyleData().textColour, juce::Colours::orange);

    // A column without a label has no strip and no help button: its control fills it, and an info
    // text has nowhere to go and must not add a child.
    row.addTextEditor ("name", "abc", {});
    auto* unlabelled = row.getChildComponent (1);
    EXPECT_EQ (unlabelled->getNumChildComponents(), 1);
    EXPECT_EQ (unlabelled->getChildComponent (0)->getBounds(), unlabelled->getLocalBounds());
    row.setInfoTextForLastComponent ("ignored");
    EXPECT_EQ (unlabelled->getNumChildComponents(), 1);
    EXPECT_EQ (row.getHelpButton (1), nullptr);
}

//==============================================================================
TEST (DialogWindowOnScreen, DialogOpensInWindowPaintsAndAnswersItsButtons)
{
    TestModalWindow window;
    // Puts the window on the desktop, which gives it the native peer that showing the dialog for
    // real depends on.
    window.addToDesktop (0);
    window.setVisible (true);

    auto record = std::make_shared<JobRecord>();
    record->release = true;
    auto* d = new TestDialog (record);
    d->setModalBaseWindowComponent (&window);

    ASSERT_NE (window.getPeer(), nullptr);
    EXPECT_TRUE (d->isShowing());

    const auto snapshot = d->createComponentSnapshot (d->getLocalBounds());
    // More than one colour in the snapshot means that the dialog has drawn some content, without
    // tying the test to exact pixels.
    EXPECT_FALSE (orvo::testing::isUniform (snapshot));

    d->button ("OK")->triggerClick();
    EXPECT_TRUE (runMessageLoopUntil ([record] { return record->deleted; }));
    EXPECT_EQ (record->finished, 1);
}

TEST (DialogWindowOnScreen, InsidePluginHostDialogGivesUpKeyboardFocus)
{
    // Makes the process look like a plugin for one scope. The wrapper type is a global, so the
    // destructor resets it even when an ASSERT leaves the test early; otherwise later tests would
    // run as if inside a host.
    struct ScopedWrapperType
    {
        explicit ScopedWrapperType (juce::AudioProcessor::WrapperType t)   { juce::PluginHostType::jucePlugInClientCurrentWrapperType = t; }
        ~ScopedWrapperType()    { juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined; }
    };

    TestModalWindow window;
    juce::TextEditor hostField;
    hostField.setBounds (0, 0, 100, 24);
    window.addAndMakeVisible (hostField);
    window.addToDesktop (0);
    window.setVisible (true);

    // Set before the dialog exists, so the dialog finds itself in a host from its construction on.
    const ScopedWrapperType inHost (juce::AudioProcessor::wrapperType_VST3);
    ASSERT_TRUE (PluginHostHelpers::isRunningAsPlugin());

    auto record = std::make_shared<JobRecord>();
    auto* d = new TestDialog (record);
    d->setModalBaseWindowComponent (&window);

    auto* status = d->getTextEditor (DialogWindowWithBackgroundThread::statusEditorName);
    ASSERT_NE (status, nullptr);
    status->setWantsKeyboardFocus (true);
    status->grabKeyboardFocus();
    // Focus must have been gained first; without this check the wait below would also pass if the
    // editor had never had it.
    ASSERT_TRUE (runMessageLoopUntil ([] { return juce::Component::getCurrentlyFocusedComponent() != nullptr; }));

    EXPECT_TRUE (runMessageLoopUntil ([] { return juce::Component::getCurrentlyFocusedComponent() == nullptr; }));

    // No job was started, so Cancel only has to close the dialog, and release can stay false.
    d->button ("Cancel")->triggerClick();
    EXPECT_TRUE (runMessageLoopUntil ([record] { return record->deleted; }));
}

} // namespace orvo
