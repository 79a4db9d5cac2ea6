#include "engine/main_controller/threading/LockHelpers.h"

#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/foundation/threading/ObjectCallsOfThread.h"
#include "engine/foundation/threading/ExitAwareMessageManagerLock.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>

namespace orvo
{

namespace
{
    using Handler = MainController::KillStateHandler;

    juce::MessageManager* getMessageManager() noexcept
    {
        return juce::MessageManager::getInstanceWithoutCreating();
    }

    bool isMessageThread() noexcept
    {
        auto* mm = getMessageManager();
        return mm != nullptr && mm->isThisTheMessageThread();
    }

    /** The message thread counts as holding the message manager's lock. */
    bool holdsMessageManagerLock() noexcept
    {
        auto* mm = getMessageManager();
        return mm != nullptr && mm->currentThreadHasLockedMessageManager();
    }

    /** Room for the sections a thread holds at once: one per type through ScopedTypeLock, and
        each section entered directly (which a typed lock inside may enter again).
    */
    constexpr int maxHeldSections = 2 * LockHelpers::numLockTypes;

    /** The sections the calling thread holds through ScopedTypeLock and ScopedSectionLock, for
        a lending scope to publish.
    */
    struct HeldSections
    {
        std::array<const juce::CriticalSection*, maxHeldSections> sections {};
        int num = 0;
    };

    thread_local HeldSections heldSectionsOfThread;


    void noteHeld (const juce::CriticalSection* section) noexcept
    {
        auto& h = heldSectionsOfThread;

        if (h.num < (int) h.sections.size())
            h.sections[(size_t) h.num] = section;

        ++h.num;
    }

    bool isNotedAsHeld (const juce::CriticalSection* section) noexcept
    {
        const auto& h = heldSectionsOfThread;
        const auto numKept = juce::jmin (h.num, (int) h.sections.size());

        for (int i = 0; i < numKept; ++i)
            if (h.sections[(size_t) i] == section)
                return true;

        return false;
    }

    void noteReleased (const juce::CriticalSection* section) noexcept
    {
        auto& h = heldSectionsOfThread;
        const auto numKept = juce::jmin (h.num, (int) h.sections.size());

        for (int i = numKept; --i >= 0;)
        {
            if (h.sections[(size_t) i] == section)
            {
                for (int j = i; j + 1 < numKept; ++j)
                    h.sections[(size_t) j] = h.sections[(size_t) j + 1];

                break;
            }
        }

        --h.num;
    }

    /** A thread that waits for the calls into a going object, with the sections it holds
        meanwhile. One borrower at a time works under them (nested scopes of it count).
    */
    struct Lender
    {
        std::atomic<bool> claimed { false };
        std::atomic<const std::atomic<bool>*> flag { nullptr };
        std::array<std::atomic<const juce::CriticalSection*>, maxHeldSections> sections {};
        std::atomic<int> numSections { 0 };
        std::atomic<void*> borrower { nullptr };
        int borrowDepth = 0;    // written by the borrower only
    };

    Lender lenders[LockHelpers::maxSimultaneousLenders];

    /** The lock types the calling thread works under as lent, by type: the lender and the
        section (a type names a different section in each controller).
    */
    struct BorrowedSection
    {
        Lender* lender = nullptr;
        const juce::CriticalSection* section = nullptr;
        int depth = 0;      // the nested scopes of this type
    };

    thread_local std::array<BorrowedSection, LockHelpers::numLockTypes> borrowedSectionsOfThread {};

    Lender* findBorrowed (const juce::CriticalSection& section, LockHelpers::Type type) noexcept
    {
        const auto& b = borrowedSectionsOfThread[(size_t) type];
        return b.section == &section ? b.lender : nullptr;
    }

    /** Records a typed scope's borrow of the section, unless the type's record names another
        controller's section already (a nested borrow): that one counts with its lender only,
        and the outer record stays for its own scope to give back. True when recorded.
    */
    bool recordBorrow (LockHelpers::Type type, Lender* lender, const juce::CriticalSection* section) noexcept
    {
        auto& b = borrowedSectionsOfThread[(size_t) type];

        if (b.lender != nullptr)
            return false;

        b = { lender, section, 1 };
        return true;
    }

