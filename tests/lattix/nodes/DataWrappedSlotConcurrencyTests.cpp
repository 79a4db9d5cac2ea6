#include "engine/processors/base/ProcessorWithExternalData.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/core/NodeCatalogue.h"
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

using namespace lattix;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace data_wrapped_slot_concurrency_tests
{
/** A script processor with two tables, slider packs, audio files and display buffers. */
class AllKindsHolder  : public nettest::TestNetworkHolder,
                        public orvo::ProcessorWithStaticExternalData
{
public:
    explicit AllKindsHolder (orvo::MainController* mc) : orvo::ProcessorWithStaticExternalData (mc, 2, 2, 2, 2) {}
};

/** Every built data node of the catalogue whose slot can be switched to a processor object:
    a new data row joins by itself.
*/
juce::StringArray getSwitchedNodes()
{
    NodeLibrary::registerFactories();
    juce::StringArray paths;

    for (const auto& e : NodeCatalogue::getEntries())
    {
        using DS = NodeCatalogue::DataSlot;

        if (e.dataSlot == DS::none || e.dataSlot == DS::filter)
            continue;   // a processor holds no filter objects to switch to

        orvo::testing::TestMainController mc;
        AllKindsHolder holder (&mc);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode (e.getFactoryPath(), "t") })));

        if (network == nullptr)
            continue;

        if (auto* node = dynamic_cast<WrapperNode*> (network->findNodeById ("t")))
            if (node->getEditedDataSlot() != nullptr)
                paths.add (e.getFactoryPath());
    }

    return paths;
}

/** One node of a type in a processor's network, rendered on a thread of its own. */
struct RenderedNode
{
    explicit RenderedNode (const juce::String& path)
    {
        network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode (path, "t") })));

        if (network == nullptr)
            return;

        if (auto* node = dynamic_cast<WrapperNode*> (network->findNodeById ("t")))
            slot = static_cast<data::pimpl::dynamic_base*> (node->getEditedDataSlot());

        network->setChannelCount (2);
        network->prepareToPlay (44100.0, 256);
    }

    ~RenderedNode()     { stopRendering(); }

    void startRendering()
    {
        audio = std::make_unique<std::thread> ([this]
        {
            juce::AudioBuffer<float> b (2, 256);

            while (! stop.load())
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i)
                        b.setSample (c, i, (float) i / 256.0f);

                network->process (b, nullptr, 0);

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i)
                        if (! std::isfinite (b.getSample (c, i)))
                            finite = false;

                ++blocks;
            }
        });
    }

    void waitForBlocks (int n)
    {
        const auto target = blocks.load() + n;

        while (blocks.load() < target)
            std::this_thread::yield();
    }

    void stopRendering()
    {
        stop = true;

        if (audio != nullptr)
            audio->join();

        audio.reset();
    }

    orvo::testing::TestMainController mc;
    AllKindsHolder holder { &mc };
    DspNetwork* network = nullptr;
    data::pimpl::dynamic_base* slot = nullptr;
    std::unique_ptr<std::thread> audio;
    std::atomic<bool> stop { false }, finite { true };
    std::atomic<int> blocks { 0 };
};
} // namespace data_wrapped_slot_concurrency_tests

using namespace data_wrapped_slot_concurrency_tests;

TEST (DataWrappedSlotConcurrency, EveryDataRowOfTheCatalogueIsSwitched)
{
    const auto paths = getSwitchedNodes();
    juce::StringArray dataRows;

    for (const auto& e : NodeCatalogue::getEntries())
        if (e.dataSlot != NodeCatalogue::DataSlot::none && e.dataSlot != NodeCatalogue::DataSlot::filter)
            dataRows.add (e.getFactoryPath());

    for (const auto& row : dataRows)
        EXPECT_TRUE (paths.contains (row)) << row << " is a data row but is not switched";

    for (auto* p : { "core.table", "core.peak", "core.file_player", "math.table", "math.pack", "envelope.ahdsr",
                     "dynamics.comp", "dynamics.envelope_follower", "core.recorder" })
        EXPECT_TRUE (paths.contains (p)) << p;
}

