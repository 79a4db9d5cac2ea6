#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "tests/engine/main_controller/support/LocksTestHelpers.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <malloc.h>
#include <memory>
#include <thread>
#include <vector>

namespace orvo
{
namespace
{
    using namespace LockHelpers;
    using Handler = MainController::KillStateHandler;

    constexpr int noRefusal = -1;

    /** The reason getLockChecked gives for a request, or noRefusal. */
    int refusalOf (MainController& mc, Type type)
    {
        try
        {
            getLockChecked (&mc, type);
            return noRefusal;
        }
        catch (const BadLockException& e)
        {
            EXPECT_EQ (e.type, type);
            return (int) e.reason;
        }
    }
}

//==============================================================================
TEST (LockHelpers, OutOfOrderAndRepeatedRequestsAreNotTaken)
{
    testing::LocksTestController mc;

    struct Case
    {
        std::vector<Type> held;
        Type requested;
        int reason;
    };

    const Case cases[] =
    {
        { {},                          ScriptLock,    noRefusal },
        { {},                          AudioLock,     noRefusal },
        { { ScriptLock },              SampleLock,    noRefusal },
        { { ScriptLock, SampleLock },  AudioLock,     noRefusal },
        { { ScriptLock, IteratorLock },AudioLock,     noRefusal },
        { { IteratorLock },            AudioLock,     noRefusal },
        { { AudioLock },               IteratorLock,  BadLockException::PossibleDeadlock },
        { { AudioLock },               ScriptLock,    BadLockException::PossibleDeadlock },
        { { IteratorLock },            SampleLock,    BadLockException::PossibleDeadlock },
        { { SampleLock },              ScriptLock,    BadLockException::PossibleDeadlock },
        { { SampleLock },              IteratorLock,  BadLockException::SampleLockWhileIterating },
        { { AudioLock },               AudioLock,     BadLockException::LockedBySameThread },
        { { ScriptLock },              ScriptLock,    BadLockException::LockedBySameThread },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (getLockName (c.requested) + " after " + juce::String ((int) c.held.size()) + " held");

        std::vector<std::unique_ptr<ScopedTypeLock>> outer;

        for (auto t : c.held)
        {
            outer.push_back (std::make_unique<ScopedTypeLock> (&mc, t));
            ASSERT_TRUE (outer.back()->holdsLock());
        }

        EXPECT_EQ (refusalOf (mc, c.requested), c.reason);

        {
            ScopedTypeLock inner (&mc, c.requested);
            EXPECT_EQ (inner.holdsLock(), c.reason == noRefusal);

            if (c.reason == noRefusal)
            {
                EXPECT_EQ (mc.handler().getLockHolder (c.requested), Handler::MessageThread);
            }
        }

        // Whatever the inner request did, the outer locks are still recorded as held.
        for (auto t : c.held)
            EXPECT_TRUE (isLockedBySameThread (&mc, t));

        outer.clear();

        for (int t = ScriptLock; t <= AudioLock; ++t)
            EXPECT_EQ (mc.handler().getLockHolder ((Type) t), Handler::Free);
    }
}

TEST (LockHelpers, MessageLockIsNeverGivenOut)
{
    testing::LocksTestController mc;

    // The message thread holds the message manager's lock by being the message thread.
    EXPECT_EQ (refusalOf (mc, MessageLock), (int) BadLockException::LockedBySameThread);

    int workerReason = noRefusal;
    std::thread worker ([&] { workerReason = refusalOf (mc, MessageLock); });
    worker.join();

    EXPECT_EQ (workerReason, (int) BadLockException::WhyULockMessageThread);
}

TEST (LockHelpers, RefusalMessageNamesTheLockAndTheReason)
{
    EXPECT_EQ (BadLockException (AudioLock, BadLockException::PossibleDeadlock).getErrorMessage(),
               "Error at acquiring AudioLock: PossibleDeadlock");
    EXPECT_EQ (BadLockException (IteratorLock, BadLockException::SampleLockWhileIterating).getErrorMessage(),
               "Error at acquiring IteratorLock: SampleLockWhileIterating");
    EXPECT_EQ (BadLockException ((Type) 9, BadLockException::LockedBySameThread).getErrorMessage(),
               "Error at acquiring : LockedBySameThread");
}

TEST (LockHelpers, AWorkerHoldingTheMessageManagerLockMayTakeNothingElse)
{
    testing::LocksTestController mc;

    std::atomic<int> reason { noRefusal };
    std::atomic<bool> done { false };

    std::thread worker ([&]
    {
        const juce::MessageManagerLock mml;
        reason = refusalOf (mc, SampleLock);

        {
            ScopedTypeLock sl (&mc, SampleLock);
            EXPECT_FALSE (sl.holdsLock());
        }

        done = true;
    });

    // The worker's lock request is granted by the message loop.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return done.load(); }));
    worker.join();

    EXPECT_EQ (reason.load(), (int) BadLockException::MessageThreadIsLocked);
}

TEST (LockHelpers, ALockNotAskedForIsNotTaken)
{
    testing::LocksTestController mc;

    ScopedTypeLock sl (&mc, AudioLock, false);
    EXPECT_FALSE (sl.holdsLock());
    EXPECT_EQ (mc.handler().getLockHolder (AudioLock), Handler::Free);
}

TEST (LockHelpers, ThreadsMayBlockOnlyWhereTheAudioCannotBeStalled)
{
    testing::LocksTestController mc;
    auto& handler = mc.handler();

    auto workerMayBlock = [&]
    {
        bool result = false;
        std::thread worker ([&] { result = isFreeToBlock (&mc); });
        worker.join();
        return result;
    };

    // Before the first audio callback nothing can be stalled.
    EXPECT_TRUE (isFreeToBlock (&mc));

    handler.handleKillState();
    EXPECT_FALSE (isFreeToBlock (&mc));     // the message thread, audio running
    EXPECT_FALSE (workerMayBlock());        // a worker while the audio renders normally

    // While the audio is suspended, workers may wait but the message thread still may not.
    const auto ticket = handler.issueTicket();
    EXPECT_FALSE (handler.handleKillState());
    ASSERT_EQ (handler.getState(), Handler::Suspended);
    EXPECT_TRUE (workerMayBlock());
    EXPECT_FALSE (isFreeToBlock (&mc));

    handler.removeTicket (ticket);
    handler.handleKillState();

    mc.getSampleManager().setNonRealtime (true);
    EXPECT_TRUE (isFreeToBlock (&mc));
    mc.getSampleManager().setNonRealtime (false);

    mc.setBeingDeleted();
    EXPECT_TRUE (isFreeToBlock (&mc));
}

//==============================================================================
TEST (LockHelpersConcurrency, ScopedTypeLockKeepsThreadsOfDifferentKindsApart)
{
    testing::LocksTestController mc;
    auto& handler = mc.handler();

    constexpr int numRounds = 2000;
    int sharedCounter = 0;      // deliberately not atomic: only the lock guards it
    std::atomic<int> wrongHolders { 0 };

    auto hammer = [&] (bool asAudioThread)
    {
        if (asAudioThread)
            handler.addThreadIdToAudioThreadList();

        const auto kind = handler.getCurrentThread();

        for (int i = 0; i < numRounds; ++i)
        {
            ScopedTypeLock sl (&mc, AudioLock);

            if (! sl.holdsLock() || handler.getLockHolder (AudioLock) != kind)
                ++wrongHolders;

            ++sharedCounter;
        }

        if (asAudioThread)
            handler.removeThreadIdFromAudioThreadList();
    };

    std::thread audio (hammer, true), other (hammer, false);
    audio.join();
    other.join();

    EXPECT_EQ (sharedCounter, 2 * numRounds);
    EXPECT_EQ (wrongHolders.load(), 0);
    EXPECT_EQ (handler.getLockHolder (AudioLock), Handler::Free);
}

TEST (LockHelpersConcurrency, TwoThreadsOfTheSameKindNeverHoldALockTogether)
{
    testing::LocksTestController mc;
    auto& handler = mc.handler();

    constexpr int numRounds = 20000;
    std::atomic<int> inside { 0 }, numOverlaps { 0 }, numReentries { 0 };
    int sharedCounter = 0;      // deliberately not atomic: only the lock guards it

    // Both threads count as audio threads (as the offline render thread and the device's
    // callback do), so a holder recorded by kind would let the second one straight in.
    auto hammer = [&]
    {
        handler.addThreadIdToAudioThreadList();

        for (int i = 0; i < numRounds; ++i)
        {
            ScopedTypeLock sl (&mc, SampleLock);

            if (inside.fetch_add (1) != 0)
                ++numOverlaps;

            {
                // The holder itself still passes its own lock again.
                ScopedTypeLock again (&mc, SampleLock);

                if (! again.holdsLock() && isLockedBySameThread (&mc, SampleLock))
                    ++numReentries;
            }

            ++sharedCounter;
            inside.fetch_sub (1);
        }

        handler.removeThreadIdFromAudioThreadList();
    };

    std::thread first (hammer), second (hammer);
    first.join();
    second.join();

    EXPECT_EQ (numOverlaps.load(), 0);
    EXPECT_EQ (numReentries.load(), 2 * numRounds);
    EXPECT_EQ (sharedCounter, 2 * numRounds);
    EXPECT_EQ (handler.getLockHolder (SampleLock), Handler::Free);
}

TEST (LockHelpersConcurrency, AMessageManagerLockRequestGivesUpWhenItsThreadIsAskedToExit)
{
    // The message thread waits for the thread's end without serving the request, as a pool's
    // stop does: the request must give up, not hang both threads.
    struct Requester  : public juce::Thread
    {
        Requester() : juce::Thread ("requester") {}

        void run() override
        {
            asking = true;
            const ScopedMessageManagerLock mml (nullptr);
            gained = mml.lockWasGained();
        }

        std::atomic<bool> asking { false }, gained { false };
    };

    Requester requester;
    requester.startThread();

    while (! requester.asking)
        std::this_thread::yield();

    requester.signalThreadShouldExit();
    const auto ended = requester.waitForThreadToExit (10000);

    // Without the give-up, the request is served here so that the thread can end.
    testing::runMessageLoopUntil ([&requester] { return ! requester.isThreadRunning(); }, 10000);

    EXPECT_TRUE (ended);
    EXPECT_FALSE (requester.gained);
}

TEST (LockHelpersConcurrency, RefusedMessageManagerLockRequestsDoNotPileUpWhileTheMessageThreadWaits)
{
    // A job asked to stop may keep asking for the lock (a progress dialog's status line) while
    // the message thread waits for its end and serves nothing: a request that was never
    // granted must go at once, not wait in the message queue.
    if (mallinfo2().uordblks == 0)
        GTEST_SKIP() << "the heap statistics are left out of sanitizer builds";

    struct Requester  : public juce::Thread
    {
        Requester() : juce::Thread ("requester") {}

        void run() override
        {
            signalThreadShouldExit();
            const auto before = mallinfo2().uordblks;

            for (int i = 0; i < 100000; ++i)
            {
                const ScopedMessageManagerLock mml (nullptr);
                refused += mml.lockWasGained() ? 0 : 1;
            }

            growth = (int64_t) mallinfo2().uordblks - (int64_t) before;
        }

        std::atomic<int> refused { 0 };
        std::atomic<int64_t> growth { 0 };
    };

    Requester requester;
    requester.startThread();

    const auto ended = requester.waitForThreadToExit (60000);
    testing::runMessageLoopFor (200);

    ASSERT_TRUE (ended);
    EXPECT_EQ (requester.refused.load(), 100000);
    EXPECT_LT (requester.growth.load(), (int64_t) 4 * 1024 * 1024);
}

TEST (LockHelpersConcurrency, AMessageManagerLockRequestOutlivesAGrantThatItsExitRaces)
{
    // The grant on the message thread marks the lock gained before it wakes the requester; an
    // exit signal that wakes the requester first lets it see the grant and end its scope while
    // the grant still touches the lock (an ASan heap-use-after-free, or a hang in the grant).
    struct Requester  : public juce::Thread
    {
        Requester() : juce::Thread ("requester") {}

        void run() override
        {
            asking = true;
            const ScopedMessageManagerLock mml (nullptr);
        }

        std::atomic<bool> asking { false };
    };

    constexpr int numRounds = 400;
    juce::Random random (0x5eed);

    for (int round = 0; round < numRounds; ++round)
    {
        Requester requester;
        requester.startThread();

        while (! requester.asking)
            std::this_thread::yield();

        // The exit signal comes from a third thread while the message thread serves requests,
        // after a varying delay so that some rounds meet the grant.
        const auto spins = random.nextInt (2000);
        std::thread signaller ([&requester, spins]
        {
            for (volatile int i = 0; i < spins; ++i) {}
            requester.signalThreadShouldExit();
        });

        ASSERT_TRUE (testing::runMessageLoopUntil ([&requester] { return ! requester.isThreadRunning(); }, 10000))
            << "round " << round;

        signaller.join();
        requester.waitForThreadToExit (-1);
    }

    // The requests' last messages run here, before the message manager is torn down.
    testing::runMessageLoopFor (20);
}

} // namespace orvo