    /** The lender of the section to a thread in a call it waits for, or null. Such a lender
        stays until the call ends, so what is read here doesn't change under the caller.
    */
    Lender* findLenderFor (const juce::CriticalSection& section) noexcept
    {
        for (auto& l : lenders)
        {
            auto* f = l.flag.load (std::memory_order_acquire);

            // Only a flag of this thread's own calls is read through: their handles stay while
            // the calls last, but another lender's may be freed as soon as it ends.
            if (f == nullptr || ObjectCallsOfThread::countCallsWithFlag (f) == 0 || ! f->load())
                continue;

            const auto n = l.numSections.load (std::memory_order_relaxed);

            for (int i = 0; i < n; ++i)
                if (l.sections[(size_t) i].load (std::memory_order_relaxed) == &section)
                    return &l;
        }

        return nullptr;
    }

    bool tryBorrow (Lender& l) noexcept
    {
        auto* self = juce::Thread::getCurrentThreadId();

        if (l.borrower.load() == self)
        {
            ++l.borrowDepth;
            return true;
        }

        void* none = nullptr;

        if (! l.borrower.compare_exchange_strong (none, self))
            return false;

        l.borrowDepth = 1;
        return true;
    }

    void giveBack (Lender& l) noexcept
    {
        if (--l.borrowDepth == 0)
            l.borrower.store (nullptr);
    }

    /** Ends a typed scope's borrow: a recorded one once its outermost scope ends. */
    void releaseBorrow (LockHelpers::Type type, void* lentBy, const juce::CriticalSection* section, bool recorded) noexcept
    {
        if (recorded && --borrowedSectionsOfThread[(size_t) type].depth != 0)
            return;

        noteReleased (section);

        if (recorded)
            borrowedSectionsOfThread[(size_t) type] = {};

        giveBack (*static_cast<Lender*> (lentBy));
    }

    /** Inside a call into a going object whose going thread lends the section: borrows it. */
    Lender* borrowIfLent (const juce::CriticalSection& section) noexcept
    {
        if (auto* l = findLenderFor (section))
            if (tryBorrow (*l))
                return l;

        return nullptr;
    }

    /** The message manager lock requests of threads that hold a script lock, each with the
        script lock it holds, and the script locks the message thread waits for now: such a
        wait aborts the requests of the holders of that lock (and only those), which then
        give up. Instruments that share the message thread keep apart this way.
    */
    struct MessageLockRequests
    {
        struct Pending
        {
            const juce::MessageManager::Lock* request;
            const juce::CriticalSection* heldLock;
            // The calls the requesting thread is in: a going object aborts the request.
            ObjectCallsOfThread::Snapshot calls;
        };

        juce::CriticalSection lock;
        juce::Array<Pending> pending;
        juce::Array<const juce::CriticalSection*> waitedFor;

        void abortHoldersOf (const juce::CriticalSection* section)
        {
            const juce::ScopedLock sl (lock);

            for (const auto& p : pending)
                if (p.heldLock == section)
                    p.request->abort();
        }

        void abortCallsIntoGoingObjects()
        {
            const juce::ScopedLock sl (lock);

            for (const auto& p : pending)
                if (p.calls.isAnyObjectGoing())
                    p.request->abort();
        }

        bool isWaitedFor (const juce::CriticalSection* section)
        {
            const juce::ScopedLock sl (lock);
            return waitedFor.contains (section);
        }
    };

    MessageLockRequests& getMessageLockRequests()
    {
        static MessageLockRequests requests;
        return requests;
    }

    /** The message thread waits in steps for something a holder of the script lock may keep
        from it, aborting on each step the requests of the threads that hold that lock and
        would otherwise wait for the message thread in turn.
    */
    /** Returns false where it gave up: inside a call into an object that goes meanwhile, the
        going thread waits for that call and may hold the lock.
    */
    bool waitOnMessageThreadWhileHoldersGiveWay (const juce::CriticalSection& section, const std::function<bool()>& isDone,
                                                 bool giveUpInsideCallsIntoGoingObjects, Lender** lentBy = nullptr)
    {
        auto& requests = getMessageLockRequests();

        {
            const juce::ScopedLock sl (requests.lock);
            requests.waitedFor.add (&section);
        }

        auto done = true;

        while (! isDone())
        {
            if (ObjectCallsOfThread::isAnyObjectGoing())
            {
                if (lentBy != nullptr && findLenderFor (section) != nullptr)
                {
                    if ((*lentBy = borrowIfLent (section)) != nullptr)
                        break;
                }
                else if (giveUpInsideCallsIntoGoingObjects)
                {
                    done = false;
                    break;
                }
            }

            requests.abortHoldersOf (&section);
            juce::Thread::sleep (1);
        }

        const juce::ScopedLock sl (requests.lock);
        requests.waitedFor.removeFirstMatchingValue (&section);
        return done;
    }

