#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "lattix/core/InterpretedCableNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/control/CloneNodes.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/support/EndsWithin.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace lattix;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace clone_pack_send_race_tests
{
using ClonePack = control::clone_pack<parameter::clone_holder>;

/** A script processor with one slider pack: its interface updater ticks the deferred
    hand-overs of its network's data slots.
*/
class OnePackProcessor  : public nettest::TestNetworkHolder,
                       public orvo::ProcessorWithStaticExternalData
{
public:
    explicit OnePackProcessor (orvo::MainController* mc) : orvo::ProcessorWithStaticExternalData (mc, 0, 1, 0, 0) {}
};

/** The last value each clone was sent, from any thread; a clone may hold its sender back. */
struct LastCloneValues
{
    LastCloneValues (parameter::clone_holder& h, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            auto& s = sinks.emplace_back (std::make_unique<Sink>());
            s->index = i;
            s->owner = this;
            auto* t = new parameter::dynamic_base ({ s.get(), [] (void* o, double v)
            {
                auto* sink = static_cast<Sink*> (o);
                sink->last = v;
                sink->count.fetch_add (1);

                if (auto& f = sink->owner->onSend)
                    f (sink->index, v);
            } });
            t->range = { 0.0, 1.0 };
            t->range.checkIfIdentity();
            h.setConnection (i, t);
        }
    }

    double last (int i) const                       { return sinks[(size_t) i]->last.load(); }

    struct Sink
    {
        LastCloneValues* owner = nullptr;
        int index = 0;
        std::atomic<double> last { -1.0 };
        std::atomic<int> count { 0 };
    };

    // set before the senders start, read by them
    std::function<void (int, double)> onSend;
    std::vector<std::unique_ptr<Sink>> sinks;
};

/** A clone pack in a script processor's network, its pack (the embedded one, or the
    processor's) of `numSliders` sliders at (i + 1) / numSliders, "Value" at 1 and `numClones`
    recorded clones.
*/
struct ClonePackSendRig
{
    ClonePackSendRig (int numSliders, int numClones, bool useProcessorPack = false)
    {
        NodeLibrary::registerFactories();
        network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
        node = dynamic_cast<InterpretedCableNode*> (network->createFromValueTree (false, nettest::makeNode ("control.clone_pack", "n"), true));

        if (node == nullptr)
            return;

        slot = node->getDataSlot (kurn::ExternalData::DataType::SliderPack, 0);

        if (useProcessorPack)
            slot->getDataTree().setProperty ("Index", 0, nullptr);

        pack = slot->getSliderPack (0);
        clonePack = dynamic_cast<ClonePack*> (static_cast<mothernode*> (node->getEditedObjectPtr()));
        pack->setNumSliders (numSliders);

        for (int i = 0; i < numSliders; ++i)
            pack->setValue (i, (float) (i + 1) / (float) numSliders, juce::sendNotificationSync);

        sinks = std::make_unique<LastCloneValues> (clonePack->getParameter(), juce::jmax (numClones, numSliders));
        call ("Value", 1.0);
        call ("NumClones", numClones);
    }

    bool isValid() const                            { return clonePack != nullptr && pack != nullptr && clonePack->getSliderPack() == pack; }

    void call (const char* parameter, double v)     { node->getParameterFromName (parameter)->getDynamicParameter()->call (v); }

    /** The interface updater's tick, which runs the deferred hand-overs. */
    void tick()                                     { holder.getUpdater()->timerCallback(); }

    /** What clone i must hold now: its slider times the value. */
    double expected (int i) const                   { return (double) pack->getValue (i) * clonePack->value.load(); }

    orvo::testing::TestMainController mc;
    OnePackProcessor holder { &mc };
    DspNetwork* network = nullptr;
    InterpretedCableNode* node = nullptr;
    data::pimpl::dynamic_base* slot = nullptr;
    orvo::SliderPackData* pack = nullptr;
    ClonePack* clonePack = nullptr;
    std::unique_ptr<LastCloneValues> sinks;
};
} // namespace clone_pack_send_race_tests

using namespace clone_pack_send_race_tests;

