#include "engine/modules/routing/GlobalRoutingManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace lattix::routing
{
namespace
{

using Manager = GlobalRoutingManager;

struct ConcurrencyCountingTarget  : public Manager::CableTargetBase
{
    juce::String getTargetId() const override   { return "Counter"; }
    void sendValue (double v) override          { last.store (v); count.fetch_add (1); }

    std::atomic<double> last { -1.0 };
    std::atomic<int> count { 0 };
};

Manager::Cable& concurrencyCableOf (Manager& m, const juce::String& id)
{
    return *dynamic_cast<Manager::Cable*> (m.getSlotBase (id, Manager::SlotType::Cable).get());
}

} // namespace

// The audio thread sends values while another thread adds, removes and deletes targets: a
// target list being changed is never walked, and a deleted target is never called.
TEST (GlobalRoutingConcurrency, ValuesSentWhileTargetsComeAndGoReachOnlyLivingTargets)
{
    Manager m;
    auto& cable = concurrencyCableOf (m, "/c");
    ConcurrencyCountingTarget steady;
    cable.addTarget (steady);

    std::atomic<bool> done { false };

    std::thread sender ([&]
    {
        for (int i = 0; i < 20000; ++i)
            cable.sendValue (nullptr, (double) (i % 100) / 100.0);

        done.store (true);
    });

    std::thread changer ([&]
    {
        while (! done.load())
        {
            auto t = std::make_unique<ConcurrencyCountingTarget>();
            cable.addTarget (*t);
            std::this_thread::yield();
            cable.removeTarget (*t);
        }
    });

    sender.join();
    changer.join();

    EXPECT_GE (steady.count.load(), 20000);
    EXPECT_DOUBLE_EQ (steady.last.load(), 0.99);
    EXPECT_EQ (cable.getTargetList().size(), 1);
}

// Incoming OSC messages (on the receiver's thread) look cables up while a script thread makes
// and removes cables, and event data is written on one thread and read on another.
TEST (GlobalRoutingConcurrency, OSCValuesAndEventDataMeetSlotChangesOnOtherThreads)
{
    Manager::Ptr m (new Manager());
    m->connectToOSC (new OSCConnectionData (juce::JSON::parse (R"({"Domain": "/d", "SourcePort": -1})")));
    auto& target = concurrencyCableOf (*m, "/target");
    ConcurrencyCountingTarget heard;
    target.addTarget (heard);

    std::atomic<bool> done { false };

    std::thread oscThread ([&]
    {
        for (int i = 0; i < 5000; ++i)
        {
            m->handleIncomingOSCMessage (juce::OSCMessage ("/d/target", (float) (i % 2)));
            m->setEventData ((juce::uint16) (1 + i % 500), i % 16, (double) i);
        }

        done.store (true);
    });

    std::thread scriptThread ([&]
    {
        int i = 0;

        while (! done.load())
        {
            m->getSlotBase ("/tmp" + juce::String (i++ % 20), Manager::SlotType::Cable);
            m->removeUnusedSlots (Manager::SlotType::Cable);

            const auto v = m->getEventData (7, 6);
            juce::ignoreUnused (v);
        }
    });

    oscThread.join();
    scriptThread.join();

    // The priming value, then every change: the first message repeats the start value 0.
    EXPECT_EQ (heard.count.load(), 5000);
    EXPECT_EQ (m->getIdList (Manager::SlotType::Cable), juce::StringArray ({ "/target" }));
}

} // namespace lattix::routing
