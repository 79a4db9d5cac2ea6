#include "scripting/processors/JavascriptThreadPool.h"

#include "scripting/components/ScriptPanel.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/CodeHandler.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/base/Processor.h"
#include "scripting/api/GlobalServer.h"
#include "scripting/processors/JavascriptProcessor.h"

#include <algorithm>
#include <optional>

namespace orvo
{

namespace
{
constexpr int poolConsoleErrorLevel = 1;
constexpr int compileTimeoutExtensionMs = 1000;
constexpr int sleepPollMs = 200;
constexpr int threadStopTimeoutMs = 1000;

/** Writes "Error ..." of a failed job to the controller's console for the processor. */
void reportToConsole (MainController* mc, JavascriptProcessor* jp, const juce::Result& r)
{
    if (mc != nullptr && r.failed())
        mc->getCodeHandler().postConsoleMessage (r.getErrorMessage(), poolConsoleErrorLevel, dynamic_cast<Processor*> (jp));
}
}

//==============================================================================
JavascriptThreadPool::Task::Task() noexcept = default;

JavascriptThreadPool::Task::Task (Type t, JavascriptProcessor* p, Function f)
    : type (t), processor (p), processorIdentity (p), function (std::move (f))
{
}

JavascriptProcessor* JavascriptThreadPool::Task::getProcessor() const noexcept
{
    return processor.get();
}

juce::Result JavascriptThreadPool::Task::callWithResult (JavascriptThreadPool& pool, int extendTimeoutMs)
{
    if (pool.threadShouldExit())
        return juce::Result::fail ("Aborted");

    // A processor's destructor takes the script lock before it lets go of its weak
    // references, so the processor is asked for only while holding it.
    const LockHelpers::ScopedTypeLock sl (pool.getMainController(), LockHelpers::ScriptLock);

    // The job's captures (script functions and objects it holds) go while the lock is held:
    // released with the task outside it, they would change under a script that reads them.
    const juce::ScopeGuard releaseCaptures { [this] { function = nullptr; } };

    auto* jp = processor.get();

    if (jp == nullptr)
        return juce::Result::fail ("Processor deleted");

    auto r = juce::Result::ok();

    if (! function)
    {
        r = juce::Result::fail ("invalid function");
    }
    else
    {
        if (extendTimeoutMs > 0)
            pool.extendTimeout (jp, extendTimeoutMs);

        const auto previousBusy = pool.busy.exchange (true);
        const auto previousType = pool.currentType.exchange (type);

        r = function (jp);

        pool.currentType.store (previousType);
        pool.busy.store (previousBusy);
    }

    if (r.failed())
        if (auto* stillThere = processor.get())
            stillThere->reportTaskError (r);

    return r;
}

const dispatch::HashedCharPtr& JavascriptThreadPool::getTaskNameKey (Task::Type type) const noexcept
{
    static const dispatch::HashedCharPtr none;
    return juce::isPositiveAndBelow ((int) type, (int) taskNameKeys.size()) ? taskNameKeys[(size_t) type] : none;
}

//==============================================================================
JavascriptThreadPool::JavascriptThreadPool (MainController* mc)
    : juce::Thread ("Javascript Thread"),
      ControlledObject (mc),
      globalServer (std::make_unique<GlobalServer>())
{
}

JavascriptThreadPool::~JavascriptThreadPool()
{
    globalServer.reset();
    stopWithoutKilling ((int) (JavascriptProcessor::callbackTimeoutSeconds * 1000.0) + compileTimeoutExtensionMs);
    masterReference.clear();
}

void JavascriptThreadPool::stopWithoutKilling (int longestJobMs)
{
    // A job that runs now ends by itself within the script time limit, and a breakpoint sleep
    // ends when asked to exit. A thread killed by force would keep the script lock for ever.
    signalThreadShouldExit();
    wakeUpSignal.signal();
    waitForThreadToExit (longestJobMs + threadStopTimeoutMs);
    stopThread (threadStopTimeoutMs);
}

JavascriptThreadPool* JavascriptThreadPool::getOrCreate (MainController* mc)
{
    if (mc == nullptr)
        return nullptr;

    // The audio thread only ever finds the pool: it was made with the first script processor.
    if (auto* existing = dynamic_cast<JavascriptThreadPool*> (mc->getJavascriptThreadPool()))
        return existing;

    return dynamic_cast<JavascriptThreadPool*> (mc->installScriptJobQueue (createStarted));
}

std::unique_ptr<ScriptJobQueue> JavascriptThreadPool::createStarted (MainController& mc)
{
    auto pool = std::make_unique<JavascriptThreadPool> (&mc);
    pool->startThread (threadPriority);
    mc.getKillStateHandler().setScriptingThreadId (pool->getThreadId());
    return pool;
}

void JavascriptThreadPool::installControllerFactory()
{
    MainController::setScriptJobQueueFactory (createStarted);
}

//==============================================================================
bool JavascriptThreadPool::addJob (Task::Type type, JavascriptProcessor* processor, Task::Function f)
{
    if (type != Task::Compilation && sleeping.load())
        return true;

    auto* mc = getMainController();
    auto& handler = mc->getKillStateHandler();

    switch (handler.getCurrentThread())
    {
        case MainController::KillStateHandler::MessageThread:
            if (handler.isAudioRunning())
                return pushToQueue (type, processor, std::move (f));

            executeNow (type, processor, std::move (f));
            return true;

        case MainController::KillStateHandler::SampleLoadingThread:
            if (type == Task::LowPriorityCallbackExecution)
                return pushToQueue (type, processor, std::move (f));

            reportToConsole (mc, processor, executeNow (type, processor, std::move (f)));
            return true;

        case MainController::KillStateHandler::ScriptingThread:
            if (type == Task::LowPriorityCallbackExecution && currentType.load() != Task::LowPriorityCallbackExecution)
                return pushToQueue (type, processor, std::move (f));

            executeNow (type, processor, std::move (f));
            return true;

        case MainController::KillStateHandler::AudioThread:
        case MainController::KillStateHandler::AudioExportThread:
        case MainController::KillStateHandler::UnknownThread:
        case MainController::KillStateHandler::Free:
        default:
            return pushToQueue (type, processor, std::move (f));
    }
}

namespace
{
    /** A panel whose queued request is dropped may ask again (under the script lock). */
    void forgetDeferredRepaint (JavascriptThreadPool::PanelRepaint& repaint)
    {
        if (auto* panel = repaint.get())
            panel->forgetDeferredRepaint();
    }
}

bool JavascriptThreadPool::pushToQueue (Task::Type type, JavascriptProcessor* processor, Task::Function f)
{
    bool queued = false;

    switch (type)
    {
        case Task::Compilation:
            queued = pushCompilation (CompilationTask (Task (type, processor, std::move (f)), SuspendHelpers::ScopedTicket (getMainController())));
            break;

        case Task::HiPriorityCallbackExecution:
        case Task::LowPriorityCallbackExecution:
            queued = pushCallback (type, CallbackTask (Task (type, processor, std::move (f)), FreeTicket()));
            break;

        case Task::ReplEvaluation:
        case Task::DeferredPanelRepaintJob:
        case Task::Free:
        default:
            return true;
    }

    // Woken also when full: the thread then makes room.
    wakeUpSignal.signal();
    return queued;
}

bool JavascriptThreadPool::pushCompilation (CompilationTask&& item)
{
    using KSH = MainController::KillStateHandler;
    const auto thread = getMainController()->getKillStateHandler().getCurrentThread();

    if (thread == KSH::AudioThread || thread == KSH::AudioExportThread)
        return compilationQueue.push (std::move (item));

    const juce::ScopedLock sl (overflowLock);

    // A push that fails leaves the item as it was.
    if (compilationOverflow.empty() && compilationQueue.push (std::move (item)))
        return true;

    compilationOverflow.push_back (std::move (item));
    overflowHoldsJobs.store (true);
    return true;
}

bool JavascriptThreadPool::popCompilation (CompilationTask& item)
{
    if (compilationQueue.pop (item))
        return true;

    if (! overflowHoldsJobs.load())
        return false;

    const juce::ScopedLock sl (overflowLock);

    // Under the lock nothing joins the queue while the list holds jobs: what the queue holds
    // now is older than the list's.
    if (compilationQueue.pop (item))
        return true;

    if (compilationOverflow.empty())
        return false;

    item = std::move (compilationOverflow.front());
    compilationOverflow.pop_front();
    overflowHoldsJobs.store (! compilationOverflow.empty());
    return true;
}

bool JavascriptThreadPool::pushCallback (Task::Type type, CallbackTask&& item)
{
    using KSH = MainController::KillStateHandler;
    const bool high = type == Task::HiPriorityCallbackExecution;
    auto& queue = high ? highPriorityQueue : lowPriorityQueue;
    auto& overflow = high ? highPriorityOverflow : lowPriorityOverflow;
    const auto thread = getMainController()->getKillStateHandler().getCurrentThread();

    if (thread == KSH::AudioThread || thread == KSH::AudioExportThread)
    {
        // A push that fails leaves the item as it was.
        if (! overflow.holdsJobs() && queue.push (std::move (item)))
            return true;

        // Neither a lock nor an allocation here: the fixed part of the overflow takes it.
        overflow.numWaiting.fetch_add (1);

        if (overflow.fromAudioThread.push (CallbackOverflow::Item (overflow.pushPosition.fetch_add (1), std::move (item))))
            return true;

        overflow.numWaiting.fetch_sub (1);
        return false;
    }

    const juce::ScopedLock sl (overflowLock);

    if (! overflow.holdsJobs() && queue.push (std::move (item)))
        return true;

    overflow.numWaiting.fetch_add (1);
    overflow.items.emplace_back (overflow.pushPosition.fetch_add (1), std::move (item));
    return true;
}

void JavascriptThreadPool::mergeAudioThreadJobs (CallbackOverflow& overflow)
{
    CallbackOverflow::Item job;

    while (overflow.fromAudioThread.pop (job))
    {
        auto& items = overflow.items;
        const auto place = std::upper_bound (items.begin(), items.end(), job.first,
                                             [] (size_t position, const CallbackOverflow::Item& i) { return position < i.first; });
        items.insert (place, std::move (job));
    }
}

bool JavascriptThreadPool::popCallback (Task::Type type, CallbackTask& item, bool& shouldDrop)
{
    const bool high = type == Task::HiPriorityCallbackExecution;
    auto& queue = high ? highPriorityQueue : lowPriorityQueue;
    auto& overflow = high ? highPriorityOverflow : lowPriorityOverflow;
    const auto& queueDropBefore = high ? dropHighPriorityBefore : dropLowPriorityBefore;
    size_t position = 0;

    // The audio threads' jobs move on into the list as the pool serves, so that their fixed
    // part has room again for the next burst.
    if (! overflow.fromAudioThread.isEmpty())
    {
        const juce::ScopedLock sl (overflowLock);
        mergeAudioThreadJobs (overflow);
    }

    if (queue.pop (item, position))
    {
        shouldDrop = position < queueDropBefore.load();
        return true;
    }

    if (! overflow.holdsJobs())
        return false;

    const juce::ScopedLock sl (overflowLock);

    // nothing joins the queue while the overflow holds jobs
    if (queue.pop (item, position))
    {
        shouldDrop = position < queueDropBefore.load();
        return true;
    }

    mergeAudioThreadJobs (overflow);

    if (overflow.items.empty())
        return false;

    shouldDrop = overflow.items.front().first < overflow.dropBefore.load();
    item = std::move (overflow.items.front().second);
    overflow.items.pop_front();
    overflow.numWaiting.fetch_sub (1);
    return true;
}

std::deque<std::pair<size_t, JavascriptThreadPool::CallbackTask>> JavascriptThreadPool::takeOverflow (CallbackOverflow& overflow)
{
    std::deque<std::pair<size_t, CallbackTask>> taken;
    const juce::ScopedLock sl (overflowLock);
    mergeAudioThreadJobs (overflow);
    taken.swap (overflow.items);
    overflow.numWaiting.fetch_sub ((int) taken.size());
    return taken;
}

juce::Result JavascriptThreadPool::executeNow (Task::Type type, JavascriptProcessor* processor, Task::Function f)
{
    Task t (type, processor, std::move (f));
    return t.callWithResult (*this);
}

juce::Result JavascriptThreadPool::executeQueue (const Task::Type& type, CompiledList& compiledProcessors)
{
    switch (type)
    {
        case Task::Compilation:
        {
            allowSleep.store (true);
            auto r = juce::Result::ok();

            CompilationTask item;

            while (! emptyQueuesIfAsked() && popCompilation (item))
            {
                // Only the callbacks of the processor compiled here are dropped (those queued
                // before the compile and those queued while it ran, in the passes below);
                // the other processors' callbacks still run.
                // The guard records this thread as the writer, so that a script that parses a
                // style sheet while it compiles (which writes the same lock) goes on.
                const SpinReadWriteLock::ScopedWriteLock renderWriteLock (renderLock);

                const auto extension = getMainController()->getKillStateHandler().isAudioRunning() ? compileTimeoutExtensionMs : 0;

                // A task queued without a function has nothing to compile.
                r = item.object.hasFunction() ? item.object.callWithResult (*this, extension)
                                              : juce::Result::fail ("Invalid function call");

                if (auto* id = item.object.getProcessorIdentity())
                    compiledProcessors.addIfNotAlreadyThere (id);

                item = CompilationTask();
            }

            return r;
        }

        case Task::ReplEvaluation:
            return executeQueue (Task::Compilation, compiledProcessors);

        case Task::HiPriorityCallbackExecution:
        case Task::LowPriorityCallbackExecution:
        {
            const auto levelAbove = type == Task::HiPriorityCallbackExecution ? Task::ReplEvaluation
                                                                               : Task::HiPriorityCallbackExecution;
            auto r = executeQueue (levelAbove, compiledProcessors);
            auto& queue = type == Task::HiPriorityCallbackExecution ? highPriorityQueue : lowPriorityQueue;

            if (r.wasOk())
            {
                CallbackTask item;
                bool droppedBySleep = false;

                while (! emptyQueuesIfAsked() && popCallback (type, item, droppedBySleep))
                {
                    // Queued before a breakpoint sleep ended that could not drop it itself.
                    if (droppedBySleep || compiledProcessors.contains (item.object.getProcessorIdentity()))
                    {
                        // Dropped under the lock, as a job that runs lets go of its captures.
                        const LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::ScriptLock);
                        item = CallbackTask();
                        continue;
                    }

                    r = item.object.callWithResult (*this);

                    if (r.failed())
                        break;
                }
            }

            if (r.failed())
            {
                const LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::ScriptLock);
                lowPriorityQueue.drain ([] (CallbackTask&) {});
                takeOverflow (lowPriorityOverflow);

                if (type == Task::LowPriorityCallbackExecution)
                    deferredPanels.drain (forgetDeferredRepaint);

                return r;
            }

            if (type == Task::LowPriorityCallbackExecution)
            {
                PanelRepaint repaint;

                while (! emptyQueuesIfAsked() && deferredPanels.pop (repaint))
                {
                    // Script code, which may drop the last reference to a panel, runs under this lock.
                    const LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::ScriptLock);

                    if (auto* panel = repaint.get())
                    {
                        const auto previousBusy = busy.exchange (true);
                        panel->runDeferredRepaint();
                        busy.store (previousBusy);
                    }
                }
            }

