#include "engine/processors/base/ProcessorWithExternalData.h"
#include "lattix/core/data/display_buffer_base.h"
#include "lattix/core/data/dynamic_base.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <chrono>
#include <thread>

using namespace lattix;
using nettest::makeNetwork;
using nettest::makeNode;
using DataType = kurn::ExternalData::DataType;

namespace
{
/** A script processor with one table and one slider pack of its own. */
class DataHolder  : public nettest::TestNetworkHolder,
                    public orvo::ProcessorWithStaticExternalData
{
public:
    explicit DataHolder (orvo::MainController* mc) : orvo::ProcessorWithStaticExternalData (mc, 1, 1, 0, 0) {}
};

/** A node with a table slot and a slider-pack slot that records what reaches it. */
class DataNode  : public NodeBase,
                  public data::base
{
public:
    DataNode (DspNetwork* n, const juce::ValueTree& d, int tableSlotIndex = 0)
        : NodeBase (n, d), table (*this, DataType::Table, tableSlotIndex), sliders (*this, 0)
    {
    }

    void setExternalData (DataType t, orvo::ComplexDataUIBase* o, int index) override
    {
        auto& entry = t == DataType::Table ? lastTable : lastSliderPack;
        ++(t == DataType::Table ? tableHandovers : sliderPackHandovers);
        ++allHandovers;
        const auto previousLocked = entry.object == nullptr || entry.object == o
                                    || entry.object->getDataLock().isWriteLockedByCurrentThread();
        entry = { o, index, o->getDataLock().isWriteLockedByCurrentThread(), previousLocked };
    }

    struct Received
    {
        orvo::ComplexDataUIBase* object = nullptr;
        int index = -1;
        bool underWriteLock = false;
        bool previousUnderWriteLock = false;    // the object handed before, when it was another
    };

    Received lastTable, lastSliderPack;
    int tableHandovers = 0, sliderPackHandovers = 0;
    std::atomic<int> allHandovers { 0 };     // read by other threads
    data::dynamic::table table;
    data::dynamic::sliderpack sliders;
};

template <typename HolderType>
struct DataSlotFixtureBase  : public ::testing::Test
{
    DataSlotFixtureBase()
    {
        network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net")));
        network->setUndoEnabled (true);
    }

    DataNode* addNode (juce::ValueTree tree = makeNode ("test.data", "data"), int tableSlotIndex = 0)
    {
        auto* n = new DataNode (network, tree, tableSlotIndex);
        network->nodes.add (n);
        dynamic_cast<NodeContainer*> (network->getRootNode())->getNodeTree().addChild (tree, -1, nullptr);
        n->table.initialise (n);
        n->sliders.initialise (n);
        return n;
    }

    orvo::testing::TestMainController mc;
    HolderType holder { &mc };
    DspNetwork* network = nullptr;
};

using DataSlotFixture = DataSlotFixtureBase<DataHolder>;

/** A processor that tells the users of its data when one of them re-bound. */
class ForcedUpdateDataHolder  : public DataHolder,
                                public kurn::ExternalDataHolderWithForcedUpdate
{
public:
    using DataHolder::DataHolder;
};

using ForcedUpdateSlotFixture = DataSlotFixtureBase<ForcedUpdateDataHolder>;
} // namespace

TEST_F (DataSlotFixture, NewSlotStoresMinusOneAndUsesTheEmbeddedObject)
{
    auto* n = addNode();
    auto slot = n->getValueTree().getChildWithName ("ComplexData").getChildWithName ("Tables").getChildWithName ("Table");

    ASSERT_TRUE (slot.isValid());
    EXPECT_EQ ((int) slot["Index"], -1);
    EXPECT_EQ (slot["EmbeddedData"].toString(), "-1");
    EXPECT_EQ (n->lastTable.object, n->table.getInternalData());
    EXPECT_EQ (n->lastTable.index, 0);
    EXPECT_TRUE (n->lastTable.underWriteLock);
    EXPECT_EQ (n->table.getSourceWatcher().getCurrentSource(), n->table.getInternalData());
    EXPECT_EQ (n->table.getNumDataObjects (DataType::Table), 1);
    EXPECT_EQ (n->table.getNumDataObjects (DataType::SliderPack), 0);
}

