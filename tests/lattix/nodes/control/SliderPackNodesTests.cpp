#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/foundation/complex_data/SliderPackData.h"
#include "lattix/core/InterpretedCableNode.h"
#include "lattix/core/PropertyIds.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/control/SliderPackNodes.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

using namespace lattix;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace slider_pack_nodes_tests
{
/** Collects every value a holder sends. */
struct PackSink
{
    explicit PackSink (parameter::dynamic_base_holder& holder)
    {
        holder.setTarget (new parameter::dynamic_base ({ this, [] (void* o, double v) { static_cast<PackSink*> (o)->values.push_back (v); } }));
        values.clear();
    }

    std::vector<double> take()      { return std::exchange (values, {}); }

    std::vector<double> values;
};

/** A data control node made by its factory path in a mono network. */
struct PackRig
{
    explicit PackRig (const juce::String& path)
    {
        NodeLibrary::registerFactories();
        network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
        node = dynamic_cast<InterpretedCableNode*> (network->createFromValueTree (false, nettest::makeNode (path, "n"), true));
    }

    orvo::SliderPackData* pack()            { return node->getDataSlot (kurn::ExternalData::DataType::SliderPack, 0)->getSliderPack (0); }

    void setSliders (const std::vector<float>& v)
    {
        pack()->setNumSliders ((int) v.size());

        for (int i = 0; i < (int) v.size(); ++i)
            pack()->setValue (i, v[(size_t) i], juce::sendNotificationSync);
    }

    void set (const char* parameter, double v)      { node->getParameterFromName (parameter)->setValueSync (v); }

    template <typename T>
    T& object()                             { return *dynamic_cast<T*> (static_cast<mothernode*> (node->getEditedObjectPtr())); }

    nettest::TestNetworkHolder holder { false };
    DspNetwork* network = nullptr;
    InterpretedCableNode* node = nullptr;
};
} // namespace slider_pack_nodes_tests

using namespace slider_pack_nodes_tests;

TEST (CablePackNode, SendsTheSliderThatTheValuePointsAtAndShowsIt)
{
    PackRig rig ("control.cable_pack");
    ASSERT_NE (rig.node, nullptr);
    EXPECT_EQ (rig.pack()->getNumSliders(), 16) << "the slot's own pack";

    rig.setSliders ({ 0.1f, 0.2f, 0.3f, 0.4f });
    PackSink sink (*rig.node->getParameterHolder());

    // input, slider: n x v truncated, kept within the sliders
    const std::pair<double, int> cases[] = { { 0.5, 2 }, { 0.0, 0 }, { 0.99, 3 }, { 1.0, 3 }, { 0.2499, 0 }, { 0.25, 1 },
                                             { -0.5, 0 }, { 7.0, 3 }, { std::nan (""), 0 } };

    for (auto [v, slider] : cases)
    {
        rig.set ("Value", v);
        const auto sent = sink.take();
        ASSERT_EQ (sent.size(), 1u) << v;
        EXPECT_EQ (sent[0], (double) rig.pack()->getValue (slider)) << v;
        EXPECT_EQ (rig.pack()->getUpdater().getLastDisplayValue(), (float) slider) << v;
    }

    // every slider index by the direct rule, for one and for 13 sliders
    for (int n : { 1, 13 })
    {
        std::vector<float> v;

        for (int i = 0; i < n; ++i)
            v.push_back ((float) (i + 1) / 16.0f);

        rig.setSliders (v);
        sink.take();

        for (int k = 0; k <= 1000; ++k)
        {
            const auto x = (double) k / 1000.0;
            rig.set ("Value", x);
            const auto expected = n == 1 ? 0 : juce::jmin (n - 1, (int) std::floor ((double) n * x));
            ASSERT_EQ (sink.take(), std::vector<double> { (double) v[(size_t) expected] }) << n << " sliders, " << x;
        }
    }
}

TEST (CablePackNode, ANewPackResendsTheLastValueAndAnEmptyOneSendsNothing)
{
    PackRig rig ("control.cable_pack");
    rig.setSliders ({ 0.1f, 0.2f, 0.3f, 0.4f });
    rig.set ("Value", 0.6);
    PackSink sink (*rig.node->getParameterHolder());

    juce::ReferenceCountedObjectPtr<orvo::SliderPackData> other (new orvo::SliderPackData());
    other->setNumSliders (2);
    other->setValue (1, 0.9f, juce::dontSendNotification);
    rig.object<control::cable_pack<>>().setExternalData (kurn::ExternalData::DataType::SliderPack, other.get(), 0);
    EXPECT_EQ (sink.take(), std::vector<double> { (double) 0.9f });

    other->swapData (new juce::VariantBuffer (0));
    rig.object<control::cable_pack<>>().setExternalData (kurn::ExternalData::DataType::SliderPack, other.get(), 0);
    rig.set ("Value", 0.1);
    EXPECT_TRUE (sink.take().empty());
}

