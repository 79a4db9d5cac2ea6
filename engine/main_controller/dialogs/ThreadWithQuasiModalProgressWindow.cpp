#include "engine/main_controller/dialogs/ThreadWithQuasiModalProgressWindow.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/dialogs/CooperativeThreadStop.h"
#include "engine/main_controller/dialogs/DialogLookAndFeel.h"

namespace orvo
{

ThreadWithQuasiModalProgressWindow::ThreadWithQuasiModalProgressWindow (const juce::String& title, bool hasProgressBar,
                                                                        bool hasCancelButton, Holder* holderToUse,
                                                                        int timeOutWhenCancelling,
                                                                        const juce::String& cancelButtonText,
                                                                        juce::Component* componentToCentreAround)
    : juce::Thread (threadName),
      timeOutMsWhenCancelling (timeOutWhenCancelling),
      holder (holderToUse)
{
    jassert (holder != nullptr);

    auto laf = DialogLookAndFeel::createForController (dynamic_cast<MainController*> (holder));
    const auto buttonText = cancelButtonText.isEmpty() ? juce::String (defaultCancelButtonText) : cancelButtonText;

    alertWindow.reset (laf->createAlertWindow (title, {}, buttonText, {}, {}, juce::MessageBoxIconType::NoIcon,
                                               hasCancelButton ? 1 : 0, componentToCentreAround));

    alertWindow->setEscapeKeyCancels (false);

    // The look-and-feel gives a single button the escape key as a shortcut; the escape key
    // must not cancel the job.
    for (auto* child : alertWindow->getChildren())
        if (auto* b = dynamic_cast<juce::Button*> (child))
            b->clearShortcuts();

    if (hasProgressBar)
        alertWindow->addProgressBarComponent (progress);

    holder->addThreadToQueue (this);
}

ThreadWithQuasiModalProgressWindow::~ThreadWithQuasiModalProgressWindow()
{
    stopJob();
    alertWindow.reset();
}

void ThreadWithQuasiModalProgressWindow::stopJob()
{
    stopTimer();

    // Never end the job by force: it may hold locks or use the objects it works on.
    stopThreadCooperatively (*this, timeOutMsWhenCancelling);
}

bool ThreadWithQuasiModalProgressWindow::runThread (juce::Thread::Priority threadPriority)
{
    startThread (threadPriority);
    startTimer (pollIntervalMs);
    copyMessageToDialog();

    return ! wasCancelledByUser;
}

void ThreadWithQuasiModalProgressWindow::setStatusMessage (const juce::String& newMessage)
{
    const juce::ScopedLock sl (messageLock);
    message = newMessage;
}

void ThreadWithQuasiModalProgressWindow::copyMessageToDialog()
{
    juce::String text;

    {
        const juce::ScopedLock sl (messageLock);
        text = message;
    }

    alertWindow->setMessage (text);
}

void ThreadWithQuasiModalProgressWindow::copyProgressToBar() noexcept
{
    progress = jobProgress.load();
}

void ThreadWithQuasiModalProgressWindow::timerCallback()
{
    copyProgressToBar();

    if (isThreadRunning())
    {
        copyMessageToDialog();
        return;
    }

    stopTimer();
    stopThreadCooperatively (*this, timeOutMsWhenCancelling);
    wasCancelledByUser = false;

    // The holder deletes this job here.
    threadComplete (false);
}

void ThreadWithQuasiModalProgressWindow::threadComplete (bool)
{
    holder->threadFinished (this);
}

//==============================================================================
ThreadWithQuasiModalProgressWindow::Holder::Holder() = default;

ThreadWithQuasiModalProgressWindow::Holder::~Holder()
{
    cancelPendingUpdate();
    cancelAll();
}

template <typename Callback>
void ThreadWithQuasiModalProgressWindow::Holder::callListeners (Callback&& callback)
{
    // Re-read the size: a listener may remove itself while it is told.
    for (int i = 0; i < listeners.size(); ++i)
        if (auto* l = listeners[i].get())
            callback (*l);
}

void ThreadWithQuasiModalProgressWindow::Holder::addThreadToQueue (ThreadWithQuasiModalProgressWindow* job)
{
    queue.add (job);
    callListeners ([] (Listener& l) { l.taskAdded(); });

    if (queue.size() == 1)
        triggerAsyncUpdate();
}

void ThreadWithQuasiModalProgressWindow::Holder::handleAsyncUpdate()
{
    auto* job = queue.getFirst();

    if (job == nullptr)
        return;

    showNextDialog();
    job->runThread (jobThreadPriority);
}

void ThreadWithQuasiModalProgressWindow::Holder::showNextDialog()
{
    auto* job = queue.getFirst();
    auto* o = getOverlay();

    if (job == nullptr || o == nullptr)
        return;

    o->setTotalTasks (queue.size());
    o->incCurrentTask();

    if (auto* dialog = job->getAlertWindow())
    {
        for (auto* child : dialog->getChildren())
        {
            if (auto* b = dynamic_cast<juce::TextButton*> (child))
            {
                b->addListener (this);
                break;
            }
        }

        o->setDialog (dialog);
    }
}

void ThreadWithQuasiModalProgressWindow::Holder::threadFinished (ThreadWithQuasiModalProgressWindow* job)
{
    // Only the first job runs, so the finished job is the first one.
    jassert (job == queue.getFirst());
    queue.removeObject (job);

    if (! queue.isEmpty())
    {
        callListeners ([] (Listener& l) { l.nextTaskStarted(); });
        triggerAsyncUpdate();
        return;
    }

    callListeners ([] (Listener& l) { l.allTasksFinished(); });
    hideOverlay();
}

void ThreadWithQuasiModalProgressWindow::Holder::cancelAll()
{
    callListeners ([] (Listener& l) { l.allTasksFinished(); });
    hideOverlay();

    // Join every job before deleting it: a job's run() uses members of its subclass, which
    // are gone by the time the base destructor could stop the thread.
    for (auto* job : queue)
        job->stopJob();

    queue.clear (true);
}

void ThreadWithQuasiModalProgressWindow::Holder::hideOverlay()
{
    if (auto* o = getOverlay())
    {
        o->setDialog (nullptr);
        o->resetCounter();
    }
}

void ThreadWithQuasiModalProgressWindow::Holder::buttonClicked (juce::Button*)
{
    cancelAll();
}

void ThreadWithQuasiModalProgressWindow::Holder::setOverlay (juce::Component* newOverlay)
{
    overlay = newOverlay;
}

ThreadWithQuasiModalProgressWindow::Overlay* ThreadWithQuasiModalProgressWindow::Holder::getOverlay() const
{
    return dynamic_cast<Overlay*> (overlay.getComponent());
}

void ThreadWithQuasiModalProgressWindow::Holder::addListener (Listener* l)
{
    listeners.addIfNotAlreadyThere (l);
}

void ThreadWithQuasiModalProgressWindow::Holder::removeListener (Listener* l)
{
    listeners.removeAllInstancesOf (l);
}

//==============================================================================
ThreadWithQuasiModalProgressWindow::Overlay::Overlay (MainController* controller)
    : lookAndFeel (DialogLookAndFeel::createForController (controller)),
      totalProgress (std::make_unique<juce::ProgressBar> (taskProgress))
{
    setLookAndFeel (lookAndFeel.get());
    setVisible (false);
}

ThreadWithQuasiModalProgressWindow::Overlay::~Overlay()
{
    setLookAndFeel (nullptr);
}

void ThreadWithQuasiModalProgressWindow::Overlay::setDialog (juce::Component* dialog)
{
    setVisible (dialog != nullptr);
    currentDialog = dialog;

    if (dialog == nullptr)
        return;

    removeAllChildren();
    addAndMakeVisible (dialog);
    addAndMakeVisible (*totalProgress);
    dialog->toFront (false);
    totalProgress->toFront (false);
    resized();
}

void ThreadWithQuasiModalProgressWindow::Overlay::updateTaskProgress (int count)
{
    taskProgress = totalTasks != 0 ? (double) count / (double) totalTasks : 0.0;
}

void ThreadWithQuasiModalProgressWindow::Overlay::setTotalTasks (int numTasks)
{
    totalTasks = juce::jmax (totalTasks, numTasks);
    updateTaskProgress (currentTask - 1);
}

void ThreadWithQuasiModalProgressWindow::Overlay::incCurrentTask()
{
    updateTaskProgress (currentTask++);
}

void ThreadWithQuasiModalProgressWindow::Overlay::resetCounter()
{
    // The total goes back to 0 as well, so that a later batch of jobs counts from its own size.
    totalTasks = 0;
    currentTask = 0;
    taskProgress = 0.0;
    currentDialog = nullptr;
}

void ThreadWithQuasiModalProgressWindow::Overlay::resized()
{
    auto* dialog = currentDialog.getComponent();

    if (dialog == nullptr)
        return;

    dialog->setCentrePosition (getLocalBounds().getCentre());
    totalProgress->setBounds (dialog->getX(), dialog->getBottom() + barGap, dialog->getWidth(), barHeight);
}

} // namespace orvo