TEST_F (DataSlotFixture, IndexChoosesTheProcessorsObjectOrFallsBackToTheEmbeddedOne)
{
    auto* n = addNode();
    auto slot = n->table.getDataTree();

    struct Case { int index; bool processorObject; };

    for (auto c : { Case { 0, true }, Case { 5, false }, Case { 0, true }, Case { -1, false }, Case { -7, false } })
    {
        slot.setProperty ("Index", c.index, nullptr);
        auto* expected = c.processorObject ? holder.getComplexDataObject (DataType::Table, 0) : n->table.getInternalData();
        EXPECT_EQ (n->table.getCurrentlyUsedData(), expected) << c.index;
        EXPECT_EQ (n->lastTable.object, expected) << c.index;
    }
}

TEST_F (DataSlotFixture, AHostileStoredIndexFallsBackToTheEmbeddedObject)
{
    // a stored "Index" past int (or no number at all) uses the embedded object, on binding
    // and on a change alike
    const juce::var cases[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(), 1.0e300, -1.0e300, 4.0e9,
                                juce::String ("1e400"), juce::String ("99999999999999999999") };

    for (const auto& v : cases)
    {
        auto tree = makeNode ("test.data", "data" + juce::String (&v - cases));
        juce::ValueTree complexData ("ComplexData"), tables ("Tables"), table ("Table");
        table.setProperty ("Index", v, nullptr);
        table.setProperty ("EmbeddedData", -1, nullptr);
        tables.addChild (table, -1, nullptr);
        complexData.addChild (tables, -1, nullptr);
        tree.addChild (complexData, -1, nullptr);

        auto* n = addNode (tree);
        EXPECT_EQ (n->table.getCurrentlyUsedData(), n->table.getInternalData()) << v.toString();

        n->table.getDataTree().setProperty ("Index", 0, nullptr);
        n->table.getDataTree().setProperty ("Index", v, nullptr);
        EXPECT_EQ (n->table.getCurrentlyUsedData(), n->table.getInternalData()) << v.toString();
    }
}

TEST_F (DataSlotFixture, ASwitchToAnotherObjectLocksTheAudioThreadOutOfTheOldOneToo)
{
    // the audio thread may hold the old object's read lock while it reads what the node took
    // from it; the node rewrites that when it takes the new object
    auto* n = addNode();
    auto slot = n->table.getDataTree();

    for (auto index : { 0, -1, 0 })
    {
        slot.setProperty ("Index", index, nullptr);
        EXPECT_TRUE (n->lastTable.underWriteLock) << index;
        EXPECT_TRUE (n->lastTable.previousUnderWriteLock) << index;
    }
}

TEST_F (DataSlotFixture, StoredIndexTakesEffectWhenTheSlotIsBound)
{
    auto tree = makeNode ("test.data", "data");
    juce::ValueTree complexData ("ComplexData"), packs ("SliderPacks"), pack ("SliderPack");
    pack.setProperty ("Index", 0, nullptr);
    pack.setProperty ("EmbeddedData", -1, nullptr);
    packs.addChild (pack, -1, nullptr);
    complexData.addChild (packs, -1, nullptr);
    tree.addChild (complexData, -1, nullptr);

    auto* n = addNode (tree);
    EXPECT_EQ (n->lastSliderPack.object, holder.getComplexDataObject (DataType::SliderPack, 0));
}

TEST_F (DataSlotFixture, EditingTheEmbeddedObjectWritesEmbeddedDataAndUndoRestoresIt)
{
    auto* n = addNode();
    auto* pack = dynamic_cast<orvo::SliderPackData*> (n->sliders.getInternalData());
    auto slot = n->sliders.getDataTree();

    pack->setValue (3, 0.25f, juce::sendNotificationSync);
    const auto first = slot["EmbeddedData"].toString();
    EXPECT_EQ (first, pack->toBase64String());

    network->getUndoManager (true)->beginNewTransaction();
    pack->setValue (3, 0.75f, juce::sendNotificationSync);
    EXPECT_NE (slot["EmbeddedData"].toString(), first);

    ASSERT_TRUE (network->undo());
    EXPECT_EQ (slot["EmbeddedData"].toString(), first);
    EXPECT_FLOAT_EQ (pack->getValue (3), 0.25f);
}

