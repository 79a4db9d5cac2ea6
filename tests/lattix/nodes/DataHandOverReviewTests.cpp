#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/processors/base/ExternalDataHolderWithForcedUpdate.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/core/data/dynamic_base.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/core/GainNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/support/EndsWithin.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include <unistd.h>

using namespace lattix;

namespace data_wrapped_slot_concurrency_tests
{
juce::StringArray getSwitchedNodes();
}

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace data_hand_over_review_tests
{
/** A script processor with two objects of each kind. */
class TwoOfEachHolder  : public nettest::TestNetworkHolder,
                         public orvo::ProcessorWithStaticExternalData
{
public:
    explicit TwoOfEachHolder (orvo::MainController* mc) : orvo::ProcessorWithStaticExternalData (mc, 2, 2, 2, 2) {}
};

/** The same, telling its slots' re-binds to the other slots (forced updates). */
class ForcedUpdateHolder  : public TwoOfEachHolder,
                            public kurn::ExternalDataHolderWithForcedUpdate
{
public:
    using TwoOfEachHolder::TwoOfEachHolder;
};

/** Two nodes of one data type in one processor's network, not prepared: no thread renders it,
    so every thread may take the holder's lock.
*/
template <typename HolderType = TwoOfEachHolder>
struct TwoSlots
{
    explicit TwoSlots (const juce::String& path)
    {
        NodeLibrary::registerFactories();
        network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode (path, "a"), nettest::makeNode (path, "b") })));

        if (network == nullptr)
            return;

        a = getSlot ("a");
        b = getSlot ("b");
    }

    data::pimpl::dynamic_base* getSlot (const juce::String& id) const
    {
        if (auto* node = dynamic_cast<WrapperNode*> (network->findNodeById (id)))
            return static_cast<data::pimpl::dynamic_base*> (node->getEditedDataSlot());

        return nullptr;
    }

    orvo::testing::TestMainController mc;
    HolderType holder { &mc };
    DspNetwork* network = nullptr;
    data::pimpl::dynamic_base* a = nullptr;
    data::pimpl::dynamic_base* b = nullptr;
};

/** Thread 1 switches slot a between the processor's pack and its own; thread 2 edits a's own
    pack with synchronous events. Returns normally unless the two threads wait for each other.
*/
void switchWhileTheEmbeddedPackIsEdited()
{
    TwoSlots<ForcedUpdateHolder> s ("math.pack");

    if (s.a == nullptr || s.b == nullptr)
        _exit (2);

    auto* own = dynamic_cast<orvo::SliderPackData*> (s.a->getInternalData());

    if (own == nullptr)
        _exit (3);

    std::atomic<bool> stop { false };

    std::thread switcher ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
            s.a->setIndex ((i % 2) == 0 ? 0 : -1, false);
    });

    for (int i = 0; i < 20000; ++i)
        own->setValue (0, (float) (i % 100) / 100.0f, juce::sendNotificationSync);

    stop = true;
    switcher.join();
}
/** A polyphonic script processor with two objects of each kind. */
class PolyHolder  : public nettest::TestNetworkHolder,
                    public orvo::ProcessorWithStaticExternalData
{
public:
    explicit PolyHolder (orvo::MainController* mc)
        : nettest::TestNetworkHolder (true), orvo::ProcessorWithStaticExternalData (mc, 2, 2, 2, 2) {}
};

/** A rendering shape: mono or 256 voices, a channel count and a block size. */
struct Shape
{
    bool poly;
    int channels, blockSize;
};

