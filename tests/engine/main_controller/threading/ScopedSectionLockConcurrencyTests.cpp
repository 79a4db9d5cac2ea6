#include "engine/foundation/threading/ObjectCallsOfThread.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "tests/engine/main_controller/support/LocksTestHelpers.h"
#include "tests/support/EndsWithin.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace orvo
{
namespace
{
    using namespace LockHelpers;
    using IfGoes = ScopedTypeLock::IfCalledObjectGoes;

    /** How a thread takes the audio lock's section: through the typed lock, or directly (a
        script's lock statement gives up inside a call into a going object, a plain fallback
        waits).
    */
    enum class Entry { typed, directGivingUp, directWaiting, tryTyped, tryDirect };

    bool isTry (Entry e)    { return e == Entry::tryTyped || e == Entry::tryDirect; }

    /** Holds the audio lock's section the chosen way for its scope. */
    struct AudioSection
    {
        AudioSection (testing::LocksTestController& mc, Entry e)
        {
            if (e == Entry::typed)
                typed.emplace (&mc, AudioLock, true, IfGoes::wait);
            else if (e == Entry::tryTyped)
                tryTyped.emplace (&mc, AudioLock);
            else if (e == Entry::tryDirect)
                tryDirect.emplace (mc.getLockForType (AudioLock));
            else
                direct.emplace (mc.getLockForType (AudioLock), e == Entry::directGivingUp);
        }

        bool isHeld() const
        {
            if (typed.has_value())      return typed->holdsLock();
            if (tryTyped.has_value())   return tryTyped->isLocked();
            if (tryDirect.has_value())  return tryDirect->isLocked();
            return direct->isEntered();
        }

        std::optional<ScopedTypeLock> typed;
        std::optional<ScopedTryTypeLock> tryTyped;
        std::optional<ScopedTrySectionLock> tryDirect;
        std::optional<ScopedSectionLock> direct;
    };

    /** A thread holds the audio lock's section and lets go of an object while another thread
        is in a call into it that needs the same section; the going thread waits for the call
        as a handle's detach does, at most maxWaitMs, and reports whether it had to stop.
    */
    struct CallIntoAnObjectGoingUnderTheSection
    {
        testing::LocksTestController mc;
        int guarded = 0;    // written under the audio lock's section only
        std::atomic<bool> going { false }, lenderLocked { false }, lenderLending { false }, callDone { false };
        bool callerIsInTheCall = true;  // false: the entry is made outside any call into the object
        double entryMs = 0;
        std::atomic<bool> callHeldIt { false };
        bool lenderTimedOut = false;
        static constexpr int maxWaitMs = 2000;

        template <typename WhileLending>
        void run (Entry lenderEntry, Entry callEntry, WhileLending&& whileLending)
        {
            std::thread caller ([&]
            {
                std::optional<ObjectCallsOfThread::ScopedCall> call;

                if (callerIsInTheCall)
                    call.emplace (&going);

                // a try is made once, so only once the lender lends
                while (! (isTry (callEntry) ? lenderLending.load() : lenderLocked.load()))
                    std::this_thread::yield();

                {
                    const auto start = juce::Time::getMillisecondCounterHiRes();
                    const AudioSection s (mc, callEntry);
                    entryMs = juce::Time::getMillisecondCounterHiRes() - start;
                    callHeldIt = s.isHeld();

                    if (s.isHeld())
                        ++guarded;
                }

                callDone = true;
            });

            {
                const AudioSection s (mc, lenderEntry);
                ++guarded;
                lenderLocked = true;

                juce::Thread::sleep (20);
                going = true;
                ScopedLendingToCallsInto lending (&going);
                lenderLending = true;

                for (int i = 0; i < maxWaitMs && ! callDone.load(); ++i)
                {
                    whileLending (lending, i);
                    juce::Thread::sleep (1);
                }

                lenderTimedOut = ! callDone.load();
                ++guarded;
            }

            caller.join();
        }
    };
}

// Before, only sections taken through the typed lock were lent and a direct entry never
// borrowed: a call that waits for a section its going lender entered directly waited until
// the lender stopped waiting (here after 2 s; a real detach waits for ever), and a script's
// lock statement in such a call gave up although its lender lent the lock.
TEST (ScopedSectionLockConcurrency, ACallIntoAnObjectThatGoesUnderASectionEnteredAnyWayWorksUnderIt)
{
    struct Case { Entry lender, call; };
    const Case cases[] = { { Entry::directWaiting, Entry::typed },
                           { Entry::directGivingUp, Entry::typed },
                           { Entry::typed, Entry::directGivingUp },
                           { Entry::typed, Entry::directWaiting },
                           { Entry::directWaiting, Entry::directWaiting },
                           { Entry::directGivingUp, Entry::directGivingUp } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.lender) + " lends to " + juce::String ((int) c.call));

        CallIntoAnObjectGoingUnderTheSection t;
        t.run (c.lender, c.call, [] (ScopedLendingToCallsInto&, int) {});

        EXPECT_FALSE (t.lenderTimedOut) << "the call waited for the section its waiter holds";
        EXPECT_TRUE (t.callHeldIt.load());
        EXPECT_EQ (t.guarded, 3);
        EXPECT_EQ (t.mc.handler().getLockHolder (AudioLock), MainController::KillStateHandler::Free);
    }
}

