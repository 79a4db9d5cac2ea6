#pragma once

#include "engine/foundation/dispatch/HashedCharPtr.h"
#include "engine/foundation/notification/LockfreeQueue.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/foundation/threading/WakeUpSignal.h"
#include "engine/main_controller/ControlledObject.h"
#include "engine/main_controller/threading/ScriptJobQueue.h"
#include "engine/main_controller/threading/SuspendHelpers.h"
#include "scripting/api/Console.h"
#include "scripting/components/Content.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <deque>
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
                              public ScriptJobQueue,
                              public ScriptingApi::Console::BreakpointHost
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
        Task (Type type, JavascriptProcessor* processor, Function function);

        bool isHiPriority() const noexcept      { return type == Compilation || type == HiPriorityCallbackExecution; }

        /** Runs the job on the calling thread under the script lock (see the cpp for the
            failure texts); a failure is also given to the processor. With a time given, the
            processor's engine deadline is first moved by the time the audio takes to suspend.
        */
        juce::Result callWithResult (JavascriptThreadPool& pool, int extendTimeoutMs = 0);

        /** The processor when it still exists. A processor lets go of its weak references
            under the script lock: off the thread that owns the processor, ask only while
            holding it.
        */
        JavascriptProcessor* getProcessor() const noexcept;

        /** The processor the task was made for, as an identity that is never dereferenced. */
        const void* getProcessorIdentity() const noexcept   { return processorIdentity; }

        Type getType() const noexcept           { return type; }

        /** False for a task made without a function (a default task). */
        bool hasFunction() const noexcept       { return function != nullptr; }

    private:
        Type type = Free;
        juce::WeakReference<JavascriptProcessor> processor;
        const void* processorIdentity = nullptr;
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

    /** Priority 8 of the 0-10 thread scale, where 5 is the system's default and 10 a
        real-time thread: above normal, below the highest. Of JUCE's levels that is `high`.
    */
    static constexpr auto threadPriority = juce::Thread::Priority::high;

    /** A panel waiting for a deferred repaint, held weakly so that one deleted meanwhile is
        skipped. A copy takes no lock and allocates nothing, so the audio thread may push one.
    */
    using PanelRepaint = juce::WeakReference<ScriptingApi::Content::ScriptPanel>;

    //==============================================================================
    explicit JavascriptThreadPool (MainController* mc);
    ~JavascriptThreadPool() override;

    /** The pool of the controller, made and started on first use when the controller was
        built without the installed factory. Not on the audio thread.
    */
    static JavascriptThreadPool* getOrCreate (MainController* mc);

    /** Has every controller built from now on make and start its pool in its constructor. */
    static void installControllerFactory();

    /** A new pool for the controller with its thread started and known to the kill-state
        handler as the scripting thread.
    */
    static std::unique_ptr<ScriptJobQueue> createStarted (MainController& mc);

    //==============================================================================
    /** Runs the job at once or queues it, by the calling thread. False only when an audio
        thread found both the job's queue and its overflow's fixed part full and the job was
        not queued (a job dropped while the thread sleeps at a breakpoint counts as handled).
        The function is moved along, never copied: an audio thread that gives one whose
        captures fit inline (a pointer or two) queues it without allocating or locking.
    */
    bool addJob (Task::Type type, JavascriptProcessor* processor, Task::Function f);

    /** Queues the job (types 0, 2, 3; others are ignored) and wakes the thread. No job is
        lost off the audio thread: one that finds its queue full waits in its queue's overflow
        list, which the pool's thread serves after the queue, in the order the jobs came. The
        caller never waits for room, so one that holds the script lock (a script editing a
        matrix) cannot hang the pool. An audio thread, which must neither lock nor allocate,
        puts a callback that finds the queue full (or older ones waiting) into a fixed
        lock-free part of the overflow (as large as the queue), which keeps the order as well;
        the pool's thread moves those on into the list as it serves. Only when that part too
        is full (the pool held off for longer than both last) does it answer false.
    */
    bool pushToQueue (Task::Type type, JavascriptProcessor* processor, Task::Function f);

    /** Runs the job on the calling thread. */
    juce::Result executeNow (Task::Type type, JavascriptProcessor* processor, Task::Function f);

    /** The processors compiled in one pass, as identities (compared, never dereferenced). */
    using CompiledList = juce::Array<const void*>;

    /** One priority pass; compiledProcessors receives the processors compiled in it. */
    juce::Result executeQueue (const Task::Type& type, CompiledList& compiledProcessors);

    /** Empties the queues without running anything (under the script lock); with the flag
        the thread is stopped first.
    */
    void clear (bool stopThreadFirst);

    /** Queues the panel's repaint for the end of the next low-priority pass (the thread is not
        woken). Any thread, the audio thread included; a full queue drops the request (false).
    */
    bool deferPanelRepaint (ScriptingApi::Content::ScriptPanel* panel) noexcept;

    /** Moves the processor's execution deadline later by the time the audio took to suspend. */
    void extendTimeout (JavascriptProcessor* processor, int milliseconds);
    void extendTimeout (Processor* processor, int milliseconds) override;

    //==============================================================================
    bool isSleeping() const override                    { return sleeping.load(); }
    bool isBusy() const noexcept                        { return busy.load(); }
    Task::Type getCurrentTaskType() const noexcept      { return currentType.load(); }
    GlobalServer* getGlobalServer() const noexcept      { return globalServer.get(); }
    juce::CriticalSection& getLock() noexcept           { return scriptLock; }
    SpinReadWriteLock& getRenderLock() noexcept         { return renderLock; }

    void deactivateSleepUntilCompilation() noexcept     { allowSleep.store (false); }

    /** The name key of a task type ("Compilation Count", "Hi Priority Callback Counter",
        "Low Priority Callback Counter", "Deferred Paint Routine Counter" for types 0, 2, 3
        and 4); the invalid key for the others.
    */
    const dispatch::HashedCharPtr& getTaskNameKey (Task::Type type) const noexcept;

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

    /** Console.stop(true): the breakpoint sleep on the calling thread, the pool's own. */
    void haltAtBreakpoint (const juce::Identifier& processorId, int lineNumber) override
    {
        const ScopedSleeper sleeper (*this, processorId, lineNumber);
    }

    //==============================================================================
    // ScriptJobQueue
    bool addCompilationJob (Processor* p, const SafeFunctionCall::Function& f) override;

    /** Asks for the queues to be emptied without running them. It comes from the audio thread
        at the end of a shutdown, under the audio lock: it only sets a flag, and the pool's own
        thread empties the queues before it runs its next job. Never waits, never frees.
    */
    void clearQueues() noexcept override                { clearRequested.store (true); }
    const juce::CriticalSection* getScriptLock() const noexcept override  { return &scriptLock; }
    SpinReadWriteLock* getLookAndFeelRenderLock() noexcept override       { return &renderLock; }
    void shutDown() override                            { clear (true); }
    void wakeUp() override                              { wakeUpSignal.signal(); }

    void run() override;

    /** Stops the thread, waiting as long as a running job may take before the last resort of
        JUCE's forced stop.
    */
    void stopWithoutKilling (int longestJobMs);

