#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/foundation/valuetree/ChildListener.h"
#include "engine/foundation/valuetree/PropertyListener.h"
#include "engine/foundation/valuetree/RecursivePropertyListener.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace orvo::valuetree;

namespace
{
    using Lock = orvo::SpinReadWriteLock;

    /** A listener kind: how it is attached asynchronously with a tree lock, and a change of the
        tree that it reports.
    */
    struct ListenerKind
    {
        const char* name;
        std::function<std::unique_ptr<Base> (juce::ValueTree, std::shared_ptr<Lock>, std::function<void()>)> attach;
        std::function<void (juce::ValueTree&, int)> change;
        std::function<void (juce::ValueTree&)> changeThreeTimes;     // three reports in one delivery
    };

    const juce::Identifier value ("Value"), second ("Second"), third ("Third");

    const ListenerKind kinds[] =
    {
        { "property",
          [] (juce::ValueTree t, std::shared_ptr<Lock> lock, std::function<void()> f) -> std::unique_ptr<Base>
          {
              auto l = std::make_unique<PropertyListener>();
              l->setTreeLock (std::move (lock));
              l->setCallback (t, { value, second, third }, AsyncMode::Asynchronously, [f] (const juce::Identifier&, const juce::var&) { f(); });
              return l;
          },
          [] (juce::ValueTree& t, int i) { t.setProperty (value, i, nullptr); },
          [] (juce::ValueTree& t) { for (auto id : { value, second, third }) t.setProperty (id, 1, nullptr); } },

        { "child",
          [] (juce::ValueTree t, std::shared_ptr<Lock> lock, std::function<void()> f) -> std::unique_ptr<Base>
          {
              auto l = std::make_unique<ChildListener>();
              l->setTreeLock (std::move (lock));
              l->setCallback (t, AsyncMode::Asynchronously, [f] (juce::ValueTree&, bool) { f(); });
              return l;
          },
          [] (juce::ValueTree& t, int) { t.appendChild (juce::ValueTree ("Item"), nullptr); },
          [] (juce::ValueTree& t) { for (int i = 0; i < 3; ++i) t.appendChild (juce::ValueTree ("Item"), nullptr); } },

        { "recursive property",
          [] (juce::ValueTree t, std::shared_ptr<Lock> lock, std::function<void()> f) -> std::unique_ptr<Base>
          {
              auto l = std::make_unique<RecursivePropertyListener>();
              l->setTreeLock (std::move (lock));
              l->setCallback (t, { value, second, third }, AsyncMode::Asynchronously, [f] (juce::ValueTree&, const juce::Identifier&) { f(); });
              return l;
          },
          [] (juce::ValueTree& t, int i) { t.setProperty (value, i, nullptr); },
          [] (juce::ValueTree& t) { for (auto id : { value, second, third }) t.setProperty (id, 1, nullptr); } },
    };

    /** Aborts the test process when finished isn't set in time: two threads wait for each other. */
    struct Watchdog
    {
        explicit Watchdog (const char* what)
            : thread ([this, what]
              {
                  for (int i = 0; i < 500 && ! finished.load(); ++i)
                      std::this_thread::sleep_for (std::chrono::milliseconds (10));

                  if (! finished.load())
                  {
                      std::fprintf (stderr, "deadlock: %s\n", what);
                      std::abort();
                  }
              })
        {}

        ~Watchdog()
        {
            finished = true;
            thread.join();
        }

        std::atomic<bool> finished { false };
        std::thread thread;
    };

