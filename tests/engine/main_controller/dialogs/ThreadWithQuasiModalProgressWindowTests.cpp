#include "engine/main_controller/dialogs/ThreadWithQuasiModalProgressWindow.h"
#include "tests/engine/main_controller/support/DialogsTestComponents.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>

namespace orvo
{
namespace
{
    using orvo::testing::runMessageLoopUntil;

    /** The state of one job, kept outside it so that it can be read after the job is deleted. */
    struct JobState
    {
        std::atomic<bool> started { false };
        std::atomic<bool> release { false };
        std::atomic<bool> ended { false };
        std::atomic<bool> sawExitRequest { false };
        bool deleted = false;
    };

    class TestJob  : public ThreadWithQuasiModalProgressWindow
    {
    public:
        TestJob (Holder& jobHolder, std::shared_ptr<JobState> s, const juce::String& title = "Job")
            : ThreadWithQuasiModalProgressWindow (title, true, true, &jobHolder, 2000),
              state (std::move (s))
        {
        }

        ~TestJob() override     { state->deleted = true; }

        void run() override
        {
            state->started = true;
            setStatusMessage ("busy");

            while (! state->release)
            {
                if (threadShouldExit())
                {
                    state->sawExitRequest = true;
                    break;
                }

                setProgress (0.5);
                juce::Thread::sleep (1);
            }

            state->ended = true;
        }

    private:
        std::shared_ptr<JobState> state;
    };

    struct RecordingListener  : public ThreadWithQuasiModalProgressWindow::Holder::Listener
    {
        void taskAdded() override           { events.add ("added"); }
        void nextTaskStarted() override     { events.add ("next"); }
        void allTasksFinished() override    { events.add ("finished"); }

        juce::StringArray events;
    };

    struct ProgressWindowFixture  : public ::testing::Test
    {
        ProgressWindowFixture()
        {
            window.addAndMakeVisible (overlay);
            overlay.setBounds (window.getLocalBounds());
            holder.setOverlay (&overlay);
            holder.addListener (&listener);
        }

        std::shared_ptr<JobState> addJob (const juce::String& title = "Job")
        {
            auto s = std::make_shared<JobState>();
            new TestJob (holder, s, title);
            return s;
        }

        juce::AlertWindow* shownDialog()
        {
            for (auto* child : overlay.getChildren())
                if (auto* a = dynamic_cast<juce::AlertWindow*> (child))
                    return a;

            return nullptr;
        }

        orvo::testing::TestModalWindow window;
        ThreadWithQuasiModalProgressWindow::Overlay overlay;
        ThreadWithQuasiModalProgressWindow::Holder holder;
        RecordingListener listener;
    };
}

TEST_F (ProgressWindowFixture, ThreeJobsRunInOrderWhileTheBarCountsThem)
{
    const auto jobs = { addJob ("first"), addJob ("second"), addJob ("third") };
    EXPECT_EQ (listener.events, juce::StringArray ({ "added", "added", "added" }));

    const double expectedProgress[] = { 0.0, 1.0 / 3.0, 2.0 / 3.0 };
    const char* expectedTitles[] = { "first", "second", "third" };
    int index = 0;

    for (auto& job : jobs)
    {
        SCOPED_TRACE (expectedTitles[index]);
        ASSERT_TRUE (runMessageLoopUntil ([&job] { return job->started.load(); }));

        for (auto& other : jobs)
        {
            if (other != job)
            {
                EXPECT_TRUE (other->deleted || ! other->started) << "only one job runs at a time";
            }
        }

        EXPECT_TRUE (overlay.isVisible());
        EXPECT_DOUBLE_EQ (overlay.getTaskProgress(), expectedProgress[index]);
        ASSERT_NE (shownDialog(), nullptr);
        EXPECT_EQ (shownDialog()->getName(), expectedTitles[index]);

        job->release = true;
        ASSERT_TRUE (runMessageLoopUntil ([&job] { return job->deleted; }));
        ++index;
    }

    EXPECT_FALSE (overlay.isVisible());
    EXPECT_FALSE (holder.isBusy());
    EXPECT_DOUBLE_EQ (overlay.getTaskProgress(), 0.0);
    EXPECT_EQ (listener.events, juce::StringArray ({ "added", "added", "added", "next", "next", "finished" }));
}

TEST_F (ProgressWindowFixture, CancelDuringSecondJobDeletesTheRestAndHidesOverlay)
{
    auto first = addJob();
    auto second = addJob();
    auto third = addJob();

    ASSERT_TRUE (runMessageLoopUntil ([&] { return first->started.load(); }));
    first->release = true;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return second->started.load(); }));

    auto* cancel = orvo::testing::findButton (*shownDialog(), "Cancel");
    ASSERT_NE (cancel, nullptr);
    cancel->triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return second->deleted; }));

    EXPECT_TRUE (second->sawExitRequest) << "the running job was asked to stop, not killed";
    EXPECT_TRUE (second->ended);
    EXPECT_TRUE (third->deleted);
    EXPECT_FALSE (third->started);
    EXPECT_FALSE (holder.isBusy());
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (listener.events[listener.events.size() - 1], "finished");
}

