/*
 * Tests background tasks, whose work runs as a job on another thread while the element shows
 * progress, stop and retry. A test starts a task by making it, by perform for OnCall or by check
 * for OnSubmit, then waits with waitForJobs before it reads the job, the log or the state. Jobs
 * are found by ID, so elements can share one. Callbacks bound to the state refer to local
 * variables of the test and are replaced before those go out of scope.
 */
#include "ui/multipage/elements/BackgroundTask.h"

#include "ui/multipage/PropertyIds.h"
#include "TaskFixture.h"

namespace orvo::multipage::factory
{

using testing::TaskFixture;

// Numbers of a stored description far past an int convert without undefined behaviour: a wait
// time below the shortest gives the default wait, a fail index past the steps never fails.
TEST (BackgroundTasks, NumbersPastTheIntRangeNeitherFailNorStallADummyWait)
{
    TaskFixture f;
    auto& task = f.make<DummyWait> (R"({"Type": "DummyWait", "ID": "wait", "NumTodo": 3, "WaitTime": -1e20, "FailIndex": 1e20, "EventTrigger": "OnCall"})");

    task.perform();
    ASSERT_TRUE (f.waitForJobs());
    EXPECT_FALSE (task.getJob().failed);
}

TEST (BackgroundTasks, AFailedStepShowsRetryAndRetryRunsItAgainFromTheStart)
{
    TaskFixture f;
    // The job has 8 steps and fails at index 5, so it stops partway. OnCall leaves the start to
    // the test.
    auto& task = f.make<DummyWait> (R"({"Type": "DummyWait", "ID": "wait", "NumTodo": 8, "WaitTime": 5, "FailIndex": 5, "EventTrigger": "OnCall"})");

    task.perform();
    ASSERT_TRUE (f.waitForJobs());

    EXPECT_TRUE (task.getJob().failed);
    EXPECT_TRUE (f.logContains (juce::String ("ERROR: ") + DummyWait::lostConnectionMessage));
    EXPECT_TRUE (task.getRetryButton().isVisible());
    EXPECT_FALSE (task.getStopButton().isVisible());
    EXPECT_EQ (f.dialog.getCurrentErrorElement(), &task);
    ASSERT_NE (task.getModalHelp(), nullptr);

    // Retried, it fails again at the same step, so it started from step 0.
    const auto progressAtFailure = task.getJob().getProgress();
    task.retry();
    // Retry clears the error at once, before the new run has ended; the second failure is awaited
    // only after this.
    EXPECT_EQ (f.dialog.getCurrentErrorElement(), nullptr);
    ASSERT_TRUE (f.waitForJobs());
    EXPECT_TRUE (task.getJob().failed);
    EXPECT_DOUBLE_EQ (task.getJob().getProgress(), progressAtFailure);
}

TEST (BackgroundTasks, TwoElementsWithOneIdShareAFinishedJob)
{
    TaskFixture f;
    int calls = 0;
    // The returned count is stored in the state under the ID of the task, which is why "counted"
    // reads 1 below.
    f.state->bindCallback ("count", [&] (const juce::var::NativeFunctionArgs&) { return ++calls; });

    auto& first = f.make<LambdaTask> (R"({"Type": "LambdaTask", "ID": "counted", "Function": "count"})");
    ASSERT_TRUE (f.waitForJobs());
    EXPECT_TRUE (first.isFinished());
    EXPECT_EQ ((int) f.global ("counted"), 1);

    auto& second = f.make<LambdaTask> (R"({"Type": "LambdaTask", "ID": "counted", "Function": "count"})");
    // The second element gets the very same job by its ID and finds it finished, so the callback
    // is not called again and the count stays 1.
    EXPECT_EQ (&second.getJob(), &first.getJob());
    EXPECT_TRUE (second.isFinished());
    ASSERT_TRUE (f.waitForJobs());
    EXPECT_EQ (calls, 1);
    f.state->bindCallback ("count", {});
}

TEST (BackgroundTasks, ALambdaReturningUndefinedStoresNothing)
{
    TaskFixture f;
    f.state->bindCallback ("quiet", [] (const juce::var::NativeFunctionArgs&) { return juce::var::undefined(); });

    f.make<LambdaTask> (R"({"Type": "LambdaTask", "ID": "result", "Function": "quiet"})");
    ASSERT_TRUE (f.waitForJobs());
    // The key itself must be missing; a stored empty value would make hasProperty true.
    EXPECT_FALSE (f.state->getGlobalState().hasProperty ("result"));
    f.state->bindCallback ("quiet", {});
}

TEST (BackgroundTasks, ACommandLineFailsWithItsOutputOnANonZeroExitCode)
{
    TaskFixture f;
    // The exit code 1 marks the failure, and what the command printed becomes the error message.
    auto& failing = f.make<CommandLineTask> (R"({"Type": "CommandLineTask", "ID": "c", "Code": "sh -c 'echo broken; exit 1'", "EventTrigger": "OnCall"})");
    failing.perform();
    ASSERT_TRUE (f.waitForJobs());
    EXPECT_TRUE (failing.getJob().failed);
    EXPECT_TRUE (f.logContains ("ERROR: broken"));

    // Without a Code property the task gets an empty one, and running it is an error instead of a
    // silent success.
    auto& empty = f.make<CommandLineTask> (R"({"Type": "CommandLineTask", "ID": "e"})");
    ASSERT_TRUE (f.waitForJobs());
    EXPECT_EQ (empty.getInfoObject()[PropertyId::Code].toString(), "");
    EXPECT_TRUE (f.logContains ("ERROR: Command is empty"));
}

TEST (BackgroundTasks, ASequenceStopsAtTheFirstFailingChildTask)
{
    TaskFixture f;
    juce::StringArray calls;
    f.state->bindCallback ("one", [&] (const juce::var::NativeFunctionArgs&) { calls.add ("one"); return juce::var(); });
    f.state->bindCallback ("three", [&] (const juce::var::NativeFunctionArgs&) { calls.add ("three"); return juce::var(); });

    // "a" calls its function, "b" fails at index 1 of its 4 steps, and so "c" is not reached. The
    // text element is no action, yet it may stand among the children.
    auto& sequence = f.make<CoallascatedTask> (R"({"Type": "CoallascatedTask", "ID": "all", "Children": [
        {"Type": "LambdaTask", "ID": "a", "Function": "one"},
        {"Type": "DummyWait", "ID": "b", "NumTodo": 4, "WaitTime": 5, "FailIndex": 1},
        {"Type": "SimpleText", "Text": "not an action"},
        {"Type": "LambdaTask", "ID": "c", "Function": "three"}]})");

    ASSERT_TRUE (f.waitForJobs());
    EXPECT_EQ (calls, juce::StringArray ({ "one" }));
    EXPECT_TRUE (sequence.getJob().failed);
    EXPECT_TRUE (f.logContains ("Lost connection"));
    // Compares pointers: job and element share one info object, so a change made through either is
    // seen by both.
    EXPECT_EQ (sequence.getJob().getInfo().getDynamicObject(), sequence.getInfoObject().getDynamicObject());

    f.state->bindCallback ("one", {});
    f.state->bindCallback ("three", {});
}

