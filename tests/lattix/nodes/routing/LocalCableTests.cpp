/*
 * Checks cables that pass a value to every other cable with the same local id in their network.
 * CableRig creates the cables through their factory path and attaches a Sink to each output, so a
 * test sets one cable and then reads what the others sent. All cables of a network share one
 * manager, which lists the ids and keeps a slot value for each. Setup and renaming can send values
 * too, so the sinks are cleared before a send is measured. The last test renames cables while
 * another thread sends.
 */
#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "lattix/core/InterpretedCableNode.h"
#include "lattix/core/PropertyIds.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/routing/LocalCable.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

// A named namespace: the area's test sources are compiled together.
namespace local_cable_tests
{
using namespace lattix;

/** Collects every value an output sends. */
struct Sink
{
    explicit Sink (parameter::dynamic_base_holder& holder)
    {
        // The lambda captures nothing and gets the sink back as an untyped pointer. The target
        // therefore holds this object's address, and a Sink must not be moved or copied once it is
        // attached.
        holder.setTarget (new parameter::dynamic_base ({ this, [] (void* o, double v) { static_cast<Sink*> (o)->values.push_back (v); } }));
        values.clear();     // the target is sent the current value when it is set
    }

    // Returns the values since the last call and leaves the list empty, so a second take shows
    // only newer sends.
    std::vector<double> take()      { return std::exchange (values, {}); }

    std::vector<double> values;
};

// The LocalId property is put in the tree before the node exists, so a cable belongs to its id
// from creation and needs no rename.
juce::ValueTree makeCableTree (const juce::String& id, const juce::String& localId, const char* path = "routing.local_cable")
{
    auto t = nettest::makeNode (path, id);
    juce::ValueTree properties ("Properties");
    juce::ValueTree p ("Property");
    p.setProperty (PropertyIds::ID, "LocalId", nullptr);
    p.setProperty (PropertyIds::Value, localId, nullptr);
    properties.appendChild (p, nullptr);
    t.appendChild (properties, nullptr);
    return t;
}

/** Local cables made by their factory path in one network, each with a sink on its output. */
struct CableRig
{
    CableRig()
    {
        // The factories must be registered before the network can create nodes from paths.
        NodeLibrary::registerFactories();
        network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
    }

    InterpretedCableNode* add (const juce::String& id, const juce::String& localId, const char* path = "routing.local_cable")
    {
        auto* n = dynamic_cast<InterpretedCableNode*> (network->createFromValueTree (false, makeCableTree (id, localId, path), true));

        // The sink is attached only if the path gave a cable node; otherwise the caller gets null
        // and no entry is made.
        if (n != nullptr)
            sinks[id] = std::make_unique<Sink> (*n->getParameterHolder());

        return n;
    }

    routing::local_cable_base& cable (const juce::String& id)
    {
        // The cast goes through the concrete type first so that the compiler can apply the
        // position of the base within it. The id must name an existing cable made from the scaled
        // path.
        return *static_cast<routing::local_cable_base*> (static_cast<routing::local_cable*> (
            dynamic_cast<InterpretedCableNode*> (network->findNodeById (id))->getObjectPtr()));
    }

    void set (const juce::String& id, double v)     { network->findNodeById (id)->getParameterFromName ("Value")->setValueSync (v); }

    // Edits the property tree only, as an editor would, so the cable has to notice the change by
    // itself.
    void setLocalId (const juce::String& id, const juce::String& localId)
    {
        network->findNodeById (id)->getPropertyTree().getChildWithProperty (PropertyIds::ID, "LocalId")
            .setProperty (PropertyIds::Value, localId, nullptr);
    }

    std::vector<double> take (const juce::String& id)  { return sinks[id]->take(); }

    void clearSinks()
    {
        for (auto& s : sinks)
            s.second->take();
    }