            return r;
        }

        case Task::DeferredPanelRepaintJob:
        case Task::Free:
        default:
            return juce::Result::ok();
    }
}

void JavascriptThreadPool::clear (bool stopThreadFirst)
{
    if (stopThreadFirst)
    {
        const auto longestJobSeconds = juce::jmax (getMainController()->getCompileTimeout(), JavascriptProcessor::callbackTimeoutSeconds);
        stopWithoutKilling ((int) (longestJobSeconds * 1000.0) + compileTimeoutExtensionMs);
    }

    // The typed lock, as a job that runs takes it: it records this thread as the holder, which
    // a capture's end that takes the audio lock asks, so that it does not wait for an audio-lock
    // holder that waits for the script lock. Refused (an out-of-order request), the plain lock
    // still keeps the scripts out.
    const LockHelpers::ScopedTypeLock typed (getMainController(), LockHelpers::ScriptLock);
    std::optional<LockHelpers::ScopedSectionLock> plain;

    if (! typed.holdsLock())
        plain.emplace (scriptLock);

    compilationQueue.drain ([] (CompilationTask&) {});

    {
        std::deque<CompilationTask> overflowed;

        {
            const juce::ScopedLock osl (overflowLock);
            overflowed.swap (compilationOverflow);
            overflowHoldsJobs.store (false);
        }

        // Their captures and tickets go here, under the script lock but outside the list's.
    }

    highPriorityQueue.drain ([] (CallbackTask&) {});
    lowPriorityQueue.drain ([] (CallbackTask&) {});
    takeOverflow (highPriorityOverflow);
    takeOverflow (lowPriorityOverflow);
    deferredPanels.drain (forgetDeferredRepaint);
}