TEST_F (DataSlotFixture, EditingALinkedProcessorObjectLeavesEmbeddedDataAlone)
{
    auto* n = addNode();
    auto slot = n->sliders.getDataTree();
    slot.setProperty ("Index", 0, nullptr);

    auto* processorPack = dynamic_cast<orvo::SliderPackData*> (holder.getComplexDataObject (DataType::SliderPack, 0));
    ASSERT_NE (processorPack, nullptr);
    processorPack->setValue (1, 0.5f, juce::sendNotificationSync);

    EXPECT_EQ (slot["EmbeddedData"].toString(), "-1");
}

TEST_F (DataSlotFixture, SecondSlotOfANodeWithOneStoredTableAddsExactlyOneChild)
{
    auto tree = makeNode ("test.data", "data");
    juce::ValueTree complexData ("ComplexData"), tables ("Tables"), table ("Table");
    table.setProperty ("Index", -1, nullptr);
    table.setProperty ("EmbeddedData", -1, nullptr);
    tables.addChild (table, -1, nullptr);
    complexData.addChild (tables, -1, nullptr);
    tree.addChild (complexData, -1, nullptr);

    auto* n = addNode (tree, 1);
    EXPECT_EQ (tables.getNumChildren(), 2);
    EXPECT_EQ (n->table.getDataTree(), tables.getChild (1));
    EXPECT_EQ (n->lastTable.index, 1);
}

TEST_F (DataSlotFixture, EmbeddedSliderPackStartsWithSixteenSlidersAndFollowsNumParameters)
{
    auto* n = addNode();
    auto* pack = dynamic_cast<orvo::SliderPackData*> (n->sliders.getInternalData());
    EXPECT_EQ (pack->getNumSliders(), 16);

    n->sliders.getDataTree().setProperty ("NumParameters", 8, nullptr);
    EXPECT_EQ (pack->getNumSliders(), 8);
}

TEST_F (DataSlotFixture, StoredEmbeddedDataLoadsIntoTheEmbeddedObject)
{
    orvo::SliderPackData source;
    source.setNumSliders (4);
    source.setValue (2, 0.5f, juce::dontSendNotification);

    auto* n = addNode();
    n->sliders.getDataTree().setProperty ("EmbeddedData", source.toBase64String(), nullptr);

    auto* pack = dynamic_cast<orvo::SliderPackData*> (n->sliders.getInternalData());
    EXPECT_EQ (pack->getNumSliders(), 4);
    EXPECT_FLOAT_EQ (pack->getValue (2), 0.5f);
}

namespace
{
/** A node with one audio-file slot. */
class AudioNode  : public NodeBase,
                   public data::base
{
public:
    AudioNode (DspNetwork* n, const juce::ValueTree& d) : NodeBase (n, d), file (*this, 0) {}
    void setExternalData (DataType, orvo::ComplexDataUIBase* o, int) override   { last = o; }

    orvo::ComplexDataUIBase* last = nullptr;
    data::dynamic::audiofile file;
};
} // namespace

TEST_F (DataSlotFixture, AudioFileRangeFollowsMinAndMaxValueUnlessTheRangeIsEmpty)
{
    auto tree = makeNode ("test.audio", "audio");
    auto* n = new AudioNode (network, tree);
    network->nodes.add (n);
    n->file.initialise (n);

    auto* buffer = dynamic_cast<orvo::MultiChannelAudioBuffer*> (n->file.getInternalData());
    ASSERT_NE (buffer, nullptr);
    EXPECT_EQ (n->last, buffer);

    juce::AudioSampleBuffer audio (1, 1000);
    audio.clear();
    buffer->loadBuffer (audio, 44100.0, {});
    ASSERT_EQ (buffer->getCurrentRange(), juce::Range<int> (0, 1000));

    auto slot = n->file.getDataTree();
    EXPECT_EQ (slot.getType().toString(), "AudioFile");

    // the loaded buffer's range is written into the slot tree
    EXPECT_EQ ((int) slot["MinValue"], 0);
    EXPECT_EQ ((int) slot["MaxValue"], 1000);

    struct Case { int min; int max; juce::Range<int> expected; };

    for (auto c : { Case { 100, 500, { 100, 500 } }, Case { 100, 50, { 100, 500 } }, Case { 300, 300, { 100, 500 } }, Case { 0, 1000, { 0, 1000 } } })
    {
        slot.setProperty ("MinValue", c.min, nullptr);
        slot.setProperty ("MaxValue", c.max, nullptr);
        EXPECT_EQ (buffer->getCurrentRange(), c.expected) << c.min << ".." << c.max;
    }
}

