#include "engine/project/expansions/ExpansionHandler.h"

#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{
namespace
{
/** A listener whose message slot takes a while, so that a removal can come in the middle. */
struct SlowListener  : public ExpansionHandler::Listener
{
    void expansionLoaded (Expansion*) override {}

    void logMessage (const juce::String&, bool) override
    {
        inside.store (true);
        juce::Thread::sleep (100);
        finished.store (true);
    }

    std::atomic<bool> inside { false }, finished { false };
};

struct SelfRemovingListener  : public ExpansionHandler::Listener
{
    explicit SelfRemovingListener (ExpansionHandler& h) : handler (h) {}

    void expansionLoaded (Expansion*) override {}
    void logMessage (const juce::String&, bool) override  { handler.removeListener (this); ++calls; }

    ExpansionHandler& handler;
    int calls = 0;
};

/** Waits until the flag is set, for at most a few seconds (a fault must not hang the run). */
bool waitFor (const std::atomic<bool>& flag)
{
    const auto end = juce::Time::getMillisecondCounter() + 10000;

    while (! flag.load())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::yield();
    }

    return true;
}
}

TEST (ExpansionHandlerConcurrency, RemovingAListenerWaitsForTheNotificationAnotherThreadIsGivingIt)
{
    testing::TestMainController mc;
    auto& handler = mc.getExpansionHandler();

    SlowListener listener;
    handler.addListener (&listener);

    std::thread notifier ([&] { handler.sendLogMessage ("The expansion folder doesn't exist.", true); });

    while (! listener.inside.load())
        juce::Thread::yield();

    // The listener's members must outlive the running notification.
    handler.removeListener (&listener);
    EXPECT_TRUE (listener.finished.load());

    notifier.join();
}

TEST (ExpansionHandlerConcurrency, AListenerRemovedFromItsOwnNotificationDoesNotWaitForItself)
{
    testing::TestMainController mc;
    auto& handler = mc.getExpansionHandler();

    SelfRemovingListener listener (handler);
    handler.addListener (&listener);

    handler.sendLogMessage ("first", false);
    handler.sendLogMessage ("second", false);

    EXPECT_EQ (listener.calls, 1);
}

TEST (ExpansionHandlerConcurrency, WeakReferencesTakenOnTwoThreadsAtOnceAllSeeTheExpansionGo)
{
    // A new expansion is told to the listeners on the thread that scanned it (the loading
    // thread during an installation), while a script may already find it in the list: both
    // take the first weak references to it at once.
    struct ReferenceTaker  : public ExpansionHandler::Listener
    {
        void expansionLoaded (Expansion* e) override
        {
            if (e != nullptr)
                references.add (e);
        }

        juce::Array<juce::WeakReference<Expansion>> references;
    };

    testing::TestMainController mc;
    auto& handler = mc.getExpansionHandler();
    const auto folder = juce::File::createTempFile ("expansion_weak_references");
    folder.createDirectory();
    handler.setExpansionFolder (folder);
    handler.createAvailableExpansions();

    ReferenceTaker notified;
    handler.addListener (&notified);

    juce::Array<juce::WeakReference<Expansion>> found;
    constexpr int numRounds = 40;

    for (int round = 0; round < numRounds; ++round)
    {
        folder.getChildFile ("Pack" + juce::String (round)).createDirectory();
        std::atomic<bool> scanned { false };

        std::thread scanner ([&] { handler.createAvailableExpansions(); scanned.store (true); });

        for (;;)
        {
            const auto done = scanned.load();

            if (auto* e = handler.getExpansion (round))
            {
                found.add (e);
                break;
            }

            if (done)
                break;
        }

        scanner.join();
    }

    handler.removeListener (&notified);
    ASSERT_EQ (handler.getNumExpansions(), numRounds);

    while (handler.getNumExpansions() > 0)
        handler.unloadExpansion (handler.getExpansion (0));

    for (const auto& r : found)
        EXPECT_EQ (r.get(), nullptr);

    for (const auto& r : notified.references)
        EXPECT_EQ (r.get(), nullptr);

    folder.deleteRecursively();
}

TEST (ExpansionHandlerConcurrency, AnUnloadedExpansionLivesUntilNoOtherThreadUsesItsPointer)
{
    // A script keeps the pointer of an expansion across its statements, a listener across its
    // notification, a job of the loading thread (a sample map that names the expansion) while
    // it runs; another thread may unload the expansion meanwhile.
    enum class User { ScriptUnderItsLock, ListenerBeingTold, LoadingThreadJob };

    struct BlockingListener  : public ExpansionHandler::Listener
    {
        void expansionLoaded (Expansion*) override {}

        void expansionCreated (Expansion* e) override
        {
            taken.store (e);
            hasTaken.store (true);

            if (waitFor (mayGoOn))
                nameAfterwards = e->getName();
        }

        std::atomic<Expansion*> taken { nullptr };
        std::atomic<bool> hasTaken { false }, mayGoOn { false };
        juce::String nameAfterwards;
    };

    for (const auto user : { User::ScriptUnderItsLock, User::ListenerBeingTold, User::LoadingThreadJob })
    {
        SCOPED_TRACE (user == User::ScriptUnderItsLock ? "a script" : user == User::ListenerBeingTold ? "a listener" : "a loading job");

        testing::TestMainController mc;
        auto& handler = mc.getExpansionHandler();
        const auto folder = juce::File::createTempFile ("expansion_in_use");
        folder.getChildFile ("Pack").createDirectory();
        handler.setExpansionFolder (folder);

        BlockingListener user_;
        std::thread userThread;

        if (user != User::ListenerBeingTold)
        {
            handler.createAvailableExpansions();

            // The loading thread marks the time its jobs run.
            if (user == User::LoadingThreadJob)
                mc.getSampleManager().setPreloadFlag();

            userThread = std::thread ([&]
            {
                const LockHelpers::ScopedTypeLock scriptLock (&mc, LockHelpers::ScriptLock, user == User::ScriptUnderItsLock);
                auto* e = handler.getExpansion (0);
                user_.taken.store (e);
                user_.hasTaken.store (true);

                if (waitFor (user_.mayGoOn))
                    user_.nameAfterwards = e->getName();
            });
        }
        else
        {
            handler.addListener (&user_);
            userThread = std::thread ([&] { handler.createAvailableExpansions(); });
        }

        ASSERT_TRUE (waitFor (user_.hasTaken));
        auto* e = user_.taken.load();
        ASSERT_NE (e, nullptr);

        const auto name = e->getName();
        const juce::WeakReference<PoolBase> pool (e->getPoolCollection().getPoolBase (FileHandlerBase::Images));

        handler.unloadExpansion (e);
        EXPECT_EQ (handler.getNumExpansions(), 0);

        // The message thread has its turns while the other thread still holds the pointer.
        testing::runMessageLoopFor (200);
        EXPECT_NE (pool.get(), nullptr);

        user_.mayGoOn.store (true);
        userThread.join();
        EXPECT_EQ (user_.nameAfterwards, name);

        if (user == User::LoadingThreadJob)
            mc.getSampleManager().clearPreloadFlag();

        // Once nobody uses it, the expansion goes.
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return pool.get() == nullptr; }, 10000));

        handler.removeListener (&user_);
        folder.deleteRecursively();
    }
}

} // namespace orvo