// A full send reads every slider, then calls the clones one after another. A slider edit on
// another thread that is read and sent between the two must not be overwritten for good by
// the older value the full send read before it.
TEST (ClonePackConcurrency, ASendOverlappedByALaterEditLeavesNoCloneStaleAfterTheTick)
{
    ClonePackSendRig rig (3, 3);
    ASSERT_TRUE (rig.isValid());
    const orvo::testing::EndsWithin guard (10000, "the overlapped send");

    std::atomic<bool> holding { false }, released { false };
    const auto sender = std::this_thread::get_id();

    // the "Value" send on the other thread stops at clone 0 until the edit has gone out
    rig.sinks->onSend = [&] (int i, double)
    {
        if (i == 0 && std::this_thread::get_id() != sender && ! holding.exchange (true))
            while (! released.load())
                std::this_thread::yield();
    };

    std::thread valueThread ([&] { rig.call ("Value", 0.8); });

    while (! holding.load())
        std::this_thread::yield();

    rig.pack->setValue (2, 0.5f, juce::sendNotificationSync);
    ASSERT_DOUBLE_EQ (rig.sinks->last (2), 0.5 * 0.8) << "the edit is sent at once";

    released = true;
    valueThread.join();
    rig.sinks->onSend = nullptr;

    rig.tick();
    rig.tick();

    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ (rig.sinks->last (i), rig.expected (i)) << "clone " << i;
}

// Edits of two threads, a writer that holds the pack now and then, and a thread that changes
// "Value" and the clone count at once: once they are done and the interface has ticked, every
// clone holds its slider times the value.
TEST (ClonePackConcurrency, EditsValuesAndCountsOnSeveralThreadsLeaveEveryCloneCurrentAfterTheTick)
{
    constexpr int numClones = 8;

    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE (round);
        // the processor's pack: the threads' edits write no embedded text into the tree
        ClonePackSendRig rig (numClones, numClones, true);
        ASSERT_TRUE (rig.isValid());
        const orvo::testing::EndsWithin guard (20000, "the edits beside a writer");
        std::atomic<bool> stop { false };
        std::atomic<int> editorsDone { 0 };

        auto editor = [&] (int first, int seed)
        {
            juce::Random r (seed);

            for (int k = 0; k < 300; ++k)
                rig.pack->setValue (first + r.nextInt (numClones / 2), r.nextFloat(), juce::sendNotificationSync);

            ++editorsDone;
        };

        std::thread e1 (editor, 0, 1 + round), e2 (editor, numClones / 2, 100 + round);

        std::thread writer ([&]
        {
            while (! stop.load())
            {
                {
                    orvo::SpinReadWriteLock::ScopedWriteLock sl (rig.pack->getDataLock());
                    std::this_thread::sleep_for (std::chrono::microseconds (50));
                }

                std::this_thread::sleep_for (std::chrono::microseconds (50));
            }
        });

        std::thread parameters ([&]
        {
            for (int k = 0; ! stop.load(); ++k)
            {
                rig.call ("Value", k % 2 == 0 ? 0.5 : 1.0);
                rig.call ("NumClones", k % 3 == 0 ? numClones - 3 : numClones);
            }
        });

        // the message thread hands the pack over again and ticks meanwhile
        while (editorsDone.load() < 2)
        {
            rig.slot->updateData();
            rig.tick();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        stop = true;
        e1.join();
        e2.join();
        writer.join();
        parameters.join();

        rig.call ("NumClones", numClones);
        rig.tick();
        rig.tick();

        for (int i = 0; i < numClones; ++i)
            EXPECT_DOUBLE_EQ (rig.sinks->last (i), rig.expected (i)) << "clone " << i;
    }
}

// The processor's pack outlives the network: a node of it that goes while another thread edits
// that pack beside a writer (a send it skips asks its slot for a resend) must be left alone by
// those edits from the moment it starts to go.
TEST (ClonePackConcurrency, ANodeGoingWhileAnotherThreadEditsTheProcessorPackBesideAWriterEndsCleanly)
{
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        ClonePackSendRig rig (4, 4, true);
        ASSERT_TRUE (rig.isValid());
        const orvo::testing::EndsWithin guard (20000, "the network going beside the edits");
        std::atomic<bool> stop { false };
        auto* pack = rig.pack;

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
        rig.holder.clearAllNetworks();
        rig.clonePack = nullptr;

        stop = true;
        editor.join();
        writer.join();
        rig.tick();
    }
}

