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
    using Getter = std::function<juce::var (const juce::var& node, const juce::var& network)>;
    using Store = std::function<void (NodeBase& node, DspNetwork& network, int i)>;

    struct Case { const char* name; Getter get; Store store; };

    const Case cases[] =
    {
        { "a node property",
          [] (const juce::var& node, const juce::var&) { return callScriptFunction (node, "get", { "Mode" }); },
          [] (NodeBase& node, DspNetwork&, int i)
          {
              node.getValueTree().getChildWithName ("Properties").getChildWithProperty ("ID", "Mode")
                  .setProperty ("Value", juce::String ("mode") + juce::String (i % 7), nullptr);
          } },
        { "a parameter's range",
          [] (const juce::var& node, const juce::var&) { return callScriptFunction (callScriptFunction (node, "getParameter", { "Gain" }), "getRangeObject"); },
          [] (NodeBase& node, DspNetwork&, int i)
          {
              node.getParameterFromName ("Gain")->getTreeData().setProperty ("MinValue", -100.0 - (double) (i % 7), nullptr);
          } },
        { "a node of the network by its id",
          [] (const juce::var&, const juce::var& network)
          {
              const auto found = callScriptFunction (network, "get", { "g" });
              return found.isObject() ? found : juce::var ("missing");
          },
          [] (NodeBase&, DspNetwork& network, int i)
          {
              // each store a new property: the network tree's list of them grows meanwhile
              network.getValueTree().setProperty (juce::Identifier ("Note" + juce::String (i)), i, nullptr);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        nettest::TestNetworkHolder holder;
        auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { makeNode ("core.gain", "g") })));
        auto* gain = network->findNodeById ("g");
        ASSERT_NE (gain, nullptr);

        juce::ValueTree property ("Property");
        property.setProperty ("ID", "Mode", nullptr);
        property.setProperty ("Value", "mode0", nullptr);
        gain->getValueTree().getOrCreateChildWithName ("Properties", nullptr).addChild (property, -1, nullptr);

        const juce::var node (gain);
        const juce::var networkObject (network);
        const auto treeLock = network->getTreeLock();
        ASSERT_NE (treeLock, nullptr);

        constexpr int numStores = 2000;
        std::atomic<bool> stop { false };
        std::atomic<int> numReads { 0 }, missing { 0 };

        std::thread script ([&]
        {
            while (! stop.load())
            {
                if (c.get (node, networkObject).toString() == "missing")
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
            c.store (*gain, *network, i);
        }

        stop = true;
        script.join();

        EXPECT_EQ (missing.load(), 0);
        EXPECT_GT (numReads.load(), 0);
    }
}
