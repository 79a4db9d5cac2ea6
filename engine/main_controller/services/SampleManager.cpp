#include "engine/main_controller/services/SampleManager.h"
#include "engine/foundation/helpers/AudioHotPath.h"

#include "engine/main_controller/dialogs/CooperativeThreadStop.h"
#include "engine/main_controller/services/NonRealtimeProcessor.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/base/Processor.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/files/FrontendHandler.h"
#include "engine/project/pools/PoolCollection.h"

#include <algorithm>

namespace orvo
{

namespace
{
    const juce::String killVoicesMessage ("Kill voices...");

    // The least the pending-processor list grows by.
    constexpr size_t minPendingCapacity = 16;

    // How long the destructor and cancelAllJobs wait for the pool's thread before they report
    // a slow job; they go on waiting for it, since a killed job would keep its locks.
    constexpr int destructorStopTimeoutMs = 2000;
    constexpr int cancelStopTimeoutMs = 5000;
}

//==============================================================================
MainController::SampleManager::PreloadListener::~PreloadListener()
{
    masterReference.clear();
}

//==============================================================================
MainController::SampleManager::SampleManager (MainController& controller)
    : mc (controller),
      fileHandler (std::make_unique<FrontendHandler> (&controller)),
      samplePool (std::make_unique<SampleThreadPool>())
{
    // An entry per queued change, and the audio thread queues changes (a learned controller
    // moving a setter that kills the voices, once per move while they wait): room for as many
    // as the queue takes before it grows, so that listing one allocates no sooner than
    // queueing it.
    pendingProcessors.reserve ((size_t) deferredQueueCapacity);
    // Where the system refuses the raised priority, the thread still has to run.
    if (! samplePool->startThread (loadingThreadPriority))
        samplePool->startThread();
}

MainController::SampleManager::~SampleManager()
{
    internalUpdater.cancelPendingUpdate();

    {
        const juce::ScopedLock sl (listenerLock);
        listeners.clear();
    }

    preloadJob.signalJobShouldExit();
    stopThreadCooperatively (*samplePool, destructorStopTimeoutMs);

    // The waiting changes are dropped uncalled; destroying them gives their tickets back.
    preloadJob.postponed.reset();
    deferredFunctions.callForEveryElementInQueue ({});

    samplePool.reset();
}

//==============================================================================
void MainController::SampleManager::addDeferredFunction (Processor* p, const SafeFunctionCall::Function& f)
{
    // The processor is listed before its call is queued, so the job can never finish the
    // call before the entry exists.
    const auto entryId = addPendingProcessor (p);

    deferredFunctions.push (DeferredFunction (PendingCall { SafeFunctionCall (p, f), entryId },
                                              SuspendHelpers::ScopedTicket (&mc)));
    numQueuedFunctions.fetch_add (1);

    setPreloadFlag();

    if (! jobScheduled.exchange (true))
    {
        samplePool->clearPendingTasks();

        if (! cancelled.load())
        {
            preloadJob.resetJob();
            samplePool->addJob (&preloadJob);
        }
    }
}

bool MainController::SampleManager::hasPendingFunction (Processor* p) const
{
    const juce::SpinLock::ScopedLockType sl (pendingLock);

    // An entry at this address whose processor is gone reads null: its references were
    // cleared before its memory could be given to this one.
    for (auto& entry : pendingProcessors)
        if (entry.processor == p && entry.ref.get() == p)
            return true;

    return false;
}

juce::uint64 MainController::SampleManager::addPendingProcessor (Processor* p)
{
    const auto id = nextPendingEntryId.fetch_add (1);

    for (;;)
    {
        size_t largerCapacity = 0;

        {
            const juce::SpinLock::ScopedLockType sl (pendingLock);

            if (pendingProcessors.size() < pendingProcessors.capacity())
            {
                // Made under the lock: JUCE makes a processor's shared pointer on its first
                // weak reference without a lock of its own, so two callers must not race
                // there. That allocation happens once in a processor's life, usually long
                // before it has a change queued.
                pendingProcessors.push_back ({ id, p, juce::WeakReference<Processor> (p) });
                return id;
            }

            largerCapacity = pendingProcessors.capacity() * 2 + minPendingCapacity;
        }

        // The list is full: larger storage is made outside the lock and the entries are
        // moved over inside it (moving allocates nothing); the old storage is freed here.
        std::vector<PendingEntry> larger;
        larger.reserve (largerCapacity);

        {
            const juce::SpinLock::ScopedLockType sl (pendingLock);

            if (pendingProcessors.capacity() < largerCapacity)
            {
                for (auto& entry : pendingProcessors)
                    larger.push_back (std::move (entry));

                std::swap (larger, pendingProcessors);
            }
        }
    }
}

void MainController::SampleManager::removePendingEntry (juce::uint64 entryId)
{
    // Each queued call takes its own entry off once it is done, whether its processor lived
    // or not, so no entry is left behind and no reference is read here. The entry is moved
    // out and destroyed outside the lock, since the last reference to a deleted processor
    // frees memory.
    PendingEntry removed;

    {
        const juce::SpinLock::ScopedLockType sl (pendingLock);

        auto it = std::find_if (pendingProcessors.begin(), pendingProcessors.end(), [entryId] (const PendingEntry& e)
        {
            return e.id == entryId;
        });

        if (it == pendingProcessors.end())
            return;

        removed = std::move (*it);
        *it = std::move (pendingProcessors.back());
        pendingProcessors.pop_back();
    }
}

//==============================================================================
bool MainController::SampleManager::setPreloadFlag()
{
    if (preloadFlag.exchange (true))
        return true;

    internalUpdater.triggerAsyncUpdate();
    return false;
}

void MainController::SampleManager::clearPreloadFlag()
{
    preloadJob.progress.store (0.0);
    preloadFlag.store (false);
    internalUpdater.triggerAsyncUpdate();
}

void MainController::SampleManager::addPreloadListener (PreloadListener* listener)
{
    const juce::ScopedLock sl (listenerLock);

    for (auto& l : listeners)
        if (l.get() == listener)
            return;

    listeners.add (listener);
}

void MainController::SampleManager::removePreloadListener (PreloadListener* listener)
{
    const juce::ScopedLock sl (listenerLock);

    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference (i).get() == listener)
            listeners.remove (i);
}

