/*
 * Keeps the selected and the last compiled Faust file and passes changes on to weakly held
 * listeners, which do the actual compiling. A compile announces itself to the listeners, runs as a
 * job on the sample loading thread when a controller and processor exist, and then publishes its
 * result through notifyCompiled. The listener lock guards the list alone; the files, the result
 * and the compile counter are not covered by it.
 */
#include "lattix/core/FaustManager.h"

#include "engine/foundation/notification/SafeAsyncCall.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/processors/base/Processor.h"
#include "language/interpreter/OrvoJavascriptEngine.h"

#include <thread>

namespace lattix
{

// Creating the shared weak-reference state here means no later thread has to create it on first
// use.
DspNetwork::FaustManager::FaustManager (orvo::ScriptEngineOwner* scriptProcessor)
    : processor (scriptProcessor)
{
    // the compile job checks for the manager on the loading thread
    masterReference.getSharedPointer (this);
}

void DspNetwork::FaustManager::addListener (FaustListener* l)
{
    if (l == nullptr)
        return;

    {
        // A repeated add leaves one entry. The lock ends with this block, so the callbacks below
        // run outside it.
        const orvo::SpinReadWriteLock::ScopedWriteLock sl (listenerLock);

        if (! listeners.contains (l))
            listeners.add (l);
    }

    // Brings a late listener up to date with the current state; a listener already in the list
    // gets these calls again.
    l->onFileSelected (selectedFile);
    l->onCompiled (compiledFile, lastResult);
}

void DspNetwork::FaustManager::removeListener (FaustListener* l)
{
    const orvo::SpinReadWriteLock::ScopedWriteLock sl (listenerLock);

    // Walks backwards so that a removal doesn't shift entries still to be visited.
    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference (i).get() == l)
            listeners.remove (i);
}

void DspNetwork::FaustManager::selectFile (const juce::File& f, bool notify)
{
    // Stored even without notification, so a listener added later still learns of it.
    selectedFile = f;

    if (! notify)
        return;

    const orvo::SpinReadWriteLock::ScopedReadLock sl (listenerLock);

    for (auto& l : listeners)
        if (auto* listener = l.get())
            listener->onFileSelected (selectedFile);
}

void DspNetwork::FaustManager::startCompile (const juce::File& f, bool notify)
{
    compiledFile = f;
    lastResult = juce::Result::ok();

    // The job works on its own copy of the file and hands its result back to the message
    // thread, where the file and result live; a job overtaken by a later compile drops it.
    const auto thisCompile = ++numCompilesStarted;

    {
        // Sent whatever `notify` says; that flag only governs the onCompiled calls at the end.
        const orvo::SpinReadWriteLock::ScopedReadLock sl (listenerLock);

        for (auto& l : listeners)
            if (auto* listener = l.get())
                listener->onBeforeCompile (compiledFile);
    }

    // An expired owner leaves both pointers null, which leads to the direct call at the bottom.
    auto* owner = processor.get();
    auto* mc = owner != nullptr ? owner->getMainControllerForScripts() : nullptr;
    auto* p = dynamic_cast<orvo::Processor*> (owner);

    const auto job = [safeThis = juce::WeakReference<FaustManager> (this), mc, notify, file = f, thisCompile,
                      caller = std::this_thread::get_id()] (orvo::Processor*)
    {
        // The manager may be deleted while the job waits, so the job holds it weakly and gives up
        // if it is gone.
        auto* m = safeThis.get();

        if (m == nullptr)
            return orvo::SafeFunctionCall::NotCalled;

        if (mc != nullptr)
            mc->getSampleManager().setCurrentPreloadMessage ("Compile Faust file " + file.getFileNameWithoutExtension());

        // Compiling from a copy keeps the list unlocked during the compile. The entries stay weak,
        // so a listener deleted before its turn is skipped.
        juce::Array<juce::WeakReference<FaustListener>> live;

        {
            const orvo::SpinReadWriteLock::ScopedReadLock sl (m->listenerLock);
            live = m->listeners;
        }

        // Stays ok if there is no live listener.
        auto result = juce::Result::ok();

        for (auto& l : live)
        {
            if (auto* listener = l.get())
            {
                // The first failure ends the loop and becomes the overall result; later listeners
                // are not asked to compile.
                result = listener->compileFile (file);

                if (result.failed())
                    break;
            }
        }

        const auto finish = [result, notify, thisCompile] (FaustManager& fm)
        {
            // If compile 2 starts before compile 1 finishes, the counter is 2 and job 1 leaves
            // here. The result stored below thus belongs to the file in `compiledFile`.
            if (fm.numCompilesStarted != thisCompile)
                return;

            fm.lastResult = result;

            if (notify)
                fm.notifyCompiled();
        };

        // A job run directly on the calling thread finishes at once, so its result is set before
        // startCompile returns.
        if (std::this_thread::get_id() == caller)
            finish (*m);
        else
            orvo::SafeAsyncCall::call (*m, finish);

        return orvo::SafeFunctionCall::OK;
    };

    // Without a controller nothing plays that the compile could disturb.
    if (mc != nullptr && p != nullptr)
        mc->getKillStateHandler().killVoicesAndCall (p, job, orvo::MainController::KillStateHandler::SampleLoadingThread);
    else
        job (p);
}

void DspNetwork::FaustManager::notifyCompiled()
{
    const orvo::SpinReadWriteLock::ScopedReadLock sl (listenerLock);

    for (auto& l : listeners)
        if (auto* listener = l.get())
            listener->onCompiled (compiledFile, lastResult);
}

} // namespace lattix