    bool enterScriptLockOnMessageThread (const juce::CriticalSection& section, bool giveUpInsideCallsIntoGoingObjects,
                                         Lender*& lentBy)
    {
        if (section.tryEnter())
            return true;

        return waitOnMessageThreadWhileHoldersGiveWay (section, [&section] { return section.tryEnter(); },
                                                       giveUpInsideCallsIntoGoingObjects, &lentBy);
    }

    /** Enters the section, or borrows it from the going thread that holds it and waits for the
        calling thread's call; false where the wait gave up (mayGiveUp only).
    */
    bool enterOrBorrow (const juce::CriticalSection& section, bool mayGiveUp, Lender*& lentBy)
    {
        if (! ObjectCallsOfThread::isInAnyCall())
        {
            section.enter();
            return true;
        }

        for (int spins = 0; ! section.tryEnter(); ++spins)
        {
            if (ObjectCallsOfThread::isAnyObjectGoing())
            {
                if (findLenderFor (section) != nullptr)
                {
                    // Another call of the same going object may work under it now: its turn ends.
                    if ((lentBy = borrowIfLent (section)) != nullptr)
                        return true;
                }
                else if (mayGiveUp)
                {
                    return false;
                }
            }

            if (spins < 64)
                juce::Thread::yield();
            else
                juce::Thread::sleep (1);
        }

        return true;
    }

    /** A worker that has locked the message manager may not take anything else. */
    bool isWorkerHoldingMessageManagerLock() noexcept
    {
        return holdsMessageManagerLock() && ! isMessageThread();
    }
}

//==============================================================================
juce::String LockHelpers::getLockName (Type type)
{
    switch (type)
    {
        case MessageLock:   return "MessageLock";
        case ScriptLock:    return "ScriptLock";
        case SampleLock:    return "SampleLock";
        case IteratorLock:  return "IteratorLock";
        case AudioLock:     return "AudioLock";
        default:            return {};
    }
}

juce::String LockHelpers::BadLockException::getReasonName (Reason r)
{
    switch (r)
    {
        case LockedBySameThread:        return "LockedBySameThread";
        case WhyULockMessageThread:     return "WhyULockMessageThread";
        case MessageThreadIsLocked:     return "MessageThreadIsLocked";
        case PossibleDeadlock:          return "PossibleDeadlock";
        case SampleLockWhileIterating:  return "SampleLockWhileIterating";
        default:                        return {};
    }
}

juce::String LockHelpers::BadLockException::getErrorMessage() const
{
    return "Error at acquiring " + getLockName (type) + ": " + getReasonName (reason);
}

//==============================================================================
namespace
{
    constexpr int noRefusal = -1;

    bool quitHasBeenPosted() noexcept
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        return mm != nullptr && mm->hasStopMessageBeenSent();
    }

    /** The reason a request of the calling thread breaks the lock order, or noRefusal.
        Throws nothing, so that the audio thread's try form can use it as well.
    */
    int findRefusal (MainController* mc, LockHelpers::Type type) noexcept
    {
        using namespace LockHelpers;

        if (type == MessageLock)
            return holdsMessageManagerLock() ? BadLockException::LockedBySameThread
                                             : BadLockException::WhyULockMessageThread;

        auto& handler = mc->getKillStateHandler();

        // Every check asks about the calling thread itself, never about its kind: another
        // thread of the same kind holding a lock says nothing about this one.
        if (handler.isLockedByCurrentThread (type))
            return BadLockException::LockedBySameThread;

        if (isWorkerHoldingMessageManagerLock())
            return BadLockException::MessageThreadIsLocked;

        if (type == IteratorLock && handler.isLockedByCurrentThread (SampleLock))
            return BadLockException::SampleLockWhileIterating;

        // A thread that holds the audio lock may not wait for the iterator lock either: the
        // holder of the iterator lock may be waiting for the audio lock. Holding the audio
        // lock already keeps the module tree from changing.
        for (int later = (int) type + 1; later < numLockTypes; ++later)
            if (handler.isLockedByCurrentThread ((Type) later))
                return BadLockException::PossibleDeadlock;

        return noRefusal;
    }
}

