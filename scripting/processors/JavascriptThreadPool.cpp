#include "scripting/processors/JavascriptThreadPool.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/CodeHandler.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/base/Processor.h"
#include "scripting/api/GlobalServer.h"
#include "scripting/processors/JavascriptProcessor.h"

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

JavascriptThreadPool::Task::Task (Type t, JavascriptProcessor* p, const Function& f)
    : type (t), processor (p), function (f)
{
}

JavascriptProcessor* JavascriptThreadPool::Task::getProcessor() const noexcept
{
    return processor.get();
}

juce::Result JavascriptThreadPool::Task::callWithResult (JavascriptThreadPool& pool)
{
    auto* jp = processor.get();

    if (jp == nullptr)
        return juce::Result::fail ("Processor deleted");

    if (pool.threadShouldExit())
        return juce::Result::fail ("Aborted");

    auto r = juce::Result::ok();

    if (! function)
    {
        r = juce::Result::fail ("invalid function");
    }
    else
    {
        const LockHelpers::ScopedTypeLock sl (pool.getMainController(), LockHelpers::ScriptLock);

        const auto previousBusy = pool.busy.exchange (true);
        const auto previousType = pool.currentType.exchange (type);

        // The processor may have gone while this thread waited for the lock: its destructor
        // takes the same lock before it lets go of its weak references.
        if (auto* stillThere = processor.get())
            r = function (stillThere);
        else
            r = juce::Result::fail ("Processor deleted");

        pool.currentType.store (previousType);
        pool.busy.store (previousBusy);
    }

    if (r.failed())
        if (auto* stillThere = processor.get())
            stillThere->reportTaskError (r);

    return r;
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
    stopThread (threadStopTimeoutMs);
    masterReference.clear();
}

JavascriptThreadPool* JavascriptThreadPool::getOrCreate (MainController* mc)
{
    if (mc == nullptr)
        return nullptr;

    // The audio thread only ever finds the pool: it was made with the first script processor.
    if (auto* existing = dynamic_cast<JavascriptThreadPool*> (mc->getScriptJobQueue()))
        return existing;

    auto* queue = mc->installScriptJobQueue ([] (MainController& controller) -> std::unique_ptr<ScriptJobQueue>
    {
        auto pool = std::make_unique<JavascriptThreadPool> (&controller);
        pool->startThread (juce::Thread::Priority::high);
        controller.getKillStateHandler().setScriptingThreadId (pool->getThreadId());
        return pool;
    });

    return dynamic_cast<JavascriptThreadPool*> (queue);
}

//==============================================================================
void JavascriptThreadPool::addJob (Task::Type type, JavascriptProcessor* processor, const Task::Function& f)
{
    if (type != Task::Compilation && sleeping.load())
        return;

    auto* mc = getMainController();
    auto& handler = mc->getKillStateHandler();

    switch (handler.getCurrentThread())
    {
        case MainController::KillStateHandler::MessageThread:
            if (handler.isAudioRunning())
                pushToQueue (type, processor, f);
            else
                executeNow (type, processor, f);
            break;

        case MainController::KillStateHandler::SampleLoadingThread:
            if (type == Task::LowPriorityCallbackExecution)
                pushToQueue (type, processor, f);
            else
                reportToConsole (mc, processor, executeNow (type, processor, f));
            break;

        case MainController::KillStateHandler::ScriptingThread:
            if (type == Task::LowPriorityCallbackExecution && currentType.load() != Task::LowPriorityCallbackExecution)
                pushToQueue (type, processor, f);
            else
                executeNow (type, processor, f);
            break;

        case MainController::KillStateHandler::AudioThread:
        case MainController::KillStateHandler::AudioExportThread:
        case MainController::KillStateHandler::UnknownThread:
        case MainController::KillStateHandler::Free:
        default:
            pushToQueue (type, processor, f);
            break;
    }
}

void JavascriptThreadPool::pushToQueue (Task::Type type, JavascriptProcessor* processor, const Task::Function& f)
{
    switch (type)
    {
        case Task::Compilation:
            compilationQueue.push (CompilationTask (Task (type, processor, f), SuspendHelpers::ScopedTicket (getMainController())));
            break;

        case Task::HiPriorityCallbackExecution:
            highPriorityQueue.push (CallbackTask (Task (type, processor, f), FreeTicket()));
            break;

        case Task::LowPriorityCallbackExecution:
            lowPriorityQueue.push (CallbackTask (Task (type, processor, f), FreeTicket()));
            break;

        case Task::ReplEvaluation:
        case Task::DeferredPanelRepaintJob:
        case Task::Free:
        default:
            return;
    }

    notify();
}

