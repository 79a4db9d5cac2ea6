#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/foundation/helpers/AudioHotPath.h"
#include "engine/foundation/threading/AudioThreadMark.h"

#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/threading/LockFreeDispatcher.h"
#include "engine/main_controller/threading/SuspendHelpers.h"

#include <juce_events/juce_events.h>

#include <optional>
#include <thread>

namespace orvo
{

namespace
{
    // JUCE's own test takes a mutex, and the audio thread asks at every step: the message
    // thread's id is read without it. It is read every time, never kept: a host may hand the
    // role to a thread of its own on the same manager, and a kept id would go on naming the
    // former thread (or a later thread that reuses its id) the message thread.
    bool isMessageThread() noexcept
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        return mm != nullptr && mm->getCurrentMessageThread() == juce::Thread::getCurrentThreadId();
    }

    // Values of the state word that no enumerator names.
    constexpr int transientState = 1;
    constexpr int lastRunningState = 4;

    constexpr int numCountedAudioThreads = MainController::KillStateHandler::maxNumAudioThreads - 1;
    constexpr int spareAudioThreadSlot = numCountedAudioThreads;

    // How often a change and an offline render that wait for each other look again.
    constexpr int changeRenderPollMs = 2;

    // How often a held-off change tries the audio lock between yields before it sleeps.
    constexpr int maxAudioLockYields = 200;

    // The changes running on this thread (nested ones included), and the handler that counts
    // the outermost one, if any.
    thread_local int changeRunDepth = 0;
    thread_local const MainController::KillStateHandler* changeCountedBy = nullptr;
}

//==============================================================================
/** Watches a quit request on the message thread: when the audio steps stop coming before the
    audio side has shut down, it runs the shutdown itself.
*/
class MainController::KillStateHandler::ShutdownWatch  : private juce::Timer
{
public:
    explicit ShutdownWatch (KillStateHandler& h) noexcept  : handler (h) {}
    ~ShutdownWatch() override                               { stopTimer(); }

    void start()
    {
        // A request that comes while one waits does not restart the clock: closing the window
        // again and again must not put the quit off.
        if (isTimerRunning())
            return;

        lastNumSteps = handler.getNumAudioSteps();
        lastStepTime = juce::Time::getMillisecondCounter();
        startTimer (shutdownWatchIntervalMs);
    }

private:
    void timerCallback() override
    {
        if (! handler.isBeingShutDown() || handler.getState() == ShutDown)
        {
            stopTimer();
            return;
        }

        const auto numSteps = handler.getNumAudioSteps();
        const auto now = juce::Time::getMillisecondCounter();

        if (numSteps != lastNumSteps)
        {
            lastNumSteps = numSteps;
            lastStepTime = now;
            return;
        }

        if (now - lastStepTime >= (juce::uint32) shutdownStallTimeoutMs && handler.shutDownStalledAudio())
            stopTimer();
    }

    KillStateHandler& handler;
    uint32_t lastNumSteps = 0;
    juce::uint32 lastStepTime = 0;
};

//==============================================================================
MainController::KillStateHandler::KillStateHandler (MainController& mc)
    : controller (&mc),
      shutdownWatch (std::make_unique<ShutdownWatch> (*this))
{
    for (auto& holder : lockHolders)
        holder.store (Free);

    for (auto& holderThread : lockHolderThreads)
        holderThread.store (nullptr);

    for (auto& id : audioThreadIds)
        id.store (nullptr);
}

MainController::KillStateHandler::~KillStateHandler() = default;