const juce::CriticalSection& LockHelpers::getLockChecked (MainController* mc, Type type)
{
    const auto refusal = findRefusal (mc, type);

    if (refusal != noRefusal)
        throw BadLockException (type, (BadLockException::Reason) refusal);

    return mc->getLockForType (type);
}

bool LockHelpers::isLockedBySameThread (MainController* mc, Type type)
{
    if (type == MessageLock)
        return holdsMessageManagerLock();

    return mc->getKillStateHandler().isLockedByCurrentThread (type);
}

bool LockHelpers::isFreeToBlock (MainController* mc)
{
    if (mc->isBeingDeleted())
        return true;

    if (mc->getSampleManager().isNonRealtime())
        return true;

    auto& handler = mc->getKillStateHandler();

    if (! handler.isAudioRunning())
        return true;

    if (isWorkerHoldingMessageManagerLock())
        return false;

    if (isMessageThread())
        return false;

    if (! handler.isRunningNormally())
        return true;

    if (auto* scriptQueue = handler.getScriptJobQueue())
        return scriptQueue->isSleeping();

    return false;
}

void LockHelpers::waitUntil (MainController* mc, const std::function<bool()>& isDone)
{
    if (isDone())
        return;

    if (mc != nullptr && isMessageThread())
    {
        waitOnMessageThreadWhileHoldersGiveWay (mc->getLockForType (ScriptLock), isDone, false);
        return;
    }

    while (! isDone())
        juce::Thread::sleep (1);
}

void LockHelpers::abortMessageLockRequestsOfCallsIntoGoingObjects()
{
    getMessageLockRequests().abortCallsIntoGoingObjects();
}

void* LockHelpers::getCurrentThreadHandleOrMessageManager()
{
    if (isMessageThread())
        return getMessageManager();

    return juce::Thread::getCurrentThreadId();
}

//==============================================================================
LockHelpers::ScopedTypeLock::ScopedTypeLock (MainController* mc, Type type, bool lockIfTrue, IfCalledObjectGoes ifGoes)
    : controller (mc), lockType (type)
{
    if (! lockIfTrue || controller == nullptr)
        return;

    auto& handler = controller->getKillStateHandler();

    // The thread works under this type as lent already: a nested scope uses it as well.
    if (lockType != MessageLock)
    {
        if (auto* l = findBorrowed (controller->getLockForType (lockType), lockType))
        {
            ++borrowedSectionsOfThread[(size_t) lockType].depth;
            lentBy = l;
            recorded = true;
            return;
        }
    }

    // The thread holds this type already: re-entry takes nothing more.
    if (handler.isLockedByCurrentThread (lockType))
        return;

    try
    {
        section = &getLockChecked (controller, lockType);
    }
    catch (const BadLockException&)
    {
        // A request that breaks the lock order is not taken; the caller goes on without it.
        section = nullptr;
        return;
    }

    // Inside a call into an object that goes meanwhile, the wait gives up: the going thread
    // waits for that call and may hold this lock.
    // A going thread that waits for this call and holds the lock lends it instead: it does
    // nothing else until the call ends, and neither wait could end otherwise.
    const auto mayGiveUp = ifGoes != IfCalledObjectGoes::wait;
    Lender* lender = nullptr;
    auto entered = true;

    if (lockType == ScriptLock && isMessageThread())
        entered = enterScriptLockOnMessageThread (*section, mayGiveUp, lender);
    else
        entered = enterOrBorrow (*section, mayGiveUp, lender);

    if (lender != nullptr)
    {
        // Used as held, though the holder slot stays the lender's: it is taken back unchanged.
        // The thread counts as its holder meanwhile, for the lock order and for re-entry, and
        // lends it on in turn when an object goes in its call.
        lentBy = lender;
        recorded = recordBorrow (lockType, lender, section);
        noteHeld (section);
        return;
    }

    if (! entered)
    {
        section = nullptr;

        if (ifGoes == IfCalledObjectGoes::throwError)
            throw juce::String ("Error at acquiring " + getLockName (lockType) + ": the called object goes");

        gaveUpWait = true;
        return;
    }

    handler.exchangeLockHolder (lockType, handler.getCurrentThread());
    holds = true;
    noteHeld (section);
}