bool JavascriptThreadPool::emptyQueuesIfAsked()
{
    // Only the pool's thread empties them: a breakpoint sleep may serve the queues on the
    // audio thread, which must not free what the jobs hold.
    if (juce::Thread::getCurrentThread() != this)
        return false;

    if (! clearRequested.exchange (false))
        return false;

    clear (false);
    return true;
}

namespace
{
    void raiseTo (std::atomic<size_t>& value, size_t newValue) noexcept
    {
        auto old = value.load();

        while (old < newValue && ! value.compare_exchange_weak (old, newValue))
        {}
    }
}

void JavascriptThreadPool::dropQueuedCallbacks()
{
    // Only what is queued now goes: a callback queued after this still runs.
    const auto highEnd = highPriorityQueue.getPushPosition();
    const auto lowEnd = lowPriorityQueue.getPushPosition();
    raiseTo (dropHighPriorityBefore, highEnd);
    raiseTo (dropLowPriorityBefore, lowEnd);

    // the jobs waiting in the overflow lists go when the pool's thread reaches them
    raiseTo (highPriorityOverflow.dropBefore, highPriorityOverflow.pushPosition.load());
    raiseTo (lowPriorityOverflow.dropBefore, lowPriorityOverflow.pushPosition.load());

    auto* mc = getMainController();
    const auto thread = mc->getKillStateHandler().getCurrentThread();

    if (thread != MainController::KillStateHandler::AudioThread
        && thread != MainController::KillStateHandler::AudioExportThread)
    {
        const LockHelpers::ScopedTryTypeLock sl (mc, LockHelpers::ScriptLock);

        if (sl.isLocked())
        {
            CallbackTask item;

            while (highPriorityQueue.popIfPushedBefore (item, highEnd))
                item = CallbackTask();

            while (lowPriorityQueue.popIfPushedBefore (item, lowEnd))
                item = CallbackTask();

            if (! highPriorityOverflow.holdsJobs() && ! lowPriorityOverflow.holdsJobs())
                return;
        }
    }

    // The pool's thread drops them when it reaches them, before its next job.
    wakeUpSignal.signal();
}