/** Switches a node of the type between the processor's objects and its own, twice in a row
    between renders too, while another thread renders it in the shape. Returns false when the
    output stopped being finite.
*/
template <typename HolderType>
bool switchWhileRendering (const juce::String& path, Shape shape)
{
    orvo::testing::TestMainController mc;
    HolderType holder { &mc };

    if (shape.poly)
        holder.setNetworkVoiceCount (256);

    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
        nettest::makeNode (path, "t") })));

    if (network == nullptr)
        return false;

    auto* node = dynamic_cast<WrapperNode*> (network->findNodeById ("t"));
    auto* slot = node != nullptr ? static_cast<data::pimpl::dynamic_base*> (node->getEditedDataSlot()) : nullptr;

    if (slot == nullptr)
        return false;

    network->setChannelCount (shape.channels);
    network->prepareToPlay (44100.0, shape.blockSize);

    std::atomic<bool> stop { false }, finite { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> b (shape.channels, shape.blockSize);

        for (int block = 0; ! stop.load(); ++block)
        {
            for (int c = 0; c < shape.channels; ++c)
                for (int i = 0; i < shape.blockSize; ++i)
                    b.setSample (c, i, (float) ((i + block) % 64) / 64.0f - 0.5f);

            if (shape.poly)
                network->getVoiceIndexHandler().setVoiceIndex (block % 256);

            network->process (b, nullptr, 0);

            for (int c = 0; c < shape.channels; ++c)
                for (int i = 0; i < shape.blockSize; ++i)
                    if (! std::isfinite (b.getSample (c, i)))
                        finite = false;

            ++blocks;
        }
    });

    for (int i = 0; i < 30; ++i)
    {
        slot->getDataTree().setProperty ("Index", 0, nullptr);
        slot->getDataTree().setProperty ("Index", 1, nullptr);

        const auto target = blocks.load() + 1;

        while (blocks.load() < target)
            std::this_thread::yield();

        slot->getDataTree().setProperty ("Index", -1, nullptr);
    }

    const auto target = blocks.load() + 2;

    while (blocks.load() < target)
        std::this_thread::yield();

    stop = true;
    audio.join();
    return finite.load() && slot->getCurrentlyUsedData() == slot->getInternalData();
}
/** One thread prepares the network again and again with another channel count (which resizes
    the processor's display buffer its node is linked to, under the buffer's write lock, and
    tells its listeners there); the other sends that buffer's content events synchronously, as
    the interface updater's tick delivers them. Returns normally unless they wait for each other.
*/
void prepareWhileTheLinkedBufferTells()
{
    TwoSlots<> s ("dynamics.comp");

    if (s.a == nullptr)
        _exit (2);

    s.a->getDataTree().setProperty ("Index", 0, nullptr);
    auto* buffer = s.holder.getComplexDataObject (s.a->getDataType(), 0);

    if (buffer == nullptr || s.a->getCurrentlyUsedData() != buffer)
        _exit (3);

    s.network->setChannelCount (2);
    s.network->prepareToPlay (44100.0, 64);
    std::atomic<bool> stop { false };

    std::thread preparer ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            s.network->setChannelCount (1 + (i % 2));
            s.network->prepareToPlay (44100.0, 64);
        }
    });

    for (int i = 0; i < 2000; ++i)
        buffer->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, -1);

    stop = true;
    preparer.join();
}
/** Two networks of one processor, each with a node linked to the processor's packs, switched
    the opposite ways between the two packs from two threads at once, while the first renders.
    Returns normally unless the threads wait for each other; exits 4 when a slot ends on
    another object than its last choice.
*/
void switchTwoNetworksSharingObjects()
{
    NodeLibrary::registerFactories();
    orvo::testing::TestMainController mc;
    ForcedUpdateHolder holder { &mc };
    auto* first = holder.getOrCreate (nettest::makeNetwork ("one", nettest::makeNode ("container.chain", "one", {
        nettest::makeNode ("math.pack", "a") })));
    auto* second = holder.getOrCreate (nettest::makeNetwork ("two", nettest::makeNode ("container.chain", "two", {
        nettest::makeNode ("math.pack", "b") })));

    if (first == nullptr || second == nullptr)
        _exit (2);

    auto slotOf = [] (DspNetwork* n, const char* id)
    {
        auto* node = dynamic_cast<WrapperNode*> (n->findNodeById (id));
        return node != nullptr ? static_cast<data::pimpl::dynamic_base*> (node->getEditedDataSlot()) : nullptr;
    };

    auto* a = slotOf (first, "a");
    auto* b = slotOf (second, "b");

    if (a == nullptr || b == nullptr)
        _exit (3);

    first->setChannelCount (2);
    first->prepareToPlay (44100.0, 64);
    std::atomic<bool> stop { false };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);

        while (! stop.load())
            first->process (buffer, nullptr, 0);
    });

    std::thread other ([&]
    {
        for (int i = 0; i < 300; ++i)
            b->setIndex (1 - (i % 2), true);
    });

    for (int i = 0; i < 300; ++i)
        a->setIndex (i % 2, true);

    other.join();
    stop = true;
    audio.join();

    if (a->getCurrentlyUsedData() != holder.getComplexDataObject (a->getDataType(), 1)
        || b->getCurrentlyUsedData() != holder.getComplexDataObject (b->getDataType(), 0))
        _exit (4);
}
/** A listener of a data object that, on each content event, writes one property of a slot's
    tree, alternating between two values: a tree change made by another listener of the object,
    under the object's listener lock (an editor writing a node's "Index" from the object's event).
*/
struct TreeWriterListener  : public orvo::ComplexDataUIUpdaterBase::EventListener
{
    TreeWriterListener (juce::ValueTree t, juce::Identifier p, juce::var first, juce::var second)
        : tree (t), property (p), values { first, second }
    {
    }