TEST (CablePackNode, APackGivenNewValuesWithoutNotificationHandsItsNodeTheNewBufferFirst)
{
    // a script's setValue ([...]) on its pack: the old buffer goes at once, the node reads on
    PackRig rig ("control.cable_pack");
    rig.setSliders ({ 0.1f, 0.2f, 0.3f, 0.4f });
    PackSink sink (*rig.node->getParameterHolder());

    struct Case { std::vector<float> values; double input; float sent; };
    const Case cases[] = { { { 0.6f, 0.7f, 0.8f, 0.9f }, 0.6, 0.8f }, { { 0.25f, 0.5f }, 0.9, 0.5f } };

    for (const auto& c : cases)
    {
        juce::Array<juce::var> a;

        for (auto v : c.values)
            a.add (v);

        rig.pack()->setFromVar (a, false);
        sink.take();

        rig.set ("Value", c.input);
        EXPECT_EQ (sink.take(), std::vector<double> { (double) c.sent }) << c.values.size();
    }
}

TEST (CableTableNode, SendsTheInterpolatedLookupAsTheDirectComputation)
{
    PackRig rig ("control.cable_table");
    ASSERT_NE (rig.node, nullptr);

    juce::ReferenceCountedObjectPtr<orvo::SampleLookupTable> table (new orvo::SampleLookupTable());
    auto* t = table->getWritePointer();

    for (int i = 0; i < 512; ++i)
        t[i] = (float) i / 511.0f;

    auto& obj = rig.object<control::cable_table<>>();
    obj.setExternalData (kurn::ExternalData::DataType::Table, table.get(), 0);
    PackSink sink (*rig.node->getParameterHolder());

    rig.set ("Value", 0.5);
    EXPECT_EQ (sink.take(), std::vector<double> { (double) t[256] }) << "0.5 reads position 256 exactly";
    EXPECT_EQ (table->getUpdater().getLastDisplayValue(), 0.5f);

    // a curved table, read between its points
    for (int i = 0; i < 512; ++i)
        t[i] = std::sin ((float) i * 0.013f);

    for (int k = -10; k <= 1010; ++k)
    {
        const auto v = (double) k / 1000.0;
        rig.set ("Value", v);

        const auto g = 512.0 * v;
        const auto i = (int) g;
        const auto y0 = t[juce::jlimit (0, 511, i)], y1 = t[juce::jlimit (0, 511, i + 1)];
        const auto expected = (float) (y0 + (y1 - y0) * (float) (g - i));
        ASSERT_EQ (sink.take(), std::vector<double> { (double) expected }) << v;
    }
}

TEST (SliderbankNode, ScalesEachSliderToItsOutputAndASliderEditResendsOnlyItsOwn)
{
    PackRig rig ("control.sliderbank");
    ASSERT_NE (rig.node, nullptr);
    rig.node->getPropertyTree().getChildWithProperty (PropertyIds::ID, "NumParameters").setProperty (PropertyIds::Value, 3, nullptr);

    auto& bank = rig.object<control::sliderbank<>>();
    ASSERT_EQ (bank.getOutputs().getNumOutputs(), 3);
    EXPECT_EQ (rig.pack()->getNumSliders(), 3) << "one slider per output";

    rig.setSliders ({ 1.0f, 0.5f, 0.0f });

    std::vector<std::unique_ptr<PackSink>> sinks;

    for (int i = 0; i < 3; ++i)
        sinks.push_back (std::make_unique<PackSink> (*bank.getOutputs().getOutput (i)->holder));

    rig.set ("Value", 0.8);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (sinks[(size_t) i]->take(), std::vector<double> { (double) (0.8 * std::vector<float> { 1.0f, 0.5f, 0.0f }[(size_t) i]) }) << i;

    rig.pack()->setValue (1, 1.0f, juce::sendNotificationSync);
    EXPECT_TRUE (sinks[0]->take().empty());
    EXPECT_EQ (sinks[1]->take(), std::vector<double> { 0.8 });
    EXPECT_TRUE (sinks[2]->take().empty());

    // a fourth output gets a fourth slider
    rig.node->getPropertyTree().getChildWithProperty (PropertyIds::ID, "NumParameters").setProperty (PropertyIds::Value, 4, nullptr);
    EXPECT_EQ (rig.pack()->getNumSliders(), 4);
}

