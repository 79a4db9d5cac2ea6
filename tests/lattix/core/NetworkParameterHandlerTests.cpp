/*
 * Checks how host values travel through the network's parameter handler to the root node's macros
 * and on to a connected target, and how this is kept apart from edits of the parameter list. The
 * fixture builds a network whose root has three macros, and the tests address them by index
 * through getNetworkParameterHandler(). The earlier tests run on one thread. The last three set a
 * second thread against the first, with a host value as reader and an edit of the list as writer
 * of the holder's connection lock.
 */
#include "lattix/core/MacroParameter.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <optional>
#include <thread>

using namespace lattix;
using nettest::makeNetwork;
using nettest::makeNode;
using nettest::makeLinearGain;

namespace
{
/** A root chain with the macros "A", "B" and "C" (0..10), "A" driving the gain g1. */
struct RootWithThreeMacros  : public ::testing::Test
{
    RootWithThreeMacros()
    {
        network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { makeLinearGain ("g1") })));

        // Creation order fixes the index: A becomes 0, B 1 and C 2, and the tests rely on these
        // numbers.
        for (auto id : { "A", "B", "C" })
        {
            // The juce::var made from it below takes a reference, so the object goes away with its
            // last var and needs no delete.
            auto* obj = new juce::DynamicObject();
            obj->setProperty ("ID", id);
            obj->setProperty ("MinValue", 0.0);
            obj->setProperty ("MaxValue", 10.0);
            network->getRootNode()->getOrCreateParameter (juce::var (obj));
        }

        // The connection is added after the loop because macroA() looks up index 0, which is A
        // only once the macros exist.
        juce::ValueTree c ("Connection");
        c.setProperty ("NodeId", "g1", nullptr);
        c.setProperty ("ParameterId", "Gain", nullptr);
        macroA()->getConnectionTree().addChild (c, -1, nullptr);
    }

    NodeContainer::MacroParameter* macroA() const
    {
        return dynamic_cast<NodeContainer::MacroParameter*> (network->getRootNode()->getParameterFromIndex (0));
    }

    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
};
} // namespace

TEST_F (RootWithThreeMacros, TheHandlersParametersAreTheRootsInTheirOrder)
{
    auto& h = network->getNetworkParameterHandler();
    ASSERT_NE (macroA(), nullptr);
    EXPECT_EQ (h.getNumParameters(), 3);

    EXPECT_EQ (h.getParameterId (1).toString(), "B");
    EXPECT_EQ (h.getParameterIndexForIdentifier ("B"), 1);
    EXPECT_EQ (h.getParameterIndexForIdentifier ("X"), -1);

    // 3 is one past the last index and -1 is what a failed name lookup returns. Both must read as
    // 0 and an invalid id. The setParameter call has no expectation of its own: it only has to
    // return.
    for (int outside : { 3, -1 })
    {
        EXPECT_EQ (h.getParameter (outside), 0.0f) << outside;
        EXPECT_FALSE (h.getParameterId (outside).isValid()) << outside;
        h.setParameter (outside, 4.0f);
    }
}

TEST_F (RootWithThreeMacros, AValueSetThroughTheHandlerDrivesTheTargetAndLeavesTheStoredValue)
{
    auto& h = network->getNetworkParameterHandler();
    const auto storedBefore = macroA()->getTreeData()["Value"];

    h.setParameter (0, 5.0f);

    EXPECT_FLOAT_EQ (h.getParameter (0), 5.0f);
    // The host value is live only: it reaches the parameter and its target without being written
    // to the tree's Value property.
    EXPECT_EQ (macroA()->getTreeData()["Value"], storedBefore);
    // 5 lies halfway through A's range of 0..10, and the connection turns that into -50 on g1's
    // Gain.
    EXPECT_NEAR (network->findNodeById ("g1")->getParameterFromName ("Gain")->getValue(), -50.0, 1e-9);
}