//==============================================================================
ORVO_AUDIO_HOT_PATH bool MainController::KillStateHandler::handleKillState()
{
    // a thread listed already is marked too: it may have taken over the id of one that ended
    if (isAudioThread (juce::Thread::getCurrentThreadId()))
        AudioThreadMark::setCallingThreadRendersAudio (true);
    else if (! isMessageThread())
        addThreadIdToAudioThreadList();

    numAudioSteps.fetch_add (1);

    trySetState ((State) transientState, Clear);

    // At every step: a change that held off the first callback gives the waiting state back
    // when it ends, also after that callback has come.
    trySetState (WaitingForFirstCallback, Clear);

    startPendingShutdown();

    if (! initialised.load())
        initialised.store (true);

    // A share of the ticket lock for this step when it comes without waiting; the state
    // machine below runs either way.
    SpinReadWriteLock::ScopedTryReadLock share (ticketLock);

    switch (state.load())
    {
        case Clear:
        {
            if (! areTicketsPending())
                return true;

            // The voices are touched only under the audio lock, and this step comes before
            // the callback's own try of it: while another thread holds it, the chunk is
            // silent anyway, and the kill waits for the next chunk.
            const LockHelpers::ScopedTryTypeLock scopedAudioLock (controller, LockHelpers::AudioLock);

            if (! scopedAudioLock.isLocked())
                return false;

            // Another thread may have started the shutdown meanwhile: it is handled next chunk.
            if (! trySetState (Clear, PendingVoiceKill))
                return false;

            killAllVoices();
            return ! suspendOnceVoicesAreSilent();
        }

        case PendingVoiceKill:
        {
            const LockHelpers::ScopedTryTypeLock scopedAudioLock (controller, LockHelpers::AudioLock);

            if (! scopedAudioLock.isLocked())
                return false;

            // Looked at again under the lock: a held-off change may have suspended the audio
            // side since, and works on the voices without the lock now.
            if (state.load() != PendingVoiceKill)
                return false;

            return ! suspendOnceVoicesAreSilent();
        }

        case Suspended:
        {
            if (areTicketsPending())
            {
                // The offline render goes on while changes wait.
                return audioExportThreadId.load() != nullptr
                        && audioExportThreadId.load() == juce::Thread::getCurrentThreadId();
            }

            const LockHelpers::ScopedTryTypeLock scopedAudioLock (controller, LockHelpers::AudioLock);

            if (! scopedAudioLock.isLocked())
                return false;

            if (! trySetState (Suspended, Clear))
                return false;

            // A ticket taken between the test above and the change of state may have seen
            // Suspended, and its holder is already at work: stay suspended for it.
            if (areTicketsPending())
            {
                trySetState (Clear, Suspended);
                return false;
            }

            resetAllVoices();
            return true;
        }

        case ShutdownRequested:
        case ShuttingDown:
        {
            {
                const LockHelpers::ScopedTryTypeLock scopedAudioLock (controller, LockHelpers::AudioLock);

                if (! scopedAudioLock.isLocked())
                    return false;

                // The message thread may have run the shutdown meanwhile, for callbacks that
                // had stopped coming: it is not run a second time.
                const auto current = state.load();

                if (current != ShutdownRequested && current != ShuttingDown)
                    return false;

                if (current == ShutdownRequested)
                {
                    if (! trySetState (ShutdownRequested, ShuttingDown))
                        return false;

                    killAllVoices();
                }

                if (areVoicesActive())
                    return true;

                completeShutdown();
            }

            requestMessageLoopStop();
            return false;
        }

        default:
            return false;
    }
}

bool MainController::KillStateHandler::suspendOnceVoicesAreSilent()
{
    if (areVoicesActive())
        return false;

    trySetState (PendingVoiceKill, Suspended);
    return true;
}

void MainController::KillStateHandler::startPendingShutdown() noexcept
{
    if (! quitPending.load())
        return;

    // A suspension's ticket holders may work without the audio lock: the fade, which renders
    // whatever the tickets, waits until the last of them is done. Tickets are issued under the
    // write side of the ticket lock, so while this share is held none can be taken between the
    // look at them and the change of state. The state never shows a shutdown that is taken back
    // then: an audio step on another thread would start the fade on it while a holder works.
    SpinReadWriteLock::ScopedTryReadLock share (ticketLock);

    for (auto s = state.load(); s < ShutdownRequested;)
    {
        if (s == Suspended && (! share.isHeld() || numTickets.load() != 0))
            return;

        if (state.compare_exchange_weak (s, (int) ShutdownRequested))
            return;
    }
}

void MainController::KillStateHandler::completeShutdown()
{
    // Called with the audio lock held, on the audio thread mostly: the queue only takes the
    // request here and empties itself on its own thread.
    if (auto* scriptQueue = scriptJobQueue.load())
        scriptQueue->clearQueues();

    resetAllVoices();
    state.store (ShutDown);
}