    // Declared first and so destroyed last: the network outlives the sinks. The pointer below it
    // does not own the network.
    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
    // Held by pointer, so a Sink keeps its address whatever happens to the map's entries.
    std::map<juce::String, std::unique_ptr<Sink>> sinks;
};

TEST (LocalCable, AValueReachesEveryCableOfItsIdOnceAndNoOther)
{
    CableRig rig;

    for (auto [id, localId] : { std::pair { "a1", "a" }, { "a2", "a" }, { "a3", "a" }, { "b1", "b" } })
        ASSERT_NE (rig.add (id, localId), nullptr) << id;

    rig.clearSinks();
    // The send starts from the middle cable, so it has to reach both one added earlier and one
    // added later.
    rig.set ("a2", 0.3);

    // each cable of "a" sends 0.3 exactly once, however the cables call each other
    for (auto id : { "a1", "a2", "a3" })
        EXPECT_EQ (rig.take (id), (std::vector<double> { 0.3 })) << id;

    EXPECT_TRUE (rig.take ("b1").empty());

    // Receiving cables also take the value into their own parameter, not just to their output.
    for (auto id : { "a1", "a3" })
        EXPECT_DOUBLE_EQ (rig.network->findNodeById (id)->getParameterFromName ("Value")->getValue(), 0.3) << id;

    auto* manager = rig.cable ("a1").getManager();
    ASSERT_NE (manager, nullptr);
    EXPECT_EQ (manager, rig.cable ("b1").getManager());
    EXPECT_EQ (manager->getIds(), (juce::StringArray { "a", "b" }));
    // Slots follow the order in which ids first appear: the three cables of "a" share slot 0, and
    // "b" gets slot 1.
    EXPECT_EQ (rig.cable ("a3").getSlotIndex(), 0);
    EXPECT_EQ (rig.cable ("b1").getSlotIndex(), 1);
    EXPECT_DOUBLE_EQ (manager->getValue (0), 0.3);
    EXPECT_EQ (manager->getLastWrittenSlot(), 0);

    rig.set ("b1", 0.8);
    EXPECT_DOUBLE_EQ (manager->getValue (1), 0.8);
    // Writing slot 1 must leave slot 0 alone.
    EXPECT_DOUBLE_EQ (manager->getValue (0), 0.3);
    EXPECT_EQ (manager->getLastWrittenSlot(), 1);
    EXPECT_TRUE (rig.take ("a1").empty());
}

/** Sends every value an output sends into another cable's "Value" parameter. */
struct Relay
{
    // The function runs inside the sender's output call, so a relay into another cable nests that
    // cable's send within the first one. That nesting is what makes a loop possible.
    Relay (parameter::dynamic_base_holder& holder, std::function<void (double)> f) : send (std::move (f))
    {
        holder.setTarget (new parameter::dynamic_base ({ this, [] (void* o, double v) { static_cast<Relay*> (o)->send (v); } }));
    }

