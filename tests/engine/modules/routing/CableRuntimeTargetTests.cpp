/*
 * Checks how a cable passes values and data to receivers that connect through the record made by
 * createConnection(). A receiver is accepted when its hash matches the hash of the cable's id;
 * from then on it is called for what the cable sends, and it can send back through the same
 * record. The tests also pin down that connecting twice adds one receiver and that a single
 * disconnect removes it.
 */
#include "engine/modules/routing/GlobalRoutingManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace lattix::routing
{
namespace cable_runtime
{

using Cable = GlobalRoutingManager::Cable;

/** A runtime-target node as compiled networks have them: it accepts the cable of one id. */
struct Receiver  : public Cable::RuntimeReceiver
{
    explicit Receiver (const juce::String& cableId) : hash (cableId.hashCode()) {}

    int getRuntimeHash() const override                 { return hash; }
    void receiveValue (double v) override               { values.push_back (v); }
    void receiveData (const void* d, size_t n) override { data.append (d, n); }

    /** Sends a value back the way the node does, through the record it keeps. */
    void send (double v)
    {
        // Needs a live connection: the cable is reached through the record stored by
        // connectToRuntimeTarget, so call this only while connected.
        orvo::runtime_target::typed_connection<Cable> c (getCurrentConnection());
        c.getData()->sendValue (nullptr, v);
    }

    const int hash;
    std::vector<double> values;
    juce::MemoryBlock data;
};

struct Recorder  : public GlobalRoutingManager::CableTargetBase
{
    void sendValue (double v) override                  { values.push_back (v); }
    juce::String getTargetId() const override           { return "recorder"; }

    std::vector<double> values;
};

Cable& cableOf (GlobalRoutingManager& m, const juce::String& id)
{
    // The pointer returned by getSlotBase is a temporary, so the reference stays valid only as
    // long as the manager keeps the cable.
    return *dynamic_cast<Cable*> (m.getSlotBase (id, GlobalRoutingManager::SlotType::Cable).get());
}

TEST (CableRuntimeTarget, ACableIsARuntimeSourceNamedByTheHashOfItsId)
{
    GlobalRoutingManager::Ptr m (new GlobalRoutingManager());
    auto& cable = cableOf (*m, "mod");
    EXPECT_EQ (cable.getRuntimeHash(), juce::String ("mod").hashCode());
    EXPECT_EQ (cable.getType(), Cable::runtimeSourceType);

    Receiver other ("another");
    other.connectToRuntimeTarget (true, cable.createConnection());
    EXPECT_FALSE (other.isConnected()) << "a receiver of another id ignores the record";
}

TEST (CableRuntimeTarget, ConnectedReceiversGetTheDataAtOnceThenEveryValueAndData)
{
    GlobalRoutingManager::Ptr m (new GlobalRoutingManager());
    auto& cable = cableOf (*m, "mod");
    const char bytes[] = { 1, 2, 3 };
    // Sent before any receiver exists, so the three bytes found after connecting can only come
    // from what the cable stored.
    cable.sendData (nullptr, bytes, sizeof (bytes));

    Receiver r ("mod");
    r.connectToRuntimeTarget (true, cable.createConnection());
    ASSERT_TRUE (r.isConnected());
    // receiveData appends, so a second delivery of the same bytes would give 6 here.
    EXPECT_EQ (r.data.getSize(), 3u);
    EXPECT_EQ (cable.getRuntimeTarget()->getTargetId(), "RuntimeTargets (1)");

    cable.sendValue (nullptr, 0.4);
    ASSERT_FALSE (r.values.empty());
    EXPECT_DOUBLE_EQ (r.values.back(), 0.4);

    // a second connect of the same record adds nothing
    r.connectToRuntimeTarget (true, cable.createConnection());
    EXPECT_EQ (cable.getRuntimeTarget()->getNumReceivers(), 1);

    r.connectToRuntimeTarget (false, cable.createConnection());
    EXPECT_FALSE (r.isConnected());
    EXPECT_EQ (cable.getRuntimeTarget()->getNumReceivers(), 0);

    // Compares sizes because the receiver still holds the values it got while connected.
    const auto numBefore = r.values.size();
    cable.sendValue (nullptr, 0.9);
    EXPECT_EQ (r.values.size(), numBefore);
}

TEST (CableRuntimeTarget, AReceiverSendsIntoTheCableToEveryOtherTarget)
{
    GlobalRoutingManager::Ptr m (new GlobalRoutingManager());
    auto& cable = cableOf (*m, "mod");
    Recorder recorder;
    cable.addTarget (recorder);

    Receiver r ("mod");
    r.connectToRuntimeTarget (true, cable.createConnection());
    // The cable limits 1.5 to 1.0 before passing it on. No source is named in the send, so the
    // receiver hears its own value back as well as the recorder.
    r.send (1.5);

    EXPECT_DOUBLE_EQ (cable.getLastValue(), 1.0);
    EXPECT_DOUBLE_EQ (recorder.values.back(), 1.0);
    EXPECT_DOUBLE_EQ (r.values.back(), 1.0);

    // Both targets are destroyed before the manager, as locals go in reverse order, so they leave
    // the cable while all three exist.
    cable.removeTarget (recorder);
    r.connectToRuntimeTarget (false, cable.createConnection());
}

TEST (CableRuntimeTarget, ASecondConnectOfTheSameReceiverIsRefusedAndOneDisconnectRemovesIt)
{
    GlobalRoutingManager::Ptr m (new GlobalRoutingManager());
    auto& cable = cableOf (*m, "mod");
    Receiver r ("mod");
    auto c = cable.createConnection();

    // Calls the record's functions directly, without the receiver's own connect method, so their
    // return values show whether the cable's side took or refused the change.
    EXPECT_TRUE (c.connectFunction (c.source, &r));
    EXPECT_FALSE (c.connectFunction (c.source, &r));
    EXPECT_EQ (cable.getRuntimeTarget()->getNumReceivers(), 1);

    EXPECT_TRUE (c.disconnectFunction (c.source, &r));
    EXPECT_EQ (cable.getRuntimeTarget()->getNumReceivers(), 0);
    EXPECT_FALSE (c.disconnectFunction (c.source, &r));
}

} // namespace cable_runtime
} // namespace lattix::routing