TEST (SliderbankNode, ItsSlotBoundThroughTheSlotBaseKeepsOneSliderPerOutput)
{
    // What a slot hands over; a holder of slots (an opaque node's, a wrapper's) knows the slot
    // only by its base and binds it through the base's initialise.
    struct Receiver  : public data::base
    {
        void setExternalData (data::DataType, orvo::ComplexDataUIBase* o, int) override  { handed = dynamic_cast<orvo::SliderPackData*> (o); }
        orvo::SliderPackData* handed = nullptr;
    };

    PackRig rig ("control.sliderbank");
    ASSERT_NE (rig.node, nullptr);
    rig.node->getPropertyTree().getChildWithProperty (PropertyIds::ID, "NumParameters").setProperty (PropertyIds::Value, 3, nullptr);

    // a second slot of the bank, in a slot tree of its own so that the node's own slot and its
    // stored pack don't reach it
    Receiver receiver;
    control::sliderbank_pack slot (receiver, 1);
    static_cast<data::pimpl::dynamic_base&> (slot).initialise (rig.node);

    ASSERT_NE (receiver.handed, nullptr);
    EXPECT_EQ (receiver.handed, slot.getCurrentlyUsedData());
    EXPECT_EQ (receiver.handed->getNumSliders(), 3) << "one slider per output, not the slot's default";

    rig.node->getPropertyTree().getChildWithProperty (PropertyIds::ID, "NumParameters").setProperty (PropertyIds::Value, 5, nullptr);
    EXPECT_EQ (receiver.handed->getNumSliders(), 5) << "it follows the outputs after the binding";
}

TEST (PackWriterNode, ResizesThePackToItsCountAndWritesEachValueToItsSlider)
{
    for (int n = 2; n <= 8; ++n)
    {
        PackRig rig ("control.pack" + juce::String (n) + "_writer");
        ASSERT_NE (rig.node, nullptr) << n;
        ASSERT_EQ (rig.node->getNumParameters(), n);
        EXPECT_EQ (rig.pack()->getNumSliders(), n) << "a pack of 16 sliders is resized";

        const auto initial = rig.pack()->getValue (0);

        for (int p = 0; p < n; ++p)
        {
            const auto v = 0.1 * (double) (p + 1) - 0.03;
            rig.set (("Value" + juce::String (p + 1)).toRawUTF8(), v);

            for (int q = 0; q < n; ++q)
                EXPECT_FLOAT_EQ (rig.pack()->getValue (q), q <= p ? (float) (0.1 * (double) (q + 1) - 0.03) : initial) << n << " " << p << " " << q;
        }
    }
}

TEST (PackResizerNode, RoundsTheCountToEvenTiesAndKeepsItWithinOneTo128)
{
    PackRig rig ("control.pack_resizer");
    ASSERT_NE (rig.node, nullptr);
    EXPECT_EQ (rig.pack()->getNumSliders(), 16) << "the default keeps the slot's own pack";

    const std::pair<double, int> cases[] = { { 0.0, 1 }, { 2.5, 2 }, { 3.5, 4 }, { 2.49, 2 }, { 7.0, 7 }, { 128.0, 128 }, { 500.0, 128 }, { -3.0, 1 } };

    for (auto [v, expected] : cases)
    {
        rig.node->getParameterFromName ("NumSliders")->getDynamicParameter()->call (v);
        EXPECT_EQ (rig.pack()->getNumSliders(), expected) << v;
    }

    // a table where a pack belongs is left alone
    juce::ReferenceCountedObjectPtr<orvo::SampleLookupTable> table (new orvo::SampleLookupTable());
    rig.object<control::pack_resizer>().setExternalData (kurn::ExternalData::DataType::Table, table.get(), 0);
    rig.object<control::pack_resizer>().setNumSliders (5.0);
    EXPECT_EQ (rig.pack()->getNumSliders(), 1);
}

TEST (PackResizerNode, ACountSetOffTheMessageThreadWaitsForTheMessageThread)
{
    PackRig rig ("control.pack_resizer");
    auto& resizer = rig.object<control::pack_resizer>();

    // the resize allocates the pack's storage: the audio thread only leaves the count
    std::thread ([&] { resizer.setNumSliders (5.0); }).join();
    EXPECT_EQ (rig.pack()->getNumSliders(), 16);

    resizer.applyPendingCount();
    EXPECT_EQ (rig.pack()->getNumSliders(), 5);

    resizer.applyPendingCount();
    EXPECT_EQ (rig.pack()->getNumSliders(), 5) << "applied once";
}