bool JavascriptThreadPool::deferPanelRepaint (ScriptingApi::Content::ScriptPanel* panel) noexcept
{
    return panel != nullptr && deferredPanels.push (PanelRepaint (panel));
}

void JavascriptThreadPool::extendTimeout (JavascriptProcessor* processor, int milliseconds)
{
    auto& handler = getMainController()->getKillStateHandler();

    if (! handler.isAudioRunning() || processor == nullptr)
        return;

    // A wait that timed out is no more the script's own time than one that saw the audio stop;
    // a thread that may not wait waited for nothing.
    const auto start = juce::Time::getMillisecondCounter();
    int waited = milliseconds;

    if (! handler.waitForSuspension (&waited))
        waited = (int) (juce::Time::getMillisecondCounter() - start);

    if (auto* engine = processor->getScriptEngine())
        engine->extendTimeout (waited);
}

void JavascriptThreadPool::extendTimeout (Processor* processor, int milliseconds)
{
    if (auto* jp = dynamic_cast<JavascriptProcessor*> (processor))
    {
        extendTimeout (jp, milliseconds);
        return;
    }

    // No script deadline to move, but the caller still relies on the wait for the audio.
    auto& handler = getMainController()->getKillStateHandler();

    if (handler.isAudioRunning())
    {
        int waited = milliseconds;
        handler.waitForSuspension (&waited);
    }
}

