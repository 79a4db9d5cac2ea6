// A data node's slot asked to hand its object over on the audio thread: a script's audio
// callback edits a table or a slider pack, and the object tells its slots there.
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/core/data/dynamic_base.h"
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

// A named namespace: the guard's sources are compiled together, and their file-local names meet.
namespace data_slot_hand_over_guard
{
using orvo::testing::RealtimeCounts;
using orvo::testing::RealtimeWatch;
using orvo::testing::RenderThread;

class OneOfEachHolder  : public nettest::TestNetworkHolder,
                         public orvo::ProcessorWithStaticExternalData
{
public:
    explicit OneOfEachHolder (orvo::MainController* mc) : orvo::ProcessorWithStaticExternalData (mc, 1, 1, 1, 1) {}
};

TEST (DataSlotHandOverRealtime, AContentEventOrRefreshOnTheAudioThreadNeitherAllocatesNorWaitsAndIsDoneLater)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    lattix::NodeLibrary::registerFactories();

    for (auto* path : { "core.table", "math.pack", "core.file_player", "dynamics.comp" })
    {
        SCOPED_TRACE (path);
        orvo::testing::TestMainController mc;
        OneOfEachHolder holder (&mc);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode (path, "t") })));
        ASSERT_NE (network, nullptr);
        auto* node = dynamic_cast<lattix::WrapperNode*> (network->findNodeById ("t"));
        ASSERT_NE (node, nullptr);
        auto* slot = static_cast<lattix::data::pimpl::dynamic_base*> (node->getEditedDataSlot());
        ASSERT_NE (slot, nullptr);

        network->setChannelCount (2);
        network->prepareToPlay (44100.0, 64);

        // the embedded object changes on the message thread, without telling anyone yet
        auto* data = slot->getCurrentlyUsedData();
        ASSERT_EQ (data, slot->getInternalData());
        const auto before = slot->getDataTree()["EmbeddedData"].toString();

        if (auto* t = dynamic_cast<orvo::Table*> (data))
            t->addTablePoint (0.5f, 0.25f);

        juce::AudioBuffer<float> block (2, 64);
        RenderThread thread;
        RealtimeCounts counts;

        thread.run ([&]
        {
            network->process (block, nullptr, 0);   // this thread renders the network now

            RealtimeWatch watch;
            network->process (block, nullptr, 0);
            slot->onComplexDataEvent (orvo::ComplexDataUIUpdaterBase::EventType::ContentChange, 0);
            slot->onComplexDataEvent (orvo::ComplexDataUIUpdaterBase::EventType::ContentRedirected, {});
            slot->updateData();
            network->process (block, nullptr, 0);
            counts = watch.getCounts();
        });

        EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        RealtimeWatch::forgetCallSites();

        EXPECT_EQ (slot->getDataTree()["EmbeddedData"].toString(), before) << "the tree is not written on the audio thread";

        // the interface updater's tick does the deferred work on the message thread
        slot->runDeferredHandOver();

        if (dynamic_cast<orvo::Table*> (data) != nullptr)
        {
            EXPECT_EQ (slot->getDataTree()["EmbeddedData"].toString(), data->toBase64String()) << "the deferred work stores the edit";
        }

        thread.run ([&] { network->process (block, nullptr, 0); });
    }
}
} // namespace data_slot_hand_over_guard

namespace data_slot_hand_over_guard
{
// A script's audio callback sets a node's slider values through the pack itself, as the
// script objects do (an asynchronous event). Nothing there allocates or waits, and the next
// tick of the interface updater brings the edit into the node's stored data.
TEST (DataSlotHandOverRealtime, SliderValuesSetOnTheAudioThreadNeitherAllocateNorWaitAndAreStoredLater)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    lattix::NodeLibrary::registerFactories();