// Before, a lender that found every place taken lent nothing for the whole of its wait, so a
// call needing its lock waited until the lender stopped (after 2 s here, never in a detach).
TEST (ScopedSectionLockConcurrency, ALenderThatFindsNoPlaceLendsOnceAnotherLenderEnds)
{
    std::atomic<bool> releaseOthers { false };
    std::atomic<int> numOthersLending { 0 };
    std::vector<std::thread> others;

    for (int i = 0; i < maxSimultaneousLenders; ++i)
    {
        others.emplace_back ([&]
        {
            juce::CriticalSection own;
            const ScopedSectionLock s (own);
            std::atomic<bool> ownGoing { true };
            const ScopedLendingToCallsInto lending (&ownGoing);
            numOthersLending.fetch_add (1);

            while (! releaseOthers.load())
                juce::Thread::sleep (1);
        });
    }

    while (numOthersLending.load() < maxSimultaneousLenders)
        std::this_thread::yield();

    auto wasFull = false;
    CallIntoAnObjectGoingUnderTheSection t;

    t.run (Entry::typed, Entry::typed, [&] (ScopedLendingToCallsInto& lending, int step)
    {
        if (step == 0)
            wasFull = ! lending.isLending();

        // the others end a while after the lender found no place
        if (step == 50)
            releaseOthers = true;

        lending.lendIfNotLending();
    });

    releaseOthers = true;

    for (auto& o : others)
        o.join();

    EXPECT_TRUE (wasFull);
    EXPECT_FALSE (t.lenderTimedOut) << "the call waited for the lock of a lender that found no place";
    EXPECT_TRUE (t.callHeldIt.load());
    EXPECT_EQ (t.guarded, 3);
}

// Before, each nested entry of one section took a place in the thread's record of what it
// holds: a recursive script that took a lock again at every level filled it, and a section
// entered after that was not lent, so a call needing it waited for its going lender.
TEST (ScopedSectionLockConcurrency, ASectionEnteredAfterManyNestedEntriesOfAnotherIsStillLent)
{
    for (const auto lenderEntry : { Entry::typed, Entry::directWaiting })
    {
        SCOPED_TRACE ((int) lenderEntry);
        CallIntoAnObjectGoingUnderTheSection t;
        std::vector<std::unique_ptr<ScopedSectionLock>> nested;

        for (int i = 0; i < 4 * numLockTypes; ++i)
            nested.push_back (std::make_unique<ScopedSectionLock> (t.mc.getLockForType (SampleLock)));

        t.run (lenderEntry, Entry::typed, [] (ScopedLendingToCallsInto&, int) {});

        while (! nested.empty())
            nested.pop_back();

        EXPECT_FALSE (t.lenderTimedOut) << "the call waited for the section its waiter holds";
        EXPECT_TRUE (t.callHeldIt.load());
        EXPECT_EQ (t.guarded, 3);
    }
}

// Before, a try never borrowed: a call that may not wait (the audio thread's read of a
// modulation matrix, a broadcaster's fallback) and met its going lender's lock was refused,
// though the lender did nothing but wait for it. A try outside the calls the lender waits for
// is still refused, at once. A lock a try took was not lent either: a call that needed it
// waited until its going holder stopped waiting.
TEST (ScopedSectionLockConcurrency, ATryInACallIntoAnObjectGoingUnderTheLockUsesItAsLent)
{
    struct Case { Entry lender, call; bool inTheCall, held; };
    const Case cases[] = { { Entry::typed, Entry::tryTyped, true, true },
                           { Entry::typed, Entry::tryDirect, true, true },
                           { Entry::directWaiting, Entry::tryTyped, true, true },
                           { Entry::directWaiting, Entry::tryDirect, true, true },
                           { Entry::typed, Entry::tryTyped, false, false },
                           { Entry::directWaiting, Entry::tryDirect, false, false },
                           // a lock taken by a try is lent like any other
                           { Entry::tryTyped, Entry::typed, true, true },
                           { Entry::tryDirect, Entry::directWaiting, true, true },
                           { Entry::tryDirect, Entry::tryTyped, true, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.lender) + " lends to " + juce::String ((int) c.call)
                       + (c.inTheCall ? " in the call" : " outside the call"));

        CallIntoAnObjectGoingUnderTheSection t;
        t.callerIsInTheCall = c.inTheCall;
        t.run (c.lender, c.call, [] (ScopedLendingToCallsInto&, int) {});

        EXPECT_EQ (t.callHeldIt.load(), c.held);
        EXPECT_EQ (t.guarded, c.held ? 3 : 2);
        EXPECT_LT (t.entryMs, 500.0) << "the try waited";
        EXPECT_FALSE (t.lenderTimedOut);
        EXPECT_EQ (t.mc.handler().getLockHolder (AudioLock), MainController::KillStateHandler::Free);

        // the lent lock goes back with the try's scope: the section is free again
        const ScopedTrySectionLock after (t.mc.getLockForType (AudioLock));
        EXPECT_TRUE (after.isLocked());
    }
}

