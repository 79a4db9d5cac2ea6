#include "engine/processors/base/ProcessorWithExternalData.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/core/OpaqueNodeDataHolder.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/lattix/core/support/TestOpaqueObjects.h"
#include "tests/support/EndsWithin.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using namespace lattix;
using nettest::makeNetwork;
using nettest::makeNode;
using DataType = kurn::ExternalData::DataType;

namespace
{
/** A script processor with two tables of its own that tells the users of its data when one of
    them re-bound.
*/
class ForcedUpdateProcessor  : public nettest::TestNetworkHolder,
                               public orvo::ProcessorWithStaticExternalData,
                               public kurn::ExternalDataHolderWithForcedUpdate
{
public:
    explicit ForcedUpdateProcessor (orvo::MainController* mc) : orvo::ProcessorWithStaticExternalData (mc, 2, 0, 0, 0) {}
};

struct CountingListener  : public kurn::ExternalDataHolderWithForcedUpdate::ForcedUpdateListener
{
    void forceRebuild (DataType t, int index) override
    {
        lastType = t;
        lastIndex = index;
        ++calls;
    }

    DataType lastType = DataType::numDataTypes;
    int lastIndex = -2;
    std::atomic<int> calls { 0 };
};

struct OpaqueDataFixture  : public ::testing::Test
{
    OpaqueDataFixture()
    {
        network = processor.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net")));
    }

    InterpretedNode* addDataNode (const juce::String& id)
    {
        auto tree = makeNode ("test.object", id);
        auto* n = dynamic_cast<InterpretedNode*> (InterpretedNode::createNode<nettest::DataObject> (network, tree));
        network->nodes.add (n);
        dynamic_cast<NodeContainer*> (network->getRootNode())->getNodeTree().addChild (tree, -1, nullptr);
        return n;
    }

    orvo::testing::TestMainController mc;
    ForcedUpdateProcessor processor { &mc };
    DspNetwork* network = nullptr;
};
} // namespace

// An editor that listens to a node's data holder learns when another user of the processor's
// data re-binds, as the node's slots do.
TEST_F (OpaqueDataFixture, AProcessorsForcedUpdateReachesTheListenersOfANodesDataHolder)
{
    auto* first = addDataNode ("first");
    auto* second = addDataNode ("second");
    auto* holder = second->getDataHolder();
    ASSERT_NE (holder, nullptr);

    CountingListener listener;
    holder->addForcedUpdateListener (&listener);

    // the first node's second table links to the processor's table 1
    first->getDataHolder()->getSlot (1)->getDataTree().setProperty ("Index", 1, nullptr);

    EXPECT_GE (listener.calls.load(), 1);
    EXPECT_EQ (listener.lastType, DataType::Table);
    EXPECT_EQ (listener.lastIndex, 1);

    // an update the holder passes on does not come back to it
    const auto before = listener.calls.load();
    processor.sendForceUpdateMessage (nullptr, DataType::AudioFile, 0);
    EXPECT_EQ (listener.calls.load(), before + 1);
    EXPECT_EQ (listener.lastType, DataType::AudioFile);

    holder->removeForcedUpdateListener (&listener);
}

TEST_F (OpaqueDataFixture, ANodesDataHolderLeavesTheProcessorWhenItGoes)
{
    const auto before = processor.getNumForcedUpdateListeners();

    {
        auto* n = addDataNode ("data");
        // the holder and its three slots
        EXPECT_EQ (processor.getNumForcedUpdateListeners(), before + 4);

        OpaqueNode object;
        object.create<nettest::DataObject>();
        auto extra = std::make_unique<OpaqueNodeDataHolder> (object, n);
        EXPECT_EQ (processor.getNumForcedUpdateListeners(), before + 8);
        extra.reset();
        EXPECT_EQ (processor.getNumForcedUpdateListeners(), before + 4);
    }
}

