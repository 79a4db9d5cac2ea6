// A node a script detaches and then drops from the network: whatever was connected to it no
// longer reaches it, while the audio keeps running and the macro keeps moving.
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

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
