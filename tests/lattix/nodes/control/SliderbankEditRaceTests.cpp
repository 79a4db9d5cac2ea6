#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "lattix/core/InterpretedCableNode.h"
#include "lattix/core/PropertyIds.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/control/SliderPackNodes.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/lattix/nodes/support/PackWriterBetweenListeners.h"
#include "tests/support/EndsWithin.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace lattix;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace sliderbank_edit_race_tests
{
/** The last value each output of a bank was sent. */
struct OutputRecorder
{
    OutputRecorder (control::sliderbank<>& bank, int numOutputs)
    {
        for (int i = 0; i < numOutputs; ++i)
        {
            auto& s = sinks.emplace_back (std::make_unique<Sink>());
            bank.getOutputs().getOutput (i)->holder->setTarget (new parameter::dynamic_base ({ s.get(), [] (void* o, double v)
            {
                static_cast<Sink*> (o)->last = v;
                static_cast<Sink*> (o)->count.fetch_add (1);
            } }));
        }
    }

    struct Sink
    {
        std::atomic<double> last { -1.0 };
        std::atomic<int> count { 0 };
    };

    std::vector<std::unique_ptr<Sink>> sinks;
};

} // namespace sliderbank_edit_race_tests

using namespace sliderbank_edit_race_tests;

// The bank's slot hands the pack over in its own handler of the edit, which comes before the
// bank's: an edit the bank skipped because another writer took the lock in between had no
// hand-over after it, and its output kept the old value until some later edit or hand-over.
TEST (SliderbankConcurrency, AnEditSkippedForAnotherWriterReachesItsOutputOnceTheWriterIsDone)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder { false };
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
    auto* node = dynamic_cast<InterpretedCableNode*> (network->createFromValueTree (false, nettest::makeNode ("control.sliderbank", "n"), true));
    ASSERT_NE (node, nullptr);
    node->getPropertyTree().getChildWithProperty (PropertyIds::ID, "NumParameters").setProperty (PropertyIds::Value, 3, nullptr);

    auto* pack = node->getDataSlot (kurn::ExternalData::DataType::SliderPack, 0)->getSliderPack (0);
    auto& bank = *dynamic_cast<control::sliderbank<>*> (static_cast<mothernode*> (node->getEditedObjectPtr()));
    ASSERT_EQ (pack->getNumSliders(), 3);

    for (int i = 0; i < 3; ++i)
        pack->setValue (i, 0.5f, juce::sendNotificationSync);

    OutputRecorder outputs (bank, 3);
    node->getParameterFromName ("Value")->setValueSync (0.8);
    ASSERT_DOUBLE_EQ (outputs.sinks[1]->last.load(), 0.8 * 0.5);

    {
        // registered before the bank, which every hand-over moves to the end of the list
        nettest::PackWriterBetweenListeners writer (*pack);
        pack->getUpdater().addEventListener (&writer);

        pack->setValue (1, 1.0f, juce::sendNotificationSync);

        // the writer lets go 50 ms later; whatever resends has 500 ms
        std::this_thread::sleep_for (std::chrono::milliseconds (500));
        pack->getUpdater().removeEventListener (&writer);
        EXPECT_TRUE (writer.holding.load()) << "the writer took the lock between the listeners";
    }

    EXPECT_FLOAT_EQ (pack->getValue (1), 1.0f);
    EXPECT_DOUBLE_EQ (outputs.sinks[1]->last.load(), 0.8) << "the edit of slider 1 never reached output 1";
}

// "Value" set while another thread holds the pack's write lock skips the send rather than
// wait (it may come on the audio thread); the slot's deferred hand-over, which the interface
// tick runs, sends every output once the writer is done.
TEST (SliderbankConcurrency, AValueSkippedForAnotherWriterReachesEveryOutputWithTheDeferredHandOver)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder { false };
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
    auto* node = dynamic_cast<InterpretedCableNode*> (network->createFromValueTree (false, nettest::makeNode ("control.sliderbank", "n"), true));
    ASSERT_NE (node, nullptr);
    node->getPropertyTree().getChildWithProperty (PropertyIds::ID, "NumParameters").setProperty (PropertyIds::Value, 3, nullptr);

    auto* slot = node->getDataSlot (kurn::ExternalData::DataType::SliderPack, 0);
    auto* pack = slot->getSliderPack (0);
    auto& bank = *dynamic_cast<control::sliderbank<>*> (static_cast<mothernode*> (node->getEditedObjectPtr()));
    ASSERT_EQ (pack->getNumSliders(), 3);

    for (int i = 0; i < 3; ++i)
        pack->setValue (i, 0.25f * (float) (i + 1), juce::sendNotificationSync);

    OutputRecorder outputs (bank, 3);
    std::atomic<bool> locked { false }, done { false };

    std::thread writer ([&]
    {
        orvo::SpinReadWriteLock::ScopedWriteLock sl (pack->getDataLock());
        locked = true;

        while (! done.load())
            std::this_thread::yield();
    });

    while (! locked.load())
        std::this_thread::yield();

    node->getParameterFromName ("Value")->setValueSync (0.8);
    done = true;
    writer.join();

    for (int i = 0; i < 3; ++i)
        EXPECT_NE (outputs.sinks[(size_t) i]->last.load(), 0.8 * 0.25 * (i + 1)) << "the send beside the writer is skipped";

    slot->runDeferredHandOver();

    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ (outputs.sinks[(size_t) i]->last.load(), 0.8 * 0.25 * (i + 1)) << i;
}

