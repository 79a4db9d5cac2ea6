#pragma once

#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "language/interpreter/WeakCallbackHolder.h"

#include <atomic>
#include <memory>

namespace orvo
{
namespace ScriptingObjects
{

/** A worker thread of a script ("BackgroundTask", made by Engine.createBackgroundTask()): it
    runs a script function or a child process away from the script and audio threads and
    publishes a status message, a progress value and named properties for other scripts.

    The finish callback hears (false, false) when a run starts and (true, wasCancelled) when it
    ends, as callback jobs of the script thread pool. A task that has run keeps itself alive
    until its script engine goes (a recompile, the processor's or the instrument's end); then
    its run is asked to stop and waited for before the engine's scopes go.
*/
class ScriptBackgroundTask  : public ConstScriptingObject,
                              public juce::Thread,
                              private OrvoJavascriptEngine::ShutdownListener
{
public:
    /** The debugger's view of a task: its properties above, its status and progress in a strip
        at the bottom. Defined in ScriptBackgroundTaskViewer.h.
    */
    class TaskViewer;

    /** Cuts a child process's output, read in chunks of any size, into lines. Bytes are kept
        until their line is complete, so that a character cut by a chunk boundary is decoded
        whole.
    */
    struct OutputLineSplitter
    {
        void append (const void* data, size_t numBytes)     { bytes.append (data, numBytes); }

        /** The lines completed so far, without their line end (a carriage return before it is
            dropped too), decoded as UTF-8.
        */
        juce::StringArray takeCompleteLines();

        /** Whatever follows the last line end, decoded; the splitter is empty afterwards. */
        juce::String takeRest();

        /** A line that grows past this many bytes without a line end is handed out in
            pieces of at most this size (cut between characters): a program that never ends
            a line can't fill the memory.
        */
        static constexpr size_t maxLineBytes = 64 * 1024;

    private:
        juce::MemoryBlock bytes;
    };

    /** How long stopping waits for a run by default, in milliseconds. */
    static constexpr int defaultTimeOutMs = 500;

    ScriptBackgroundTask (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine, const juce::String& name);
    ~ScriptBackgroundTask() override;

    juce::Identifier getObjectName() const override;
    bool objectExists() const override                  { return true; }

    //==============================================================================
    /** Stops the current run (waiting up to the time-out) and runs the function on the task's
        thread with the task as its argument. A value that can't be called does nothing.
    */
    void callOnBackgroundThread (const juce::var& backgroundTaskFunction);

    /** Runs the command with the arguments (an array, or a text split at blanks) on the task's
        thread; each output line goes to the log function as its one argument. A log function
        that can't be called does nothing.
    */
    void runProcess (const juce::String& command, const juce::var& args, const juce::var& logFunction);

    /** Runs the function on the sample-loading thread once the voices are killed; true when it
        ran before this returned.
    */
    bool killVoicesAndCall (const juce::var& loadingFunction);

    /** Asks the thread to stop; with the flag waits up to the time-out, except on the task's
        own thread, where it only asks.
    */
    void sendAbortSignal (bool blockUntilStopped);
    bool shouldAbort() const                            { return threadShouldExit(); }

    void setFinishCallback (const juce::var& newFinishCallback);
    void setTimeOut (int milliseconds) noexcept         { timeOut.store (milliseconds); }
    int getTimeOut() const noexcept                     { return timeOut.load(); }

    //==============================================================================
    /** Clamped to 0..1 for the task; with forwarding the loading display gets the value as
        it is.
    */
    void setProgress (double p);
    double getProgress() const noexcept                 { return progress.load(); }

    void setStatusMessage (const juce::String& m);
    juce::String getStatusMessage() const;

    void setProperty (const juce::Identifier& id, const juce::var& value);
    juce::var getProperty (const juce::Identifier& id) const;

    /** A copy of every property, taken under the read lock. */
    juce::NamedValueSet getProperties() const;

    /** Mirrors the status message and progress onto the instrument's loading display and marks
        the instrument as loading while a run lasts.
    */
    void setForwardStatusToLoadingThread (bool shouldForward) noexcept     { forwardStatus.store (shouldForward); }

    //==============================================================================
    void run() override;

    /** A new task viewer for the debugger, owned by the caller. */
    juce::Component* createPopupComponent (const juce::MouseEvent& e, juce::Component* c) override;

private:
    /** The command of a runProcess() call and the function that hears its output. */
    struct ChildProcessData
    {
        ChildProcessData (const juce::String& command, const juce::var& args, WeakCallbackHolder log);

        juce::StringArray commandLine;
        WeakCallbackHolder logFunction;
    };

    /** A started program whose output (standard output and error) the task's thread reads. */
    class RunningProcess;

    void scriptEngineShuttingDown() override;

    /** Stops a run: asks, then waits up to the time-out (never kills the thread). */
    bool stopRun();

    /** Stops a run and does not return before it ended: the engine it calls into goes next. */
    void stopRunAndWait();

    void startRun();
    bool isOwnThread() const noexcept       { return juce::Thread::getCurrentThreadId() == getThreadId(); }
    void callFinishCallback (bool isFinished, bool wasCancelled);
    void runChildProcess (ChildProcessData& data);
    MainController* getController() const;
    OrvoJavascriptEngine* currentEngine();

    juce::WeakReference<OrvoJavascriptEngine> engine;

    mutable SpinReadWriteLock statusLock;
    juce::String statusMessage;
    juce::NamedValueSet properties;

    std::atomic<double> progress { 0.0 };
    std::atomic<bool> forwardStatus { false };
    std::atomic<int> timeOut { defaultTimeOutMs };

    // Guards the holders, the child-process record and the run's self reference between the
    // script's calls and the task's thread.
    juce::CriticalSection callbackLock;
    WeakCallbackHolder finishCallback;
    WeakCallbackHolder taskFunction;
    std::shared_ptr<ChildProcessData> childProcess;

    // The task as the argument of its function, from the first run until its engine goes: a
    // task is never deleted by a reference its own thread drops, which would leave the thread
    // waiting for itself.
    juce::var runArgument;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptBackgroundTask)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptBackgroundTask)
};

} // namespace ScriptingObjects
} // namespace orvo