bool JavascriptThreadPool::addCompilationJob (Processor* p, const SafeFunctionCall::Function& f)
{
    auto* jp = dynamic_cast<JavascriptProcessor*> (p);

    const auto queued = pushToQueue (Task::Compilation, jp, [p, f] (JavascriptProcessor*)
    {
        const auto status = f (p);
        return status == SafeFunctionCall::OK ? juce::Result::ok()
                                              : juce::Result::fail ("Compilation job not run");
    });

    // A compile that never runs would leave its caller waiting for a result: say so where the
    // script's errors go.
    if (! queued)
        reportToConsole (getMainController(), jp, juce::Result::fail ("The compilation queue is full: the compilation was not run"));

    return queued;
}

//==============================================================================
void JavascriptThreadPool::addSleepListener (JavascriptSleepListener* l)
{
    const juce::ScopedLock sl (sleepListenerLock);
    sleepListeners.addIfNotAlreadyThere (l);
}

void JavascriptThreadPool::removeSleepListener (JavascriptSleepListener* l)
{
    const juce::ScopedLock sl (sleepListenerLock);
    sleepListeners.removeAllInstancesOf (l);
}

void JavascriptThreadPool::tellSleepListeners (const juce::Identifier& id, int lineNumber, bool isNowSleeping)
{
    juce::Array<juce::WeakReference<JavascriptSleepListener>> listeners;

    {
        const juce::ScopedLock sl (sleepListenerLock);
        listeners = sleepListeners;
    }

    juce::MessageManager::callAsync ([listeners, id, lineNumber, isNowSleeping]
    {
        for (auto& l : listeners)
            if (auto* listener = l.get())
                listener->sleepStateChanged (id, lineNumber, isNowSleeping);
    });
}