    bool waitFor (const std::atomic<bool>& flag)
    {
        for (int i = 0; i < 2000 && ! flag.load(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        return flag.load();
    }
}

// A thread that holds the write side (a script's edit) resets a listener while its delivery
// runs on the message thread, either still reading the tree or inside a callback that reads or
// stores under the lock: the reset must not wait for a delivery that waits for the writer, and
// a delivery that had not read yet reports nothing once the reset is over.
TEST (ListenerDeliveryConcurrency, AResetUnderTheWriteSideDoesNotWaitForADeliveryThatWaitsForIt)
{
    enum class Wait { deliveryReads, callbackReads, callbackStores };

    for (const auto& kind : kinds)
    {
        for (const auto wait : { Wait::deliveryReads, Wait::callbackReads, Wait::callbackStores })
        {
            const bool duringCallback = wait != Wait::deliveryReads;
            SCOPED_TRACE (juce::String (kind.name) + " " + juce::String ((int) wait));

            auto lock = std::make_shared<Lock>();
            juce::ValueTree tree ("Node");
            std::atomic<bool> inCallback { false }, writerHolds { false }, resetDone { false };
            std::atomic<int> delivered { 0 };

            auto listener = kind.attach (tree, lock, [&]
            {
                if (duringCallback)
                {
                    inCallback = true;
                    waitFor (writerHolds);

                    if (wait == Wait::callbackReads)
                    {
                        const Lock::ScopedReadLock rl (*lock);
                    }
                    else
                    {
                        const Lock::ScopedWriteLock wl (*lock);
                    }
                }

                ++delivered;
            });

            orvo::testing::runMessageLoopFor (20);
            delivered = 0;
            kind.change (tree, 1);

            const Watchdog watchdog ("a reset under the write side and a delivery wait for each other");

            std::thread writer ([&]
            {
                if (duringCallback)
                    waitFor (inCallback);

                const Lock::ScopedWriteLock wl (*lock);
                writerHolds = true;
                std::this_thread::sleep_for (std::chrono::milliseconds (30));
                listener->reset();
                resetDone = true;
            });

            if (! duringCallback)
                waitFor (writerHolds);

            orvo::testing::runMessageLoopUntil ([&] { return resetDone.load(); }, 4000);
            writer.join();
            orvo::testing::runMessageLoopFor (30);

            EXPECT_TRUE (resetDone.load());
            EXPECT_EQ (delivered.load(), duringCallback ? 1 : 0);
        }
    }
}

// A long edit under the write side keeps the message thread free: a delivery that finds the tree
// written comes back later, other messages run meanwhile, and the change arrives once the edit
// is over.
TEST (ListenerDeliveryConcurrency, ALongEditDoesNotHoldTheMessageThreadInADelivery)
{
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.name);

        auto lock = std::make_shared<Lock>();
        juce::ValueTree tree ("Node");
        std::atomic<int> delivered { 0 };
        std::atomic<bool> writerHolds { false }, writerDone { false };

        auto listener = kind.attach (tree, lock, [&] { ++delivered; });
        orvo::testing::runMessageLoopFor (20);
        delivered = 0;

        kind.change (tree, 1);

        std::thread writer ([&]
        {
            {
                const Lock::ScopedWriteLock wl (*lock);
                writerHolds = true;
                std::this_thread::sleep_for (std::chrono::milliseconds (600));
            }

            writerDone = true;
        });

        waitFor (writerHolds);

        const auto start = juce::Time::getMillisecondCounter();
        std::atomic<juce::uint32> markerTime { 0 };
        juce::MessageManager::callAsync ([&] { markerTime = juce::Time::getMillisecondCounter(); });

        orvo::testing::runMessageLoopUntil ([&] { return writerDone.load() && delivered.load() > 0; }, 4000);
        writer.join();

        ASSERT_NE (markerTime.load(), 0u);
        EXPECT_LT (markerTime.load() - start, 300u) << "a message waited for the edit";
        EXPECT_EQ (delivered.load(), 1);
    }
}

// A thread that holds the write side and waits for the message thread (a call made there) while
// a delivery is due: the delivery doesn't hold the message thread waiting for the writer.
TEST (ListenerDeliveryConcurrency, AWriterThatWaitsForTheMessageThreadIsNotHeldUpByADelivery)
{
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.name);

        auto lock = std::make_shared<Lock>();
        juce::ValueTree tree ("Node");
        std::atomic<int> delivered { 0 };
        std::atomic<bool> writerHolds { false }, writerDone { false };

        auto listener = kind.attach (tree, lock, [&] { ++delivered; });
        orvo::testing::runMessageLoopFor (20);
        delivered = 0;
        kind.change (tree, 1);

        const Watchdog watchdog ("a writer waits for the message thread, which waits for the writer");

        std::thread writer ([&]
        {
            const Lock::ScopedWriteLock wl (*lock);
            writerHolds = true;
            juce::MessageManager::getInstance()->callFunctionOnMessageThread ([] (void*) -> void* { return nullptr; }, nullptr);
            writerDone = true;
        });

        waitFor (writerHolds);
        orvo::testing::runMessageLoopUntil ([&] { return writerDone.load() && delivered.load() > 0; }, 4000);
        writer.join();

        EXPECT_TRUE (writerDone.load());
        EXPECT_EQ (delivered.load(), 1);
    }
}

// A listener destroyed on another thread (a node released by a script, with or without the
// write side) while its callback runs on the message thread: the destruction waits for the
// delivery, which still uses the listener after the callback.
TEST (ListenerDeliveryConcurrency, AListenerDestroyedOnAnotherThreadWaitsForItsDelivery)
{
    for (const auto& kind : kinds)
    {
        for (const bool underWriteSide : { false, true })
        {
            SCOPED_TRACE (juce::String (kind.name) + (underWriteSide ? ", under the write side" : ""));

            auto lock = std::make_shared<Lock>();
            juce::ValueTree tree ("Node");
            std::atomic<bool> inCallback { false }, destroyed { false };
            std::atomic<int> callbacksEnded { 0 };

            auto listener = kind.attach (tree, lock, [&]
            {
                inCallback = true;
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
                ++callbacksEnded;
            });

            orvo::testing::runMessageLoopFor (20);
            kind.change (tree, 1);
            kind.change (tree, 2);

            const Watchdog watchdog ("a destruction and a delivery wait for each other");

            std::thread owner ([&]
            {
                waitFor (inCallback);

                std::optional<Lock::ScopedWriteLock> wl;

                if (underWriteSide)
                    wl.emplace (*lock);

                listener.reset();
                destroyed = true;
            });

            orvo::testing::runMessageLoopUntil ([&] { return destroyed.load(); }, 4000);
            owner.join();

            EXPECT_TRUE (destroyed.load());
            EXPECT_GE (callbacksEnded.load(), 1);
        }
    }
}

