#include "scripting/objects/ScriptBackgroundTaskViewer.h"

namespace orvo
{
namespace ScriptingObjects
{

ScriptBackgroundTask::TaskViewer::TaskViewer (ScriptBackgroundTask* taskToShow, PooledUIUpdater* updater)
    : SimpleTimer (updater),
      task (taskToShow)
{
    propertyView.setMultiLine (true);
    propertyView.setReadOnly (true);
    propertyView.setCaretVisible (false);

    addAndMakeVisible (propertyView);
    addAndMakeVisible (statusBar);

    setSize (300, 200);
    timerCallback();
}

ScriptBackgroundTask::TaskViewer::~TaskViewer()
{
    stop();
}

void ScriptBackgroundTask::TaskViewer::timerCallback()
{
    auto* t = task.get();

    if (t == nullptr)
    {
        shownStatus = "Task deleted";
        statusBar.setTextToDisplay (shownStatus);
        return;
    }

    shownProgress = t->getProgress();
    shownStatus = t->getStatusMessage();
    statusBar.setTextToDisplay (shownStatus);

    juce::String text;

    for (const auto& p : t->getProperties())
        text << p.name.toString() << ": " << p.value.toString() << "\n";

    if (text != propertyView.getText())
        propertyView.setText (text, juce::dontSendNotification);
}

void ScriptBackgroundTask::TaskViewer::resized()
{
    auto area = getLocalBounds();
    statusBar.setBounds (area.removeFromBottom (juce::jmin (statusHeight, area.getHeight())));
    propertyView.setBounds (area);
}

} // namespace ScriptingObjects
} // namespace orvo
