#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace orvo
{

class MainController;

/** The base of a background job that shows its progress inside the instrument's window.

    A job queues itself with its Holder (the main controller) when it is constructed and is
    owned by it from then on: create it with new and let it go. The holder runs the queued
    jobs one after another, each on its own thread, and shows the running job's dialog on its
    Overlay. run() reports through setProgress() and setStatusMessage() and must poll
    threadShouldExit().
*/
class ThreadWithQuasiModalProgressWindow  : public juce::Thread,
                                            private juce::Timer
{
public:
    class Holder;
    class Overlay;

    static constexpr const char* threadName = "ThreadWithQuasiModalProgressWindow";
    static constexpr const char* defaultCancelButtonText = "Cancel";

    /** The interval at which the dialog takes over the status text and checks for the end. */
    static constexpr int pollIntervalMs = 100;
    static constexpr int defaultTimeOutMsWhenCancelling = 10000;

    /** Builds the dialog and queues the job with the holder, which takes ownership. */
    ThreadWithQuasiModalProgressWindow (const juce::String& title, bool hasProgressBar, bool hasCancelButton,
                                        Holder* holder,
                                        int timeOutMsWhenCancelling = defaultTimeOutMsWhenCancelling,
                                        const juce::String& cancelButtonText = {},
                                        juce::Component* componentToCentreAround = nullptr);

    /** Asks a running job to exit and joins it, then deletes the dialog. */
    ~ThreadWithQuasiModalProgressWindow() override;

    //==============================================================================
    /** Starts the job's thread and the dialog's updates; true unless the user cancelled. */
    bool runThread (juce::Thread::Priority threadPriority = juce::Thread::Priority::normal);

    /** Called from the job's thread; the dialog's bar shows it at its next update. */
    void setProgress (double newProgress) noexcept      { jobProgress.store (newProgress); }

    /** Called from the job's thread. */
    void setStatusMessage (const juce::String& newMessage);

    juce::AlertWindow* getAlertWindow() const noexcept  { return alertWindow.get(); }

    /** Called on the message thread once the job's thread has ended; tells the holder, which
        deletes the job.
    */
    virtual void threadComplete (bool userPressedCancel);

private:
    void timerCallback() override;
    void copyMessageToDialog();
    void copyProgressToBar() noexcept;

    /** Asks the job's thread to exit and joins it; done before the job is deleted, so that
        run() never outlives the object it belongs to.
    */
    void stopJob();

    // The job's thread writes the atomic; the bar reads its own double on the message thread,
    // which the dialog's updates copy the atomic into.
    std::atomic<double> jobProgress { 0.0 };
    double progress = 0.0;
    std::unique_ptr<juce::AlertWindow> alertWindow;
    juce::String message;
    juce::CriticalSection messageLock;
    const int timeOutMsWhenCancelling;
    bool wasCancelledByUser = false;
    Holder* const holder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThreadWithQuasiModalProgressWindow)
};

//==============================================================================
/** Queues background jobs and runs them one after another; the main controller is one.

    Pressing a running job's cancel button deletes every queued job.
*/
class ThreadWithQuasiModalProgressWindow::Holder  : public juce::Button::Listener,
                                                    private juce::AsyncUpdater
{
public:
    /** Hears about the queue; held by weak reference. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void taskAdded() {}
        virtual void nextTaskStarted() {}
        virtual void allTasksFinished() {}

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    /** The priority of every job's thread. */
    static constexpr auto jobThreadPriority = juce::Thread::Priority::normal;

    Holder();

    /** Deletes every queued job (see cancelAll()). */
    ~Holder() override;

    //==============================================================================
    /** Takes ownership of a job and starts it when nothing else runs. */
    void addThreadToQueue (ThreadWithQuasiModalProgressWindow* job);

    /** Deletes the finished first job and starts the next one. */
    void threadFinished (ThreadWithQuasiModalProgressWindow* job);

    /** Deletes every queued job and hides the overlay's dialog. */
    void cancelAll();

    /** Shows the first job's dialog on the overlay and advances the task counter. */
    void showNextDialog();

    /** The editor's overlay; held by weak reference. */
    void setOverlay (juce::Component* newOverlay);
    Overlay* getOverlay() const;

    bool isBusy() const noexcept                { return ! queue.isEmpty(); }

    void addListener (Listener* l);
    void removeListener (Listener* l);

    /** The running job's cancel button. */
    void buttonClicked (juce::Button*) override;

private:
    void handleAsyncUpdate() override;

    template <typename Callback>
    void callListeners (Callback&& callback);

    void hideOverlay();

    juce::OwnedArray<ThreadWithQuasiModalProgressWindow> queue;
    juce::Component::SafePointer<juce::Component> overlay;
    juce::Array<juce::WeakReference<Listener>> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Holder)
};

//==============================================================================
/** The component over the editor's content that shows the running job's dialog, with a bar
    below it that counts the queued jobs. Hidden while no dialog is shown.
*/
class ThreadWithQuasiModalProgressWindow::Overlay  : public juce::Component
{
public:
    static constexpr int barGap = 20;
    static constexpr int barHeight = 24;

    /** The controller chooses the look-and-feel of the dialogs shown here. */
    explicit Overlay (MainController* controller = nullptr);
    ~Overlay() override;

    /** Shows a dialog (made visible) or, with null, hides the overlay. */
    void setDialog (juce::Component* dialog);

    void setTotalTasks (int numTasks);
    void incCurrentTask();

    /** Sets the counters and the bar back to 0 and forgets the dialog. */
    void resetCounter();

    double getTaskProgress() const noexcept     { return taskProgress; }

    void resized() override;
    void paint (juce::Graphics&) override {}

private:
    void updateTaskProgress (int count);

    juce::Component::SafePointer<juce::Component> currentDialog;
    std::unique_ptr<juce::LookAndFeel> lookAndFeel;
    double taskProgress = 0.0;
    std::unique_ptr<juce::ProgressBar> totalProgress;
    int totalTasks = 0;
    int currentTask = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Overlay)
};

} // namespace orvo