//==============================================================================
JavascriptThreadPool::ScopedSleeper::ScopedSleeper (JavascriptThreadPool& p, const juce::Identifier& i, int line)
    : pool (p), id (i), lineNumber (line), wasSleeping (p.sleeping.load())
{
    if (! pool.allowSleep.load())
        return;

    pool.tellSleepListeners (id, lineNumber, true);
    pool.sleeping.store (true);
    pool.wakeUpRequested.store (false);

    auto* thread = juce::Thread::getCurrentThread();
    CompiledList compiled;

    while (pool.allowSleep.load() && ! pool.wakeUpRequested.load()
            && (thread == nullptr || ! thread->threadShouldExit()))
    {
        compiled.clearQuick();
        pool.executeQueue (Task::ReplEvaluation, compiled);
        juce::Thread::sleep (sleepPollMs);
    }

    pool.tellSleepListeners (id, lineNumber, false);
}

JavascriptThreadPool::ScopedSleeper::~ScopedSleeper()
{
    pool.sleeping.store (wasSleeping);
    pool.dropQueuedCallbacks();
    pool.tellSleepListeners (id, lineNumber, wasSleeping);
}

//==============================================================================
void JavascriptThreadPool::run()
{
    CompiledList compiledProcessors;
    compiledProcessors.ensureStorageAllocated (16);

    while (! threadShouldExit())
    {
        compiledProcessors.clearQuick();
        emptyQueuesIfAsked();
        executeQueue (Task::LowPriorityCallbackExecution, compiledProcessors);
        wakeUpSignal.wait (idleWaitMs);
    }
}

} // namespace orvo