void MainController::SampleManager::PreloadListenerUpdater::handleAsyncUpdate()
{
    juce::Array<juce::WeakReference<PreloadListener>> copy;

    {
        const juce::ScopedLock sl (sampleManager.listenerLock);
        copy = sampleManager.listeners;
    }

    const auto isPreloading = sampleManager.preloadFlag.load();

    for (auto& ref : copy)
        if (auto* l = ref.get())
            l->preloadStateChanged (isPreloading);
}

juce::String MainController::SampleManager::getCurrentPreloadMessage() const
{
    const juce::SpinLock::ScopedLockType sl (preloadMessageLock);
    return currentPreloadMessage;
}

void MainController::SampleManager::setCurrentPreloadMessage (const juce::String& message)
{
    const juce::SpinLock::ScopedLockType sl (preloadMessageLock);
    currentPreloadMessage = message;
}

//==============================================================================
void MainController::SampleManager::setDiskMode (int mode)
{
    const bool enabled = (mode == 1);

    if (enabled == diskMode.load())
        return;

    mc.allNotesOff();
    diskMode.store (enabled);

    ProcessorIterator<StreamingSampler> it (mc.getMainSynthChain());

    while (auto* sampler = it.next())
        sampler->setPreloadMultiplier (enabled ? 2 : 1);
}

void MainController::SampleManager::preloadEverything()
{
    if (! preloadEverythingPending.exchange (false))
        return;

    ProcessorIterator<StreamingSampler> it (mc.getMainSynthChain());

    while (auto* sampler = it.next())
        sampler->runPendingPreload();
}

ORVO_AUDIO_HOT_PATH void MainController::SampleManager::handleNonRealtimeState (bool neverWait)
{
    if (nonRealtimeRequested.load() == nonRealtimeApplied.load())
        return;

    auto& ksh = mc.getKillStateHandler();

    // A thread that renders under the audio lock (the offline renderer holds it for a whole
    // bounce) may not ask for the iterator lock, and needs not: nothing changes the tree
    // while it holds the audio lock.
    if (ksh.isLockedByCurrentThread (LockHelpers::AudioLock))
    {
        applyNonRealtimeState();
        return;
    }

    // The callback may come on a thread that is not listed as an audio thread yet: a host's
    // first block, or a bounce on a thread of the host's own.
    if (neverWait || ksh.getCurrentThread() == KillStateHandler::AudioThread)
    {
        // The audio callback and the offline renderer never wait here: while another thread
        // holds either lock, the switch is left to their next block.
        const LockHelpers::ScopedTryTypeLock scopedIteratorLock (&mc, LockHelpers::IteratorLock);

        if (! scopedIteratorLock.isLocked())
            return;

        const LockHelpers::ScopedTryTypeLock scopedAudioLock (&mc, LockHelpers::AudioLock);

        if (! scopedAudioLock.isLocked())
            return;

        applyNonRealtimeState();
        return;
    }

    const LockHelpers::ScopedTypeLock scopedIteratorLock (&mc, LockHelpers::IteratorLock);
    const LockHelpers::ScopedTypeLock scopedAudioLock (&mc, LockHelpers::AudioLock);
    applyNonRealtimeState();
}