    void onComplexDataEvent (orvo::ComplexDataUIUpdaterBase::EventType t, juce::var) override
    {
        if (t == orvo::ComplexDataUIUpdaterBase::EventType::ContentChange)
            tree.setProperty (property, values[(numWrites++) % 2], nullptr);
    }

    juce::ValueTree tree;
    const juce::Identifier property;
    const juce::var values[2];
    int numWrites = 0;
};
} // namespace data_hand_over_review_tests

using namespace data_hand_over_review_tests;

// A slot's own pack edited with synchronous events on one thread (a script editing a node's
// embedded pack) while another thread switches that slot to the processor's pack. The edit
// holds the pack's listener lock while the slot writes "EmbeddedData"; that tree change asks
// the processor's other slots to rebuild, and their rebuild waits for the holder's write lock
// (dynamic_base::runPendingWork, RenderExclusion with mayWaitForRender = true, reached from
// onTreeChange's sendForceUpdateMessage). The switching thread holds that write lock and waits
// for the pack's listener lock in useObject's removeEventListener. Run in a child process: a
// hang is killed by the alarm instead of hanging the suite.
TEST (DataHandOverReviewDeathTest, AnEmbeddedEditBesideASwitchOfTheSameSlotNeverHangs)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            alarm (15);
            switchWhileTheEmbeddedPackIsEdited();
            _exit (0);
        },
        ::testing::ExitedWithCode (0), "");
}

// A prepare on another thread (a preset load) resizes a linked display buffer while the
// message thread delivers that buffer's events to the node's slot. It never hangs, but under
// ThreadSanitizer the event's refresh of the node (dynamic_base::updateDataLocked, the path
// for the object the node already holds, which does not keep the render or a prepare out)
// reads the node's stored specs in display_buffer_base::setExternalData while the prepare
// writes them in display_buffer_base::prepare: a data race (the refresh of the buffer the node
// writes already changes nothing the node holds, so it leaves the node alone).
TEST (DataHandOverReviewDeathTest, APrepareBesideTheLinkedBuffersEventsNeverHangsNorRaces)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            alarm (90);     // about 2 s unloaded: each event meets a prepare
            prepareWhileTheLinkedBufferTells();
            _exit (0);
        },
        ::testing::ExitedWithCode (0), "");
}

// Two networks of one processor share its packs; their slots are switched the opposite ways at
// once on two threads while one network renders: the hand-overs take turns and end on the last
// choices.
TEST (DataHandOverReviewDeathTest, TwoNetworksSwitchedBetweenSharedObjectsFromTwoThreadsNeverHang)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            alarm (90);
            switchTwoNetworksSharingObjects();
            _exit (0);
        },
        ::testing::ExitedWithCode (0), "");
}

// A stored "Index" the processor has no object for falls back to the slot's own object: a
// later "EmbeddedData" (an undo, a paste) must still reach that object, which is the one the
// node uses.
TEST (DataHandOverReview, AStoredIndexWithoutObjectStillLoadsTheEmbeddedData)
{
    TwoSlots<> source ("math.pack");
    ASSERT_NE (source.a, nullptr);
    auto* sourcePack = dynamic_cast<orvo::SliderPackData*> (source.a->getInternalData());
    ASSERT_NE (sourcePack, nullptr);

    for (int i = 0; i < sourcePack->getNumSliders(); ++i)
        sourcePack->setValue (i, 0.25f, juce::dontSendNotification);

    const auto text = sourcePack->toBase64String();

    for (const juce::var stored : { juce::var (2), juce::var (-2), juce::var (std::numeric_limits<int>::max()),
                                    juce::var (-1.0e300), juce::var (1.0e300) })
    {
        SCOPED_TRACE (stored.toString());
        TwoSlots<> s ("math.pack");
        ASSERT_NE (s.a, nullptr);
        s.a->getDataTree().setProperty ("Index", stored, nullptr);
        ASSERT_EQ (s.a->getCurrentlyUsedData(), s.a->getInternalData()) << "no processor object has that index";

        s.a->getDataTree().setProperty ("EmbeddedData", text, nullptr);
        EXPECT_EQ (s.a->getInternalData()->toBase64String(), text) << "the object in use ignored the stored data";
    }
}