    std::function<void (double)> send;
};

// a2's output drives b1, and b2's output drives a3: the value set into a1 comes back into "a"
// through "b" while a1 still sends it. It stops there, so a4 hears it once, as when nothing
// comes back; a3 hears it from both sides.
TEST (LocalCable, AValueComingBackIntoItsIdThroughAnotherIdIsNotSentRoundTheIdAgain)
{
    CableRig rig;

    for (auto [id, localId] : { std::pair { "a1", "a" }, { "a2", "a" }, { "a3", "a" }, { "a4", "a" }, { "b1", "b" }, { "b2", "b" } })
        ASSERT_NE (rig.add (id, localId), nullptr) << id;

    // These relays take over the outputs of a2 and b2, so the test reads no sink for those two.
    // Attaching them already sends a value, hence the clearing afterwards.
    Relay intoB (*dynamic_cast<InterpretedCableNode*> (rig.network->findNodeById ("a2"))->getParameterHolder(), [&] (double v) { rig.set ("b1", v); });
    Relay backIntoA (*dynamic_cast<InterpretedCableNode*> (rig.network->findNodeById ("b2"))->getParameterHolder(), [&] (double v) { rig.set ("a3", v); });
    rig.clearSinks();

    // The path is a1 to a2, then b1, b2 and a3. The a3 cable thus gets 0.3 once through b2 and
    // once directly from its own id; if it passed the returning value on, a4 would hear it twice
    // and the loop could go on without end.
    rig.set ("a1", 0.3);

    EXPECT_EQ (rig.take ("a1"), (std::vector<double> { 0.3 }));
    EXPECT_EQ (rig.take ("a4"), (std::vector<double> { 0.3 }));
    EXPECT_EQ (rig.take ("b1"), (std::vector<double> { 0.3 }));
    EXPECT_EQ (rig.take ("a3"), (std::vector<double> { 0.3, 0.3 }));
}

TEST (LocalCable, ARenamedCableLeavesItsOldIdAndJoinsTheNewOne)
{
    CableRig rig;
    rig.add ("a1", "a");
    rig.add ("a2", "a");
    rig.add ("b1", "b");

    rig.setLocalId ("a2", "b");
    // The rename may send the new id's value, which would otherwise be counted with the sends
    // below.
    rig.clearSinks();

    rig.set ("a1", 0.5);
    EXPECT_EQ (rig.take ("a1"), (std::vector<double> { 0.5 }));
    EXPECT_TRUE (rig.take ("a2").empty()) << "the old id still reaches the renamed cable";

    rig.set ("b1", 0.7);
    EXPECT_EQ (rig.take ("a2"), (std::vector<double> { 0.7 }));
    // The count leaves out the cable itself: a1 is now alone and gives 0, while b1 has a2 beside
    // it and gives 1.
    EXPECT_EQ (rig.cable ("a1").getNumSameIdCables(), 0);
    EXPECT_EQ (rig.cable ("b1").getNumSameIdCables(), 1);

    // the colour follows the id; a cable without id has the default colour
    const auto colourOf = [&] (const char* id) { return (juce::int64) rig.network->findNodeById (id)->getValueTree()[PropertyIds::NodeColour]; };
    // getARGB is an unsigned 32-bit number; widening it to 64 bits keeps opaque colours, whose top
    // bit is set, from turning negative in the comparison.
    EXPECT_EQ (colourOf ("a2"), (juce::int64) routing::local_cable_base::getColourForId ("b").getARGB());
    EXPECT_EQ (colourOf ("a2"), colourOf ("b1"));
    EXPECT_NE (colourOf ("a1"), colourOf ("b1"));

    // The a1 cable was the last one on "a", so the id itself has to vanish from the manager's
    // list.
    rig.setLocalId ("a1", "");
    EXPECT_EQ (colourOf ("a1"), 0);
    EXPECT_EQ (rig.cable ("a1").getManager()->getIds(), (juce::StringArray { "b" }));
}

TEST (LocalCable, ARenamedCableTakesTheValueOfItsNewIdAndTheOthersKeepTheirs)
{
    CableRig rig;
    rig.add ("a1", "a");
    rig.add ("b1", "b");
    rig.add ("c1", "c");
    rig.set ("a1", 0.4);
    rig.set ("c1", 0.9);

    // The value flows from the id to the newcomer: c1 drops its 0.9 for 0.4, and a1 must not
    // receive 0.9.
    rig.setLocalId ("c1", "a");

    for (auto [id, expected] : { std::pair { "a1", 0.4 }, { "c1", 0.4 }, { "b1", 0.0 } })
        EXPECT_DOUBLE_EQ (rig.network->findNodeById (id)->getParameterFromName ("Value")->getValue(), expected) << id;

    rig.set ("b1", 0.6);
    // An empty id has no shared value to take over, so the cable keeps the 0.6 it had.
    rig.setLocalId ("b1", "");
    EXPECT_DOUBLE_EQ (rig.network->findNodeById ("b1")->getParameterFromName ("Value")->getValue(), 0.6);
}

TEST (LocalCable, ARemovedCableIsNoLongerCalled)
{
    CableRig rig;
    rig.add ("a1", "a");
    rig.add ("a2", "a");
    rig.add ("a3", "a");
    rig.sinks.erase ("a3");

    ASSERT_TRUE (rig.network->removeNodeIfUnused ("a3"));
    ASSERT_EQ (rig.network->findNodeById ("a3"), nullptr);
    // Only a2 is left beside a1; a count of 2 would mean the removed cable is still in a list that
    // the next send walks through.
    EXPECT_EQ (rig.cable ("a1").getNumSameIdCables(), 1);

    rig.clearSinks();
    rig.set ("a1", 0.25);
    EXPECT_EQ (rig.take ("a2"), (std::vector<double> { 0.25 }));
}

TEST (LocalCable, IdsBeyondTheSixtyFourSlotsStillForwardButWriteNoSlot)
{
    CableRig rig;

    // Creates id0 to id64, which take indices 0 to 64. With 64 slots the last valid one is 63, so
    // c64 is the first cable without a slot.
    for (int i = 0; i < 65; ++i)
        rig.add ("c" + juce::String (i), "id" + juce::String (i));

    rig.add ("partner", "id64");
    EXPECT_EQ (rig.cable ("c64").getSlotIndex(), 64);

    auto* manager = rig.cable ("c0").getManager();
    // Sets a known last written slot, so that the send from c64 can be seen to leave it at 3.
    rig.set ("c3", 0.4);
    ASSERT_EQ (manager->getLastWrittenSlot(), 3);

    rig.clearSinks();
    rig.set ("c64", 0.9);
    EXPECT_EQ (rig.take ("partner"), (std::vector<double> { 0.9 }));
    EXPECT_EQ (manager->getLastWrittenSlot(), 3);
    // Reading beyond the slots gives 0.0, not the 0.9 that was just forwarded.
    EXPECT_DOUBLE_EQ (manager->getValue (64), 0.0);
}

TEST (LocalCable, TheUnscaledCablePassesItsValueUnnormalisedAndSharesIdsWithTheScaledOne)
{
    juce::SharedResourcePointer<NodeTraitRegistry> registry;   // the traits live as long as one holder does
    CableRig rig;
    auto* scaled = rig.add ("s", "x");
    auto* unscaled = rig.add ("u", "x", "routing.local_cable_unscaled");
    ASSERT_NE (scaled, nullptr);
    ASSERT_NE (unscaled, nullptr);

    EXPECT_TRUE (scaled->isUsingNormalisedRange());
    EXPECT_FALSE (unscaled->isUsingNormalisedRange());
    // Traits are looked up by the node's own id, without the "routing." prefix of its factory
    // path.
    EXPECT_TRUE (NodeTraitRegistry::hasTrait ("local_cable_unscaled", "UseUnnormalisedModulation"));
    EXPECT_FALSE (NodeTraitRegistry::hasTrait ("local_cable", "UseUnnormalisedModulation"));

    for (auto id : { "local_cable", "local_cable_unscaled" })
    {
        EXPECT_TRUE (NodeTraitRegistry::hasTrait (id, "IsControlNode")) << id;
        EXPECT_TRUE (NodeTraitRegistry::hasTrait (id, "OutsideSignalPath")) << id;
    }

    rig.clearSinks();
    rig.set ("u", 0.6);
    EXPECT_EQ (rig.take ("s"), (std::vector<double> { 0.6 }));
}

TEST (LocalCable, EachNetworkHasItsOwnManager)
{
    CableRig first, second;
    // Node id and local id are the same in both rigs, so only the network can keep the cables
    // apart.
    first.add ("a", "shared");
    second.add ("a", "shared");

    EXPECT_NE (first.cable ("a").getManager(), second.cable ("a").getManager());

    first.clearSinks();
    second.clearSinks();
    first.set ("a", 0.2);
    EXPECT_TRUE (second.take ("a").empty());
    EXPECT_DOUBLE_EQ (second.cable ("a").getManager()->getValue (0), 0.0);
}

TEST (LocalCable, TheNetworkKeepsItsManagerWhileNoCableHoldsIt)
{
    CableRig rig;

    {
        // No cable exists in this network, so the local pointer is the only holder the test
        // creates; the inner scope ends it before the manager is asked for again.
        auto manager = routing::local_cable_base::Manager::getFor (rig.network);
        ASSERT_NE (manager, nullptr);
        manager->write (3, 0.75);
        EXPECT_EQ (rig.network->getLocalCableManager(), manager.get());
    }

    auto again = routing::local_cable_base::Manager::getFor (rig.network);
    EXPECT_DOUBLE_EQ (again->getValue (3), 0.75) << "the written slot survived a moment without any holder";
}

/** Counts what an output sends, from any thread. */
struct CountingSink
{
    explicit CountingSink (parameter::dynamic_base_holder& holder)
    {
        holder.setTarget (new parameter::dynamic_base ({ this, [] (void* o, double v)
        {
            auto& s = *static_cast<CountingSink*> (o);
            s.count.fetch_add (1);
            s.last.store (v);
        } }));
    }

