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

} // namespace orvo