LockHelpers::ScopedTypeLock::~ScopedTypeLock()
{
    // The lender counts the types borrowed from it; the thread counts the scopes of each.
    if (lentBy != nullptr)
        releaseBorrow (lockType, lentBy, section, recorded);

    if (holds)
    {
        noteReleased (section);
        controller->getKillStateHandler().exchangeLockHolder (lockType, Handler::Free);
        section->exit();
    }
}

LockHelpers::ScopedSectionLock::ScopedSectionLock (const juce::CriticalSection& sectionToEnter, bool mayGiveUp)
    : section (sectionToEnter)
{
    Lender* lender = nullptr;

    // The message thread gives the holders that wait for it a way out, whichever section it is
    // (only holders of a script lock ever wait for it).
    if (isMessageThread())
        entered = enterScriptLockOnMessageThread (section, mayGiveUp, lender);
    else
        entered = enterOrBorrow (section, mayGiveUp, lender);

    lentBy = lender;

    // Held either way: an object let go of in this scope lends it on to the calls it waits for.
    // A section entered again inside (a recursive script) is noted once, by the outermost
    // scope, which outlives the inner ones: the record keeps room for the other sections.
    if (entered && ! isNotedAsHeld (&section))
    {
        noteHeld (&section);
        noted = true;
    }
}

LockHelpers::ScopedSectionLock::~ScopedSectionLock()
{
    if (! entered)
        return;

    if (noted)
        noteReleased (&section);

    if (lentBy != nullptr)
        giveBack (*static_cast<Lender*> (lentBy));
    else
        section.exit();
}

LockHelpers::ScopedTrySectionLock::ScopedTrySectionLock (const juce::CriticalSection& sectionToTry) noexcept
    : section (sectionToTry)
{
    entered = section.tryEnter();

    if (! entered && ObjectCallsOfThread::isAnyObjectGoing())
        lentBy = borrowIfLent (section);

    if (isLocked() && ! isNotedAsHeld (&section))
    {
        noteHeld (&section);
        noted = true;
    }
}

LockHelpers::ScopedTrySectionLock::~ScopedTrySectionLock()
{
    if (noted)
        noteReleased (&section);

    if (lentBy != nullptr)
        giveBack (*static_cast<Lender*> (lentBy));
    else if (entered)
        section.exit();
}

bool LockHelpers::isBorrowedByCurrentThread (MainController* mc, Type type) noexcept
{
    return mc != nullptr && type != MessageLock && juce::isPositiveAndBelow ((int) type, numLockTypes)
            && findBorrowed (mc->getLockForType (type), type) != nullptr;
}

//==============================================================================
LockHelpers::ScopedLendingToCallsInto::ScopedLendingToCallsInto (const std::atomic<bool>* goingFlag) noexcept
    : flag (goingFlag)
{
    lendIfNotLending();
}

void LockHelpers::ScopedLendingToCallsInto::lendIfNotLending() noexcept
{
    const auto& held = heldSectionsOfThread;
    const auto numHeld = juce::jmin (held.num, (int) held.sections.size());
    const auto* goingFlag = flag;

    if (slot >= 0 || goingFlag == nullptr || numHeld == 0)
        return;

    for (int i = 0; i < maxSimultaneousLenders; ++i)
    {
        auto& l = lenders[i];
        auto unclaimed = false;

        if (! l.claimed.compare_exchange_strong (unclaimed, true))
            continue;

        for (int j = 0; j < numHeld; ++j)
            l.sections[(size_t) j].store (held.sections[(size_t) j], std::memory_order_relaxed);

        l.numSections.store (numHeld, std::memory_order_relaxed);
        // Published last: a borrower that sees the flag sees the sections and what this
        // thread wrote under them.
        l.flag.store (goingFlag, std::memory_order_release);
        slot = i;
        return;
    }

    // More lenders at once than places: the wait loop asks again on its next step.
}