    // Atomic because the sending thread writes these while the test thread may read them.
    std::atomic<int> count { 0 };
    std::atomic<double> last { 0.0 };
};

TEST (LocalCableConcurrency, ValuesSentOnTheAudioThreadWhileCablesAreRenamedReachOnlyLiveLists)
{
    CableRig rig;

    for (auto [id, localId] : { std::pair { "a1", "a" }, { "a2", "a" }, { "a3", "a" }, { "b1", "b" } })
        ASSERT_NE (rig.add (id, localId), nullptr) << id;

    // These replace the rig's sinks as targets, whose plain vectors must not be filled from a
    // second thread. They are declared before the thread starts and outlive it.
    std::map<juce::String, std::unique_ptr<CountingSink>> sinks;

    for (auto id : { "a1", "a2", "a3", "b1" })
        sinks[id] = std::make_unique<CountingSink> (*dynamic_cast<InterpretedCableNode*> (rig.network->findNodeById (id))->getParameterHolder());

    // Looked up before the thread starts, so the thread never searches the network. The a1 cable
    // is not renamed or removed, which keeps the reference valid.
    auto& sender = rig.cable ("a1");
    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        for (int i = 0; ! done.load(); ++i)
            sender.setValue ((double) (i % 100) / 100.0);
    });

    for (int i = 0; i < 300; ++i)
    {
        // The two patterns repeat together every six rounds, so a2 and a3 meet in "a", part, and
        // leave the sender alone: round 0 gives "b" and no id, round 1 gives "a" and "a".
        rig.setLocalId ("a2", i % 2 == 0 ? "b" : "a");
        rig.setLocalId ("a3", i % 3 == 0 ? "" : "a");
    }

    // The thread uses locals of this function by reference, so it has to be joined before they are
    // read for the result or go out of scope.
    done = true;
    audio.join();

    // the last names hold: a2 and a3 are back in "a", b1 alone in "b"
    rig.setLocalId ("a2", "a");
    rig.setLocalId ("a3", "a");
    // Sent after the join, so no value from the loop can arrive later and overwrite 0.42 in a
    // sink.
    sender.setValue (0.42);

    for (auto id : { "a1", "a2", "a3" })
        EXPECT_DOUBLE_EQ (sinks[id]->last.load(), 0.42) << id;

    EXPECT_EQ (rig.cable ("a1").getNumSameIdCables(), 2);
    EXPECT_EQ (rig.cable ("b1").getNumSameIdCables(), 0);
}

} // namespace local_cable_tests
