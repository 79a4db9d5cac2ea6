// A node a script detaches and then drops from the network: whatever was connected to it no
// longer reaches it, while the audio keeps running and the macro keeps moving.
#include "tests/lattix/core/support/TestModulationNodes.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace lattix;
using nettest::makeNetwork;
using nettest::makeNode;

namespace
{
juce::var call (orvo::ApiClass& object, const char* name, juce::Array<juce::var> args)
{
    int slot = -1, numArgs = -1;

    if (! object.findFunction (name, slot, numArgs))
        return "missing";

    return object.callFunction (slot, args.getRawDataPointer(), args.size());
}

juce::var call (const juce::var& object, const char* name, juce::Array<juce::var> args)
{
    auto* o = dynamic_cast<orvo::ApiClass*> (object.getObject());
    return o != nullptr ? call (*o, name, std::move (args)) : juce::var ("no object");
}

juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();

    for (auto& p : properties)
        o->setProperty (p.first, p.second);

    return juce::var (o);
}
}

// As a script does it: a gain in the root chain, driven by the root's macro; detached with
// "setParent", then "clear" (false, true) drops it while audio blocks keep coming and the
// macro keeps moving.
TEST (DspNetworkNodeRemoval, ADroppedNodeTakesTheMacroConnectionToItWith)
{
    constexpr int blockSize = 64;

    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net")));
    ASSERT_NE (network, nullptr);
    network->setChannelCount (1);
    network->prepareToPlay (44100.0, blockSize);

    const juce::var net (network);
    const auto root = call (*network, "get", { "net" });
    const auto macro = call (root, "getOrCreateParameter", { object ({ { "ID", "Volume" }, { "MinValue", 0.0 }, { "MaxValue", 1.0 } }) });
    ASSERT_NE (dynamic_cast<Parameter*> (macro.getObject()), nullptr);

    auto gain = call (*network, "createAndAdd", { "core.gain", "g", net });
    ASSERT_NE (dynamic_cast<NodeBase*> (gain.getObject()), nullptr);
    auto gainParameter = call (gain, "getParameter", { "Gain" });
    const auto connection = call (gainParameter, "addConnectionFrom", { object ({ { "ID", "net" }, { "ParameterId", "Volume" } }) });
    ASSERT_TRUE (connection.isObject());

    juce::AudioBuffer<float> buffer (1, blockSize);

    auto runBlocks = [&] (int numBlocks)
    {
        for (int i = 0; i < numBlocks; ++i)
        {
            call (macro, "setValueAsync", { (double) (i % 10) / 10.0 });
            buffer.clear();
            network->process (buffer, nullptr, 0);
        }
    };

    runBlocks (4);

    call (gain, "setParent", { juce::var (""), juce::var (-1) });
    ASSERT_FALSE (dynamic_cast<NodeBase*> (gain.getObject())->isActive (true));
    runBlocks (4);

    const juce::WeakReference<NodeBase> watched (dynamic_cast<NodeBase*> (gain.getObject()));
    call (*network, "clear", { false, true });

    // the script's own handles go too, as they would when its variables do
    gainParameter = juce::var();
    gain = juce::var();

    EXPECT_EQ (watched.get(), nullptr) << "the dropped node is gone";
    EXPECT_FALSE ((bool) call (connection, "isConnected", {})) << "its connection went with it";

    runBlocks (16);
    EXPECT_TRUE (network->findNodeById ("g") == nullptr);
}

// Every way a detached node leaves the network for good, with a macro or a modulation source
// of the root chain still connected to it: "clear" with the removal flag, and the delete button
// of the unused-node list, which drops it by id alone. The source must stop calling into it.
TEST (DspNetworkNodeRemoval, EveryWayOfDroppingADetachedNodeCutsTheSourcesConnectedToIt)
{
    constexpr int blockSize = 64;

    struct Way
    {
        const char* name;
        std::function<void (DspNetwork&)> drop;
    };

    const Way ways[] = {
        { "clear", [] (DspNetwork& n) { call (n, "clear", { false, true }); } },
        { "unused-node list", [] (DspNetwork& n) { n.removeNodeIfUnused ("g"); } },
    };

    for (const auto& way : ways)
    {
        for (const bool fromModulationSource : { false, true })
        {
            SCOPED_TRACE (juce::String (way.name) + (fromModulationSource ? ", modulation source" : ", macro"));

            nettest::TestNetworkHolder holder;
            auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net")));
            ASSERT_NE (network, nullptr);
            network->setChannelCount (1);

            auto* root = dynamic_cast<NodeContainer*> (network->getRootNode());
            ASSERT_NE (root, nullptr);

            const juce::var net (network);
            auto gain = call (*network, "createAndAdd", { "core.gain", "g", net });
            ASSERT_NE (dynamic_cast<NodeBase*> (gain.getObject()), nullptr);

            juce::ValueTree connections;
            auto* mod = fromModulationSource
                          ? nettest::addNode<nettest::TestModSourceNode> (*network, *root, makeNode ("test.mod", "mod"))
                          : nullptr;
            juce::var macro;

            if (mod != nullptr)
            {
                connections = mod->getValueTree().getChildWithName ("ModulationTargets");
                juce::ValueTree c ("Connection");
                c.setProperty ("NodeId", "g", nullptr);
                c.setProperty ("ParameterId", "Gain", nullptr);
                connections.addChild (c, -1, nullptr);
            }
            else
            {
                macro = call (*network, "get", { "net" });
                macro = call (macro, "getOrCreateParameter", { object ({ { "ID", "Volume" }, { "MinValue", 0.0 }, { "MaxValue", 1.0 } }) });
                ASSERT_NE (dynamic_cast<Parameter*> (macro.getObject()), nullptr);
                call (call (gain, "getParameter", { "Gain" }), "addConnectionFrom", { object ({ { "ID", "net" }, { "ParameterId", "Volume" } }) });
                connections = dynamic_cast<NodeContainer::MacroParameter*> (macro.getObject())->getConnectionTree();
            }

            ASSERT_EQ (connections.getNumChildren(), 1);
            network->prepareToPlay (44100.0, blockSize);
            juce::AudioBuffer<float> buffer (1, blockSize);

            auto runBlocks = [&] (int numBlocks)
            {
                for (int i = 0; i < numBlocks; ++i)
                {
                    const auto v = (double) (i % 10) / 10.0;

                    if (mod != nullptr)
                        mod->value = v;
                    else
                        call (macro, "setValueAsync", { v });

                    buffer.clear();
                    network->process (buffer, nullptr, 0);
                }
            };

            runBlocks (4);
            call (gain, "setParent", { juce::var (""), juce::var (-1) });
            ASSERT_EQ (connections.getNumChildren(), 1) << "a detached node keeps its connections";

            const juce::WeakReference<NodeBase> watched (dynamic_cast<NodeBase*> (gain.getObject()));
            gain = juce::var();
            way.drop (*network);

            EXPECT_EQ (watched.get(), nullptr) << "the dropped node is gone";
            EXPECT_EQ (connections.getNumChildren(), 0) << "its connection went with it";

            // with the node freed, the address sanitizer reports any call the source still makes
            runBlocks (8);
        }
    }
}