TEST_F (RootWithThreeMacros, AHostValueThatIsNoFiniteNumberIsDropped)
{
    auto& h = network->getNetworkParameterHandler();
    // A finite value goes in first, so a dropped one shows as 5 still standing at the macro and
    // -50 at the target.
    h.setParameter (0, 5.0f);

    for (auto v : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
    {
        h.setParameter (0, v);
        EXPECT_FLOAT_EQ (h.getParameter (0), 5.0f) << v;
        EXPECT_NEAR (network->findNodeById ("g1")->getParameterFromName ("Gain")->getValue(), -50.0, 1e-9) << v;
    }
}

TEST_F (RootWithThreeMacros, TheHolderSelectsTheNetworksHandlerOnlyWhileItForwardsTheControls)
{
    // Only the address of this object matters, since the checks compare which handler comes back.
    // The overrides just satisfy the interface.
    struct Fallback  : public orvo::ScriptParameterHandler
    {
        juce::Identifier getParameterId (int) const override                    { return {}; }
        int getParameterIndexForIdentifier (const juce::Identifier&) const override { return -1; }
        int getNumParameters() const override                                   { return 0; }
        void setParameter (int, float) override                                 {}
        float getParameter (int) const override                                 { return 0.0f; }
    } fallback;

    holder.setActiveNetwork (network);
    EXPECT_EQ (&holder.selectParameterHandler (fallback), &network->getNetworkParameterHandler());

    network->setForwardControlsToParameters (false);
    EXPECT_EQ (&holder.selectParameterHandler (fallback), &fallback);

    // Forwarding is switched on again before the network is taken away, so the last fallback can
    // come only from the missing active network.
    network->setForwardControlsToParameters (true);
    holder.setActiveNetwork (nullptr);
    EXPECT_EQ (&holder.selectParameterHandler (fallback), &fallback);
}

namespace
{
/** Runs a function on its own thread and tells whether it has ended. */
struct Background
{
    // The thread starts in the initialiser list and writes to finished, so finished must stay
    // declared above thread: members are initialised in declaration order.
    explicit Background (std::function<void()> f) : thread ([this, f] { f(); finished = true; }) {}
    // The join keeps the thread from outliving locals that f captured by reference. A lock that f
    // waits for must therefore be released before this object is destroyed, or the join never
    // ends.
    ~Background()                                  { if (thread.joinable()) thread.join(); }

    // Polls in sleeps of one millisecond and returns early once the function has ended. A sleep
    // may last longer than asked, so ms is a lower bound for a wait that runs out.
    bool hasFinishedWithin (int ms)
    {
        for (int i = 0; i < ms && ! finished.load(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        return finished.load();
    }

    std::atomic<bool> finished { false };
    std::thread thread;
};
} // namespace

TEST_F (RootWithThreeMacros, RemovingARootParameterWaitsForAHostValueInFlight)
{
    // host values reach the root's parameter list from the audio thread: an edit of that
    // list must not free a parameter that such a value is about to set
    network->setChannelCount (2);
    network->prepareToPlay (44100.0, 64);

    auto& lock = holder.getConnectionLock();
    ASSERT_TRUE (lock.enterRead());   // a host value in flight

    auto parameters = network->getRootNode()->getParameterTree();
    Background edit ([&] { parameters.removeChild (parameters.getChildWithProperty ("ID", "C"), nullptr); });

    // EXPECT rather than ASSERT: an early return here would keep the read lock held while the
    // destructor of edit joins a thread that waits for it.
    EXPECT_FALSE (edit.hasFinishedWithin (100));
    EXPECT_EQ (network->getRootNode()->getNumParameters(), 3);

    lock.exitRead();
    EXPECT_TRUE (edit.hasFinishedWithin (5000));
    EXPECT_EQ (network->getRootNode()->getNumParameters(), 2);
}

TEST_F (RootWithThreeMacros, HostValueOffTheAudioThreadWaitsForAnEditOfTheParameterList)
{
    network->setChannelCount (2);
    network->prepareToPlay (44100.0, 64);
    auto& h = network->getNetworkParameterHandler();
    h.setParameter (1, 2.0f);
    const auto before = network->getRootNode()->getParameterFromIndex (1)->getDynamicParameter()->getDisplayValue();

    // The optional allows the lock to be released mid-test with reset(). That has to come before
    // the scope ends, because host is declared later, is destroyed first, and would join a thread
    // stuck behind this lock.
    std::optional<orvo::SpinReadWriteLock::ScopedWriteLock> edit;
    edit.emplace (holder.getConnectionLock());   // an edit of the network in progress

    Background host ([&] { h.setParameter (1, 7.0f); });
    EXPECT_FALSE (host.hasFinishedWithin (100));
    EXPECT_EQ (network->getRootNode()->getParameterFromIndex (1)->getDynamicParameter()->getDisplayValue(), before);

    edit.reset();
    EXPECT_TRUE (host.hasFinishedWithin (5000));
    EXPECT_EQ (network->getRootNode()->getParameterFromIndex (1)->getValue(), 7.0);

    // the node's target takes it on the rendering thread, before its next block
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    network->process (block, nullptr, 0);
    EXPECT_NE (network->getRootNode()->getParameterFromIndex (1)->getDynamicParameter()->getDisplayValue(), before);
}

TEST_F (RootWithThreeMacros, HostValuesWhileRootParametersComeAndGoConcurrency)
{
    network->setChannelCount (2);
    network->prepareToPlay (44100.0, 64);
    auto& h = network->getNetworkParameterHandler();
    std::atomic<bool> running { true };

    std::thread host ([&]
    {
        // The index i % 4 runs through 0..3, so a quarter of the calls aim at D, which exists only
        // part of the time. For example, i = 7 sends 7 to index 3, whether or not D is there.
        for (int i = 0; running.load(); ++i)
            h.setParameter (i % 4, (float) (i % 10));
    });

    auto parameters = network->getRootNode()->getParameterTree();

    // A round appends D as the fourth parameter and removes it again, so the list must end with
    // the three macros it began with.
    for (int i = 0; i < 2000; ++i)
    {
        auto* obj = new juce::DynamicObject();
        obj->setProperty ("ID", "D");
        obj->setProperty ("MinValue", 0.0);
        obj->setProperty ("MaxValue", 10.0);
        network->getRootNode()->getOrCreateParameter (juce::var (obj));
        parameters.removeChild (parameters.getChildWithProperty ("ID", "D"), nullptr);
    }

    // The thread holds h and running by reference, so it is stopped and joined before they go out
    // of scope and before the final count is read.
    running = false;
    host.join();
    EXPECT_EQ (network->getRootNode()->getNumParameters(), 3);
}