void MainController::KillStateHandler::requestMessageLoopStop()
{
    // Attributed to the handler, which lives as long as the controller, so that the request
    // survives a main chain that is already gone. The first push from this thread may
    // allocate; this happens once, at the very end.
    controller->getLockFreeDispatcher().enqueueForMessageThread (this, [] (Dispatchable*)
    {
        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
            mm->stopDispatchLoop();

        return Dispatchable::Status::OK;
    });
}

bool MainController::KillStateHandler::trySetState (State expected, State newState) noexcept
{
    int e = (int) expected;
    return state.compare_exchange_strong (e, (int) newState);
}

void MainController::KillStateHandler::killAllVoices()
{
    if (auto* v = voiceHandler.load())
        v->killAllVoices();
}

bool MainController::KillStateHandler::areVoicesActive() const
{
    auto* v = voiceHandler.load();
    return v != nullptr && v->areVoicesActive();
}

void MainController::KillStateHandler::resetAllVoices()
{
    if (auto* v = voiceHandler.load())
        v->resetAllVoices();
}

//==============================================================================
bool MainController::KillStateHandler::killVoicesAndCall (Processor* p, const ProcessorFunction& f, TargetThread target)
{
    auto callHere = [this, p, &f]
    {
        const ScopedChangeRun change (*this);
        f (p);
        return true;
    };

    auto callHeldOff = [this, p, &f]
    {
        return callWithAudioHeldOff ([p, &f] { f (p); });
    };

    const auto thisThread = getCurrentThread();

    // No block renders while this thread holds the audio lock, and none could suspend the
    // audio side either, so a wait could only time out.
    if (isLockedByCurrentThread (LockHelpers::AudioLock) && (thisThread == target || ! isAudioRunning()))
        return callHere();

    if (! isAudioRunning())
    {
        // Nothing to wait for, but a first callback, or one that comes back when the stop
        // flag is cleared, may start at any moment: it must find the audio held off.
        if (thisThread != AudioThread)
            return callHeldOff();

        // An audio thread never waits: it runs the job only when the audio lock is free at
        // once, and hands it to the job's thread otherwise.
        const LockHelpers::ScopedTryTypeLock scopedAudioLock (controller, LockHelpers::AudioLock);

        if (scopedAudioLock.isLocked())
            return callHere();
    }
    else if (thisThread == target)
    {
        if (thisThread == ScriptingThread || thisThread == SampleLoadingThread)
        {
            // The ticket comes before the look at the state: a suspension seen without one
            // may end, when another holder gives its ticket back, before the job is done.
            SuspendHelpers::ScopedTicket ticket (controller);

            if (! ticket.holdsTicket() && isAudioRunning())
            {
                report ("Kill voices: no suspension ticket is free, the job was not run");
                return false;
            }

            // A state that left the normal run meanwhile passes the wait at once.
            if (isRunningNormally() && ! waitForSuspension())
            {
                report ("Kill voices: the audio did not suspend in time, the job was not run");
                return false;
            }

            return callHeldOff();
        }

        if (! isRunningNormally())
            return thisThread == AudioThread ? callHere() : callHeldOff();
    }

    switch (target)
    {
        case SampleLoadingThread:
            controller->getSampleManager().addDeferredFunction (p, f);
            break;

        case ScriptingThread:
            if (auto* scriptQueue = scriptJobQueue.load())
            {
                // The queue waits for the suspension before it runs a job, but its ticket is
                // taken only while the audio runs, and its wait may end without one: the job
                // runs held off, so that no callback renders while it works.
                const auto queued = scriptQueue->addCompilationJob (p, [this, f] (Processor* processor)
                {
                    auto status = SafeFunctionCall::NotCalled;
                    callWithAudioHeldOff ([&status, &f, processor] { status = f (processor); });
                    return status;
                });

                // Off the audio thread a full queue passes the job to the pool's overflow list,
                // so a burst of changes loses none and the caller never waits for room (it may
                // hold the script lock the pool needs). Only an audio thread, which must not
                // take the list's lock, finds no room; no audio-thread code asks for such a job.
                if (! queued)
                    report ("Kill voices: the scripting thread's queue is full, the job was not run");
            }
            else
            {
                report ("Kill voices: no scripting thread to run the job");
            }
            break;

        case MessageThread:
        case AudioThread:
        case AudioExportThread:
        case UnknownThread:
        case Free:
        default:
            break;
    }

    return false;
}

