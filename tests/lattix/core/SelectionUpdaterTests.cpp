#include "lattix/core/SelectionUpdater.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace lattix;

namespace selection_updater_tests
{
struct SelectionRecorder  : public DspNetwork::SelectionListener
{
    void selectionChanged (const juce::Array<juce::WeakReference<NodeBase>>& selectedNodes) override
    {
        ++calls;
        last.clear();

        for (auto& n : selectedNodes)
            if (n != nullptr)
                last.add (n->getId());
    }

    int calls = 0;
    juce::StringArray last;
};

/** Records the selection, then holds the message thread inside the change callback until the
    flag is set: a change being told while the network goes. The flag is relaxed on purpose,
    so that it orders nothing the code under test does not order itself.
*/
struct BlockingRecorder  : public SelectionRecorder
{
    void selectionChanged (const juce::Array<juce::WeakReference<NodeBase>>& selectedNodes) override
    {
        SelectionRecorder::selectionChanged (selectedNodes);
        entered.signal();

        for (int i = 0; i < 2000 && ! released.load (std::memory_order_relaxed); ++i)
            juce::Thread::sleep (1);
    }

    juce::WaitableEvent entered;
    std::atomic<bool> released { false };
};
} // namespace selection_updater_tests

using namespace selection_updater_tests;

TEST (SelectionUpdater, ListenersLearnTheSelectedNodesAfterEachChange)
{
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
        nettest::makeNode ("core.gain", "a"), nettest::makeNode ("core.gain", "b") })));

    SelectionRecorder first, second;
    n->getSelectionUpdater().addSelectionListener (&first);
    n->getSelectionUpdater().addSelectionListener (&second);
    n->getSelectionUpdater().addSelectionListener (&first);

    // the updater joins the selection on the message loop
    orvo::testing::runMessageLoopFor (50);

    n->addToSelection (n->findNodeById ("a"), 0);
    n->addToSelection (n->findNodeById ("b"), DspNetwork::shiftModifier);
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return first.last.size() == 2; }));

    EXPECT_EQ (first.last, juce::StringArray ({ "a", "b" }));
    EXPECT_EQ (second.last, first.last);
    EXPECT_EQ (first.calls, second.calls);

    n->getSelectionUpdater().removeSelectionListener (&second);
    const auto before = second.calls;
    n->deselect (n->findNodeById ("a"));
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return first.last.size() == 1; }));
    EXPECT_EQ (first.last, juce::StringArray ({ "b" }));
    EXPECT_EQ (second.calls, before);
}

TEST (SelectionUpdater, ASelectionMadeBeforeTheMessageLoopRunsReachesTheListeners)
{
    // a network made on the message thread and selected in the same turn (a script's init,
    // a paste) told nobody: its updater joined the selection only on the loop's first turn
    nettest::TestNetworkHolder holder;
    auto* n = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
        nettest::makeNode ("core.gain", "a") })));

    SelectionRecorder recorder;
    n->getSelectionUpdater().addSelectionListener (&recorder);
    n->addToSelection (n->findNodeById ("a"), 0);

    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return recorder.calls > 0; }, 500));
    EXPECT_EQ (recorder.last, juce::StringArray ({ "a" }));
}

TEST (SelectionUpdater, ANetworkGoneBeforeTheLoopRunsLeavesNothingBehind)
{
    nettest::TestNetworkHolder holder;
    holder.getOrCreate ("x");
    holder.clearAllNetworks();
    orvo::testing::runMessageLoopFor (20);
}

