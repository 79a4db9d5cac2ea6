#pragma once

#include "engine/foundation/threading/ExitAwareMessageManagerLock.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace orvo
{

class MainController;

/** The five named locks of the engine, their fixed order and the scoped lock that takes them.

    The module tree is shared between the audio thread, the message thread, the sample-loading
    thread and the scripting thread. Each lock type maps to a critical section owned by one
    service (MainController::getLockForType answers it); a thread may take a later type while
    it holds an earlier one, never the reverse. The kill-state handler records which kind of
    thread holds each type, so that a request that would break the order is refused before it
    can deadlock.
*/
namespace LockHelpers
{
    /** The lock types in their order of acquisition. */
    enum Type : int
    {
        MessageLock = 0,    ///< the message manager's lock (no critical section of its own)
        ScriptLock,         ///< the script thread pool's lock
        SampleLock,         ///< the sample manager's lock
        IteratorLock,       ///< the controller's lock for walking the module tree
        AudioLock           ///< the controller's lock that the audio callback holds while rendering
    };

    /** The number of lock types, which is also the number of holder slots. */
    constexpr int numLockTypes = 5;

    /** The name of a lock type ("AudioLock" ...), empty for a value outside the table. */
    juce::String getLockName (Type type);

    //==============================================================================
    /** The refusal of a lock request: the requested type and the reason. */
    struct BadLockException
    {
        /** Why a request was refused. */
        enum Reason : int
        {
            LockedBySameThread = 0,     ///< the calling thread holds this type already
            WhyULockMessageThread,      ///< MessageLock asked for without holding the message manager's lock
            MessageThreadIsLocked,      ///< a worker holds the message manager's lock and asks for another type
            PossibleDeadlock,           ///< the calling thread holds a later type
            SampleLockWhileIterating    ///< IteratorLock asked for while holding the SampleLock
        };

        BadLockException (Type requested, Reason why) noexcept  : type (requested), reason (why) {}

        /** "Error at acquiring <type>: <reason>". */
        juce::String getErrorMessage() const;

        /** The name of a reason ("PossibleDeadlock" ...). */
        static juce::String getReasonName (Reason r);

        Type type;
        Reason reason;
    };

    //==============================================================================
    /** The critical section of the type after checking that the calling thread may take it.
        Throws BadLockException when the request breaks the lock order (MessageLock always throws).
    */
    const juce::CriticalSection& getLockChecked (MainController* mc, Type type);

    /** For MessageLock whether the calling thread holds the message manager's lock; otherwise
        whether the calling thread itself is recorded as the type's holder.
    */
    bool isLockedBySameThread (MainController* mc, Type type);

    /** A going object that waits for the calls in it (another thread's) calls this while it
        waits: the message manager lock requests made inside calls into going objects give up,
        as the waiting thread may be the message thread or hold its lock.
    */
    void abortMessageLockRequestsOfCallsIntoGoingObjects();

    /** For its scope, the calling thread waits for the calls other threads make into an object
        that goes (the flag names those calls) and does nothing else: those calls may use the
        locks it holds through ScopedTypeLock instead of waiting for them. A lock wait inside
        such a call could otherwise never end, and a destructor there can't give it up.
        Neither allocates nor locks; a thread lends from one scope at a time.
    */
    class ScopedLendingToCallsInto
    {
    public:
        explicit ScopedLendingToCallsInto (const std::atomic<bool>* goingFlag) noexcept;
        ~ScopedLendingToCallsInto();

        /** While more threads lend than there are places for them, a lender finds none and
            its calls wait: its wait loop calls this on each step, so that it lends as soon as
            another lender ends.
        */
        void lendIfNotLending() noexcept;

        /** True while the calls can find what this thread lends. */
        bool isLending() const noexcept     { return slot >= 0; }

    private:
        const std::atomic<bool>* flag;
        int slot = -1;

        JUCE_DECLARE_NON_COPYABLE (ScopedLendingToCallsInto)
    };

    /** Enters one of the controller's sections for its scope without recording a holder,
        for the places that take a section directly: a script's lock statement, and the plain
        fallbacks where the typed lock was refused.

        It waits the way ScopedTypeLock does: inside a call into an object whose going thread
        holds the section and waits for the call, the call works under it as lent; and while
        this thread waits for a going object, the calls it waits for may use the section in
        turn. With mayGiveUp, a wait inside a call into a going object that doesn't lend the
        section gives up (isEntered() false) instead of going on.
    */
    class ScopedSectionLock
    {
    public:
        explicit ScopedSectionLock (const juce::CriticalSection& sectionToEnter, bool mayGiveUp = false);
        ~ScopedSectionLock();

        /** True when the scope may work as the section's holder: entered, or used as lent. */
        bool isEntered() const noexcept     { return entered; }

    private:
        const juce::CriticalSection& section;
        void* lentBy = nullptr;
        bool entered = false, noted = false;

        JUCE_DECLARE_NON_COPYABLE (ScopedSectionLock)
    };

    /** Enters one of the controller's sections for its scope only when that is possible at
        once, for the threads that must never wait for it. Inside a call into an object whose
        going thread holds the section and waits for the call, the call works under it as lent,
        as a waiting entry would. Neither allocates nor waits: a refusal is at once.
    */
    class ScopedTrySectionLock
    {
    public:
        explicit ScopedTrySectionLock (const juce::CriticalSection& sectionToTry) noexcept;
        ~ScopedTrySectionLock();

        /** True when the scope may work as the section's holder: entered, or used as lent. */
        bool isLocked() const noexcept      { return entered || lentBy != nullptr; }

    private:
        const juce::CriticalSection& section;
        void* lentBy = nullptr;
        bool entered = false, noted = false;

        JUCE_DECLARE_NON_COPYABLE (ScopedTrySectionLock)
    };

    /** The number of threads that lend at once (ScopedLendingToCallsInto) that find a place at
        once: the message thread, each controller's script, loading and audio threads and the
        threads scripts start. A thread beyond it lends once another one ends.
    */
    constexpr int maxSimultaneousLenders = 64;

    /** True while the calling thread works under a lock of this type lent by the going thread
        its call waits for (ScopedLendingToCallsInto); it counts as the lock's holder then.
    */
    bool isBorrowedByCurrentThread (MainController* mc, Type type) noexcept;

    /** Whether the calling thread may wait for something without stalling the audio. */
    bool isFreeToBlock (MainController* mc);

    /** Waits until the function answers true, asking every millisecond: for work on another
        thread that the caller may not wait for under a lock (a compile of a module it deletes).
        On the message thread the wait counts as one for the script lock: meanwhile a thread that
        holds that lock and asks for the message manager's lock gives up (see
        ScopedMessageManagerLock), so that work of its that asks can end. The caller holds none
        of the locks the work may take.
    */
    void waitUntil (MainController* mc, const std::function<bool()>& isDone);

    /** The message manager when called on the message thread, else the calling thread's id.
        Compare a stored token with a fresh one to learn whether you still run on the same thread.
    */
    void* getCurrentThreadHandleOrMessageManager();

    //==============================================================================
    /** Takes the controller's lock of one type for its scope and records the calling thread as
        its holder.

        A request the lock order forbids is silently not taken, and a thread that holds the type
        already takes nothing more; the destructor releases only what this object took. Callers
        use ScriptLock to AudioLock; MessageLock is never requested through it.

        Inside a call into an object that starts going meanwhile the wait may not go on: the
        going thread waits for that call and may hold this very lock. What happens then is the
        caller's choice (IfCalledObjectGoes); by default the constructor throws the error as a
        script error does, so the scope's work never runs as if the lock were held.
    */
    class ScopedTypeLock
    {
    public:
        /** What a wait inside a call into a going object does. */
        enum class IfCalledObjectGoes
        {
            throwError,     ///< throws a juce::String ("Error at acquiring ..."): the scope never runs
            giveUp,         ///< for callers that check holdsLock() (and gaveUp()) before the work
            wait            ///< where nothing can give up (a destructor): waits as long as it takes, or
                            ///< uses the lock the going thread lends (ScopedLendingToCallsInto)
        };

        ScopedTypeLock (MainController* mc, Type type, bool lockIfTrue = true,
                        IfCalledObjectGoes ifGoes = IfCalledObjectGoes::throwError);
        ~ScopedTypeLock();

        /** True when the scope may work as the lock's holder: this object took the lock (and
            will release it), or uses it as lent by the going thread its call waits for.
        */
        bool holdsLock() const noexcept     { return holds || lentBy != nullptr; }

        /** True when the wait gave up inside a call into a going object (giveUp only). */
        bool gaveUp() const noexcept        { return gaveUpWait; }

    private:
        MainController* controller;
        Type lockType;
        bool holds = false;
        void* lentBy = nullptr;
        bool recorded = false;  // the borrow is the thread's record of this type
        bool gaveUpWait = false;
        const juce::CriticalSection* section = nullptr;

        JUCE_DECLARE_NON_COPYABLE (ScopedTypeLock)
    };

    //==============================================================================
    /** The form of ScopedTypeLock for threads that must never wait: it takes the lock only
        when that is possible at once, and records the calling thread as its holder then.

        The caller goes on as the lock's holder only while isLocked() is true; otherwise it
        leaves its work for a later attempt. A thread that holds the type already passes
        without taking anything more. Inside a call into an object whose going thread holds
        the lock and waits for the call, it uses the lock as lent (as ScopedTypeLock does).
        Audio-thread safe: no allocation, no waiting.
    */
    class ScopedTryTypeLock
    {
    public:
        ScopedTryTypeLock (MainController* mc, Type type) noexcept;
        ~ScopedTryTypeLock();

        /** True when the calling thread holds the lock: taken here or held already. */
        bool isLocked() const noexcept      { return locked; }

    private:
        MainController* controller;
        Type lockType;
        bool locked = false;
        bool holds = false;
        void* lentBy = nullptr;
        bool recorded = false;  // the borrow is the thread's record of this type
        const juce::CriticalSection* section = nullptr;

        JUCE_DECLARE_NON_COPYABLE (ScopedTryTypeLock)
    };

    //==============================================================================
    /** Takes the message manager's lock for a thread other than the message thread.

        A thread that holds a controller's script lock and waits for the message thread
        would hang both threads while the message thread waits for that script lock (the
        editing tools take it there). Such a request gives up instead: lockWasGained()
        is false then, and the caller reports it rather than going on. A JUCE thread that is
        asked to exit gives up too, as the message thread may be waiting for its end, and so
        does a request inside a call into an object that goes meanwhile (its destructor waits
        for the call). Any other request waits as long as it takes.
    */
    class ScopedMessageManagerLock
    {
    public:
        /** alsoGiveUpWhenExiting: a thread whose stop must end the wait as well as the calling
            thread's (the job that a helper thread reports for).
        */
        explicit ScopedMessageManagerLock (MainController* mc, juce::Thread* alsoGiveUpWhenExiting = nullptr);
        ~ScopedMessageManagerLock();

        /** True when the calling thread holds the message manager's lock now. */
        bool lockWasGained() const noexcept     { return gained; }

    private:
        using Request = ExitAwareMessageManagerLock::Request;
        std::unique_ptr<Request> request;
        bool gained = false;

        JUCE_DECLARE_NON_COPYABLE (ScopedMessageManagerLock)
    };
}

} // namespace orvo