// Stored data that is no pack (not Base64, or decoding to nothing a pack reads) leaves the
// slot on a whole object: the node keeps rendering finite output.
TEST (DataHandOverReview, MalformedEmbeddedDataLeavesTheSlotOnAWholeObject)
{
    for (auto* path : { "math.pack", "math.table", "core.file_player", "dynamics.comp" })
    for (const juce::var stored : { juce::var ("not base64 at all!"), juce::var ("AAAA"), juce::var (""),
                                    juce::var ("-1"), juce::var (12345), juce::var ("////////////////////////////////") })
    {
        SCOPED_TRACE (juce::String (path) + " " + stored.toString());
        TwoSlots<> s (path);
        ASSERT_NE (s.a, nullptr);
        s.a->getDataTree().setProperty ("EmbeddedData", stored, nullptr);
        ASSERT_EQ (s.a->getCurrentlyUsedData(), s.a->getInternalData());

        if (auto* pack = s.a->getSliderPack (0))
        {
            EXPECT_GE (pack->getNumSliders(), 1);
        }

        s.network->setChannelCount (3);
        s.network->prepareToPlay (44100.0, 7);
        juce::AudioBuffer<float> b (3, 7);

        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 7; ++i)
                b.setSample (c, i, 0.5f);

        s.network->process (b, nullptr, 0);

        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 7; ++i)
                EXPECT_TRUE (std::isfinite (b.getSample (c, i)));
    }
}

// The widest factor keeps every input up to 120 dB over full scale finite; gains far inside
// it keep their exact factor; no number, +inf and silence-level gains stay silence.
TEST (DataHandOverReview, TheGainFactorIsLimitedOnlyWhereItWouldOverflow)
{
    using G = core::gain<1>;
    const auto limitDb = 20.0 * std::log10 (G::maxFactor);

    struct Row { double db; double expected; };

    const Row rows[] = {
        { std::numeric_limits<double>::quiet_NaN(), 0.0 },
        { std::numeric_limits<double>::infinity(), 0.0 },
        { -std::numeric_limits<double>::infinity(), 0.0 },
        { -100.0, 0.0 },
        { 0.0, 1.0 },
        { -6.0, std::pow (10.0, -0.3) },
        { 12.0, std::pow (10.0, 0.6) },
        { limitDb - 1.0, std::pow (10.0, (limitDb - 1.0) / 20.0) },
        { limitDb + 1.0, G::maxFactor },
        { std::numeric_limits<double>::max(), G::maxFactor },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.db);
        const auto f = (double) G::toFactor (r.db);

        if (r.expected == 0.0)
            EXPECT_EQ (f, 0.0);
        else
            EXPECT_NEAR (f / r.expected, 1.0, 1.0e-6);

        EXPECT_TRUE (std::isfinite ((float) (f * G::maxFiniteInput)));
    }
}

// Every data node type of the catalogue, mono and with 256 voices, one, three and five channels
// and blocks of 1, 7 and 512 samples, switched between objects while it renders: the render
// never meets an object let go or a node half handed over (run under ThreadSanitizer).
TEST (DataHandOverReview, EveryDataNodeSwitchedWhileRenderingInEveryShapeStaysWhole)
{
    const Shape shapes[] = { { false, 1, 1 }, { false, 3, 7 }, { false, 5, 512 },
                             { true, 1, 1 }, { true, 3, 7 }, { true, 5, 512 } };

    for (const auto& path : data_wrapped_slot_concurrency_tests::getSwitchedNodes())
    {
        for (const auto& shape : shapes)
        {
            SCOPED_TRACE (path + (shape.poly ? " poly " : " mono ") + juce::String (shape.channels) + " ch, "
                          + juce::String (shape.blockSize) + " samples");

            const auto whole = shape.poly ? switchWhileRendering<PolyHolder> (path, shape)
                                          : switchWhileRendering<TwoOfEachHolder> (path, shape);
            EXPECT_TRUE (whole);
        }
    }
}