LockHelpers::ScopedLendingToCallsInto::~ScopedLendingToCallsInto()
{
    if (slot < 0)
        return;

    auto& l = lenders[slot];
    l.flag.store (nullptr);
    l.numSections.store (0, std::memory_order_relaxed);
    l.claimed.store (false);
}

//==============================================================================
LockHelpers::ScopedTryTypeLock::ScopedTryTypeLock (MainController* mc, Type type) noexcept
    : controller (mc), lockType (type)
{
    if (controller == nullptr)
        return;

    auto& handler = controller->getKillStateHandler();

    // Worked under as lent already: a nested scope uses it as well.
    if (lockType != MessageLock)
    {
        if (auto* l = findBorrowed (controller->getLockForType (lockType), lockType))
        {
            ++borrowedSectionsOfThread[(size_t) lockType].depth;
            section = &controller->getLockForType (lockType);
            lentBy = l;
            recorded = locked = true;
            return;
        }
    }

    if (handler.isLockedByCurrentThread (lockType))
    {
        locked = true;
        return;
    }

    if (findRefusal (controller, lockType) != noRefusal)
        return;

    section = &controller->getLockForType (lockType);

    if (! section->tryEnter())
    {
        // Held by the going thread that waits for this call: used as lent, as a waiting
        // entry would; any other holder refuses the try at once.
        if (ObjectCallsOfThread::isAnyObjectGoing())
        {
            if (auto* l = borrowIfLent (*section))
            {
                lentBy = l;
                recorded = recordBorrow (lockType, l, section);
                noteHeld (section);
                locked = true;
            }
        }

        return;
    }

    handler.exchangeLockHolder (lockType, handler.getCurrentThread());
    holds = locked = true;
    noteHeld (section);
}

LockHelpers::ScopedTryTypeLock::~ScopedTryTypeLock()
{
    if (lentBy != nullptr)
        releaseBorrow (lockType, lentBy, section, recorded);

    if (holds)
    {
        noteReleased (section);
        controller->getKillStateHandler().exchangeLockHolder (lockType, Handler::Free);
        section->exit();
    }
}

//==============================================================================
LockHelpers::ScopedMessageManagerLock::ScopedMessageManagerLock (MainController* mc, juce::Thread* alsoGiveUpWhenExiting)
{
    request = Request::start (alsoGiveUpWhenExiting, gained);

    // Listening first: an exit signal from here on aborts the request.
    if (request == nullptr || request->shouldGiveUp())
        return;

    // Only a thread that holds the script lock can be part of a wait for a script lock with
    // the message thread; only one in a call into an object can be waited for by its end.
    // Entered directly (a script's lock statement), it records no holder but is noted as held.
    const auto holdsScriptLock = mc != nullptr && (mc->getKillStateHandler().isLockedByCurrentThread (ScriptLock)
                                                    || isNotedAsHeld (&mc->getLockForType (ScriptLock)));
    const auto calls = ObjectCallsOfThread::getSnapshot();

    if (! holdsScriptLock && calls.numCalls == 0)
    {
        // tryEnter() waits until the message thread takes the request or the exit aborts it.
        gained = request->tryEnter();
        return;
    }

    auto& requests = getMessageLockRequests();
    const auto* heldLock = holdsScriptLock ? &mc->getLockForType (ScriptLock) : nullptr;
    const MessageLockRequests::Pending entry { &request->getLock(), heldLock, calls };

    {
        const juce::ScopedLock sl (requests.lock);
        requests.pending.add (entry);
    }

    // tryEnter() waits until the message thread takes the request or it is aborted. Once a
    // quit is posted no request can be posted any more, so trying again would only spin.
    while (! (heldLock != nullptr && requests.isWaitedFor (heldLock)) && ! request->shouldGiveUp()
           && ! calls.isAnyObjectGoing() && ! quitHasBeenPosted())
    {
        if (request->tryEnter())
        {
            gained = true;
            break;
        }
    }

    const juce::ScopedLock sl (requests.lock);

    for (int i = requests.pending.size(); --i >= 0;)
        if (requests.pending.getReference (i).request == entry.request)
            requests.pending.remove (i);
}

LockHelpers::ScopedMessageManagerLock::~ScopedMessageManagerLock()
{
    Request::release (std::move (request), gained);
}

} // namespace orvo