namespace
{
    /** A ticket counted whether or not the audio side runs, so that a callback that starts or
        comes back while its holder works finds the audio suspended. A full list is asked
        again for a while, as the scoped ticket does.
    */
    class CountedTicket
    {
    public:
        explicit CountedTicket (MainController::KillStateHandler& h)  : handler (h)
        {
            const auto start = juce::Time::getMillisecondCounter();

            while ((ticket = handler.issueTicket()) == 0
                    && juce::Time::getMillisecondCounter() - start <= (juce::uint32) SuspendHelpers::ScopedTicket::maxWaitMs)
                juce::Thread::sleep (1);
        }

        ~CountedTicket()
        {
            if (ticket != 0)
                handler.removeTicket (ticket);
        }

        bool isHeld() const noexcept    { return ticket != 0; }

    private:
        MainController::KillStateHandler& handler;
        uint16_t ticket = 0;

        JUCE_DECLARE_NON_COPYABLE (CountedTicket)
    };
}

bool MainController::KillStateHandler::lockAudioUnlessShuttingDown (std::optional<LockHelpers::ScopedTypeLock>& waitedLock,
                                                                    std::optional<LockHelpers::ScopedTryTypeLock>& audioLock)
{
    if (! isLockedByCurrentThread (LockHelpers::ScriptLock))
    {
        // Checked here: a destructor (a held-off run's end) comes this way, which may not throw.
        waitedLock.emplace (controller, LockHelpers::AudioLock, true, LockHelpers::ScopedTypeLock::IfCalledObjectGoes::giveUp);
        return waitedLock->holdsLock();
    }

    // Holding the script lock, the lock is tried again and again rather than waited for: a
    // thread that holds the audio lock may be waiting for the script lock.
    for (int attempt = 0;; ++attempt)
    {
        audioLock.emplace (controller, LockHelpers::AudioLock);

        if (audioLock->isLocked())
            return true;

        audioLock.reset();

        const auto current = state.load();

        if (current == ShutdownRequested || current == ShuttingDown)
            return false;

        // A rendering block holds the lock only for a moment.
        if (attempt < maxAudioLockYields)
            std::this_thread::yield();
        else
            juce::Thread::sleep (1);
    }
}

bool MainController::KillStateHandler::callWithAudioHeldOff (const std::function<void()>& change)
{
    // Before the locks: an offline render holds the audio lock and must end first.
    const ScopedChangeRun changeRun (*this);

    if (isLockedByCurrentThread (LockHelpers::AudioLock))
    {
        change();
        return true;
    }

    // The held-off changes are counted in and out under the audio lock, so that one that
    // starts while another ends never finds the state given back under it.
    struct HeldOffRun
    {
        explicit HeldOffRun (KillStateHandler& h) : handler (h) {}

        ~HeldOffRun()
        {
            if (! counted)
                return;

            // Without a state to give back the count alone goes down: a change that replaces
            // one meanwhile counts itself in first and gives it back at its own end. The lock
            // is not tried then, which a running audio side holds for every block.
            if (handler.stateBeforeHeldOff.load() < 0)
            {
                handler.numHeldOffChanges.fetch_sub (1);
                return;
            }

            std::optional<LockHelpers::ScopedTypeLock> waitedLock;
            std::optional<LockHelpers::ScopedTryTypeLock> triedLock;
            const bool locked = handler.lockAudioUnlessShuttingDown (waitedLock, triedLock);

            // A shutdown keeps the state it has.
            if (handler.numHeldOffChanges.fetch_sub (1) == 1 && locked)
                if (const auto before = handler.stateBeforeHeldOff.exchange (-1); before >= 0)
                    handler.trySetState (Suspended, (State) before);
        }

        KillStateHandler& handler;
        bool counted = false;
    };

    // The ticket goes back before the run ends: a callback that comes between the two may
    // resume by itself, but none finds the state given back with a ticket still out.
    HeldOffRun run (*this);
    const CountedTicket ticket (*this);

    if (! ticket.isHeld())
    {
        report ("Kill voices: no suspension ticket is free, the job was not run");
        return false;
    }

    try
    {
        LockHelpers::getLockChecked (controller, LockHelpers::AudioLock);
    }
    catch (const LockHelpers::BadLockException&)
    {
        report ("Kill voices: the audio lock cannot be taken here, the job was not run");
        return false;
    }

    {
        std::optional<LockHelpers::ScopedTypeLock> waitedLock;
        std::optional<LockHelpers::ScopedTryTypeLock> triedLock;

        if (! lockAudioUnlessShuttingDown (waitedLock, triedLock))
        {
            report ("Kill voices: the audio side shuts down, the job was not run");
            return false;
        }

        // Before the first callback or with the stop flag set, no callback renders now: the
        // state such a callback would find is given back when the last held-off change ends,
        // so that changes no callback came across leave the audio side as it was. A running
        // audio side (its suspension timed out) resumes by itself instead, resetting the voices.
        const bool audioIdle = ! isRunningNormally();

        // The first callback and a quit request change the state without the audio lock: the
        // state is decided by the exchange itself, never by an earlier look, or a shutdown that
        // starts in between would find the change at work without the lock.
        auto current = state.load();

        for (;;)
        {
            // The shutdown's fade renders whatever the tickets: the change keeps the lock.
            if (current == ShutdownRequested || current == ShuttingDown)
            {
                change();
                return true;
            }

            if (current > lastRunningState)
                break;

            if (state.compare_exchange_weak (current, (int) Suspended))
            {
                if (audioIdle)
                    stateBeforeHeldOff.store (current);

                break;
            }
        }

        if (current != ShutDown)
        {
            numHeldOffChanges.fetch_add (1);
            run.counted = true;
        }
    }

    change();
    return true;
}

