/*
 * Checks the popup that shows a background task: its layout, the properties, status and progress
 * it displays, and what it reports once the task is gone. The fixture builds an engine and a task,
 * and makeViewer() gets the popup from the task through a faked double click. The tests call
 * timerCallback() themselves to refresh the viewer, and only the painting test runs the message
 * loop, because the progress bar moves over time.
 */
#include "scripting/objects/ScriptBackgroundTaskViewer.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace task_viewer_tests
{

using ScriptingObjects::ScriptBackgroundTask;

struct ViewerFixture  : public ScriptEngineOwner
{
    MainController* getMainControllerForScripts() override     { return &instrument; }

    /** The debugger's popup for the task, as a double click on a dummy row makes it. */
    std::unique_ptr<ScriptBackgroundTask::TaskViewer> makeViewer()
    {
        // The 2 near the end is the click count that makes this a double click.
        const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                      &dummy, &dummy, juce::Time(), {}, juce::Time(), 2, false);
        auto* c = task->createPopupComponent (click, &dummy);
        return std::unique_ptr<ScriptBackgroundTask::TaskViewer> (dynamic_cast<ScriptBackgroundTask::TaskViewer*> (c));
    }

    // Members are built in this order and destroyed in reverse: the task takes the engine, and the
    // engine takes this fixture, whose controller is the instrument.
    testing::TestInstrumentProcessor instrument;
    OrvoJavascriptEngine engine { this };
    juce::ReferenceCountedObjectPtr<ScriptBackgroundTask> task { new ScriptBackgroundTask (this, &engine, "Viewed") };
    juce::Component dummy;
};

TEST (ScriptBackgroundTaskViewer, TheStatusStripTakesTheBottom24PixelsOrTheWholeHeight)
{
    ViewerFixture f;
    auto viewer = f.makeViewer();
    ASSERT_NE (viewer, nullptr);

    struct Case { int height; juce::Rectangle<int> strip, properties; };
    // At height 200 the strip starts at 200 - 24 = 176. At height 10 it shrinks to 10 and leaves
    // the properties no height.
    const Case cases[] = {
        { 200, { 0, 176, 300, 24 }, { 0, 0, 300, 176 } },
        { 24, { 0, 0, 300, 24 }, { 0, 0, 300, 0 } },
        { 10, { 0, 0, 300, 10 }, { 0, 0, 300, 0 } },
    };

    for (const auto& c : cases)
    {
        viewer->setSize (300, c.height);
        EXPECT_EQ (viewer->getStatusBar().getBounds(), c.strip) << c.height;
        EXPECT_EQ (viewer->getPropertyView().getBounds(), c.properties) << c.height;
    }
}

TEST (ScriptBackgroundTaskViewer, ShowsTheTasksPropertiesAndProgress)
{
    ViewerFixture f;
    f.task->setProperty ("answer", 42);
    f.task->setStatusMessage ("Halfway");

    auto paintStripAt = [&] (double progress)
    {
        f.task->setProgress (progress);
        auto viewer = f.makeViewer();
        viewer->setSize (200, 60);

        // The bar eases towards the value on its own timer.
        testing::runMessageLoopFor (400);
        viewer->timerCallback();

        EXPECT_TRUE (viewer->getPropertyView().getText().contains ("answer: 42"));
        EXPECT_EQ (viewer->getShownStatus(), "Halfway");

        juce::Image image (juce::Image::ARGB, 200, 60, true);
        juce::Graphics g (image);
        viewer->paintEntireComponent (g, true);
        // Samples x = 170 of 200, which progress 0.0 leaves empty and 1.0 covers, halfway up the
        // status strip.
        return image.getPixelAt (170, 60 - ScriptBackgroundTask::TaskViewer::statusHeight / 2);
    };

    const auto empty = paintStripAt (0.0);
    const auto full = paintStripAt (1.0);
    EXPECT_NE (empty.getARGB(), full.getARGB()) << "the bar's far end fills with the progress";
}

TEST (ScriptBackgroundTaskViewer, AViewerOutlivingItsTaskSaysSo)
{
    ViewerFixture f;
    auto viewer = f.makeViewer();
    ASSERT_NE (viewer, nullptr);
    EXPECT_EQ (viewer->getShownStatus(), "");

    // This must delete the task, so the viewer may not hold a counted reference of its own.
    f.task = nullptr;
    viewer->timerCallback();
    EXPECT_EQ (viewer->getShownStatus(), "Task deleted");
}

} // namespace task_viewer_tests
} // namespace orvo