// After the outputs change while the network renders and another thread sends values through
// the bank, the pack has one slider per output and a new value reaches every output.
TEST (SliderbankNode, OutputsChangedUnderTheAudioThreadKeepOneSliderPerOutput)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder { false };
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net",
                                                                                         { nettest::makeNode ("control.sliderbank", "n") })));
    auto* node = dynamic_cast<InterpretedCableNode*> (network->findNodeById ("n"));
    ASSERT_NE (node, nullptr);

    network->setChannelCount (1);
    network->prepareToPlay (44100.0, 64);

    auto numParameters = node->getPropertyTree().getChildWithProperty (PropertyIds::ID, "NumParameters");
    auto* pack = node->getDataSlot (kurn::ExternalData::DataType::SliderPack, 0)->getSliderPack (0);
    auto& bank = *dynamic_cast<control::sliderbank<>*> (static_cast<mothernode*> (node->getEditedObjectPtr()));
    auto* value = node->getParameterFromName ("Value");

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> b (1, 64);

        while (! stop.load())
        {
            b.clear();
            network->process (b, nullptr, 0);
            ++blocks;
        }
    });

    std::thread sender ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            value->setValueAsync ((double) (i % 100) / 100.0);
            std::this_thread::yield();
        }
    });

    while (blocks.load() < 10)
        std::this_thread::yield();

    for (const int n : { 5, 2, 8, 1, 3, 7, 4 })
    {
        numParameters.setProperty (PropertyIds::Value, n, nullptr);
        EXPECT_EQ (bank.getOutputs().getNumOutputs(), n);
        EXPECT_EQ (pack->getNumSliders(), n) << n;
    }

    stop = true;
    sender.join();
    audio.join();
    EXPECT_GT (blocks.load(), 10);

    for (int i = 0; i < pack->getNumSliders(); ++i)
        pack->setValue (i, 1.0f, juce::sendNotificationSync);

    OutputRecorder outputs (bank, bank.getOutputs().getNumOutputs());
    value->setValueSync (0.25);

    // a value set while the network is prepared goes out with the next block
    juce::AudioBuffer<float> b (1, 64);
    b.clear();
    network->process (b, nullptr, 0);

    for (int i = 0; i < (int) outputs.sinks.size(); ++i)
        EXPECT_DOUBLE_EQ (outputs.sinks[(size_t) i]->last.load(), 0.25) << i;
}

namespace sliderbank_edit_race_tests
{
/** A listener ahead of the node's slot (an editor of a processor's pack registers before any
    node links to it): on a slider edit it waits until the resizing thread holds the pack's
    write lock, then lets the slot's handler run.
*/
struct ResizeBeforeTheSlot  : public orvo::ComplexDataUIUpdaterBase::EventListener
{
    explicit ResizeBeforeTheSlot (orvo::SliderPackData& p) : pack (p) {}

    void onComplexDataEvent (orvo::ComplexDataUIUpdaterBase::EventType t, juce::var) override
    {
        if (t != orvo::ComplexDataUIUpdaterBase::EventType::ContentChange || edited.exchange (true))
            return;

        // a read count is refused once a writer holds or takes the lock; a resize that holds it
        // only for its exchange may be done by the next look (it tells the listeners after it)
        while (pack.getDataLock().tryEnterRead())
        {
            pack.getDataLock().exitRead();

            if (pack.getNumSliders() != sizeBefore)
                break;

            std::this_thread::yield();
        }
    }

    orvo::SliderPackData& pack;
    const int sizeBefore = pack.getNumSliders();
    std::atomic<bool> edited { false };
};
} // namespace sliderbank_edit_race_tests

