#pragma once

#include "engine/foundation/notification/LockfreeQueue.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/main_controller/ControlledObject.h"
#include "engine/main_controller/threading/ScriptJobQueue.h"
#include "engine/main_controller/threading/SuspendHelpers.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace orvo
{

class GlobalServer;
class JavascriptProcessor;
class MainController;

/** Told when the script thread starts or stops sleeping at a breakpoint. */
class JavascriptSleepListener
{
public:
    virtual ~JavascriptSleepListener() = default;
    virtual void sleepStateChanged (const juce::Identifier& id, int lineNumber, bool isSleeping) = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (JavascriptSleepListener)
};

//==============================================================================
/** The single "Javascript Thread" of an instrument, owned by its main controller.

    Everything that runs script code away from the audio and the message thread goes through
    it: compilations, deferred control and MIDI callbacks, the calls of script functions that
    script objects hold, and deferred panel repaints. Four lock-free queues are served in a
    fixed order (compilations first); script code runs under the script lock, compilations
    also under the render lock for writing. A compile drops the queued callbacks of the
    processor it compiled, not those of the others.
*/
class JavascriptThreadPool  : public juce::Thread,
                              public ControlledObject,
                              public ScriptJobQueue
{
public:
    /** One unit of work for a script processor. */
    class Task
    {
    public:
        enum Type : int
        {
            Compilation = 0,
            ReplEvaluation = 1,        ///< runs the compilations only (while paused at a breakpoint)
            HiPriorityCallbackExecution = 2,
            LowPriorityCallbackExecution = 3,
            DeferredPanelRepaintJob = 4,
            Free = 5
        };

        using Function = std::function<juce::Result (JavascriptProcessor*)>;

        Task() noexcept;
        Task (Type type, JavascriptProcessor* processor, const Function& function);

        bool isHiPriority() const noexcept      { return type == Compilation || type == HiPriorityCallbackExecution; }

        /** Runs the job on the calling thread under the script lock (see the cpp for the
            failure texts); a failure is also given to the processor.
        */
        juce::Result callWithResult (JavascriptThreadPool& pool);

        JavascriptProcessor* getProcessor() const noexcept;
        Type getType() const noexcept           { return type; }

    private:
        Type type = Free;
        juce::WeakReference<JavascriptProcessor> processor;
        Function function;
    };

    using CompilationTask = SuspendHelpers::Suspended<Task, SuspendHelpers::ScopedTicket>;

    /** A callback job: no ticket, the audio goes on. */
    struct FreeTicket {};
    using CallbackTask = SuspendHelpers::Suspended<Task, FreeTicket>;

    static constexpr int compilationQueueSize = 128;
    static constexpr int highPriorityQueueSize = 2048;
    static constexpr int lowPriorityQueueSize = 8192;
    static constexpr int deferredPanelQueueSize = 1024;
    static constexpr int idleWaitMs = 500;

    /** A pass over the panels queued for a deferred repaint: each entry is called with the
        script lock held; the panels come with the interface components.
    */
    using PanelRepaint = std::function<void()>;

    //==============================================================================
    explicit JavascriptThreadPool (MainController* mc);
    ~JavascriptThreadPool() override;

    /** The pool of the controller, made and started on first use. Not on the audio thread. */
    static JavascriptThreadPool* getOrCreate (MainController* mc);

    //==============================================================================
    /** Runs the job at once or queues it, by the calling thread. */
    void addJob (Task::Type type, JavascriptProcessor* processor, const Task::Function& f);

    /** Queues the job (types 0, 2, 3; others are ignored) and wakes the thread. */
    void pushToQueue (Task::Type type, JavascriptProcessor* processor, const Task::Function& f);

    /** Runs the job on the calling thread. */
    juce::Result executeNow (Task::Type type, JavascriptProcessor* processor, const Task::Function& f);

    /** One priority pass; compiledProcessors receives the processors compiled in it. */
    juce::Result executeQueue (const Task::Type& type, juce::Array<juce::WeakReference<JavascriptProcessor>>& compiledProcessors);

    /** Empties the queues without running anything (under the script lock); with the flag
        the thread is stopped first.
    */
    void clear (bool stopThreadFirst);

    /** Queues a repaint for the next pass (the thread is not woken). */
    void deferPanelRepaint (const PanelRepaint& repaintFunction);

    /** Moves the processor's execution deadline later by the time the audio took to suspend. */
    void extendTimeout (JavascriptProcessor* processor, int milliseconds);

    //==============================================================================
    bool isSleeping() const override                    { return sleeping.load(); }
    bool isBusy() const noexcept                        { return busy.load(); }
    Task::Type getCurrentTaskType() const noexcept      { return currentType.load(); }
    GlobalServer* getGlobalServer() const noexcept      { return globalServer.get(); }
    juce::CriticalSection& getLock() noexcept           { return scriptLock; }
    SpinReadWriteLock& getRenderLock() noexcept         { return renderLock; }

    void deactivateSleepUntilCompilation() noexcept     { allowSleep.store (false); }

    void addSleepListener (JavascriptSleepListener* l);
    void removeSleepListener (JavascriptSleepListener* l);

    //==============================================================================
    /** The breakpoint sleep of the thread that hit a breakpoint: it serves compilations
        until woken, the sleep is switched off or its thread is asked to stop.
    */
    class ScopedSleeper
    {
    public:
        ScopedSleeper (JavascriptThreadPool& pool, const juce::Identifier& id, int lineNumber);
        ~ScopedSleeper();

        void wakeUp() noexcept      { pool.wakeUpRequested.store (true); }

    private:
        JavascriptThreadPool& pool;
        const juce::Identifier id;
        const int lineNumber;
        bool wasSleeping;
    };

    /** Ends a breakpoint sleep. */
    void resume() noexcept                              { wakeUpRequested.store (true); }

    //==============================================================================
    // ScriptJobQueue
    void addCompilationJob (Processor* p, const SafeFunctionCall::Function& f) override;
    void clearQueues() override                         { clear (false); }
    const juce::CriticalSection* getScriptLock() const noexcept override  { return &scriptLock; }
    void shutDown() override                            { clear (true); }

    void run() override;

private:
    void tellSleepListeners (const juce::Identifier& id, int lineNumber, bool isNowSleeping);

    juce::Array<juce::WeakReference<JavascriptSleepListener>> sleepListeners;
    juce::CriticalSection sleepListenerLock;

    std::atomic<bool> sleeping { false };
    std::atomic<bool> wakeUpRequested { false };
    std::atomic<bool> allowSleep { true };

    std::unique_ptr<GlobalServer> globalServer;

    std::atomic<bool> busy { false };
    std::atomic<Task::Type> currentType { Task::Free };

    juce::CriticalSection scriptLock;
    SpinReadWriteLock renderLock;

    LockfreeQueue<CompilationTask> compilationQueue { compilationQueueSize };
    LockfreeQueue<CallbackTask> lowPriorityQueue { lowPriorityQueueSize };
    LockfreeQueue<CallbackTask> highPriorityQueue { highPriorityQueueSize };
    LockfreeQueue<PanelRepaint> deferredPanels { deferredPanelQueueSize };

    JUCE_DECLARE_WEAK_REFERENCEABLE (JavascriptThreadPool)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JavascriptThreadPool)
};

} // namespace orvo