// Before, the message thread entered the script lock directly with a plain wait: a script
// thread that held the lock and asked for the message manager's lock waited for the message
// thread, which waited for the lock (a hang; the watchdog ends the run).
TEST (ScopedSectionLockConcurrency, TheMessageThreadEnteringTheScriptLockMakesAHolderWaitingForItGiveWay)
{
    for (const auto mayGiveUp : { false, true })
    {
        SCOPED_TRACE (mayGiveUp ? "may give up" : "waits");
        testing::LocksTestController mc;
        std::atomic<bool> holds { false }, gainedMessageLock { true };

        std::thread scriptThread ([&]
        {
            const ScopedTypeLock sl (&mc, ScriptLock);
            holds = true;

            // the message thread waits for the script lock by now
            juce::Thread::sleep (100);
            const ScopedMessageManagerLock mml (&mc);
            gainedMessageLock = mml.lockWasGained();
        });

        while (! holds.load())
            std::this_thread::yield();

        auto entered = false;

        {
            const testing::EndsWithin guard (20000, "the message thread's entry of the script lock");
            const ScopedSectionLock sl (mc.getLockForType (ScriptLock), mayGiveUp);
            entered = sl.isEntered();
        }

        scriptThread.join();
        testing::runMessageLoopFor (20);
        EXPECT_TRUE (entered);
        EXPECT_FALSE (gainedMessageLock.load()) << "the holder did not give way";
    }
}

// A going thread holds the audio locks of two controllers (two instruments) and lends both.
// A call works under the first as lent and, nested in it, under the second. Before, the nested
// borrow overwrote the record of the first (one per lock type), so the outer scope never gave
// its lender back: the lender stayed borrowed by that thread, and another call into the same
// object waited for a lock nobody worked under until its lender stopped waiting.
TEST (ScopedSectionLockConcurrency, ALockOfAnotherControllerBorrowedInsideABorrowedOneGivesBothBack)
{
    enum class Inner { typed, tryTyped };

    for (const auto inner : { Inner::typed, Inner::tryTyped })
    {
        SCOPED_TRACE (inner == Inner::typed ? "typed inside" : "try inside");

        testing::LocksTestController first, second;
        std::atomic<bool> going { false }, lending { false }, firstDone { false }, secondDone { false };
        std::atomic<bool> firstHeldBoth { false }, secondHeld { false };
        auto lenderTimedOut = false;
        double secondEntryMs = 0;

        std::thread firstCall ([&]
        {
            const ObjectCallsOfThread::ScopedCall call (&going);

            while (! lending.load())
                std::this_thread::yield();

            {
                const ScopedTypeLock outer (&first, AudioLock, true, IfGoes::wait);
                auto innerHeld = false;

                if (inner == Inner::typed)
                {
                    const ScopedTypeLock nested (&second, AudioLock, true, IfGoes::wait);
                    innerHeld = nested.holdsLock();
                }
                else
                {
                    const ScopedTryTypeLock nested (&second, AudioLock);
                    innerHeld = nested.isLocked();
                }

                firstHeldBoth = outer.holdsLock() && innerHeld;
            }

            firstDone = true;
        });

        std::thread secondCall ([&]
        {
            const ObjectCallsOfThread::ScopedCall call (&going);

            while (! firstDone.load())
                std::this_thread::yield();

            const auto start = juce::Time::getMillisecondCounterHiRes();

            {
                const ScopedTypeLock sl (&first, AudioLock, true, IfGoes::wait);
                secondEntryMs = juce::Time::getMillisecondCounterHiRes() - start;
                secondHeld = sl.holdsLock();
            }

            secondDone = true;
        });

        {
            const ScopedTypeLock a (&first, AudioLock);
            const ScopedTypeLock b (&second, AudioLock);
            going = true;
            const ScopedLendingToCallsInto lender (&going);
            lending = true;

            for (int i = 0; i < 2000 && ! (firstDone.load() && secondDone.load()); ++i)
                juce::Thread::sleep (1);

            lenderTimedOut = ! (firstDone.load() && secondDone.load());
        }

        firstCall.join();
        secondCall.join();

        EXPECT_TRUE (firstHeldBoth.load());
        EXPECT_TRUE (secondHeld.load());
        EXPECT_FALSE (lenderTimedOut) << "the second call waited for a lender still marked as borrowed";
        EXPECT_LT (secondEntryMs, 500.0);
    }
}

} // namespace orvo