void MainController::KillStateHandler::callWithStalledAudio (const std::function<void()>& change)
{
    // Before the locks: an offline render holds the audio lock and must end first.
    const ScopedChangeRun changeRun (*this);

    const LockHelpers::ScopedTypeLock scopedIteratorLock (controller, LockHelpers::IteratorLock);
    const LockHelpers::ScopedTypeLock scopedAudioLock (controller, LockHelpers::AudioLock);

    // The change sees the tree as after a suspension: no voice still plays.
    resetAllVoices();
    change();
}

bool MainController::KillStateHandler::suspendStalledAudio()
{
    const LockHelpers::ScopedTypeLock scopedAudioLock (controller, LockHelpers::AudioLock, true,
                                                        LockHelpers::ScopedTypeLock::IfCalledObjectGoes::giveUp);

    if (! scopedAudioLock.holdsLock())
        return ! isRunningNormally();

    // Without a ticket a returning callback would resume at once.
    if (isRunningNormally() && areTicketsPending())
    {
        resetAllVoices();

        if (! trySetState (Clear, Suspended))
            trySetState (PendingVoiceKill, Suspended);
    }

    return ! isRunningNormally();
}

//==============================================================================
MainController::KillStateHandler::ScopedChangeRun::ScopedChangeRun (KillStateHandler& handler)
{
    // A thread that holds the audio lock keeps any render from going on until the change is
    // done; an export waiting for that lock must not be waited for in turn.
    if (++changeRunDepth > 1 || handler.getCurrentThread() == AudioThread
         || handler.isLockedByCurrentThread (LockHelpers::AudioLock))
        return;

    // The count goes up before the registration is read, and a registering render stores its
    // thread before it reads the count: one of the two always sees the other.
    for (;;)
    {
        handler.numRunningChanges.fetch_add (1);

        if (handler.audioExportThreadId.load() == nullptr)
            break;

        handler.numRunningChanges.fetch_sub (1);
        juce::Thread::sleep (changeRenderPollMs);
    }

    countedIn = &handler;
    changeCountedBy = &handler;
}

MainController::KillStateHandler::ScopedChangeRun::~ScopedChangeRun()
{
    if (countedIn != nullptr)
    {
        changeCountedBy = nullptr;
        countedIn->numRunningChanges.fetch_sub (1);
    }

    --changeRunDepth;
}