TEST (BackgroundTasks, ASequenceDestroyedWhileRunningRunsNoMoreOfItsChildren)
{
    TaskFixture f;
    // Atomic because the job thread and the test thread both use them.
    std::atomic<bool> started { false }, release { false };
    std::atomic<int> laterCalls { 0 };

    // Holds the job thread inside the first child until released or asked to stop.
    f.state->bindCallback ("hold", [&] (const juce::var::NativeFunctionArgs&)
    {
        started = true;

        // The exit check lets a stop request end this loop. Without it, destroying the element
        // could wait for the job while the job waits for a release that comes only afterwards.
        while (! release && ! juce::Thread::currentThreadShouldExit())
            juce::Thread::sleep (2);

        return juce::var();
    });

    f.state->bindCallback ("later", [&] (const juce::var::NativeFunctionArgs&) { ++laterCalls; return juce::var(); });

    f.make<CoallascatedTask> (R"({"Type": "CoallascatedTask", "ID": "seq", "Children": [
        {"Type": "LambdaTask", "ID": "first", "Function": "hold"},
        {"Type": "LambdaTask", "ID": "second", "Function": "later"}]})");

    // Waits up to 2.5 seconds and keeps messages running meanwhile, so the elements are cleared
    // only once the job is really inside the first child.
    for (int i = 0; i < 500 && ! started; ++i)
        testing::runMessages (5);

    ASSERT_TRUE (started.load());

    // The element (and the children the job walks) goes while the job is inside it.
    f.elements.clear();
    // Set only after the elements are gone, so the first child cannot end normally and let the
    // second start beforehand.
    release = true;
    f.waitForJobs();

    EXPECT_EQ (laterCalls.load(), 0);
    EXPECT_FALSE (f.logContains ("Perform child action second"));

    f.state->bindCallback ("hold", {});
    f.state->bindCallback ("later", {});
}

