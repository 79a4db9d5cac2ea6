#pragma once

#include "ui/multipage/State.h"
#include "ui/multipage/elements/Action.h"

namespace orvo::multipage::factory
{

/** An action whose work runs on the state's job thread while the page shows a label, a
    progress bar with the job's status, a retry button after a failure and a stop button while
    it runs. Elements with the same ID share one job, so a page that is built again shows the
    job as it is. Each task type supplies the job's task function.
*/
class BackgroundTask  : public Action
{
public:
    /** The job of a task element; it outlives the element in the state's queues. */
    class WaitJob  : public State::Job
    {
    public:
        using TaskFunction = std::function<juce::Result (WaitJob&)>;

        WaitJob (State& owner, const juce::var& elementInfo)   : Job (owner, elementInfo) {}

        /** Called on the job thread: the start-up check, the task function, then success or abort. */
        juce::Result run() override;

        /** Marks the job failed, logs the message and shows it on the task's element. */
        juce::Result abort (const juce::String& errorMessage);

        /** The Source text with state values substituted, as an address when it looks like one. */
        juce::URL getSourceURL() const;

        /** The property's text with state values substituted, when it is an absolute path. */
        juce::File getFileFromProperty (const juce::Identifier& id) const;

        /** The text with "$name" state values substituted. */
        juce::String evaluate (const juce::String& text) const;

        /** The task element showing this job in the state's first dialog, or null. Message thread only. */
        BackgroundTask* findTask() const;

        bool shouldExit() const;

        /** Sets a value of the global state, which the message thread reads and writes, while
            that thread is held.
        */
        void writeGlobalValue (const juce::Identifier& id, const juce::var& value);

        /** Waits on the job thread (or sleeps when called elsewhere). */
        void wait (int milliseconds) const;

        /** The 30 steps of 50 ms a task runs when it has nothing to do. */
        juce::Result simulate (const juce::String& status);

        std::atomic<bool> failed { false };
        TaskFunction taskFunction;
    };

    BackgroundTask (Dialog& rootDialog, int width, const juce::var& infoObject);
    ~BackgroundTask() override;

    void postInit() override;
    bool waitsForJob() const override;
    juce::Result checkGlobalState (const juce::var& globalState) override;
    void setActive (bool shouldBeActive) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    WaitJob& getJob() noexcept   { return *job; }
    bool isFinished() const noexcept   { return finished; }
    void setFinished (bool isFinished) noexcept   { finished = isFinished; }

    juce::ProgressBar& getProgressBar() noexcept   { return *progressBar; }
    juce::Button& getRetryButton() noexcept   { return retryButton; }
    juce::Button& getStopButton() noexcept    { return stopButton; }

    /** Puts the failed job at the front of the queue again. */
    void retry();

    /** Stops the job thread and ends the job as cancelled. */
    void stop();

    void showButtons (bool showRetry, bool showStop);

protected:
    juce::ReferenceCountedObjectPtr<WaitJob> job;

private:
    bool active = true;
    juce::String labelText;
    FlexboxComponent::SimpleTextDisplay* label = nullptr;
    std::unique_ptr<juce::ProgressBar> progressBar;

    struct ProgressCopier  : public juce::Timer
    {
        void timerCallback() override   { if (onTimer) onTimer(); }
        std::function<void()> onTimer;
    };

    static constexpr int progressCopyIntervalMs = 30;
    double displayedProgress = 0.0;
    ProgressCopier progressCopier;
    OrvoShapeButton retryButton, stopButton;
    bool finished = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (BackgroundTask)
};

//==============================================================================
/** Calls a script function or a bound native callback and stores its result under the ID. */
class LambdaTask  : public BackgroundTask
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("LambdaTask"); return id; }

    LambdaTask (Dialog& rootDialog, int width, const juce::var& infoObject);
    juce::String getDescription() const override   { return "Lambda Task"; }
};

/** Runs the Code text as a command line and fails with its output on a non-zero exit code. */
class CommandLineTask  : public BackgroundTask
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("CommandLineTask"); return id; }

    CommandLineTask (Dialog& rootDialog, int width, const juce::var& infoObject);
    juce::String getDescription() const override   { return "CommandLineTask"; }
};

/** Runs its child actions in order on one job; a failing child task ends the sequence. */
class CoallascatedTask  : public BackgroundTask
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("CoallascatedTask"); return id; }

    CoallascatedTask (Dialog& rootDialog, int width, const juce::var& infoObject);
    ~CoallascatedTask() override;

    juce::String getDescription() const override   { return "CoallascatedTask"; }

private:
    juce::Result runChildren (WaitJob& j);

    juce::OwnedArray<Dialog::PageBase> children;
    juce::Array<Action*> childActions;
};

/** Counts through its steps, and fails at one of them when asked: a stand-in for a download. */
class DummyWait  : public BackgroundTask
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("DummyWait"); return id; }

    DummyWait (Dialog& rootDialog, int width, const juce::var& infoObject);
    juce::String getDescription() const override   { return "Dummy Wait"; }

    static constexpr const char* lostConnectionMessage =
        "**Lost connection**.  \nPlease ensure that your internet connection is stable and click the retry button to resume the download process.";
};

} // namespace orvo::multipage::factory