bool MainController::KillStateHandler::waitForSuspension (int* timeoutMs)
{
    const auto thisThread = getCurrentThread();

    if (thisThread != ScriptingThread && thisThread != SampleLoadingThread)
        return false;

    if (state.load() == Suspended)
    {
        if (timeoutMs != nullptr)
            *timeoutMs = 0;

        return true;
    }

    const auto timeout = timeoutMs != nullptr ? *timeoutMs : defaultSuspensionTimeoutMs;
    const auto limit = timeout / suspensionPollIntervalMs + 10;
    int numSleeps = 0;

    while (isRunningNormally() && numSleeps < limit)
    {
        juce::Thread::sleep (suspensionPollIntervalMs);
        ++numSleeps;
    }

    if (isRunningNormally())
        return false;

    // The milliseconds actually waited, which callers add to a script's time-out.
    if (timeoutMs != nullptr)
        *timeoutMs = numSleeps * suspensionPollIntervalMs;

    return true;
}

void MainController::KillStateHandler::requestQuit()
{
    const auto current = state.load();

    if (current == transientState || ! initialised.load() || stopped.load() || current == ShutDown)
    {
        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
            mm->stopDispatchLoop();

        return;
    }

    // Only forward: a shutdown that is already under way is left alone, and one asked for
    // while ticket holders work in a suspension starts once they are done.
    quitPending.store (true);
    startPendingShutdown();

    // The audio side runs the shutdown; should its callbacks have stopped, the watch does.
    shutdownWatch->start();
}

bool MainController::KillStateHandler::shutDownStalledAudio()
{
    // A thread inside the audio lock already is in the middle of its own work on the voices
    // (the try below would let it in again): the shutdown waits until it has left.
    if (isLockedByCurrentThread (LockHelpers::AudioLock))
        return false;

    {
        const LockHelpers::ScopedTryTypeLock scopedAudioLock (controller, LockHelpers::AudioLock);

        if (! scopedAudioLock.isLocked())
            return false;

        startPendingShutdown();

        // Decided under the audio lock, which the audio side's shutdown holds too: only one of
        // the two runs it.
        const auto current = state.load();

        if (current == ShutDown)
            return true;

        if (current != ShutdownRequested && current != ShuttingDown)
            return false;

        // No callback renders the fade: the voices are killed as the audio side would, and
        // the end of the shutdown resets them.
        if (trySetState (ShutdownRequested, ShuttingDown))
            killAllVoices();

        completeShutdown();
    }

    requestMessageLoopStop();
    return true;
}

void MainController::KillStateHandler::setShuttingDown() noexcept
{
    state.store (ShuttingDown);
}

//==============================================================================
uint16_t MainController::KillStateHandler::issueTicket()
{
    SpinReadWriteLock::ScopedWriteLock sl (ticketLock);

    const auto n = numTickets.load();

    // A ticket that could not be counted would let the audio resume while its holder still
    // works: refuse it, the caller asks again.
    if (n >= maxNumTickets - 1)
        return 0;

    auto next = (uint16_t) (lastTicket + 1);

    if (next == 0)
        next = 1;

    lastTicket = next;
    tickets[(size_t) n] = next;
    numTickets.store (n + 1);
    return next;
}

bool MainController::KillStateHandler::removeTicket (uint16_t ticket)
{
    if (ticket == 0)
        return false;

    SpinReadWriteLock::ScopedWriteLock sl (ticketLock);

    const auto n = numTickets.load();

    for (int i = 0; i < n; ++i)
    {
        if (tickets[(size_t) i] == ticket)
        {
            tickets[(size_t) i] = tickets[(size_t) (n - 1)];
            tickets[(size_t) (n - 1)] = 0;
            numTickets.store (n - 1);
            return true;
        }
    }

    return false;
}

ORVO_AUDIO_HOT_PATH bool MainController::KillStateHandler::areTicketsPending() const noexcept
{
    SpinReadWriteLock::ScopedTryReadLock share (ticketLock);

    if (share.isHeld())
        return numTickets.load() != 0;

    // Busy: only the writer itself may look, everyone else counts tickets as pending.
    return ! (ticketLock.isWriteLockedByCurrentThread() && numTickets.load() == 0);
}