// pack_resizer resizes under the pack's write lock, and the pack tells the resize to its
// listeners inside it, which takes the pack's listener lock. A slider edit on another thread
// holds that listener lock while the node's slot writes the embedded pack to its tree, which
// waited for a read count: the two threads waited for each other (gdb: the message thread in
// sendMessageToListeners from pack_resizer::resize, the editing thread in enterRead from
// dynamic_base::writeEmbeddedDataToTree).
TEST (PackResizerConcurrency, AResizeWhileAnotherThreadEditsASliderEnds)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder { false };
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
    auto* node = dynamic_cast<InterpretedCableNode*> (network->createFromValueTree (false, nettest::makeNode ("control.pack_resizer", "n"), true));
    ASSERT_NE (node, nullptr);

    auto* slot = node->getDataSlot (kurn::ExternalData::DataType::SliderPack, 0);
    auto* pack = slot->getSliderPack (0);
    ASSERT_NE (pack, nullptr);

    ResizeBeforeTheSlot before (*pack);
    pack->getUpdater().removeEventListener (slot);
    pack->getUpdater().addEventListener (&before);
    pack->getUpdater().addEventListener (slot);

    orvo::testing::EndsWithin guard (2000, "a resize beside a slider edit");

    std::thread editor ([&] { pack->setValue (0, 0.5f, juce::sendNotificationSync); });

    while (! before.edited.load())
        std::this_thread::yield();

    // the message thread, which made the node, resizes at once
    node->getParameterFromName ("NumSliders")->setValueSync (4.0);
    editor.join();

    pack->getUpdater().removeEventListener (&before);
    EXPECT_EQ (pack->getNumSliders(), 4);
}

// The audio thread sends through a node's outputs and asks their count while the message thread
// changes the count: the values it leaves for the rebuild and the count are shared with the
// rebuild, so ThreadSanitizer finds no race in them.
TEST (DynamicListConcurrency, OutputsSentThroughWhileTheyAreRebuiltShareTheirValuesAndCount)
{
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder { false };
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
    auto* node = dynamic_cast<InterpretedCableNode*> (network->createFromValueTree (false, nettest::makeNode ("control.sliderbank", "n"), true));
    ASSERT_NE (node, nullptr);

    auto numParameters = node->getPropertyTree().getChildWithProperty (PropertyIds::ID, "NumParameters");
    auto& outputs = dynamic_cast<control::sliderbank<>*> (static_cast<mothernode*> (node->getEditedObjectPtr()))->getOutputs();

    std::atomic<bool> stop { false };
    std::atomic<int> calls { 0 }, largestCount { 0 };

    std::thread audio ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            const auto n = outputs.getNumOutputs();
            largestCount = juce::jmax (largestCount.load(), n);

            for (int k = 0; k < n; ++k)
                outputs.call (k, (double) (i % 10) / 10.0);

            ++calls;
        }
    });

    while (calls.load() < 10)
        std::this_thread::yield();

    for (int round = 0; round < 20; ++round)
        for (const int n : { 5, 2, 8, 1 })
            numParameters.setProperty (PropertyIds::Value, n, nullptr);

    stop = true;
    audio.join();

    EXPECT_EQ (outputs.getNumOutputs(), 1);
    EXPECT_LE (largestCount.load(), 8);
}

namespace sliderbank_edit_race_tests
{
/** A script processor with one slider pack, which outlives its networks. */
class OnePackScriptProcessor  : public nettest::TestNetworkHolder,
                                public orvo::ProcessorWithStaticExternalData
{
public:
    explicit OnePackScriptProcessor (orvo::MainController* mc) : orvo::ProcessorWithStaticExternalData (mc, 0, 1, 0, 0) {}
};
} // namespace sliderbank_edit_race_tests

// A bank that goes while another thread edits the processor's pack beside a writer (an edit it
// skips asks its slot for a resend): those edits leave it alone from the moment it starts to go.
TEST (SliderbankConcurrency, ABankGoingWhileAnotherThreadEditsTheProcessorPackBesideAWriterEndsCleanly)
{
    NodeLibrary::registerFactories();

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        orvo::testing::TestMainController mc;
        OnePackScriptProcessor holder (&mc);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
        auto* node = dynamic_cast<InterpretedCableNode*> (network->createFromValueTree (false, nettest::makeNode ("control.sliderbank", "n"), true));
        ASSERT_NE (node, nullptr);
        auto* slot = node->getDataSlot (kurn::ExternalData::DataType::SliderPack, 0);
        slot->getDataTree().setProperty ("Index", 0, nullptr);
        auto* pack = slot->getSliderPack (0);
        ASSERT_EQ (pack, holder.getSliderPack (0));
        node->getPropertyTree().getChildWithProperty (PropertyIds::ID, "NumParameters").setProperty (PropertyIds::Value, 4, nullptr);

        const orvo::testing::EndsWithin guard (20000, "the network going beside the edits");
        std::atomic<bool> stop { false };

        std::thread editor ([&]
        {
            for (int k = 0; ! stop.load(); ++k)
                pack->setValue (k % 4, (float) (k % 10) / 10.0f, juce::sendNotificationSync);
        });

        std::thread writer ([&]
        {
            while (! stop.load())
            {
                orvo::SpinReadWriteLock::ScopedWriteLock sl (pack->getDataLock());
                std::this_thread::yield();
            }
        });

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        holder.clearAllNetworks();

        stop = true;
        editor.join();
        writer.join();
        holder.getUpdater()->timerCallback();
    }
}