TEST (SelectionUpdaterConcurrency, ANetworkReleasedOnAnotherThreadWhileItsSelectionIsToldLeavesTheBroadcasterToTheMessageThread)
{
    // A network let go on a worker (a recompiled script's old one) while the message thread
    // tells the selection's listeners a change: the updater used to leave the broadcaster
    // there, and the selection died under the message thread's walk of its listeners.
    for (int round = 0; round < 5; ++round)
    {
        nettest::TestNetworkHolder holder;
        DspNetwork::Ptr network (holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode ("core.gain", "a") }))));
        holder.clearAllNetworks();

        BlockingRecorder recorder;
        network->getSelectionUpdater().addSelectionListener (&recorder);
        const juce::WeakReference<DspNetwork::SelectionUpdater> updater (&network->getSelectionUpdater());
        network->addToSelection (network->findNodeById ("a"), 0);

        std::atomic<bool> done { false };

        std::thread worker ([&, n = std::move (network)] () mutable
        {
            recorder.entered.wait (2000);
            n = nullptr;
            recorder.released.store (true, std::memory_order_relaxed);
            done.store (true, std::memory_order_relaxed);
        });

        const auto finished = orvo::testing::runMessageLoopUntil ([&] { return done.load (std::memory_order_relaxed); });
        worker.join();
        ASSERT_TRUE (finished);

        EXPECT_EQ (recorder.calls, 1);
        EXPECT_EQ (recorder.last, juce::StringArray ({ "a" }));
        EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return updater == nullptr; }, 500))
            << "the updater goes on a later turn of the message loop";
    }
}

TEST (SelectionUpdaterConcurrency, ANetworkBuiltAndReleasedOnAnotherThreadBeforeTheLoopRunsLeavesNothingBehind)
{
    // the updater's join and its release both wait for the message thread, in that order
    nettest::TestNetworkHolder holder;
    juce::WeakReference<DspNetwork::SelectionUpdater> updater;

    std::thread worker ([&]
    {
        auto* n = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
        updater = &n->getSelectionUpdater();
        holder.clearAllNetworks();
    });

    worker.join();
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return updater == nullptr; }, 500));
}

TEST (SelectionUpdaterConcurrency, AHundredNetworksReleasedOnAWorkerWhileTheirSelectionsChangeAndListenersGoLeaveNothingBehind)
{
    // many networks at once (a project's scripts recompiled), their selections changing on the
    // message thread while a worker lets them go, half of their listeners destroyed meanwhile:
    // every updater and selection is freed on the message thread, and nobody is told after
    // it went
    constexpr int numNetworks = 100;
    nettest::TestNetworkHolder holder;
    std::vector<DspNetwork::Ptr> networks;
    std::vector<std::unique_ptr<SelectionRecorder>> recorders;
    std::vector<juce::WeakReference<DspNetwork::SelectionUpdater>> updaters;

    for (int i = 0; i < numNetworks; ++i)
    {
        networks.emplace_back (holder.getOrCreate (nettest::makeNetwork ("net" + juce::String (i), nettest::makeNode ("container.chain", "net", {
            nettest::makeNode ("core.gain", "a"), nettest::makeNode ("core.gain", "b") }))));
        recorders.push_back (std::make_unique<SelectionRecorder>());
        networks.back()->getSelectionUpdater().addSelectionListener (recorders.back().get());
        updaters.emplace_back (&networks.back()->getSelectionUpdater());
    }

    holder.clearAllNetworks();
    orvo::testing::runMessageLoopFor (20);

    std::atomic<bool> go { false }, done { false };
    std::vector<DspNetwork*> workerNetworks;

    for (auto& n : networks)
        workerNetworks.push_back (n.get());

    std::thread worker ([&, mine = std::move (networks)] () mutable
    {
        while (! go.load())
            std::this_thread::yield();

        for (auto& n : mine)
            n = nullptr;

        done.store (true);
    });

    // on the message thread: change every selection, so that each change is still to be told
    // when the worker lets its network go, and drop half of the listeners meanwhile
    for (auto& n : workerNetworks)
    {
        n->addToSelection (n->findNodeById ("a"), 0);
        n->addToSelection (n->findNodeById ("b"), DspNetwork::shiftModifier);
    }

    go.store (true);
    const auto finished = orvo::testing::runMessageLoopUntil ([&]
    {
        for (size_t i = 0; i < recorders.size(); i += 2)
            recorders[i].reset();

        return done.load();
    });
    worker.join();
    ASSERT_TRUE (finished);

    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&]
    {
        return std::all_of (updaters.begin(), updaters.end(), [] (auto& u) { return u == nullptr; });
    }, 2000)) << "every updater goes on the message loop";
}