// A listener destroyed on another thread just as its update is dispatched (an editor closed by a
// worker while a change is on its way): the update either finds it gone or is waited for, and
// never reaches freed memory. Shown by the sanitizers; each round lines the two up with a message
// posted just before the update.
TEST (ListenerDeliveryConcurrency, AListenerDestroyedAsItsUpdateIsDispatchedIsNotReached)
{
    constexpr int rounds = 400;

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.name);
        int destroyedRounds = 0;

        for (int round = 0; round < rounds; ++round)
        {
            auto lock = std::make_shared<Lock>();
            juce::ValueTree tree ("Node");
            std::atomic<bool> go { false }, destroyed { false };
            bool attached = false;

            auto listener = kind.attach (tree, lock, [&] { (void) attached; });
            listener->handleUpdateNowIfNeeded();
            attached = true;

            // the message that lets the destroying thread go sits right before the update
            juce::MessageManager::callAsync ([&] { go = true; });
            kind.change (tree, round + 1);

            std::thread owner ([&]
            {
                while (! go.load())
                    std::this_thread::yield();

                listener.reset();
                destroyed = true;
            });

            orvo::testing::runMessageLoopUntil ([&] { return destroyed.load(); }, 4000);
            owner.join();
            orvo::testing::runMessageLoopFor (1);

            if (destroyed.load())
                ++destroyedRounds;
        }

        EXPECT_EQ (destroyedRounds, rounds);
    }
}

// A worker destroys an owner while the listener's callback runs on the message thread (an
// editor closed off the message thread). The owner resets its listener first and then frees the
// state the callback writes, which here even goes before the listener: the reset waits for the
// running callback.
TEST (ListenerDeliveryConcurrency, AnOwnerDestroyedRightAfterAResetOutlivesTheRunningCallback)
{
    struct Owner
    {
        ~Owner()    { listener->reset(); }

        std::unique_ptr<Base> listener;
        std::vector<int> seen;
    };

    for (const auto& kind : kinds)
    {
        for (const bool withTreeLock : { true, false })
        {
            SCOPED_TRACE (juce::String (kind.name) + (withTreeLock ? ", with a tree lock" : ""));

            juce::ValueTree tree ("Node");
            std::atomic<bool> inCallback { false }, resetDone { false }, destroyed { false };
            bool attached = false;
            auto owner = std::make_unique<Owner>();
            auto* o = owner.get();

            owner->listener = kind.attach (tree, withTreeLock ? std::make_shared<Lock>() : nullptr, [&, o]
            {
                if (! attached)
                    return;

                inCallback = true;

                for (int i = 0; i < 200; ++i)
                {
                    o->seen.push_back (i);
                    std::this_thread::yield();
                }
            });

            orvo::testing::runMessageLoopFor (20);
            attached = true;
            kind.change (tree, 1);

            const Watchdog watchdog ("an owner's destruction and a running callback wait for each other");

            std::thread worker ([&]
            {
                waitFor (inCallback);
                o->listener->reset();
                resetDone = true;
                owner.reset();
                destroyed = true;
            });

            orvo::testing::runMessageLoopUntil ([&] { return destroyed.load(); }, 4000);
            worker.join();

            EXPECT_TRUE (destroyed.load());
        }
    }
}

// A callback that resets its own listener (an editor that closes on what it is told) ends the
// delivery there: the changes still collected for it go nowhere.
TEST (ListenerDelivery, AResetInsideACallbackEndsTheDeliveryThere)
{
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.name);

        juce::ValueTree tree ("Node");
        int calls = 0;
        std::unique_ptr<Base> listener;

        listener = kind.attach (tree, std::make_shared<Lock>(), [&]
        {
            ++calls;
            listener->reset();
        });

        orvo::testing::runMessageLoopFor (20);
        calls = 0;
        kind.changeThreeTimes (tree);
        orvo::testing::runMessageLoopFor (30);

        EXPECT_EQ (calls, 1);
    }
}

// A callback that destroys its own listener (a component that rebuilds itself on the change it
// is told of): the delivery leaves the listener alone afterwards, with or without a tree lock,
// and the changes still collected for it go nowhere.
TEST (ListenerDelivery, AListenerDestroyedInsideItsCallbackIsNotTouchedAfterwards)
{
    for (const auto& kind : kinds)
    {
        for (const bool withTreeLock : { true, false })
        {
            SCOPED_TRACE (juce::String (kind.name) + (withTreeLock ? ", with a tree lock" : ""));

            juce::ValueTree tree ("Node");
            int calls = 0;
            bool attached = false;
            std::unique_ptr<Base> listener;

            listener = kind.attach (tree, withTreeLock ? std::make_shared<Lock>() : nullptr, [&]
            {
                if (! attached)
                    return;

                ++calls;
                listener.reset();
            });

            orvo::testing::runMessageLoopFor (20);
            attached = true;
            kind.changeThreeTimes (tree);
            orvo::testing::runMessageLoopFor (30);

            EXPECT_EQ (listener, nullptr);
            EXPECT_EQ (calls, 1);
        }
    }
}