private:
    /** On the pool's thread: empties the queues when clearQueues() asked for it, and answers
        whether it did.
    */
    bool emptyQueuesIfAsked();

    /** The end of a breakpoint sleep drops the callbacks queued before and during it, and
        only those: one queued afterwards runs. Their captures go under the script lock, as
        every job's do: at once when the calling thread holds it or gets it without waiting,
        otherwise the pool's thread drops them when it comes to them. Never waits, so neither
        the message thread nor a script that holds the lock on the pool's thread can hang
        here; never frees on the audio thread.
    */
    void dropQueuedCallbacks();

    void tellSleepListeners (const juce::Identifier& id, int lineNumber, bool isNowSleeping);

    /** Queues a compilation, in the overflow list when the queue is full or the list already
        holds older ones (then a job queued later would overtake them).
    */
    bool pushCompilation (CompilationTask&& item);

    /** The oldest waiting compilation: the queue's first, then the overflow list's. */
    bool popCompilation (CompilationTask& item);

    /** Callback jobs that found their queue full, oldest first, each with its place in the
        overflow's own count (a breakpoint sleep's end drops those before a place). The list is
        guarded by overflowLock; an audio thread puts its jobs into the preallocated lock-free
        part instead, which the pool's thread merges into the list by place. While either part
        holds any, every job joins them, so that none overtakes an older one.
    */
    struct CallbackOverflow
    {
        explicit CallbackOverflow (int audioThreadCapacity) : fromAudioThread (audioThreadCapacity) {}

        bool holdsJobs() const noexcept     { return numWaiting.load() > 0; }

        using Item = std::pair<size_t, CallbackTask>;

        std::deque<Item> items;
        LockfreeQueue<Item> fromAudioThread;
        std::atomic<size_t> pushPosition { 0 };
        std::atomic<size_t> dropBefore { 0 };

        // The jobs in both parts, counted before they go in: a job on its way is never missed.
        std::atomic<int> numWaiting { 0 };
    };

    /** Under overflowLock: moves the audio threads' waiting jobs into the list by place. */
    static void mergeAudioThreadJobs (CallbackOverflow& overflow);

    /** As pushCompilation(), for the callback queue of the type. */
    bool pushCallback (Task::Type type, CallbackTask&& item);

    /** The oldest waiting callback of the type's queue, then of its overflow list; shouldDrop
        tells whether a breakpoint sleep's end dropped it.
    */
    bool popCallback (Task::Type type, CallbackTask& item, bool& shouldDrop);

    /** Takes every job out of the overflow list; they go when the result goes. */
    std::deque<std::pair<size_t, CallbackTask>> takeOverflow (CallbackOverflow& overflow);

    // One per task type; the run-compilations-only and empty types have none.
    const std::array<dispatch::HashedCharPtr, Task::Free + 1> taskNameKeys {
        dispatch::HashedCharPtr ("Compilation Count"),
        dispatch::HashedCharPtr(),
        dispatch::HashedCharPtr ("Hi Priority Callback Counter"),
        dispatch::HashedCharPtr ("Low Priority Callback Counter"),
        dispatch::HashedCharPtr ("Deferred Paint Routine Counter"),
        dispatch::HashedCharPtr()
    };

    juce::Array<juce::WeakReference<JavascriptSleepListener>> sleepListeners;
    juce::CriticalSection sleepListenerLock;

    std::atomic<bool> sleeping { false };
    std::atomic<bool> wakeUpRequested { false };
    std::atomic<bool> allowSleep { true };
    std::atomic<bool> clearRequested { false };
    // The queue positions before which a breakpoint sleep's end dropped the callbacks.
    std::atomic<size_t> dropHighPriorityBefore { 0 }, dropLowPriorityBefore { 0 };

    std::unique_ptr<GlobalServer> globalServer;

    std::atomic<bool> busy { false };
    std::atomic<Task::Type> currentType { Task::Free };

    juce::CriticalSection scriptLock;
    SpinReadWriteLock renderLock;

    LockfreeQueue<CompilationTask> compilationQueue { compilationQueueSize };

    // Compilations that found compilationQueue full, oldest first. While it holds any, every
    // compilation off the audio thread joins it, so that none overtakes an older one.
    std::deque<CompilationTask> compilationOverflow;
    std::atomic<bool> overflowHoldsJobs { false };
    juce::CriticalSection overflowLock;
    LockfreeQueue<CallbackTask> lowPriorityQueue { lowPriorityQueueSize };
    LockfreeQueue<CallbackTask> highPriorityQueue { highPriorityQueueSize };
    CallbackOverflow lowPriorityOverflow { lowPriorityQueueSize }, highPriorityOverflow { highPriorityQueueSize };
    LockfreeQueue<PanelRepaint> deferredPanels { deferredPanelQueueSize };

    // The thread waits on this rather than on its own event, which locks to be signalled:
    // an audio thread that queues a job wakes it as well.
    WakeUpSignal wakeUpSignal;

    JUCE_DECLARE_WEAK_REFERENCEABLE (JavascriptThreadPool)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JavascriptThreadPool)
};

} // namespace orvo