TEST_F (ForcedUpdateSlotFixture, ReBindingOneSlotRebuildsTheOtherSlotsOfItsTypeThatUseTheProcessorsObject)
{
    auto* source = addNode (makeNode ("test.data", "source"));
    auto* linked = addNode (makeNode ("test.data", "linked"));
    auto* embedded = addNode (makeNode ("test.data", "embedded"));

    EXPECT_EQ (holder.getNumForcedUpdateListeners(), 6);

    source->table.getDataTree().setProperty ("Index", 0, nullptr);
    linked->table.getDataTree().setProperty ("Index", 0, nullptr);

    struct Counts { int linkedTables, linkedSliders, embeddedTables, sourceTables; };
    const auto counts = [&] { return Counts { linked->tableHandovers, linked->sliderPackHandovers,
                                              embedded->tableHandovers, source->tableHandovers }; };

    // each change of the source's slot tree: the linked table takes the processor's object
    // again; the embedded slot, the other type and the source itself are left alone
    for (auto change : { 0, 1 })
    {
        const auto before = counts();

        if (change == 0)
            source->table.getDataTree().setProperty ("EmbeddedData", "", nullptr);
        else
            source->table.getDataTree().setProperty ("Index", -1, nullptr);

        const auto after = counts();
        EXPECT_EQ (after.linkedTables, before.linkedTables + 1) << change;
        EXPECT_EQ (linked->lastTable.object, holder.getComplexDataObject (DataType::Table, 0)) << change;
        EXPECT_TRUE (linked->lastTable.underWriteLock) << change;
        EXPECT_EQ (after.linkedSliders, before.linkedSliders) << change;
        EXPECT_EQ (after.embeddedTables, before.embeddedTables) << change;
        EXPECT_EQ (after.sourceTables, before.sourceTables + change) << change;
    }
}

TEST (ForcedUpdateSlot, AForcedRebuildTakesTheStoredIndexOfItsOwnTypeOnly)
{
    orvo::testing::TestMainController mc;
    DataHolder holder { &mc };
    auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net")));

    auto tree = makeNode ("test.data", "data");
    auto* n = new DataNode (network, tree);
    network->nodes.add (n);
    dynamic_cast<NodeContainer*> (network->getRootNode())->getNodeTree().addChild (tree, -1, nullptr);
    n->table.initialise (n);

    // with "Index" -1 the slot keeps its embedded object
    const auto before = n->tableHandovers;
    n->table.forceRebuild (DataType::Table, 0);
    EXPECT_EQ (n->tableHandovers, before);

    n->table.getDataTree().setProperty ("Index", 0, nullptr);   // one handover of its own
    n->table.forceRebuild (DataType::SliderPack, 0);
    EXPECT_EQ (n->tableHandovers, before + 1);
    n->table.forceRebuild (DataType::Table, 3);
    EXPECT_EQ (n->tableHandovers, before + 2);
}

// A node that owns its slots destroys them on the message thread while the loading thread sends
// forced updates: a slot must stop hearing them before any of its parts go, not only when its
// base part goes (the embedded object and the slot's own listeners are gone by then).
TEST_F (ForcedUpdateSlotFixture, SlotsOwnedByANodeDestroyedWhileUpdatesAreSentConcurrency)
{
    std::atomic<bool> stop { false };

    std::thread sender ([&]
    {
        while (! stop.load())
        {
            holder.sendForceUpdateMessage (nullptr, DataType::Table, 0);
            holder.sendForceUpdateMessage (nullptr, DataType::SliderPack, 0);
        }
    });

    for (int i = 0; i < 200; ++i)
    {
        // an index the processor has no object at: every rebuild falls back to the embedded one
        auto tree = makeNode ("test.data", "data" + juce::String (i));
        juce::ValueTree complexData ("ComplexData");

        for (auto [list, slot] : { std::pair { "Tables", "Table" }, std::pair { "SliderPacks", "SliderPack" } })
        {
            juce::ValueTree l (list);
            l.appendChild (juce::ValueTree (slot, { { "Index", 5 }, { "EmbeddedData", -1 } }), nullptr);
            complexData.appendChild (l, nullptr);
        }

        tree.appendChild (complexData, nullptr);

        NodeBase::Ptr n (new DataNode (network, tree));
        auto* d = dynamic_cast<DataNode*> (n.get());
        d->table.initialise (d);
        d->sliders.initialise (d);

        // both slots have been rebuilt from the other thread at least once
        const auto before = d->allHandovers.load();

        while (d->allHandovers.load() < before + 2)
            std::this_thread::yield();

        n = nullptr;
    }

    stop = true;
    sender.join();

    EXPECT_EQ (holder.getNumForcedUpdateListeners(), 0);
}

