#include "lattix/core/ConnectionBase.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace lattix;
using nettest::makeNetwork;
using nettest::makeNode;

namespace
{
juce::var callScriptFunction (const juce::var& object, const char* name, juce::Array<juce::var> args = {})
{
    auto* o = dynamic_cast<orvo::ApiClass*> (object.getObject());
    int slot = -1, numArgs = -1;

    if (o == nullptr || ! o->findFunction (name, slot, numArgs))
        return "missing";

    return o->callFunction (slot, args.getRawDataPointer(), args.size());
}
} // namespace

// A script reads a node's stored properties on its own thread while the network editor on the
// message thread stores into the same trees under the write side of the tree lock: each getter
// reads under the read side, so it never meets a store halfway.
TEST (NodeScriptGetterConcurrency, GettersOnTheScriptThreadNeverMeetTheEditorsStores)
{
    // the script objects of one network: the network, its gain node and a connection of the node
    struct Rig
    {
        DspNetwork* network = nullptr;
        NodeBase* gain = nullptr;
        juce::var networkObject, node, connection;
        juce::ValueTree connections, connectionTree;
    };

    using Getter = std::function<juce::var (Rig& rig)>;
    using Store = std::function<void (Rig& rig, int i)>;

    struct Case { const char* name; Getter get; Store store; };

    // the editor takes the connection out of its tree and puts it back
    const Store unplugAndReplug = [] (Rig& rig, int i)
    {
        if (i % 2 == 0)
            rig.connections.removeChild (rig.connectionTree, nullptr);
        else
            rig.connections.addChild (rig.connectionTree, -1, nullptr);
    };

    const Case cases[] =
    {
        { "a node property",
          [] (Rig& rig) { return callScriptFunction (rig.node, "get", { "Mode" }); },
          [] (Rig& rig, int i)
          {
              rig.gain->getValueTree().getChildWithName ("Properties").getChildWithProperty ("ID", "Mode")
                  .setProperty ("Value", juce::String ("mode") + juce::String (i % 7), nullptr);
          } },
        { "a parameter's range",
          [] (Rig& rig) { return callScriptFunction (callScriptFunction (rig.node, "getParameter", { "Gain" }), "getRangeObject"); },
          [] (Rig& rig, int i)
          {
              rig.gain->getParameterFromName ("Gain")->getTreeData().setProperty ("MinValue", -100.0 - (double) (i % 7), nullptr);
          } },
        { "a node of the network by its id",
          [] (Rig& rig) { return callScriptFunction (rig.networkObject, "get", { "g" }); },
          [] (Rig& rig, int i)
          {
              // a property that comes and goes moves the node's other properties
              if (i % 2 == 0)
                  rig.gain->getValueTree().setProperty ("Comment", juce::String (i), nullptr);
              else
                  rig.gain->getValueTree().removeProperty ("Comment", nullptr);
          } },
        { "whether a connection is connected",
          [] (Rig& rig) { return callScriptFunction (rig.connection, "isConnected"); },
          unplugAndReplug },
        { "the source node of a connection",
          [] (Rig& rig) { return callScriptFunction (rig.connection, "getSourceNode", { false }); },
          unplugAndReplug },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        nettest::TestNetworkHolder holder;
        Rig rig;
        rig.network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { makeNode ("core.gain", "g") })));
        ASSERT_NE (rig.network, nullptr);
        rig.gain = rig.network->findNodeById ("g");
        ASSERT_NE (rig.gain, nullptr);

        juce::ValueTree property ("Property");
        property.setProperty ("ID", "Mode", nullptr);
        property.setProperty ("Value", "mode0", nullptr);
        rig.gain->getValueTree().getOrCreateChildWithName ("Properties", nullptr).addChild (property, -1, nullptr);

        rig.connections = juce::ValueTree ("Connections");
        rig.connectionTree = juce::ValueTree ("Connection");
        rig.connectionTree.setProperty ("NodeId", "g", nullptr);
        rig.connectionTree.setProperty ("ParameterId", "Gain", nullptr);
        rig.connections.addChild (rig.connectionTree, -1, nullptr);
        rig.gain->getValueTree().addChild (rig.connections, -1, nullptr);

        rig.networkObject = juce::var (rig.network);
        rig.node = juce::var (rig.gain);
        rig.connection = juce::var (new ConnectionBase (rig.network, rig.connectionTree));

        const auto treeLock = rig.network->getTreeLock();
        ASSERT_NE (treeLock, nullptr);

        constexpr int numStores = 2000;
        std::atomic<bool> stop { false };
        std::atomic<int> numReads { 0 }, missing { 0 };

        std::thread script ([&]
        {
            while (! stop.load())
            {
                if (c.get (rig).toString() == "missing")
                    ++missing;

                ++numReads;
            }
        });

        while (numReads.load() == 0)
            std::this_thread::yield();

        // the editor's side: every store under the write side, as its components do
        for (int i = 0; i < numStores; ++i)
        {
            const orvo::SpinReadWriteLock::ScopedWriteLock sl (*treeLock);
            c.store (rig, i);
        }

        stop = true;
        script.join();

        EXPECT_EQ (missing.load(), 0);
        EXPECT_GT (numReads.load(), 0);
    }
}