// Holders come and go on the message thread while the loading thread sends forced updates:
// no update reaches a holder that is gone, and the listeners of the living ones hear each.
TEST_F (OpaqueDataFixture, HoldersDestroyedWhileUpdatesAreSentFromAnotherThreadConcurrency)
{
    auto* n = addDataNode ("data");
    auto& object = n->getOpaqueNode();

    std::atomic<bool> stop { false };
    std::atomic<int> sent { 0 };

    std::thread sender ([&]
    {
        while (! stop.load())
        {
            processor.sendForceUpdateMessage (nullptr, DataType::SliderPack, 0);
            ++sent;
        }
    });

    int heard = 0;

    for (int i = 0; i < 300; ++i)
    {
        CountingListener listener;

        {
            OpaqueNodeDataHolder holder (object, n);
            holder.addForcedUpdateListener (&listener);

            while (listener.calls.load() == 0 && ! ::testing::Test::HasFailure())
                std::this_thread::yield();

            holder.removeForcedUpdateListener (&listener);
        }

        heard += listener.calls.load() > 0 ? 1 : 0;
    }

    stop = true;
    sender.join();

    EXPECT_EQ (heard, 300);
    EXPECT_GT (sent.load(), 0);
}

// A node goes while the loading thread sends forced updates to the slot that links it to the
// processor's table: that slot's rebuild keeps the render out with the holder's connection lock,
// and the node's holder waits for the rebuild when it leaves. Each way of letting a node go
// frees it outside that lock, so both end.
TEST (OpaqueNodeDataHolder, NodesLetGoWhileTheLoadingThreadSendsForcedUpdatesGoWithoutHangingConcurrency)
{
    struct Removal
    {
        const char* name;
        std::function<void (ForcedUpdateProcessor&, DspNetwork&, juce::ValueTree&)> remove;
    };

    const Removal removals[] = {
        { "detached, then dropped as unused", [] (ForcedUpdateProcessor&, DspNetwork& network, juce::ValueTree& tree)
          {
              tree.getParent().removeChild (tree, nullptr);
              network.removeNodeIfUnused ("data");
          } },
        { "the network cleared of its nodes", [] (ForcedUpdateProcessor&, DspNetwork& network, juce::ValueTree&)
          {
              network.clear (true, true);
          } },
        { "the processor's networks released", [] (ForcedUpdateProcessor& processor, DspNetwork&, juce::ValueTree&)
          {
              processor.clearAllNetworks();
          } },
    };

    orvo::testing::TestMainController mc;
    ForcedUpdateProcessor processor { &mc };

    std::atomic<bool> stop { false };
    std::atomic<int> sent { 0 };

    std::thread sender ([&]
    {
        while (! stop.load())
        {
            processor.sendForceUpdateMessage (nullptr, DataType::Table, 1);
            ++sent;
        }
    });

    for (const auto& r : removals)
    {
        SCOPED_TRACE (r.name);
        const orvo::testing::EndsWithin guard (10000, std::string ("nodes ") + r.name + " beside forced updates");

        for (int i = 0; i < 100; ++i)
        {
            auto* network = processor.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net")));
            auto tree = makeNode ("test.object", "data");
            auto* n = dynamic_cast<InterpretedNode*> (InterpretedNode::createNode<nettest::DataObject> (network, tree));
            ASSERT_NE (n, nullptr);
            network->nodes.add (n);
            dynamic_cast<NodeContainer*> (network->getRootNode())->getNodeTree().addChild (tree, -1, nullptr);

            // the second table links to the processor's table 1, which every update names
            n->getDataHolder()->getSlot (1)->getDataTree().setProperty ("Index", 1, nullptr);
            ASSERT_EQ (n->getDataHolder()->getSlot (1)->getCurrentlyUsedData(), processor.getComplexDataObject (DataType::Table, 1));

            const auto sentBefore = sent.load();

            while (sent.load() < sentBefore + 2)
                std::this_thread::yield();

            const auto listenersBefore = processor.getNumForcedUpdateListeners();
            r.remove (processor, *network, tree);

            // the holder and its three slots left
            EXPECT_EQ (processor.getNumForcedUpdateListeners(), listenersBefore - 4);
        }
    }

    stop = true;
    sender.join();
    EXPECT_GT (sent.load(), 0);
}