// A slot bound again to a node of another processor must stop hearing the first processor: its
// forced updates would rebuild the slot from the wrong holder, and it would still reach the slot
// while it is being destroyed, since only the second processor is left on the way out.
TEST_F (ForcedUpdateSlotFixture, BindingAgainToAnotherProcessorLeavesTheFirstOnesForcedUpdates)
{
    auto* n = addNode();
    EXPECT_EQ (holder.getNumForcedUpdateListeners(), 2);

    ForcedUpdateDataHolder otherHolder { &mc };
    auto* otherNetwork = otherHolder.getOrCreate (makeNetwork ("other", makeNode ("container.chain", "other")));
    auto tree = makeNode ("test.data", "moved");
    auto* other = new DataNode (otherNetwork, tree);
    otherNetwork->nodes.add (other);
    dynamic_cast<NodeContainer*> (otherNetwork->getRootNode())->getNodeTree().addChild (tree, -1, nullptr);

    n->table.initialise (other);

    EXPECT_EQ (holder.getNumForcedUpdateListeners(), 1);
    EXPECT_EQ (otherHolder.getNumForcedUpdateListeners(), 1);
}

// The message thread changes a slot's "Index" while the loading thread's forced updates rebuild
// the same slot: both choose and hand over the object in use.
TEST_F (ForcedUpdateSlotFixture, IndexChangedWhileUpdatesAreSentConcurrency)
{
    auto* n = addNode();
    n->table.getDataTree().setProperty ("Index", 0, nullptr);
    std::atomic<bool> stop { false };

    std::thread sender ([&]
    {
        while (! stop.load())
            holder.sendForceUpdateMessage (nullptr, DataType::Table, 0);
    });

    for (int i = 0; i < 2000; ++i)
        n->table.getDataTree().setProperty ("Index", (i % 2) == 0 ? -1 : 0, nullptr);

    stop = true;
    sender.join();

    n->table.getDataTree().setProperty ("Index", 0, nullptr);
    EXPECT_EQ (n->table.getCurrentlyUsedData(), holder.getComplexDataObject (DataType::Table, 0));
}

// A slot whose "Index" has no processor object uses its embedded pack. Editing the pack holds
// the pack's listener lock while the slot writes "EmbeddedData" and tells the processor (its
// listener lock); a forced rebuild holds the processor's lock while the slot re-registers with
// the pack. On two threads at once the two orders wait for each other.
TEST_F (ForcedUpdateSlotFixture, EditingAnEmbeddedObjectAndAForcedRebuildTakeTheLocksInOneOrderConcurrency)
{
    auto* n = addNode();
    n->sliders.getDataTree().setProperty ("Index", 5, nullptr);
    auto* pack = dynamic_cast<orvo::SliderPackData*> (n->sliders.getCurrentlyUsedData());
    ASSERT_EQ (pack, n->sliders.getInternalData());

    std::thread sender ([&] { holder.sendForceUpdateMessage (nullptr, DataType::SliderPack, 5); });
    sender.join();

    pack->setValue (0, 0.5f, juce::sendNotificationSync, false);
    EXPECT_EQ (n->sliders.getCurrentlyUsedData(), pack);
}