// Which clones a "Value", a count change or a slider edit reaches, for packs with fewer and
// more sliders than clones, one clone and a count beyond the largest: exactly the clones below
// both counts that the step sends to, each its slider times the value.
TEST (ClonePackNode, SendsOnlyToClonesThatHaveASliderWhateverTheCounts)
{
    enum Step { value, count, edit };

    struct Case
    {
        const char* what;
        int numSliders, numClones;
        Step step;
        double argument;            // the value, the count, or the slider edited (to 1.0)
        std::vector<int> reached;
    };

    const Case cases[] = {
        { "one clone",                      3, 1,   value, 0.5,   { 0 } },
        { "fewer sliders than clones",      3, 5,   value, 0.5,   { 0, 1, 2 } },
        { "more sliders than clones",       5, 3,   value, 0.5,   { 0, 1, 2 } },
        { "a count above the largest",      16, 1,  count, 200.0, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 } },
        { "the largest count again",        16, 128, count, 300.0, {} },
        { "a count grown past the sliders", 4, 3,   count, 6.0,   { 3 } },
        { "a count shrunk",                 4, 4,   count, 2.0,   {} },
        { "an edit beyond the count",       5, 3,   edit, 4.0,    {} },
        { "an edit of the last clone",      5, 3,   edit, 2.0,    { 2 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ClonePackSendRig rig (c.numSliders, c.numClones);
        ASSERT_TRUE (rig.isValid());
        const auto numSinks = (int) rig.sinks->sinks.size();
        std::vector<int> before;

        for (int i = 0; i < numSinks; ++i)
            before.push_back (rig.sinks->sinks[(size_t) i]->count.load());

        if (c.step == value)
            rig.call ("Value", c.argument);
        else if (c.step == count)
            rig.call ("NumClones", c.argument);
        else
            rig.pack->setValue ((int) c.argument, 1.0f, juce::sendNotificationSync);

        std::vector<int> reached;

        for (int i = 0; i < numSinks; ++i)
        {
            if (rig.sinks->sinks[(size_t) i]->count.load() == before[(size_t) i])
                continue;

            reached.push_back (i);
            EXPECT_DOUBLE_EQ (rig.sinks->last (i), rig.expected (i)) << "clone " << i;
        }

        EXPECT_EQ (reached, c.reached);
    }
}

// The node's own pack edited on another thread (a script's) while the message thread edits it
// too: each slider keeps the last value its thread wrote, and every clone gets it.
TEST (ClonePackConcurrency, TheEmbeddedPackEditedOnTwoThreadsKeepsEveryEditAndSendsIt)
{
    const orvo::testing::EndsWithin guard (20000, "the embedded pack edited on two threads");
    ClonePackSendRig rig (4, 4);
    ASSERT_TRUE (rig.isValid());
    constexpr int numEdits = 300;
    auto lastOf = [] (int k) { return (float) (k % 7 + 1) / 8.0f; };

    std::thread other ([&]
    {
        for (int k = 0; k < numEdits; ++k)
            rig.pack->setValue (k % 2, lastOf (k), juce::sendNotificationSync);
    });

    for (int k = 0; k < numEdits; ++k)
        rig.pack->setValue (2 + k % 2, lastOf (k), juce::sendNotificationSync);

    other.join();
    rig.tick();

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ (rig.pack->getValue (i), lastOf (numEdits - 2 + i % 2)) << "slider " << i;
        EXPECT_DOUBLE_EQ (rig.sinks->last (i), rig.expected (i)) << "clone " << i;
    }
}

