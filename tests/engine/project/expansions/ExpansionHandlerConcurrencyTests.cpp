#include "engine/project/expansions/ExpansionHandler.h"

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

} // namespace orvo
