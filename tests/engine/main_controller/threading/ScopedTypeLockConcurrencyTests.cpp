#include "engine/foundation/threading/ObjectCallsOfThread.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/main_controller/tempo/TempoListener.h"
#include "tests/engine/main_controller/support/LocksTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace orvo
{
namespace
{
    using namespace LockHelpers;
    using IfGoes = ScopedTypeLock::IfCalledObjectGoes;

    /** A thread holds the audio lock and writes the state it guards, as a render does, while
        another thread in a call into an object waits for that lock and the object starts
        going (a third thread lets go of it). The waiter's guarded work must not run then.
    */
    struct GuardedStateUnderAGoingCall
    {
        testing::LocksTestController mc;
        int guarded = 0;   // written only under the audio lock
        std::atomic<bool> going { false };
        std::atomic<bool> holderLocked { false }, waiterDone { false };
        std::atomic<int> numWritesOfWaiter { 0 };
        int maxHoldMs = 2000;

        template <typename WaiterWork>
        void run (WaiterWork&& work)
        {
            std::thread holder ([this, holdMs = maxHoldMs]
            {
                const ScopedTypeLock al (&mc, AudioLock);
                holderLocked = true;

                // Renders on until the waiter has left its wait one way or the other.
                for (int i = 0; i < holdMs && ! waiterDone.load(); ++i)
                {
                    ++guarded;
                    juce::Thread::sleep (1);
                }

                ++guarded;
            });

            while (! holderLocked.load())
                std::this_thread::yield();

            std::thread waiter ([this, &work]
            {
                const ObjectCallsOfThread::ScopedCall call (&going);
                work();
                waiterDone = true;
            });

            // The object goes while the waiter is in its call, waiting for the lock.
            juce::Thread::sleep (20);
            going = true;

            waiter.join();
            holder.join();
        }
    };
}

// Before, the wait gave up and the scope ran on as if it held the lock: the write below raced
// with the holder's (ThreadSanitizer: data race on 'guarded').
TEST (ScopedTypeLockConcurrency, AWaitGivenUpInACallIntoAGoingObjectNeverRunsTheGuardedWork)
{
    GuardedStateUnderAGoingCall s;
    std::atomic<bool> threw { false };

    s.run ([&]
    {
        try
        {
            const ScopedTypeLock al (&s.mc, AudioLock);
            ++s.guarded;
            s.numWritesOfWaiter.fetch_add (1);
        }
        catch (const juce::String& error)
        {
            threw = true;
            EXPECT_TRUE (error.contains ("AudioLock")) << error;
        }
    });

    EXPECT_TRUE (threw.load());
    EXPECT_EQ (s.numWritesOfWaiter.load(), 0);
    EXPECT_EQ (s.mc.handler().getLockHolder (AudioLock), MainController::KillStateHandler::Free);
}

// A caller that checks may have the wait given up without an error; it sees that it holds
// nothing and leaves the work.
TEST (ScopedTypeLockConcurrency, ACheckingCallerLearnsThatItsWaitWasGivenUp)
{
    GuardedStateUnderAGoingCall s;
    std::atomic<bool> held { true }, gaveUp { false };

    s.run ([&]
    {
        const ScopedTypeLock al (&s.mc, AudioLock, true, IfGoes::giveUp);
        held = al.holdsLock();
        gaveUp = al.gaveUp();

        if (al.holdsLock())
        {
            ++s.guarded;
            s.numWritesOfWaiter.fetch_add (1);
        }
    });

    EXPECT_FALSE (held.load());
    EXPECT_TRUE (gaveUp.load());
    EXPECT_EQ (s.numWritesOfWaiter.load(), 0);
}

// Where nothing may give up (a destructor) the wait goes on until the holder lets go.
TEST (ScopedTypeLockConcurrency, AWaitThatMayNotGiveUpTakesTheLockOnceTheHolderLetsGo)
{
    GuardedStateUnderAGoingCall s;
    s.maxHoldMs = 100;
    std::atomic<bool> held { false };

    s.run ([&]
    {
        const ScopedTypeLock al (&s.mc, AudioLock, true, IfGoes::wait);
        held = al.holdsLock();
        ++s.guarded;
        s.numWritesOfWaiter.fetch_add (1);
    });

    EXPECT_TRUE (held.load());
    EXPECT_EQ (s.numWritesOfWaiter.load(), 1);
}

// A tempo listener leaves the list from its destructor (a script transport handler freed by a
// script in a call into a going object, with the audio thread rendering): a throw there would
// end the program, so the removal waits for the audio lock and the listener is gone after it.
TEST (ScopedTypeLockConcurrency, ATempoListenerLeavingInACallIntoAGoingObjectWaitsForTheAudioLock)
{
    struct CountingListener  : public TempoListener
    {
        void onTempoChange (double) override    { ++numTempoChanges; }
        std::atomic<int> numTempoChanges { 0 };
    };

    GuardedStateUnderAGoingCall s;
    s.maxHoldMs = 100;
    CountingListener listener;
    s.mc.addTempoListener (&listener);
    std::atomic<bool> threw { false };

    s.run ([&]
    {
        try
        {
            s.mc.removeTempoListener (&listener);
        }
        catch (const juce::String&)
        {
            threw = true;
        }
    });

    EXPECT_FALSE (threw.load());

    const auto numBefore = listener.numTempoChanges.load();
    s.mc.setCurrentBpm (s.mc.getBpm() + 17.0);
    EXPECT_EQ (listener.numTempoChanges.load(), numBefore) << "the listener is still listed";
}

// The going thread itself holds the audio lock and waits for the call to end (the last
// reference of a broadcaster let go of under the audio lock): the call's wait could never end,
// and giving it up leaves a destructor there nothing sound to do. The going thread lends the
// lock while it waits, so every choice works under it, once, without a throw.
// Before, the default threw, giveUp gave up, and wait hung until the lender gave up waiting.
TEST (ScopedTypeLockConcurrency, ACallIntoAnObjectThatGoesUnderTheLockWorksUnderTheLentLock)
{
    for (auto ifGoes : { IfGoes::throwError, IfGoes::giveUp, IfGoes::wait })
    {
        SCOPED_TRACE ((int) ifGoes);

        testing::LocksTestController mc;
        int guarded = 0;    // written under the audio lock only
        std::atomic<bool> going { false }, lenderLocked { false }, callDone { false }, lenderTimedOut { false };
        std::atomic<bool> held { false }, threw { false };

        std::thread caller ([&]
        {
            const ObjectCallsOfThread::ScopedCall call (&going);

            while (! lenderLocked.load())
                std::this_thread::yield();

            try
            {
                const ScopedTypeLock al (&mc, AudioLock, true, ifGoes);
                held = al.holdsLock();

                if (al.holdsLock())
                    ++guarded;
            }
            catch (const juce::String&)
            {
                threw = true;
            }

            callDone = true;
        });

        {
            const ScopedTypeLock al (&mc, AudioLock);
            ++guarded;
            lenderLocked = true;

            // The object goes: it waits for the call, as a handle's detach does.
            juce::Thread::sleep (20);
            going = true;
            const ScopedLendingToCallsInto lending (&going);

            for (int i = 0; i < 2000 && ! callDone.load(); ++i)
                juce::Thread::sleep (1);

            lenderTimedOut = ! callDone.load();
            ++guarded;
        }

        caller.join();

        EXPECT_FALSE (lenderTimedOut.load()) << "the call waited for the lock its waiter holds";
        EXPECT_FALSE (threw.load());
        EXPECT_TRUE (held.load());
        EXPECT_EQ (guarded, 3);
        EXPECT_EQ (mc.handler().getLockHolder (AudioLock), MainController::KillStateHandler::Free);
    }
}

// Only the calls the lender waits for borrow: another thread's wait goes on until it lets go.
TEST (ScopedTypeLockConcurrency, ALentLockIsNotBorrowedOutsideTheCallsItsLenderWaitsFor)
{
    testing::LocksTestController mc;
    std::atomic<bool> going { false }, otherGoing { false }, lenderLocked { false }, released { false };
    std::atomic<bool> heldBeforeRelease { false };

    {
        const ScopedTypeLock al (&mc, AudioLock);
        lenderLocked = true;
        going = true;
        const ScopedLendingToCallsInto lending (&going);

        std::thread outsider ([&]
        {
            // In a call into another going object: its wait gives up rather than borrow.
            const ObjectCallsOfThread::ScopedCall call (&otherGoing);
            otherGoing = true;
            const ScopedTypeLock other (&mc, AudioLock, true, IfGoes::giveUp);
            heldBeforeRelease = other.holdsLock() && ! released.load();
        });

        outsider.join();
        released = true;
    }

    EXPECT_FALSE (heldBeforeRelease.load());
}


namespace
{
    /** Waits up to two seconds for the flag, as a going object's detach waits for its calls;
        true when the wait had to give up.
    */
    bool waitedInVainFor (const std::atomic<bool>& done)
    {
        for (int i = 0; i < 2000 && ! done.load(); ++i)
            juce::Thread::sleep (1);

        return ! done.load();
    }
}

// A call works under the audio lock lent by the thread that waits for it, and lets go of a
// second object there, whose destructor waits for a call on a third thread that needs the audio
// lock as well. The lent lock is lent on: the third call works under it while both going threads
// wait. Before, the second going thread had nothing of its own to lend, so the third call gave up
// (giveUp) or waited until both going threads gave up waiting (wait).
TEST (ScopedTypeLockConcurrency, ALockWorkedUnderAsLentIsLentOnWhenAnObjectGoesInThatCall)
{
    for (auto ifGoes : { IfGoes::giveUp, IfGoes::wait })
    {
        SCOPED_TRACE ((int) ifGoes);

        testing::LocksTestController mc;
        int guarded = 0;    // written under the audio lock only
        std::atomic<bool> firstGoing { false }, secondGoing { false }, firstLending { false }, secondLending { false };
        std::atomic<bool> secondCallDone { false }, thirdCallDone { false }, thirdHeld { false };
        std::atomic<bool> firstWaitedInVain { false }, secondWaitedInVain { false };

        std::thread secondCall ([&]
        {
            const ObjectCallsOfThread::ScopedCall call (&firstGoing);

            while (! firstLending.load())
                std::this_thread::yield();

            {
                const ScopedTypeLock al (&mc, AudioLock, true, IfGoes::wait);
                ++guarded;

                // The second object goes here and waits for its call on the third thread.
                secondGoing = true;
                const ScopedLendingToCallsInto lending (&secondGoing);
                secondLending = true;
                secondWaitedInVain = waitedInVainFor (thirdCallDone);
                ++guarded;
            }

            secondCallDone = true;
        });

        std::thread thirdCall ([&]
        {
            const ObjectCallsOfThread::ScopedCall call (&secondGoing);

            while (! secondLending.load())
                std::this_thread::yield();

            {
                const ScopedTypeLock al (&mc, AudioLock, true, ifGoes);
                thirdHeld = al.holdsLock();

                if (al.holdsLock())
                    ++guarded;
            }

            thirdCallDone = true;
        });

        {
            const ScopedTypeLock al (&mc, AudioLock);
            ++guarded;
            firstGoing = true;
            const ScopedLendingToCallsInto lending (&firstGoing);
            firstLending = true;
            firstWaitedInVain = waitedInVainFor (secondCallDone);
            ++guarded;
        }

        secondCall.join();
        thirdCall.join();

        EXPECT_TRUE (thirdHeld.load());
        EXPECT_FALSE (secondWaitedInVain.load()) << "the third call waited for the lock lent to the second";
        EXPECT_FALSE (firstWaitedInVain.load());
        EXPECT_EQ (guarded, 5);
        EXPECT_EQ (mc.handler().getLockHolder (AudioLock), MainController::KillStateHandler::Free);
    }
}

// A call that works under the lent audio lock asks for the iterator lock, which a third thread
// holds while it waits for the audio lock: like the lock's holder, the call is refused rather than
// wait for it. Before, the lent lock did not count as held: the call waited for the iterator lock,
// whose holder waited for the lender, who waited for the call, until the lender gave up waiting.
TEST (ScopedTypeLockConcurrency, ACallWorkingUnderALentLockKeepsTheLockOrderOfItsHolder)
{
    testing::LocksTestController mc;
    std::atomic<bool> going { false }, lending { false }, iteratorHeld { false }, callDone { false };
    std::atomic<bool> worksUnderAudioLock { false }, tookIteratorLock { false }, countsAsHolder { false };

    std::thread iteratorHolder ([&]
    {
        const ScopedTypeLock il (&mc, IteratorLock);
        iteratorHeld = true;

        // Edits the tree: it waits for the audio lock next, as every edit does.
        while (! lending.load())
            std::this_thread::yield();

        juce::Thread::sleep (20);
        const ScopedTypeLock al (&mc, AudioLock);
    });

    std::thread call ([&]
    {
        const ObjectCallsOfThread::ScopedCall c (&going);

        while (! lending.load())
            std::this_thread::yield();

        {
            const ScopedTypeLock al (&mc, AudioLock, true, IfGoes::wait);
            worksUnderAudioLock = al.holdsLock();
            countsAsHolder = mc.handler().isLockedByCurrentThread (AudioLock);
            juce::Thread::sleep (40);

            const ScopedTypeLock il (&mc, IteratorLock, true, IfGoes::wait);
            tookIteratorLock = il.holdsLock();
        }

        callDone = true;
    });

    while (! iteratorHeld.load())
        std::this_thread::yield();

    auto lenderWaitedInVain = false;

    {
        const ScopedTypeLock al (&mc, AudioLock);
        going = true;
        const ScopedLendingToCallsInto lend (&going);
        lending = true;
        lenderWaitedInVain = waitedInVainFor (callDone);
    }

    call.join();
    iteratorHolder.join();

    EXPECT_FALSE (lenderWaitedInVain) << "the call waited for a lock whose holder waits for the lent one";
    EXPECT_TRUE (worksUnderAudioLock.load());
    EXPECT_TRUE (countsAsHolder.load());
    EXPECT_FALSE (tookIteratorLock.load());
    EXPECT_FALSE (mc.handler().isLockedByCurrentThread (AudioLock));
}

// A tree edit holds the iterator and the audio lock; a call it waits for empties a group the
// same way, under both as lent, and nests a second scope of the audio lock. Once the call's
// scopes end, the call's thread holds neither any more, while the lender still does.
TEST (ScopedTypeLockConcurrency, ACallGivesBackEveryLockItWorkedUnderAsLent)
{
    testing::LocksTestController mc;
    std::atomic<bool> going { false }, lending { false }, callDone { false };
    std::atomic<bool> heldBoth { false }, stillCountsAsHolder { true }, stillWorksUnderALentLock { true };

    std::thread call ([&]
    {
        const ObjectCallsOfThread::ScopedCall c (&going);

        while (! lending.load())
            std::this_thread::yield();

        {
            const ScopedTypeLock il (&mc, IteratorLock, true, IfGoes::wait);
            const ScopedTypeLock al (&mc, AudioLock, true, IfGoes::wait);
            const ScopedTypeLock nested (&mc, AudioLock, true, IfGoes::wait);
            heldBoth = il.holdsLock() && al.holdsLock();
        }

        auto& handler = mc.handler();
        stillCountsAsHolder = handler.isLockedByCurrentThread (IteratorLock) || handler.isLockedByCurrentThread (AudioLock);
        // (a try here would borrow afresh: the call still waits for the lender)
        stillWorksUnderALentLock = isBorrowedByCurrentThread (&mc, IteratorLock) || isBorrowedByCurrentThread (&mc, AudioLock);
        callDone = true;
    });

    auto lenderWaitedInVain = false;

    {
        const ScopedTypeLock il (&mc, IteratorLock);
        const ScopedTypeLock al (&mc, AudioLock);
        going = true;
        const ScopedLendingToCallsInto lend (&going);
        lending = true;
        lenderWaitedInVain = waitedInVainFor (callDone);
    }

    call.join();

    EXPECT_FALSE (lenderWaitedInVain);
    EXPECT_TRUE (heldBoth.load());
    EXPECT_FALSE (stillCountsAsHolder.load());
    EXPECT_FALSE (stillWorksUnderALentLock.load());
}

// A call into a going object that waits for a lock looks through the lenders of every
// controller, while others end and free the objects whose going they named. It reads only the
// flags of its own calls. Before, it read each lender's flag first: ThreadSanitizer reported a
// heap-use-after-free there.
TEST (ScopedTypeLockConcurrency, ACallLookingForItsLenderReadsNoOtherLendersGoingFlag)
{
    constexpr int numLenders = 4;
    std::atomic<bool> stop { false };
    std::vector<std::unique_ptr<testing::LocksTestController>> ownControllers;
    std::vector<std::thread> lenders;

    for (int i = 0; i < numLenders; ++i)
        ownControllers.push_back (std::make_unique<testing::LocksTestController>());

    for (auto& own : ownControllers)
    {
        lenders.emplace_back ([&stop, c = own.get()]
        {
            const ScopedTypeLock al (c, AudioLock);

            // Each object goes and is freed as soon as nothing calls into it.
            while (! stop.load())
            {
                auto goingFlag = std::make_unique<std::atomic<bool>> (true);
                const ScopedLendingToCallsInto lending (goingFlag.get());
            }
        });
    }

    testing::LocksTestController mc;
    std::atomic<bool> holderLocked { false }, going { true };

    std::thread holder ([&]
    {
        const ScopedTypeLock al (&mc, AudioLock);
        holderLocked = true;

        while (! stop.load())
            juce::Thread::sleep (1);
    });

    while (! holderLocked.load())
        std::this_thread::yield();

    auto numGivenUp = 0;

    {
        const ObjectCallsOfThread::ScopedCall call (&going);

        for (int i = 0; i < 20000; ++i)
        {
            const ScopedTypeLock al (&mc, AudioLock, true, IfGoes::giveUp);
            numGivenUp += al.gaveUp() ? 1 : 0;
        }
    }

    stop = true;
    holder.join();

    for (auto& t : lenders)
        t.join();

    EXPECT_EQ (numGivenUp, 20000);
}

} // namespace orvo