// The node's own pack edited on two other threads and the message thread at once, beside a
// writer that holds the pack now and then: no edit is undone by the text the slot stores, the
// text is written on the message thread alone, and after its tick the tree stores the pack's
// final state. The node then goes cleanly.
TEST (ClonePackConcurrency, TheEmbeddedPackEditedOnThreeThreadsBesideAWriterStoresItsFinalStateAfterTheTick)
{
    constexpr int numSliders = 6, numEdits = 200;
    auto valueOf = [] (int k, int slider) { return (float) ((k + slider) % 9 + 1) / 10.0f; };

    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE (round);
        // declared first: the rig's teardown is guarded too
        const orvo::testing::EndsWithin guard (30000, "the embedded pack edited on three threads");
        ClonePackSendRig rig (numSliders, numSliders);
        ASSERT_TRUE (rig.isValid());
        std::atomic<bool> stop { false };
        std::atomic<int> editorsDone { 0 };

        // each thread edits its own two sliders, ending on a value known in advance
        auto edit = [&] (int first, int k)
        {
            const auto slider = first + k % 2;
            rig.pack->setValue (slider, valueOf (k, slider), juce::sendNotificationSync);
        };

        auto editor = [&] (int first)
        {
            for (int k = 0; k < numEdits; ++k)
                edit (first, k);

            ++editorsDone;
        };

        std::thread e1 (editor, 0), e2 (editor, 2);

        std::thread writer ([&]
        {
            while (! stop.load())
            {
                {
                    orvo::SpinReadWriteLock::ScopedWriteLock sl (rig.pack->getDataLock());
                    std::this_thread::yield();
                }

                std::this_thread::sleep_for (std::chrono::microseconds (20));
            }
        });

        for (int k = 0; k < numEdits; ++k)
        {
            edit (4, k);

            if (k % 16 == 0)
                rig.tick();
        }

        while (editorsDone.load() < 2)
        {
            rig.tick();
            std::this_thread::yield();
        }

        stop = true;
        e1.join();
        e2.join();
        writer.join();
        rig.tick();

        for (int i = 0; i < numSliders; ++i)
        {
            const auto lastK = numEdits - 2 + i % 2;
            EXPECT_FLOAT_EQ (rig.pack->getValue (i), valueOf (lastK, i)) << "slider " << i;
            EXPECT_DOUBLE_EQ (rig.sinks->last (i), rig.expected (i)) << "clone " << i;
        }

        EXPECT_EQ (rig.slot->getDataTree()["EmbeddedData"].toString(), rig.pack->toBase64String());
    }
}

// The node's tree is the message thread's: an edit of the node's own pack on another thread
// changes "EmbeddedData" only with the message thread's tick, which stores the pack as it is
// then (both edits).
TEST (ClonePackConcurrency, AnEditOfTheEmbeddedPackOnAnotherThreadReachesTheTreeOnlyWithTheMessageThreadsTick)
{
    const orvo::testing::EndsWithin guard (10000, "the embedded pack edited on another thread");
    ClonePackSendRig rig (4, 4);
    ASSERT_TRUE (rig.isValid());

    struct ChangeThreads  : public juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override
        {
            if (id == juce::Identifier ("EmbeddedData"))
                threads.push_back (std::this_thread::get_id());
        }

        // written on one thread at a time here: the edits run one after another
        std::vector<std::thread::id> threads;
    } changes;

    auto tree = rig.slot->getDataTree();
    tree.addListener (&changes);

    std::thread other ([&]
    {
        rig.pack->setValue (1, 0.25f, juce::sendNotificationSync);
        rig.pack->setValue (3, 0.75f, juce::sendNotificationSync);
    });
    other.join();

    EXPECT_TRUE (changes.threads.empty()) << "the tree changed on the editing thread";

    rig.tick();
    tree.removeListener (&changes);

    ASSERT_FALSE (changes.threads.empty());

    for (auto t : changes.threads)
        EXPECT_EQ (t, std::this_thread::get_id());

    EXPECT_EQ (tree["EmbeddedData"].toString(), rig.pack->toBase64String());
    EXPECT_FLOAT_EQ (rig.pack->getValue (1), 0.25f);
    EXPECT_FLOAT_EQ (rig.pack->getValue (3), 0.75f);
}