juce::Result JavascriptThreadPool::executeNow (Task::Type type, JavascriptProcessor* processor, const Task::Function& f)
{
    Task t (type, processor, f);
    return t.callWithResult (*this);
}

juce::Result JavascriptThreadPool::executeQueue (const Task::Type& type, juce::Array<juce::WeakReference<JavascriptProcessor>>& compiledProcessors)
{
    switch (type)
    {
        case Task::Compilation:
        {
            allowSleep.store (true);
            auto r = juce::Result::ok();

            CompilationTask item;

            while (compilationQueue.pop (item))
            {
                // Only the callbacks of the processor compiled here are dropped (those queued
                // before the compile and those queued while it ran, in the passes below);
                // the other processors' callbacks still run.
                const bool locked = ! renderLock.isWriteLockedByCurrentThread();

                if (locked)
                    renderLock.enterWrite();

                auto* jp = item.object.getProcessor();

                if (getMainController()->getKillStateHandler().isAudioRunning() && jp != nullptr)
                    extendTimeout (jp, compileTimeoutExtensionMs);

                r = item.object.callWithResult (*this);

                if (jp != nullptr && item.object.getProcessor() != nullptr && ! compiledProcessors.contains (jp))
                    compiledProcessors.add (jp);

                item = CompilationTask();

                if (locked)
                    renderLock.exitWrite();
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

                while (queue.pop (item))
                {
                    if (compiledProcessors.contains (item.object.getProcessor()))
                        continue;

                    r = item.object.callWithResult (*this);

                    if (r.failed())
                        break;
                }
            }

            if (r.failed())
            {
                lowPriorityQueue.drain ([] (CallbackTask&) {});

                if (type == Task::LowPriorityCallbackExecution)
                    deferredPanels.drain ([] (PanelRepaint&) {});

                return r;
            }

            if (type == Task::LowPriorityCallbackExecution)
            {
                PanelRepaint repaint;

                while (deferredPanels.pop (repaint))
                {
                    if (! repaint)
                        continue;

                    const LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::ScriptLock);
                    const auto previousBusy = busy.exchange (true);
                    repaint();
                    busy.store (previousBusy);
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
        stopThread (threadStopTimeoutMs);

    const juce::ScopedLock sl (scriptLock);

    compilationQueue.drain ([] (CompilationTask&) {});
    highPriorityQueue.drain ([] (CallbackTask&) {});
    lowPriorityQueue.drain ([] (CallbackTask&) {});
    deferredPanels.drain ([] (PanelRepaint&) {});
}

void JavascriptThreadPool::deferPanelRepaint (const PanelRepaint& repaintFunction)
{
    deferredPanels.push (repaintFunction);
}

void JavascriptThreadPool::extendTimeout (JavascriptProcessor* processor, int milliseconds)
{
    auto& handler = getMainController()->getKillStateHandler();

    if (! handler.isAudioRunning() || processor == nullptr)
        return;

    int waited = milliseconds;

    if (handler.waitForSuspension (&waited))
        if (auto* engine = processor->getScriptEngine())
            engine->extendTimeout (waited);
}

void JavascriptThreadPool::addCompilationJob (Processor* p, const SafeFunctionCall::Function& f)
{
    auto* jp = dynamic_cast<JavascriptProcessor*> (p);

    pushToQueue (Task::Compilation, jp, [p, f] (JavascriptProcessor*)
    {
        const auto status = f (p);
        return status == SafeFunctionCall::OK ? juce::Result::ok()
                                              : juce::Result::fail ("Compilation job not run");
    });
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
    juce::Array<juce::WeakReference<JavascriptProcessor>> compiled;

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
    pool.highPriorityQueue.drain ([] (CallbackTask&) {});
    pool.lowPriorityQueue.drain ([] (CallbackTask&) {});
    pool.tellSleepListeners (id, lineNumber, wasSleeping);
}

//==============================================================================
void JavascriptThreadPool::run()
{
    juce::Array<juce::WeakReference<JavascriptProcessor>> compiledProcessors;
    compiledProcessors.ensureStorageAllocated (16);

    while (! threadShouldExit())
    {
        compiledProcessors.clearQuick();
        executeQueue (Task::LowPriorityCallbackExecution, compiledProcessors);
        wait (idleWaitMs);
    }
}

} // namespace orvo
