#pragma once

#include "engine/main_controller/dialogs/QuasiModalComponent.h"
#include "engine/markdown/MarkdownHelpButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace orvo
{

class MainController;

/** The base of the tool dialogs that run one long job, such as installing sample archives.

    A subclass adds its own controls, then calls addBasicComponents() for the status line, the
    progress bar, "OK" and "Cancel". "OK" checks checkConditionsBeforeStartingThread() and runs
    run() on a LoadingThread (or directly, for a synchronous dialog); when run() has returned,
    threadFinished() runs on the message thread and the dialog closes itself. The dialog is
    shown quasi-modally over the instrument's window or on the desktop.

    run() must poll threadShouldExit(). A subclass whose run() uses the subclass's own members
    calls stopThread() in its destructor, before those members are gone.
*/
class DialogWindowWithBackgroundThread  : public juce::AlertWindow,
                                          public juce::Button::Listener,
                                          public QuasiModalComponent,
                                          private juce::AsyncUpdater
{
public:
    class LoadingThread;
    class AdditionalRow;

    using LogFunction = std::function<void (const juce::String&)>;

    static constexpr int defaultTimeoutMs = 6000;
    static constexpr juce::uint32 backgroundColour = 0xff222222;

    /** Inside a plug-in host the dialog gives up the keyboard focus this long after it opens. */
    static constexpr int focusReleaseDelayMs = 200;

    static constexpr const char* okButtonName = "OK";
    static constexpr const char* cancelButtonName = "Cancel";
    static constexpr const char* statusEditorName = "state";
    static constexpr const char* statusLabel = "Status";

    /** The controller, when given, chooses the dialog's look-and-feel. */
    explicit DialogWindowWithBackgroundThread (const juce::String& title, bool synchronous = false,
                                               MainController* controller = nullptr);

    /** A job still running is asked to exit and joined. */
    ~DialogWindowWithBackgroundThread() override;

    //==============================================================================
    /** The job: runs on the dialog's thread, or on the message thread when synchronous. */
    virtual void run() = 0;

    /** Runs on the message thread after run() has returned (unless the job was cancelled). */
    virtual void threadFinished() = 0;

    /** Called for every button other than "OK" and "Cancel". */
    virtual void resultButtonClicked (const juce::String& /*buttonName*/) {}

    /** A false result keeps the dialog open after "OK" without starting the job. */
    virtual bool checkConditionsBeforeStartingThread()      { return true; }

    //==============================================================================
    /** Adds the status line, the progress bar and the buttons below the subclass's controls. */
    void addBasicComponents (bool addOkButton = true);

    /** Shows a text in the status line and passes it to the log function; callable from any
        thread, and from the job's helper threads (also after the job has ended, while the
        dialog exists). Dropped when the job is being stopped.
    */
    void showStatusMessage (const juce::String& message);

    /** The job's cancellation signal; false while no thread exists. */
    bool threadShouldExit() const;

    void setProgress (double newProgress) noexcept      { progress = newProgress; }
    double& getProgressCounter() noexcept               { return progress; }

    void setTimeoutMs (int newTimeoutMs) noexcept       { timeoutMs = newTimeoutMs; }
    juce::Thread* getCurrentThread() const noexcept;

    /** Lets the job's thread sleep on its event for at most the given time. */
    void wait (int milliseconds);

    /** Stops a previous job and starts run() on a new thread. */
    void runThread();

    /** Runs the job and its finishing step on the calling thread, then optionally closes. */
    void runSynchronous (bool deleteAfterwards = true);

    /** Asks the job to exit, waits for it and deletes its thread. */
    void stopThread();

    /** Asks the job to exit without waiting; its finishing step is then skipped. */
    void cancelThread();

    void setDestroyWhenFinished (bool shouldBeDestroyed) noexcept  { destroyWhenFinished = shouldBeDestroyed; }

    /** The function that receives every status text; jobs and libraries that take a logging
        callback are given it.
    */
    void setLogFunction (LogFunction newLogFunction)    { logFunction = std::move (newLogFunction); }
    const LogFunction& getLogFunction() const noexcept  { return logFunction; }

    /** Called after threadFinished(), before the dialog closes. */
    void setAdditionalFinishCallback (std::function<void()> f)  { additionalFinishCallback = std::move (f); }

    //==============================================================================
    void buttonClicked (juce::Button* button) override;

    float getDesktopScaleFactor() const override;

private:
    void handleAsyncUpdate() override;
    void startNewThread();
    void joinAndDeleteThread();
    juce::TextButton* findButton (const juce::String& name) const;

    double progress = 0.0;
    bool destroyWhenFinished = true;
    const bool synchronous;
    int timeoutMs = defaultTimeoutMs;
    std::unique_ptr<LoadingThread> thread;

    // A status line from a job's helper listens to the job's thread: an ended job's thread is
    // kept until the dialog goes, as a helper may still report. Guards thread for those readers.
    std::vector<std::unique_ptr<LoadingThread>> endedThreads;
    juce::CriticalSection threadLock;

    bool cancelled = false;
    std::atomic<bool> isLogging { false };
    LogFunction logFunction;
    std::function<void()> additionalFinishCallback;
    std::unique_ptr<juce::LookAndFeel> lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialogWindowWithBackgroundThread)
};

//==============================================================================
/** The thread that runs a dialog's job and then schedules its finishing step. */
class DialogWindowWithBackgroundThread::LoadingThread  : public juce::Thread
{
public:
    explicit LoadingThread (DialogWindowWithBackgroundThread& dialogToRun);

    void run() override;

private:
    DialogWindowWithBackgroundThread& dialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoadingThread)
};

//==============================================================================
/** A row of extra controls for a dialog, each in a column with an optional label and help.

    The subclass adds the row to its dialog as a custom component and sets its height;
    columns share the width left by those with a fixed width. Button clicks go to the dialog.
*/
class DialogWindowWithBackgroundThread::AdditionalRow  : public juce::Component,
                                                         public juce::Button::Listener
{
public:
    class Column;

    static constexpr int columnGap = 10;

    explicit AdditionalRow (DialogWindowWithBackgroundThread* parentDialog);
    ~AdditionalRow() override;

    /** A combo box with the items as ids 1, 2, ...; the first one is selected. */
    void addComboBox (const juce::String& name, const juce::StringArray& items,
                      const juce::String& label, int width = 0);

    void addButton (const juce::String& name, const juce::KeyPress& shortcut = {}, int width = 0);

    void addTextEditor (const juce::String& name, const juce::String& text,
                        const juce::String& label, int width = 0);

    /** Takes ownership of the component; a width of 0 or less shares the free space. */
    void addCustomComponent (juce::Component* component, const juce::String& label = {}, int width = 0);

    /** Gives the help button of the last column a text and shows it. */
    void setInfoTextForLastComponent (const juce::String& markdownText);

    /** Every column's help button takes the style. */
    void setStyleDataForMarkdownHelp (const MarkdownStyleData& style);

    /** The help button of the column, or null (a column without label has none). */
    MarkdownHelpButton* getHelpButton (int columnIndex) const;

    void buttonClicked (juce::Button* button) override;
    void resized() override;

private:
    juce::Component::SafePointer<DialogWindowWithBackgroundThread> parent;
    juce::OwnedArray<Column> columns;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdditionalRow)
};

} // namespace orvo