// A data notification comes while its data's listener lock is held, so it must not wait for a
// slot that another thread holds (that thread may want the same lock). Its refresh is not lost
// either: the thread that holds the slot does it before it lets go.
TEST_F (ForcedUpdateSlotFixture, ARefreshAskedForWhileAnotherThreadHoldsTheSlotNeitherWaitsNorIsLostConcurrency)
{
    auto* n = addNode();
    n->table.getDataTree().setProperty ("Index", 0, nullptr);

    // holds the slot in the middle of its switch, after the data's own lock was given back
    struct HoldingEditor  : public orvo::ComplexDataUIBase::SourceListener
    {
        void sourceHasChanged (orvo::ComplexDataUIBase*, orvo::ComplexDataUIBase*) override
        {
            entered = true;

            while (! released.load())
                std::this_thread::yield();
        }

        std::atomic<bool> entered { false }, released { false };
    };

    HoldingEditor editor;
    n->table.getSourceWatcher().addSourceListener (&editor);
    const auto before = n->allHandovers.load();

    std::thread switching ([&] { n->table.setIndex (-1, false); });

    while (! editor.entered.load())
        std::this_thread::yield();

    std::atomic<bool> returned { false };

    std::thread editing ([&]
    {
        n->table.getInternalData()->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, 0);
        returned = true;
    });

    const auto deadline = juce::Time::getMillisecondCounter() + 2000;

    while (! returned.load() && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    EXPECT_TRUE (returned.load()) << "the notification waited for the slot";

    editor.released = true;
    switching.join();
    editing.join();
    n->table.getSourceWatcher().removeSourceListener (&editor);

    EXPECT_EQ (n->table.getCurrentlyUsedData(), n->table.getInternalData());
    EXPECT_EQ (n->allHandovers.load(), before + 2) << "the switch's handover, then the refresh";
}

// Three threads at once: the loading thread sends forced updates, another edits the processor's
// table (its slots refresh from inside the data's notification), and the message thread moves
// slots between the processor's table and their embedded one while nodes with slots come and go.
// When all is quiet every slot has handed its node the object it uses.
TEST_F (ForcedUpdateSlotFixture, SlotsRebuiltRefreshedReboundAndDestroyedOnThreeThreadsConcurrency)
{
    auto* kept = addNode (makeNode ("test.data", "kept"));
    auto* linked = addNode (makeNode ("test.data", "linked"));
    linked->table.getDataTree().setProperty ("Index", 0, nullptr);
    auto* processorTable = holder.getComplexDataObject (DataType::Table, 0);
    ASSERT_NE (processorTable, nullptr);

    std::atomic<bool> stop { false };

    std::thread sender ([&]
    {
        while (! stop.load())
            holder.sendForceUpdateMessage (nullptr, DataType::Table, 0);
    });

    std::thread editor ([&]
    {
        while (! stop.load())
            processorTable->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, 0);
    });

    for (int i = 0; i < 100; ++i)
    {
        kept->table.getDataTree().setProperty ("Index", (i % 2) == 0 ? 0 : -1, nullptr);

        auto tree = makeNode ("test.data", "passing" + juce::String (i));
        NodeBase::Ptr passing (new DataNode (network, tree));
        auto* d = dynamic_cast<DataNode*> (passing.get());
        d->table.initialise (d);
        d->sliders.initialise (d);
        d->table.getDataTree().setProperty ("Index", 0, nullptr);

        // bound again to the same node, as a node moved in its network is
        linked->table.initialise (linked);
        passing = nullptr;
    }

    stop = true;
    sender.join();
    editor.join();

    kept->table.getDataTree().setProperty ("Index", 0, nullptr);

    for (auto* n : { kept, linked })
    {
        EXPECT_EQ (n->table.getCurrentlyUsedData(), processorTable);
        EXPECT_EQ (n->lastTable.object, processorTable);
        EXPECT_TRUE (n->lastTable.underWriteLock);
    }

    EXPECT_EQ (holder.getNumForcedUpdateListeners(), 4);
}

namespace
{
/** A processor with two tables, so that two slots can swap between them. */
class TwoTableHolder  : public nettest::TestNetworkHolder,
                        public orvo::ProcessorWithStaticExternalData
{
public:
    explicit TwoTableHolder (orvo::MainController* mc) : orvo::ProcessorWithStaticExternalData (mc, 2, 1, 0, 0) {}
};

using TwoTableSlotFixture = DataSlotFixtureBase<TwoTableHolder>;
} // namespace