TEST_F (ProgressWindowFixture, JobAddedWhileAnotherRunsStartsAfterIt)
{
    auto first = addJob();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return first->started.load(); }));

    auto late = addJob();
    EXPECT_EQ (listener.events, juce::StringArray ({ "added", "added" }));

    orvo::testing::runMessageLoopFor (30);
    EXPECT_FALSE (late->started);

    first->release = true;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return late->started.load(); }));
    EXPECT_TRUE (first->deleted);

    late->release = true;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return late->deleted; }));
}

TEST_F (ProgressWindowFixture, EscapeDoesNotCancelAndDialogIsCentredAboveTheBar)
{
    auto job = addJob();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return job->started.load(); }));

    auto* dialog = shownDialog();
    ASSERT_NE (dialog, nullptr);

    auto* cancel = orvo::testing::findButton (*dialog, "Cancel");
    ASSERT_NE (cancel, nullptr);
    EXPECT_FALSE (cancel->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)));
    static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    orvo::testing::runMessageLoopFor (20);
    EXPECT_TRUE (holder.isBusy());

    // The dialog sits in the centre, the bar of the overlay 20 pixels below it, as wide as it.
    // (The dialog grows once it takes over the job's status text, so lay out again first.)
    overlay.resized();
    const auto dialogBounds = dialog->getBounds();
    EXPECT_EQ (dialogBounds.getCentre(), overlay.getLocalBounds().getCentre());

    juce::ProgressBar* bar = nullptr;

    for (auto* child : overlay.getChildren())
        if (auto* b = dynamic_cast<juce::ProgressBar*> (child))
            bar = b;

    ASSERT_NE (bar, nullptr);
    EXPECT_EQ (bar->getBounds(), juce::Rectangle<int> (dialogBounds.getX(), dialogBounds.getBottom() + 20, dialogBounds.getWidth(), 24));

    job->release = true;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return job->deleted; }));
}

TEST_F (ProgressWindowFixture, CancellingJoinsRunningJobBeforeDeletingIt)
{
    auto job = addJob();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return job->started.load(); }));

    holder.cancelAll();

    EXPECT_TRUE (job->ended);
    EXPECT_TRUE (job->sawExitRequest);
    EXPECT_TRUE (job->deleted);
}

TEST (ProgressWindowOverlay, CountersFollowTheQueue)
{
    ThreadWithQuasiModalProgressWindow::Overlay overlay;

    overlay.setTotalTasks (4);
    overlay.incCurrentTask();
    EXPECT_DOUBLE_EQ (overlay.getTaskProgress(), 0.0);

    overlay.setTotalTasks (2);
    overlay.incCurrentTask();
    EXPECT_DOUBLE_EQ (overlay.getTaskProgress(), 0.25) << "the total never shrinks while jobs run";

    overlay.resetCounter();
    overlay.setTotalTasks (1);
    overlay.incCurrentTask();
    EXPECT_DOUBLE_EQ (overlay.getTaskProgress(), 0.0);
    overlay.setTotalTasks (1);
    overlay.incCurrentTask();
    EXPECT_DOUBLE_EQ (overlay.getTaskProgress(), 1.0) << "a new batch counts from its own size";
}

//==============================================================================
TEST (ProgressWindowOnScreen, OverlayShowsRunningJobsDialogAndBar)
{
    orvo::testing::TestModalWindow window;
    window.addToDesktop (0);
    window.setVisible (true);

    ThreadWithQuasiModalProgressWindow::Overlay overlay;
    window.addAndMakeVisible (overlay);
    overlay.setBounds (window.getLocalBounds());

    ThreadWithQuasiModalProgressWindow::Holder holder;
    holder.setOverlay (&overlay);

    auto state = std::make_shared<JobState>();
    new TestJob (holder, state, "Working");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return state->started.load(); }));
    orvo::testing::runMessageLoopFor (150);

    EXPECT_TRUE (overlay.isShowing());
    const auto snapshot = window.createComponentSnapshot (window.getLocalBounds());
    EXPECT_FALSE (orvo::testing::isUniform (snapshot));

    state->release = true;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return state->deleted; }));
    EXPECT_FALSE (overlay.isVisible());
}

} // namespace orvo

namespace orvo
{
namespace
{
    /** The bar's own timer reads the progress on the message thread while the job's thread
        keeps setting it; ThreadSanitizer watches the pair.
    */
    struct ProgressWindowConcurrency  : public ProgressWindowFixture {};
}

TEST_F (ProgressWindowConcurrency, TheBarReadsTheProgressWhileTheJobSetsIt)
{
    auto job = addJob();
    ASSERT_TRUE (runMessageLoopUntil ([&job] { return job->started.load(); }));

    // Long enough for several of the bar's updates and of the dialog's polls.
    const auto end = juce::Time::getMillisecondCounter() + 400;
    runMessageLoopUntil ([end] { return juce::Time::getMillisecondCounter() >= end; });

    job->release = true;
    ASSERT_TRUE (runMessageLoopUntil ([&job] { return job->deleted; }));
    EXPECT_FALSE (holder.isBusy());
}
} // namespace orvo