//==============================================================================
ORVO_AUDIO_HOT_PATH MainController::KillStateHandler::TargetThread MainController::KillStateHandler::getCurrentThread() const noexcept
{
    const auto id = juce::Thread::getCurrentThreadId();

    if (isAudioThread (id))
        return AudioThread;

    if (id == sampleLoadingThreadId.load())
        return SampleLoadingThread;

    if (id == scriptingThreadId.load())
        return ScriptingThread;

    if (isMessageThread())
        return MessageThread;

    return UnknownThread;
}

ORVO_AUDIO_HOT_PATH bool MainController::KillStateHandler::isAudioThread (juce::Thread::ThreadID id) const noexcept
{
    for (int i = 0; i < numCountedAudioThreads; ++i)
        if (audioThreadIds[(size_t) i].load() == id)
            return true;

    return false;
}

void MainController::KillStateHandler::addThreadIdToAudioThreadList() noexcept
{
    if (isMessageThread())
        return;

    // for the foundation's code, which can't ask this list (a synchronous data event there is
    // handed to its timer)
    AudioThreadMark::setCallingThreadRendersAudio (true);

    const auto id = juce::Thread::getCurrentThreadId();

    if (isAudioThread (id))
        return;

    addAudioThreadId (id);

    // The first job a thread queues allocates the queue's record of that thread: a new audio
    // thread takes its records here, in its first block, and a setter that hands work off it
    // later (the voices killed for a module change, a change left to the message thread)
    // allocates nothing.
    if (isAudioThread (id))
    {
        controller->getLockFreeDispatcher().prepareProducerThread();
        controller->getSampleManager().prepareProducerThread();
        controller->getUpdateDispatcher()->prepareProducerThread();
    }
}

void MainController::KillStateHandler::removeThreadIdFromAudioThreadList() noexcept
{
    if (isMessageThread())
        return;

    removeAudioThreadId (juce::Thread::getCurrentThreadId());
}

void MainController::KillStateHandler::addAudioThreadId (juce::Thread::ThreadID id) noexcept
{
    if (id == nullptr || isAudioThread (id))
        return;

    for (int i = 0; i < numCountedAudioThreads; ++i)
    {
        juce::Thread::ThreadID expected = nullptr;

        if (audioThreadIds[(size_t) i].compare_exchange_strong (expected, id))
        {
            numAudioThreads.fetch_add (1);
            return;
        }
    }

    // The list is full: the id lands in the spare slot and is not recognised.
    audioThreadIds[(size_t) spareAudioThreadSlot].store (id);
}

void MainController::KillStateHandler::removeAudioThreadId (juce::Thread::ThreadID id) noexcept
{
    // the calling thread leaving the list (an offline render unregistering itself) is
    // unmarked too; another thread's mark is its own and ends with it
    if (id == juce::Thread::getCurrentThreadId())
        AudioThreadMark::setCallingThreadRendersAudio (false);

    for (int i = 0; i < numCountedAudioThreads; ++i)
    {
        auto expected = id;

        if (audioThreadIds[(size_t) i].compare_exchange_strong (expected, nullptr))
            numAudioThreads.fetch_sub (1);
    }
}

void MainController::KillStateHandler::setAudioExportThread (juce::Thread::ThreadID threadId) noexcept
{
    const auto previous = audioExportThreadId.load();

    if (previous == threadId)
        return;

    if (previous != nullptr)
        removeAudioThreadId (previous);

    audioExportThreadId.store (threadId);

    if (threadId == nullptr)
        return;

    addAudioThreadId (threadId);

    // The render may not start while a change runs; a change of the calling thread itself
    // is not waited for.
    const int ownChanges = changeCountedBy == this ? 1 : 0;

    while (numRunningChanges.load() > ownChanges)
        juce::Thread::sleep (changeRenderPollMs);
}

//==============================================================================
void MainController::KillStateHandler::setLockState (LockHelpers::Type type, bool locked) noexcept
{
    exchangeLockHolder (type, locked ? getCurrentThread() : Free);
}

bool MainController::KillStateHandler::isLockedByCurrentThread (LockHelpers::Type type) const noexcept
{
    if (! juce::isPositiveAndBelow ((int) type, LockHelpers::numLockTypes))
        return false;

    return lockHolderThreads[(size_t) type].load() == juce::Thread::getCurrentThreadId()
            || LockHelpers::isBorrowedByCurrentThread (controller, type);
}