    for (auto* path : { "math.pack", "control.sliderbank" })
    {
        SCOPED_TRACE (path);
        orvo::testing::TestMainController mc;
        OneOfEachHolder holder (&mc);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode (path, "t") })));
        ASSERT_NE (network, nullptr);
        auto* node = dynamic_cast<lattix::WrapperNode*> (network->findNodeById ("t"));
        ASSERT_NE (node, nullptr);
        auto* slot = static_cast<lattix::data::pimpl::dynamic_base*> (node->getEditedDataSlot());
        ASSERT_NE (slot, nullptr);
        auto* pack = slot->getSliderPack (0);
        ASSERT_NE (pack, nullptr);

        network->setChannelCount (2);
        network->prepareToPlay (44100.0, 64);

        juce::AudioBuffer<float> block (2, 64);
        RenderThread thread;
        RealtimeCounts counts;

        thread.run ([&]
        {
            network->process (block, nullptr, 0);

            RealtimeWatch watch;

            for (int i = 0; i < 8; ++i)
                pack->setValue (0, 0.125f * (float) i, juce::sendNotificationAsync);

            network->process (block, nullptr, 0);
            counts = watch.getCounts();
        });

        EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        RealtimeWatch::forgetCallSites();

        ASSERT_NE (holder.getUpdater(), nullptr);
        holder.getUpdater()->timerCallback();
        EXPECT_EQ (slot->getDataTree()["EmbeddedData"].toString(), pack->toBase64String()) << "the tick stores the edit";
    }
}
} // namespace data_slot_hand_over_guard

namespace data_slot_hand_over_guard
{
// A modulation sets a slider-pack node's input on the audio thread while another thread holds
// the pack's write lock (a resize, a hand-over): the node neither waits nor allocates there, and
// the send it skips is left to the slot's deferred hand-over, which the next tick runs.
TEST (DataSlotHandOverRealtime, ASliderPackNodeInputSetOnTheAudioThreadBesideAPackWriterDoesNotWait)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    lattix::NodeLibrary::registerFactories();

    for (auto* path : { "control.sliderbank", "control.clone_pack" })
    {
        SCOPED_TRACE (path);
        orvo::testing::TestMainController mc;
        OneOfEachHolder holder (&mc);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode (path, "t") })));
        ASSERT_NE (network, nullptr);
        auto* node = dynamic_cast<lattix::WrapperNode*> (network->findNodeById ("t"));
        ASSERT_NE (node, nullptr);
        auto* slot = static_cast<lattix::data::pimpl::dynamic_base*> (node->getEditedDataSlot());
        ASSERT_NE (slot, nullptr);
        auto* pack = slot->getSliderPack (0);
        ASSERT_NE (pack, nullptr);
        auto* input = node->getParameterFromName ("Value");
        ASSERT_NE (input, nullptr);
        ASSERT_NE (input->getDynamicParameter(), nullptr);

        network->setChannelCount (2);
        network->prepareToPlay (44100.0, 64);

        juce::AudioBuffer<float> block (2, 64);
        RenderThread thread;
        RealtimeCounts counts;
        std::atomic<bool> locked { false };

        thread.run ([&]
        {
            network->process (block, nullptr, 0);
            input->getDynamicParameter()->call (0.25);
        });

        std::thread writer ([&]
        {
            orvo::SpinReadWriteLock::ScopedWriteLock sl (pack->getDataLock());
            locked = true;
            std::this_thread::sleep_for (std::chrono::milliseconds (30));
        });

        while (! locked.load())
            std::this_thread::yield();

        thread.run ([&]
        {
            RealtimeWatch watch;
            input->getDynamicParameter()->call (0.5);
            counts = watch.getCounts();
        });

        writer.join();

        EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        RealtimeWatch::forgetCallSites();

        // the deferred hand-over runs on the message thread
        ASSERT_NE (holder.getUpdater(), nullptr);
        holder.getUpdater()->timerCallback();
    }
}
} // namespace data_slot_hand_over_guard