TEST (CablePackNode, AValueArrivingWhileThePackIsRewrittenIsSkippedNotWaitedFor)
{
    for (auto path : { "control.cable_pack", "control.cable_table" })
    {
        PackRig rig (path);
        ASSERT_NE (rig.node, nullptr) << path;
        auto& lock = path == juce::String ("control.cable_pack") ? rig.pack()->getDataLock()
                                                                  : rig.node->getDataSlot (kurn::ExternalData::DataType::Table, 0)->getTable (0)->getDataLock();
        PackSink sink (*rig.node->getParameterHolder());

        std::atomic<bool> locked { false }, release { false };

        std::thread writer ([&]
        {
            orvo::SpinReadWriteLock::ScopedWriteLock sl (lock);
            locked = true;

            while (! release)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        });

        while (! locked)
            std::this_thread::yield();

        // the writer lets go after 300 ms: a reader that waited would take that long
        std::thread timer ([&] { std::this_thread::sleep_for (std::chrono::milliseconds (300)); release = true; });

        const auto start = juce::Time::getMillisecondCounterHiRes();
        rig.set ("Value", 0.5);
        const auto waited = juce::Time::getMillisecondCounterHiRes() - start;

        timer.join();
        writer.join();

        EXPECT_LT (waited, 150.0) << path;
        EXPECT_TRUE (sink.take().empty()) << path;

        // once the writer is done, values go out again
        rig.set ("Value", 0.25);
        EXPECT_EQ (sink.take().size(), 1u) << path;
    }
}

// The message thread resizes the pack through the resizer node (under the pack's write lock, as
// the node does) while a script thread gives the pack new values of other lengths: the two
// writers meet in both orders of the pack's write lock and its writers' turn.
TEST (PackResizerConcurrency, AResizeWhileAScriptSetsThePackReturnsOnBothThreads)
{
    PackRig rig ("control.pack_resizer");
    ASSERT_NE (rig.node, nullptr);
    auto& resizer = rig.object<control::pack_resizer>();
    auto* pack = rig.pack();

    struct Shared
    {
        std::atomic<int> finished { 0 };
    };

    // left alive when the threads hang, so that they reach nothing freed
    auto* s = new Shared();

    // a hang stops the whole run: the resizes run on this thread, the one that made the node
    std::thread watchdog ([s]
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

        while (s->finished.load() < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));

        if (s->finished.load() < 2)
        {
            ADD_FAILURE() << "a writer of the pack never returned";
            std::quick_exit (1);
        }
    });

    std::thread script ([s, pack]
    {
        for (int i = 0; i < 20000; ++i)
        {
            juce::Array<juce::var> values;

            for (int k = 0; k < 3 + (i % 9); ++k)
                values.add (0.5f);

            pack->setFromVar (values, false);
        }

        ++s->finished;
    });

    for (int i = 0; i < 20000; ++i)
        resizer.setNumSliders ((double) (20 + (i % 7)));

    ++s->finished;
    script.join();
    watchdog.join();
    delete s;

    EXPECT_GT (pack->getNumSliders(), 0);
}

// Two script threads give the pack of a writer node values of other lengths: each set's
// hand-over resizes the pack back to the node's count under the pack's write lock (as a slot
// hands over), while the other thread's set waits for that lock.
TEST (PackWriterConcurrency, TwoThreadsSettingThePackOfAWriterNodeBothReturn)
{
    PackRig rig ("control.pack4_writer");
    ASSERT_NE (rig.node, nullptr);
    auto* pack = rig.pack();

    struct Shared
    {
        std::atomic<int> finished { 0 };
    };

    // left alive when the threads hang, so that they reach nothing freed
    auto* s = new Shared();

    const auto setting = [s, pack] (int first)
    {
        for (int i = 0; i < 5000; ++i)
        {
            juce::Array<juce::var> values;

            for (int k = 0; k < first + (i % 5); ++k)
                values.add (0.25f);

            pack->setFromVar (values, false);
        }

        ++s->finished;
    };

    std::thread a (setting, 5);
    std::thread b (setting, 11);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    while (s->finished.load() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    const auto bothReturned = s->finished.load() == 2;
    EXPECT_TRUE (bothReturned);

    if (! bothReturned)
    {
        a.detach();
        b.detach();
        std::quick_exit (1);
    }

    a.join();
    b.join();
    delete s;
    EXPECT_EQ (pack->getNumSliders(), 4);
}