TEST (BackgroundTasks, AnOnSubmitTaskKeepsThePageUntilItHasFinished)
{
    TaskFixture f (R"({"off": false})");
    auto& waiting = f.make<DummyWait> (R"({"Type": "DummyWait", "ID": "w", "NumTodo": 3, "WaitTime": 5, "EventTrigger": "OnSubmit"})");
    // The task waits from the start, before check has run it. The ok result of check does not mean
    // that the work is done; waitsForJob tells that and turns false with the end of the job.
    EXPECT_TRUE (waiting.waitsForJob());
    EXPECT_TRUE (waiting.check (f.state->getGlobalState()).wasOk());
    ASSERT_TRUE (f.waitForJobs());
    EXPECT_FALSE (waiting.waitsForJob());

    // The state holds false under the ID "off", so the task is inactive: it does not hold the page
    // although its job has not run, and its bar is disabled.
    auto& inactive = f.make<DummyWait> (R"({"Type": "DummyWait", "ID": "off", "EventTrigger": "OnSubmit"})");
    inactive.check (f.state->getGlobalState());
    EXPECT_FALSE (inactive.waitsForJob());
    EXPECT_FALSE (inactive.getProgressBar().isEnabled());
}

TEST (BackgroundTasks, StopEndsARunningJobAsCancelled)
{
    TaskFixture f;
    // 1000 steps of 20 ms take about 20 seconds, so the stop below arrives long before a normal
    // end.
    auto& task = f.make<DummyWait> (R"({"Type": "DummyWait", "ID": "long", "NumTodo": 1000, "WaitTime": 20})");

    // The visible stop button tells that the job is running. The loop gives it about one second
    // and dispatches messages so that the button can be updated.
    for (int i = 0; i < 100 && ! task.getStopButton().isVisible(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    ASSERT_TRUE (task.getStopButton().isVisible());
    task.stop();
    f.waitForJobs();

    EXPECT_TRUE (task.getJob().failed);
    EXPECT_TRUE (f.logContains ("ERROR: This action was cancelled by the user"));
    EXPECT_TRUE (task.getRetryButton().isVisible());

    // The popup tells why, not the task's own end at the stop request.
    ASSERT_NE (task.getModalHelp(), nullptr);
    EXPECT_EQ (task.getModalHelp()->display.renderer.getCurrentText (true), "This action was cancelled by the user");
}

TEST (BackgroundTasks, PaintTheirLabelAndStatusIntoAnImage)
{
    TaskFixture f;
    auto& task = f.make<DummyWait> (R"({"Type": "DummyWait", "ID": "p", "Text": "Installing", "EmptyText": "Waiting", "EventTrigger": "OnCall"})");
    // Loads the style before the layout and the painting that follow. The task is not performed,
    // so it is drawn in its idle state.
    f.dialog.loadStyleFromPositionInfo();
    task.setBounds (0, 0, 400, 40);
    task.resized();

    // The image starts out fully transparent, so a single pixel with some alpha proves that
    // something was painted; the loops below end at the first one.
    juce::Image image (juce::Image::ARGB, 400, 40, true);
    juce::Graphics g (image);
    task.paintEntireComponent (g, false);

    EXPECT_GT (task.getProgressBar().getWidth(), 0);

    bool anyPixel = false;

    for (int x = 0; x < 400 && ! anyPixel; ++x)
        for (int y = 0; y < 40 && ! anyPixel; ++y)
            anyPixel = image.getPixelAt (x, y).getAlpha() > 0;

    EXPECT_TRUE (anyPixel);
}

} // namespace orvo::multipage::factory
