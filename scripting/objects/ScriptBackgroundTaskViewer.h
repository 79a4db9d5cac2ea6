#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "scripting/objects/ScriptBackgroundTask.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{
namespace ScriptingObjects
{

/** What the debugger shows for a background task: the task's properties, one "name: value"
    line each, above a status strip with the status message on the progress bar. It polls the
    task at the pooled updater's ticks and shows "Task deleted" once the task is gone.
*/
class ScriptBackgroundTask::TaskViewer  : public juce::Component,
                                          public PooledUIUpdater::SimpleTimer
{
public:
    /** The height of the status strip; a smaller viewer gives it all its height. */
    static constexpr int statusHeight = 24;

    TaskViewer (ScriptBackgroundTask* task, PooledUIUpdater* updater);
    ~TaskViewer() override;

    /** Reads the task once more. */
    void timerCallback() override;

    void resized() override;

    juce::ProgressBar& getStatusBar() noexcept          { return statusBar; }
    juce::TextEditor& getPropertyView() noexcept        { return propertyView; }

    /** The text on the progress bar. */
    const juce::String& getShownStatus() const noexcept { return shownStatus; }

private:
    juce::WeakReference<ScriptBackgroundTask> task;
    double shownProgress = 0.0;
    juce::String shownStatus;
    juce::ProgressBar statusBar { shownProgress };
    juce::TextEditor propertyView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TaskViewer)
};

} // namespace ScriptingObjects
} // namespace orvo