MainController::KillStateHandler::TargetThread MainController::KillStateHandler::getLockHolder (LockHelpers::Type type) const noexcept
{
    if (! juce::isPositiveAndBelow ((int) type, LockHelpers::numLockTypes))
        return Free;

    return (TargetThread) lockHolders[(size_t) type].load();
}

ORVO_AUDIO_HOT_PATH MainController::KillStateHandler::TargetThread MainController::KillStateHandler::exchangeLockHolder (LockHelpers::Type type, TargetThread newHolder) noexcept
{
    if (! juce::isPositiveAndBelow ((int) type, LockHelpers::numLockTypes))
        return Free;

    // The thread is written first when taking and cleared first when releasing, so that the
    // slot never names this thread while it is outside the lock.
    if (newHolder != Free)
        lockHolderThreads[(size_t) type].store (juce::Thread::getCurrentThreadId());
    else
        lockHolderThreads[(size_t) type].store (nullptr);

    return (TargetThread) lockHolders[(size_t) type].exchange ((int) newHolder);
}

int MainController::KillStateHandler::threadIdToLockType (TargetThread t) noexcept
{
    switch (t)
    {
        case MessageThread:         return 0;
        case SampleLoadingThread:   return 2;
        case AudioThread:           return 4;
        case AudioExportThread:     return 4;
        case ScriptingThread:       return 1;
        case Free:                  return 6;
        case UnknownThread:
        default:                    return 5;
    }
}

MainController::KillStateHandler::TargetThread MainController::KillStateHandler::lockTypeToThreadId (int lockType) noexcept
{
    switch (lockType)
    {
        case 0:     return MessageThread;
        case 1:     return ScriptingThread;
        case 2:     return SampleLoadingThread;
        case 4:     return AudioThread;
        case 6:     return Free;
        default:    return UnknownThread;
    }
}

//==============================================================================
bool MainController::KillStateHandler::isAudioRunning() const noexcept
{
    return initialised.load() && ! stopped.load() && state.load() != ShutDown;
}

bool MainController::KillStateHandler::isRunningNormally() const noexcept
{
    const auto s = state.load();
    return s != transientState && initialised.load() && ! stopped.load() && s <= lastRunningState;
}

bool MainController::KillStateHandler::isNotClear() const noexcept
{
    return state.load() != Clear && audioExportThreadId.load() == nullptr;
}

//==============================================================================
bool MainController::KillStateHandler::test() const noexcept
{
    auto* v = voiceHandler.load();
    return v != nullptr && v->isMainChainLive() && numAudioThreads.load() > 0;
}

void MainController::KillStateHandler::warn (int operationType)
{
    if (reportingEnabled.load())
        report ("Illegal call in audio thread detected: \n" + getOperationName (operationType));
}

juce::String MainController::KillStateHandler::getOperationName (int operationType)
{
    switch (operationType)
    {
        case 7:     return "Processor insertion";
        case 8:     return "Processor destructor";
        case 9:     return "ValueTree operation";
        case 10:    return "Sample creation";
        case 11:    return "Sample deletion";
        case 12:    return "Iterator creation";
        case 13:    return "Script compilation";
        default:    return {};
    }
}

juce::Array<MainController::KillStateHandler::ThreadInfo> MainController::KillStateHandler::getThreadOverview (int mask) const
{
    auto makeEntry = [mask] (const juce::String& name, int bit)
    {
        ThreadInfo info;
        info.name = name;
        info.selected = ((mask >> bit) & 1) != 0;
        return info;
    };

    auto audio = makeEntry ("AudioThread", 0);

    for (int i = 0; i < numCountedAudioThreads; ++i)
        if (auto id = audioThreadIds[(size_t) i].load())
            audio.threadIds.add (id);

    auto message = makeEntry ("Message Thread", 8);

    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        message.threadIds.add (mm->getCurrentMessageThread());

    auto loading = makeEntry ("Loading Thread", 4);
    loading.threadIds.add (sampleLoadingThreadId.load());

    auto scripting = makeEntry ("Scripting Thread", 12);
    scripting.threadIds.add (scriptingThreadId.load());

    return { audio, message, loading, scripting };
}

void MainController::KillStateHandler::report (const juce::String& message)
{
    juce::Logger::writeToLog (message);
}

} // namespace orvo
