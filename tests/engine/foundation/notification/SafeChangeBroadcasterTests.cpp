#include "engine/foundation/notification/SafeChangeBroadcaster.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using orvo::SafeChangeBroadcaster;

namespace
{
    struct CountingChangeListener  : public orvo::SafeChangeListener
    {
        void changeListenerCallback (SafeChangeBroadcaster* b) override
        {
            EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
            ++numCalls;
            lastBroadcaster = b;
        }

        int numCalls = 0;
        SafeChangeBroadcaster* lastBroadcaster = nullptr;
    };
}

TEST (SafeChangeBroadcaster, SynchronousSendOnTheMessageThreadCallsEachListenerOnce)
{
    SafeChangeBroadcaster b ("broadcaster");
    CountingChangeListener twice, once;
    b.addChangeListener (&twice);
    b.addChangeListener (&twice);
    b.addChangeListener (&once);

    b.sendSynchronousChangeMessage();
    EXPECT_EQ (twice.numCalls, 1);
    EXPECT_EQ (once.numCalls, 1);
    EXPECT_EQ (once.lastBroadcaster, &b);

    b.removeChangeListener (&twice);
    b.sendSynchronousChangeMessage();
    EXPECT_EQ (twice.numCalls, 1);
    EXPECT_EQ (once.numCalls, 2);
}

TEST (SafeChangeBroadcaster, SendsFromAWorkerArriveLaterOnTheMessageThreadOnce)
{
    SafeChangeBroadcaster b;
    CountingChangeListener listener;
    b.addChangeListener (&listener);

    std::thread worker ([&]
    {
        for (int i = 0; i < 5; ++i)
            b.sendSynchronousChangeMessage();
    });

    worker.join();
    EXPECT_EQ (listener.numCalls, 0);

    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return listener.numCalls > 0; }));
    orvo::testing::runMessageLoopFor (20);
    EXPECT_EQ (listener.numCalls, 1);
}

TEST (SafeChangeBroadcaster, ListenerDestroyedWithoutRemovingItselfIsNotCalled)
{
    SafeChangeBroadcaster b;
    CountingChangeListener survivor;
    auto doomed = std::make_unique<CountingChangeListener>();
    b.addChangeListener (doomed.get());
    b.addChangeListener (&survivor);
    doomed.reset();

    b.sendSynchronousChangeMessage();
    b.sendSynchronousChangeMessage();
    EXPECT_EQ (survivor.numCalls, 2);
}

TEST (SafeChangeBroadcaster, AsyncAndPooledRoadsDeliverIndependently)
{
    orvo::PooledUIUpdater updater;
    SafeChangeBroadcaster b;
    b.setHandler (&updater);
    CountingChangeListener listener;
    b.addChangeListener (&listener);

    b.triggerAsyncChangeMessage();
    b.triggerAsyncChangeMessage();
    b.sendPooledChangeMessage();

    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return listener.numCalls >= 2; }, 500));
    orvo::testing::runMessageLoopFor (50);
    EXPECT_EQ (listener.numCalls, 2);
    EXPECT_EQ (listener.lastBroadcaster, &b);
}

TEST (SafeChangeBroadcaster, RemovingAllListenersCancelsThePendingMessage)
{
    SafeChangeBroadcaster b;
    CountingChangeListener listener;
    b.addChangeListener (&listener);

    b.triggerAsyncChangeMessage();
    b.removeAllChangeListeners();
    orvo::testing::runMessageLoopFor (30);
    EXPECT_EQ (listener.numCalls, 0);
}

TEST (SafeChangeListener, PooledMessageOfAnotherKindOfBroadcasterArrivesAsNull)
{
    orvo::PooledUIUpdater updater;
    orvo::PooledUIUpdater::Broadcaster plain;
    plain.setHandler (&updater);
    CountingChangeListener listener;
    listener.lastBroadcaster = reinterpret_cast<SafeChangeBroadcaster*> (&listener);
    plain.addPooledChangeListener (&listener);

    plain.sendPooledChangeMessage();
    updater.timerCallback();
    EXPECT_EQ (listener.numCalls, 1);
    EXPECT_EQ (listener.lastBroadcaster, nullptr);
}