void MainController::SampleManager::applyNonRealtimeState()
{
    // Every caller holds the audio lock, so another thread's switch is either done or not begun.
    const bool requested = nonRealtimeRequested.load();

    if (requested == nonRealtimeApplied.load())
        return;

    // Walked in place under the locks: a copy of the tree's modules would allocate.
    if (auto* root = Processor::getMainSynthChainAsProcessor (&mc))
        tellNonRealtimeMode (root, requested);

    nonRealtimeApplied.store (requested);
    mc.getNonRealtimeBroadcaster().sendMessage (juce::sendNotificationSync, requested);
}

void MainController::SampleManager::tellNonRealtimeMode (Processor* p, bool isNonRealtime)
{
    if (auto* nrp = dynamic_cast<NonRealtimeProcessor*> (p))
        nrp->nonRealtimeModeChanged (isNonRealtime);

    for (int i = 0; i < p->getNumChildProcessors(); ++i)
        if (auto* child = p->getChildProcessor (i))
            tellNonRealtimeMode (child, isNonRealtime);
}

//==============================================================================
void MainController::SampleManager::cancelAllJobs()
{
    cancelled.store (true);
    preloadJob.signalJobShouldExit();
    stopThreadCooperatively (*samplePool, cancelStopTimeoutMs);
}

//==============================================================================
MainController::SampleManager::PreloadJob::PreloadJob (MainController::SampleManager& sm)
    : SampleThreadPool::Job ("Internal Preloading"),
      sampleManager (sm)
{
}

bool MainController::SampleManager::PreloadJob::waitUntilAudioCannotRender()
{
    auto& ksh = sampleManager.mc.getKillStateHandler();

    for (int i = 0; i < maxVoiceKillSteps && ksh.isRunningNormally(); ++i)
    {
        if (shouldExit() || juce::Thread::currentThreadShouldExit())
            break;

        juce::Thread::sleep (voiceKillWaitStepMs);
    }

    return ! ksh.isRunningNormally();
}

SampleThreadPool::Job::JobStatus MainController::SampleManager::PreloadJob::runJob()
{
    auto& sm = sampleManager;

    for (;;)
    {
        for (;;)
        {
            std::optional<DeferredFunction> next;

            if (postponed.has_value())
            {
                next = std::move (postponed);
                postponed.reset();
            }
            else
            {
                sm.deferredFunctions.callForEveryElementInQueue ([&next] (DeferredFunction& e)
                {
                    next.emplace (std::move (e));
                    return MultithreadedQueueHelpers::ReturnStatus::StopAndKeepRest;
                });

                if (! next.has_value())
                    break;

                sm.numQueuedFunctions.fetch_sub (1);
            }

            sm.setPreloadFlag();
            sm.setCurrentPreloadMessage (killVoicesMessage);

            auto& ksh = sm.mc.getKillStateHandler();
            const auto stepsBeforeWait = ksh.getNumAudioSteps();

            if (waitUntilAudioCannotRender())
            {
                sm.setCurrentPreloadMessage ({});

                // "Cannot render" also holds before the first callback, while the stop flag is
                // set and during a shutdown's fade, and the queued ticket was taken only if the
                // audio ran then: the call runs held off, so that no callback that starts or
                // comes back meanwhile touches the voices with it.
                if (! ksh.callWithAudioHeldOff ([&] { next->object.call.call(); }))
                {
                    postponed = std::move (next);
                    return shouldExit() ? jobHasFinished : jobNeedsRunningAgain;
                }
            }
            else if (ksh.getNumAudioSteps() == stepsBeforeWait && ! shouldExit())
            {
                // Not one audio callback came during the whole wait: the host has stopped
                // processing, and only a callback could suspend the audio side. The change
                // runs under the locks instead, which a returning callback cannot pass.
                sm.setCurrentPreloadMessage ({});
                ksh.callWithStalledAudio ([&] { next->object.call.call(); });
            }
            else
            {
                // A change of the tree must never run while the audio thread may still render
                // it. When the voices do not die in time, the change waits for a later pass,
                // still holding its ticket, so the audio side keeps trying to suspend.
                postponed = std::move (next);

                if (shouldExit())
                    return jobHasFinished;

                return jobNeedsRunningAgain;
            }

            sm.removePendingEntry (next->object.entryId);

            // An aborted call gives up its own change only: its ticket goes back here and the
            // calls behind it run now, or their tickets would keep the audio suspended until
            // something new is queued.
            next.reset();

            if (shouldExit())
            {
                sm.clearPreloadFlag();
                sm.jobScheduled.store (false);
                return jobHasFinished;
            }
        }

        sm.clearPreloadFlag();
        sm.jobScheduled.store (false);

        // A change queued while this pass ended found the job still scheduled and did not
        // queue it again: pick it up here.
        if (sm.numQueuedFunctions.load() > 0 && ! sm.jobScheduled.exchange (true))
            continue;

        return jobHasFinished;
    }
}

//==============================================================================
ModulatorSamplerSoundPool* MainController::SampleManager::getSamplerSoundPool() const noexcept
{
    return fileHandler->getPoolCollection().getSamplePool();
}

} // namespace orvo
