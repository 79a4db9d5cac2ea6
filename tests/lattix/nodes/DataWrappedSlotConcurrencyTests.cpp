#include "engine/processors/base/ProcessorWithExternalData.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace lattix;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace data_wrapped_slot_concurrency_tests
{
/** A script processor with one table, slider pack, audio file and display buffer. */
class AllKindsHolder  : public nettest::TestNetworkHolder,
                    public orvo::ProcessorWithStaticExternalData
{
public:
    explicit AllKindsHolder (orvo::MainController* mc) : orvo::ProcessorWithStaticExternalData (mc, 1, 1, 1, 1) {}
};

// core data nodes whose objects read or write their data while they render (the table, and
// display-buffer writers); "core.peak" and "core.file_player" still read the pointer that leads
// them to their data's lock while the hand-over rewrites it, so they are not listed yet
const char* const switchedNodes[] = { "core.table", "core.ramp", "core.clock_ramp", "core.oscillator", "core.global_mod" };
} // namespace data_wrapped_slot_concurrency_tests

using namespace data_wrapped_slot_concurrency_tests;

// The slot of a data-wrapped node lives inside the node's object: switching it between the
// processor's object and its own on the message thread while the audio thread runs the node
// hands the object its data under the lock the audio thread reads it with.
TEST (DataWrappedSlotConcurrency, ADataNodeSwitchedBetweenObjectsWhileItProcessesReadsOneWholeObject)
{
  NodeLibrary::registerFactories();

  for (const char* path : switchedNodes)
  {
    SCOPED_TRACE (path);
    orvo::testing::TestMainController mc;
    AllKindsHolder holder (&mc);
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
        nettest::makeNode (path, "t") })));
    ASSERT_NE (network, nullptr);

    auto* node = dynamic_cast<WrapperNode*> (network->findNodeById ("t"));
    ASSERT_NE (node, nullptr);
    auto* slot = static_cast<data::pimpl::dynamic_base*> (node->getEditedDataSlot());
    ASSERT_NE (slot, nullptr);

    network->setChannelCount (2);
    network->prepareToPlay (44100.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<bool> finite { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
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

    auto* processorTable = holder.getComplexDataObject (slot->getDataType(), 0);

    for (int i = 0; i < 400; ++i)
    {
        slot->getDataTree().setProperty ("Index", (i % 2) == 0 ? 0 : -1, nullptr);
        EXPECT_EQ (slot->getCurrentlyUsedData() == processorTable, (i % 2) == 0) << i;
    }

    while (blocks.load() < 10)
        std::this_thread::yield();

    stop = true;
    audio.join();
    EXPECT_TRUE (finite.load());
  }
}