// One slot switches from the first table to the second while another switches the other way, on
// two threads. Each holds the object it leaves and the one it takes for writing: taken in the
// order "previous, then new", the two switches take the same two locks in both orders.
TEST_F (TwoTableSlotFixture, TwoSlotsSwappingBetweenTheSameTwoObjectsOnTwoThreadsDoNotDeadlockConcurrency)
{
    auto* a = addNode (makeNode ("test.data", "a"));
    auto* b = addNode (makeNode ("test.data", "b"));

    struct Shared
    {
        std::atomic<bool> stop { false };
        std::atomic<int> finished { 0 };
    };

    // left alive when the threads hang, so that they reach nothing freed
    auto* s = new Shared();

    const auto swapping = [s] (DataNode* n, int first)
    {
        for (int i = 0; i < 20000 && ! s->stop.load(); ++i)
            n->table.setIndex ((i % 2) == 0 ? first : 1 - first, false);

        ++s->finished;
    };

    std::thread ta (swapping, a, 0);
    std::thread tb (swapping, b, 1);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    while (s->finished.load() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    const auto bothReturned = s->finished.load() == 2;
    EXPECT_TRUE (bothReturned);

    if (! bothReturned)
    {
        // the fixture's nodes stay too: the hanging threads hold them
        ta.detach();
        tb.detach();
        std::quick_exit (1);
    }

    ta.join();
    tb.join();
    delete s;
}

namespace
{
/** A processor with two audio files of its own. */
class AudioFileHolder  : public nettest::TestNetworkHolder,
                         public orvo::ProcessorWithStaticExternalData
{
public:
    explicit AudioFileHolder (orvo::MainController* mc) : orvo::ProcessorWithStaticExternalData (mc, 0, 0, 2, 0) {}
};

using AudioFileSlotFixture = DataSlotFixtureBase<AudioFileHolder>;
} // namespace

// The loading thread tells the slot that the buffer in use changed while the message thread
// moves the slot between the processor's two files: the range written into the slot tree is
// read from the buffer in use under the slot's lock, without waiting for it (the switch holds
// the slot while it takes the buffers' listener locks).
TEST_F (AudioFileSlotFixture, RangeWrittenWhileTheSlotSwitchesFilesReadsTheBufferInUseConcurrency)
{
    auto tree = makeNode ("test.audio", "audio");
    auto* n = new AudioNode (network, tree);
    network->nodes.add (n);
    n->file.initialise (n);

    orvo::MultiChannelAudioBuffer* files[2];

    for (int i = 0; i < 2; ++i)
    {
        files[i] = dynamic_cast<orvo::MultiChannelAudioBuffer*> (holder.getComplexDataObject (DataType::AudioFile, i));
        ASSERT_NE (files[i], nullptr);
        juce::AudioSampleBuffer audio (1, 100 * (i + 1));
        audio.clear();
        files[i]->loadBuffer (audio, 44100.0, {});
    }

    n->file.setIndex (0, false);
    ASSERT_EQ (n->file.getCurrentlyUsedData(), files[0]);

    std::atomic<bool> stop { false };

    std::thread loading ([&]
    {
        while (! stop.load())
            for (auto* f : files)
                f->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, 0);
    });

    for (int i = 0; i < 500; ++i)
        n->file.setIndex (i % 2, false);

    stop = true;
    loading.join();

    n->file.setIndex (1, false);
    files[1]->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, 0);
    EXPECT_EQ (n->file.getCurrentlyUsedData(), files[1]);
    EXPECT_EQ ((int) n->file.getDataTree()["MaxValue"], 200);
}

// The loading thread tells an audio-file slot that its buffer changed while the message thread
// binds the slot again: whether the slot is bound is read there without the slot's lock.
TEST_F (AudioFileSlotFixture, ContentChangesSentWhileTheSlotIsBoundAgainConcurrency)
{
    auto tree = makeNode ("test.audio", "audio");
    auto* n = new AudioNode (network, tree);
    network->nodes.add (n);
    n->file.initialise (n);

    // the processor's file, stored as the slot's choice: binding again keeps it
    auto* file = dynamic_cast<orvo::MultiChannelAudioBuffer*> (holder.getComplexDataObject (DataType::AudioFile, 0));
    ASSERT_NE (file, nullptr);
    juce::AudioSampleBuffer audio (1, 300);
    audio.clear();
    file->loadBuffer (audio, 44100.0, {});
    n->file.getDataTree().setProperty ("Index", 0, nullptr);
    n->file.initialise (n);
    ASSERT_EQ (n->file.getCurrentlyUsedData(), file);

    std::atomic<bool> stop { false };

    std::thread loading ([&]
    {
        while (! stop.load())
            file->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, 0);
    });

    for (int i = 0; i < 100; ++i)
        n->file.initialise (n);

    stop = true;
    loading.join();

    file->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, 0);
    EXPECT_EQ (n->file.getCurrentlyUsedData(), file);
    EXPECT_EQ ((int) n->file.getDataTree()["MaxValue"], 300);
}