// The slot of a data-wrapped node lives inside the node's object: switching it between the
// processor's object and its own on the message thread while the audio thread runs the node
// hands the object its data while no render is inside the network.
TEST (DataWrappedSlotConcurrency, ADataNodeSwitchedBetweenObjectsWhileItProcessesReadsOneWholeObject)
{
    for (const auto& path : getSwitchedNodes())
    {
        SCOPED_TRACE (path);
        RenderedNode r (path);
        ASSERT_NE (r.slot, nullptr);
        auto* processorObject = r.holder.getComplexDataObject (r.slot->getDataType(), 0);
        r.startRendering();

        for (int i = 0; i < 200; ++i)
        {
            r.slot->getDataTree().setProperty ("Index", (i % 2) == 0 ? 0 : -1, nullptr);
            EXPECT_EQ (r.slot->getCurrentlyUsedData() == processorObject, (i % 2) == 0) << i;
        }

        r.waitForBlocks (5);
        r.stopRendering();
        EXPECT_TRUE (r.finite.load());
    }
}

// Two switches between two renders: the object the node took first is let go by the second
// switch while a render may still be on its way to it.
TEST (DataWrappedSlotConcurrency, TwoSwitchesBetweenRendersNeverMeetAnObjectLetGo)
{
    for (const auto& path : getSwitchedNodes())
    {
        SCOPED_TRACE (path);
        RenderedNode r (path);
        ASSERT_NE (r.slot, nullptr);
        r.startRendering();

        for (int i = 0; i < 100; ++i)
        {
            r.slot->getDataTree().setProperty ("Index", 0, nullptr);
            r.slot->getDataTree().setProperty ("Index", 1, nullptr);
            r.slot->getDataTree().setProperty ("Index", -1, nullptr);

            if (i % 10 == 0)
                r.waitForBlocks (1);
        }

        r.stopRendering();
        EXPECT_TRUE (r.finite.load());
    }
}

// The loading thread or a script switches the slot while the message thread does: the two
// hand-overs take their turns, and each waits only for the render to leave.
TEST (DataWrappedSlotConcurrency, ASlotSwitchedFromTwoThreadsAtOnceWhileItRendersEndsOnTheLastChoice)
{
    for (const auto& path : getSwitchedNodes())
    {
        SCOPED_TRACE (path);
        RenderedNode r (path);
        ASSERT_NE (r.slot, nullptr);
        r.startRendering();

        std::thread other ([&]
        {
            for (int i = 0; i < 100; ++i)
                r.slot->setIndex ((i % 2) == 0 ? 1 : -1, true);
        });

        for (int i = 0; i < 100; ++i)
            r.slot->getDataTree().setProperty ("Index", (i % 2) == 0 ? 0 : -1, nullptr);

        other.join();
        r.slot->setIndex (0, true);
        EXPECT_EQ (r.slot->getCurrentlyUsedData(), r.holder.getComplexDataObject (r.slot->getDataType(), 0));

        r.waitForBlocks (3);
        r.stopRendering();
        EXPECT_TRUE (r.finite.load());
    }
}

// A display buffer's stored length or channel count resizes the buffer and hands it to its
// node again, which prepares it: the render stays out meanwhile.
TEST (DataWrappedSlotConcurrency, ADisplayBufferResizedThroughItsStoredPropertiesWhileItsNodeRendersStaysWhole)
{
    for (auto* path : { "dynamics.comp", "dynamics.envelope_follower" })
    {
        SCOPED_TRACE (path);
        RenderedNode r (path);
        ASSERT_NE (r.slot, nullptr);
        ASSERT_EQ (r.slot->getDataType(), kurn::ExternalData::DataType::DisplayBuffer);
        r.startRendering();

        for (int i = 0; i < 200; ++i)
        {
            if (i == 100)
                r.slot->getDataTree().setProperty ("Index", 0, nullptr);

            r.slot->getDataTree().setProperty ("BufferLength", (i % 2) == 0 ? 1024 : 8192, nullptr);
            r.slot->getDataTree().setProperty ("NumChannels", (i % 3) == 0 ? 1 : 2, nullptr);
        }

        auto* rb = r.slot->getDisplayBuffer (0);
        ASSERT_NE (rb, nullptr);
        r.waitForBlocks (3);
        r.stopRendering();
        EXPECT_TRUE (r.finite.load());
    }
}