// A switch asked for while another thread writes the holder (a prepare, a connection edit)
// waits for that writer and then happens: the node renders from the object chosen.
TEST (DataHandOverReview, ASwitchWhileAnotherThreadWritesTheHolderIsNotLost)
{
    TwoSlots<> s ("math.table");
    ASSERT_NE (s.a, nullptr);
    auto* processorTable = dynamic_cast<orvo::Table*> (s.holder.getComplexDataObject (s.a->getDataType(), 0));
    ASSERT_NE (processorTable, nullptr);

    // flat at a quarter, against the node's own rising line
    processorTable->setTablePoint (0, 0.0f, 0.25f, 0.5f);
    processorTable->setTablePoint (1, 1.0f, 0.25f, 0.5f);

    s.network->setChannelCount (1);
    s.network->prepareToPlay (44100.0, 16);

    auto render = [&]
    {
        juce::AudioBuffer<float> b (1, 16);

        for (int i = 0; i < 16; ++i)
            b.setSample (0, i, 0.75f);

        s.network->process (b, nullptr, 0);
        return b.getSample (0, 15);
    };

    const auto own = render();

    // without a writer the switch reaches the node at once
    s.a->getDataTree().setProperty ("Index", 0, nullptr);
    ASSERT_NEAR (render(), 0.25f, 0.02f) << "the processor's table is flat at a quarter";
    s.a->getDataTree().setProperty ("Index", -1, nullptr);
    ASSERT_NEAR (render(), own, 0.02f);

    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE (round);
        std::atomic<bool> writing { false };

        std::thread writer ([&]
        {
            orvo::SpinReadWriteLock::ScopedWriteLock sl (s.holder.getConnectionLock());
            writing = true;
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        });

        while (! writing.load())
            std::this_thread::yield();

        s.a->getDataTree().setProperty ("Index", (round % 2) == 0 ? 0 : -1, nullptr);
        writer.join();

        if ((round % 2) == 0)
            EXPECT_NEAR (render(), 0.25f, 0.02f) << "the node still reads its own table";
        else
            EXPECT_NEAR (render(), own, 0.02f) << "the node still reads the processor's table";
    }
}

// Another listener of the processor's object (not a slot) writes slot b's tree from the
// object's event, under its listener lock, while a render goes on and another thread switches
// slot a to and from that object. The switch holds the holder's write lock while it waits for
// that listener lock to move a's registration; b's tree change waited for the holder's write
// lock in its own change of the slot (and the forced rebuild it sends waited for it in a's):
// the two threads waited for each other. The change asked for is done once nothing is held.
TEST (DataHandOverReview, AnotherListenersTreeChangeBesideARenderAndAHandOverNeverHangs)
{
    struct Row { const char* path; const char* property; juce::var first, second; };

    const Row rows[] = {
        { "math.pack", "Index", 1, 0 },
        { "math.pack", "NumParameters", 5, 9 },
        { "dynamics.comp", "Index", 1, 0 },
        { "dynamics.comp", "BufferLength", 4096, 8192 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.path) + " " + row.property);
        TwoSlots<ForcedUpdateHolder> s (row.path);
        ASSERT_NE (s.a, nullptr);
        ASSERT_NE (s.b, nullptr);

        s.a->getDataTree().setProperty ("Index", 0, nullptr);
        auto* object = s.holder.getComplexDataObject (s.a->getDataType(), 0);
        ASSERT_EQ (s.a->getCurrentlyUsedData(), object);

        TreeWriterListener writer (s.b->getDataTree(), row.property, row.first, row.second);
        object->getUpdater().addEventListener (&writer);

        s.network->setChannelCount (2);
        s.network->prepareToPlay (44100.0, 64);
        std::atomic<bool> stop { false };

        {
            const orvo::testing::EndsWithin guard (20000, (juce::String (row.path) + " " + row.property + ": a tree change by another listener beside a hand-over").toStdString());

            std::thread audio ([&]
            {
                juce::AudioBuffer<float> buffer (2, 64);

                while (! stop.load())
                {
                    buffer.clear();
                    s.network->process (buffer, nullptr, 0);
                }
            });

            std::thread switcher ([&]
            {
                for (int i = 0; ! stop.load(); ++i)
                    s.a->setIndex ((i % 2) == 0 ? -1 : 0, false);
            });

            for (int i = 0; i < 2000; ++i)
                object->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, i % 4);

            stop = true;
            switcher.join();
            audio.join();
        }

        object->getUpdater().removeEventListener (&writer);
        EXPECT_GT (writer.numWrites, 0);

        // the message thread's deferred hand-over, holding nothing, does what was left to it
        s.b->runDeferredHandOver();
        const auto last = writer.values[(writer.numWrites - 1) % 2];

        if (juce::String (row.property) == "Index")
            EXPECT_EQ (s.b->getCurrentlyUsedData(), s.holder.getComplexDataObject (s.b->getDataType(), (int) last));
        else if (auto* pack = s.b->getSliderPack (0))
            EXPECT_EQ (pack->getNumSliders(), (int) last);
        else if (auto* rb = s.b->getDisplayBuffer (0))
            EXPECT_EQ ((int) rb->getProperty (row.property), (int) last);
    }
}