namespace
{
/** A node with one display-buffer slot that writes the buffer it is given, as display nodes do. */
class DisplayNode  : public NodeBase,
                     public data::base,
                     public data::display_buffer_base<1>
{
public:
    DisplayNode (DspNetwork* n, const juce::ValueTree& d) : NodeBase (n, d), buffer (*this, 0) {}

    void setExternalData (DataType t, orvo::ComplexDataUIBase* o, int index) override
    {
        data::display_buffer_base<1>::setExternalData (t, o, index);
    }

    /** The writer's kind of buffer: a plain one whose settings are its length and channels,
        at their defaults until the slot applies the stored ones.
    */
    void initialiseRingBuffer (orvo::SimpleRingBuffer::Ptr b) override
    {
        b->setPropertyObject (new orvo::SimpleRingBuffer::PropertyObject (this));
        b->setProperty ("BufferLength", 8192);
        b->setProperty ("NumChannels", 1);
    }

    data::dynamic::displaybuffer buffer;
};

TEST_F (DataSlotFixture, AStoredRingBufferSettingIsReadBackFromTheBuffer)
{
    // A node stored with a buffer of 4096 samples on two channels, not the defaults.
    auto tree = makeNode ("test.display", "display");
    juce::ValueTree slotTree ("DisplayBuffer");
    slotTree.setProperty ("Index", -1, nullptr);
    slotTree.setProperty ("EmbeddedData", -1, nullptr);
    slotTree.setProperty ("BufferLength", 4096, nullptr);
    slotTree.setProperty ("NumChannels", 2, nullptr);
    tree.getOrCreateChildWithName ("ComplexData", nullptr).getOrCreateChildWithName ("DisplayBuffers", nullptr).addChild (slotTree, -1, nullptr);

    auto* n = new DisplayNode (network, tree);
    network->nodes.add (n);
    dynamic_cast<NodeContainer*> (network->getRootNode())->getNodeTree().addChild (tree, -1, nullptr);

    auto* rb = dynamic_cast<orvo::SimpleRingBuffer*> (n->buffer.getInternalData());
    ASSERT_NE (rb, nullptr);
    ASSERT_NE (rb->getReadBuffer().getNumSamples(), 4096) << "the default must differ for the test to mean anything";

    n->buffer.initialise (n);
    ASSERT_EQ (n->buffer.getDisplayBuffer (0), rb);

    EXPECT_EQ ((int) rb->getProperty ("BufferLength"), 4096);
    EXPECT_EQ ((int) rb->getProperty ("NumChannels"), 2);
    EXPECT_EQ (rb->getReadBuffer().getNumSamples(), 4096);
    EXPECT_EQ (rb->getReadBuffer().getNumChannels(), 2);

    // and an edit of the stored setting reaches the buffer too
    n->getValueTree().getChildWithName ("ComplexData").getChildWithName ("DisplayBuffers").getChild (0).setProperty ("BufferLength", 1024, nullptr);
    EXPECT_EQ (rb->getReadBuffer().getNumSamples(), 1024);
}

TEST_F (DataSlotFixture, ASlotIsADataHolderOfOneObjectOfItsType)
{
    auto* n = addNode();
    kurn::ExternalDataHolder& holderView = n->table;
    data::pimpl::base& bindable = n->sliders;
    juce::ignoreUnused (bindable);

    EXPECT_EQ (holderView.getNumDataObjects (DataType::Table), 1);
    EXPECT_EQ (holderView.getNumDataObjects (DataType::SliderPack), 0);
    EXPECT_EQ (holderView.getTable (0), n->table.getCurrentlyUsedData());
    EXPECT_EQ (holderView.getSliderPack (0), nullptr);
    EXPECT_EQ (holderView.getData (DataType::Table, 0).obj, n->table.getCurrentlyUsedData());
}
} // namespace
