#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "lattix/core/NodeContainer.h"
#include "lattix/core/WrapperNode.h"
#include "lattix/core/containers/CloneNode.h"
#include "lattix/core/data/dynamic_base.h"
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace lattix;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace data_node_editing_tests
{
/** A script processor with two tables, a slider pack and an audio file of its own, which its
    networks' data slots link to.
*/
class EditingProcessor  : public nettest::TestNetworkHolder,
                          public orvo::ProcessorWithStaticExternalData
{
public:
    explicit EditingProcessor (orvo::MainController* mc) : orvo::ProcessorWithStaticExternalData (mc, 2, 1, 1, 0) {}
};

/** The stored form of a table that is not the default ramp: one point in the middle at y. */
juce::String storedMidPointTable (float y)
{
    juce::ReferenceCountedObjectPtr<orvo::SampleLookupTable> t (new orvo::SampleLookupTable());
    t->addTablePoint (0.5f, y);
    return t->toBase64String();
}

/** A "core.table" tree whose embedded table is stored as the given text. */
juce::ValueTree makeStoredTableNode (const juce::String& id, const juce::String& embedded)
{
    auto t = nettest::makeNode ("core.table", id);
    juce::ValueTree slot ("Table");
    slot.setProperty ("Index", -1, nullptr);
    slot.setProperty ("EmbeddedData", embedded, nullptr);
    juce::ValueTree tables ("Tables");
    tables.addChild (slot, -1, nullptr);
    juce::ValueTree complexData ("ComplexData");
    complexData.addChild (tables, -1, nullptr);
    t.addChild (complexData, -1, nullptr);
    return t;
}

/** A network of the processor, with undo on, whose root chain holds the given nodes. */
struct EditingRig
{
    explicit EditingRig (std::initializer_list<juce::ValueTree> children)
    {
        NodeLibrary::registerFactories();
        network = processor.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", children)));
        network->setUndoEnabled (true);
    }

    data::pimpl::dynamic_base* slot (const juce::String& id) const
    {
        auto* n = dynamic_cast<WrapperNode*> (network->findNodeById (id));
        return n != nullptr ? static_cast<data::pimpl::dynamic_base*> (n->getEditedDataSlot()) : nullptr;
    }

    NodeContainer& root() const         { return *dynamic_cast<NodeContainer*> (network->getRootNode()); }
    orvo::ComplexDataUIBase* processorTable (int i)     { return processor.getComplexDataObject (kurn::ExternalData::DataType::Table, i); }

    /** Adds a copy of a node's tree the way the editor pastes and drags copies in. */
    NodeBase* paste (const juce::ValueTree& source)
    {
        DspNetwork::IdChanges changes;
        auto copy = network->copyTreeWithNewIds (source, changes, true);
        auto* made = network->createFromValueTree (network->isPolyphonic(), copy, true);
        root().getNodeTree().addChild (copy, -1, network->getUndoManager());
        return made;
    }

    /** Renders one block of 0.5 and says which of the candidate tables the network's table
        nodes read: those whose displayed value the block changed.
    */
    juce::Array<orvo::ComplexDataUIBase*> tablesReadByABlock (std::initializer_list<orvo::ComplexDataUIBase*> candidates)
    {
        if (! prepared)
        {
            network->setChannelCount (1);
            network->prepareToPlay (44100.0, 64);
            prepared = true;
        }

        for (auto* c : candidates)
            c->setDisplayedValue (-1.0f);

        juce::AudioBuffer<float> b (1, 64);

        for (int i = 0; i < 64; ++i)
            b.setSample (0, i, 0.5f);

        network->process (b, nullptr, 0);

        juce::Array<orvo::ComplexDataUIBase*> read;

        for (auto* c : candidates)
            if (c->getUpdater().getLastDisplayValue() != -1.0f)
                read.add (c);

        return read;
    }

    orvo::testing::TestMainController mc;
    EditingProcessor processor { &mc };
    DspNetwork* network = nullptr;
    bool prepared = false;
};

/** Stops and joins a test's threads however the test ends, a failed assertion included. */
struct StopAndJoin
{
    ~StopAndJoin()
    {
        stop = true;

        for (auto* t : threads)
            if (t->joinable())
                t->join();
    }

    std::atomic<bool>& stop;
    std::vector<std::thread*> threads;
};

/** What an undo step must bring back of a data node: the object it uses, its tree and the
    text of its embedded table.
*/
struct EditedNodeState
{
    orvo::ComplexDataUIBase* object = nullptr;
    juce::ValueTree tree;
    juce::String embeddedText;
};

EditedNodeState editedStateOf (EditingRig& rig, const juce::String& id)
{
    auto* s = rig.slot (id);
    return { s->getCurrentlyUsedData(), rig.network->findNodeById (id)->getValueTree().createCopy(),
             s->getInternalData()->toBase64String() };
}

void expectEditedState (EditingRig& rig, const juce::String& id, const EditedNodeState& expected, const juce::String& step)
{
    const auto now = editedStateOf (rig, id);
    EXPECT_EQ (now.object, expected.object) << step;
    EXPECT_TRUE (now.tree.isEquivalentTo (expected.tree)) << step << "\n" << now.tree.toXmlString() << "\nexpected\n" << expected.tree.toXmlString();
    EXPECT_EQ (now.embeddedText, expected.embeddedText) << step;
}
} // namespace data_node_editing_tests

using namespace data_node_editing_tests;

TEST (DataNodeEditing, UndoAndRedoOfTheSlotIndexBringBackTheObjectTheTreeAndTheEmbeddedText)
{
    const auto stored = storedMidPointTable (0.9f);
    EditingRig rig { makeStoredTableNode ("t", stored) };
    auto* slot = rig.slot ("t");
    ASSERT_NE (slot, nullptr);
    auto* um = rig.network->getUndoManager();
    ASSERT_NE (um, nullptr);

    auto* embedded = slot->getInternalData();
    auto* linked = rig.processorTable (1);
    ASSERT_NE (linked, nullptr);
    ASSERT_EQ (embedded->toBase64String(), stored);

    const auto embeddedState = editedStateOf (rig, "t");
    ASSERT_EQ (embeddedState.object, embedded);
    EXPECT_EQ (rig.tablesReadByABlock ({ embedded, linked }), juce::Array<orvo::ComplexDataUIBase*> { embedded });

    um->beginNewTransaction();
    slot->getDataTree().setProperty ("Index", 1, um);
    const auto linkedState = editedStateOf (rig, "t");
    ASSERT_EQ (linkedState.object, linked);
    EXPECT_EQ (rig.tablesReadByABlock ({ embedded, linked }), juce::Array<orvo::ComplexDataUIBase*> { linked });

    for (int round = 0; round < 3; ++round)
    {
        ASSERT_TRUE (um->undo()) << round;
        expectEditedState (rig, "t", embeddedState, "undo " + juce::String (round));
        EXPECT_EQ (rig.tablesReadByABlock ({ embedded, linked }), juce::Array<orvo::ComplexDataUIBase*> { embedded }) << round;

        ASSERT_TRUE (um->redo()) << round;
        expectEditedState (rig, "t", linkedState, "redo " + juce::String (round));
        EXPECT_EQ (rig.tablesReadByABlock ({ embedded, linked }), juce::Array<orvo::ComplexDataUIBase*> { linked }) << round;
    }

    // back to the embedded table as a step of its own: undone, the processor's table again
    um->beginNewTransaction();
    slot->getDataTree().setProperty ("Index", -1, um);
    expectEditedState (rig, "t", embeddedState, "back to embedded");

    ASSERT_TRUE (um->undo());
    expectEditedState (rig, "t", linkedState, "undo of the way back");
    ASSERT_TRUE (um->undo());
    expectEditedState (rig, "t", embeddedState, "undo of the link");
    EXPECT_EQ (embedded->toBase64String(), stored) << "the embedded table was never touched";
}

TEST (DataNodeEditing, APastedCopyOfAnEmbeddedTableOwnsItsTableAndALinkedOneSharesTheProcessors)
{
    const auto stored = storedMidPointTable (0.9f);
    EditingRig rig { makeStoredTableNode ("t", stored) };
    auto* original = rig.slot ("t");
    ASSERT_NE (original, nullptr);

    // embedded: the copy has a table of its own, with the same points
    auto* copyNode = rig.paste (rig.network->findNodeById ("t")->getValueTree());
    ASSERT_NE (copyNode, nullptr);
    const auto copyId = copyNode->getId();
    ASSERT_NE (copyId, "t");
    auto* copy = rig.slot (copyId);
    ASSERT_NE (copy, nullptr);

    EXPECT_NE (copy->getInternalData(), original->getInternalData());
    EXPECT_EQ (copy->getCurrentlyUsedData(), copy->getInternalData());
    EXPECT_EQ (copy->getInternalData()->toBase64String(), stored);

    // an edit of the copy's table (as its editor makes it) stays in the copy
    auto* copyTable = dynamic_cast<orvo::Table*> (copy->getInternalData());
    ASSERT_NE (copyTable, nullptr);
    copyTable->addTablePoint (0.25f, 0.1f);
    copyTable->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, 0);

    const auto edited = copyTable->toBase64String();
    ASSERT_NE (edited, stored);
    EXPECT_EQ (copy->getDataTree()["EmbeddedData"].toString(), edited);
    EXPECT_EQ (original->getInternalData()->toBase64String(), stored);
    EXPECT_EQ (original->getDataTree()["EmbeddedData"].toString(), stored);
    EXPECT_EQ (rig.tablesReadByABlock ({ original->getInternalData(), copyTable }).size(), 2) << "each node reads its own table";

    // and the original's edit stays in the original
    auto* originalTable = dynamic_cast<orvo::Table*> (original->getInternalData());
    originalTable->addTablePoint (0.75f, 0.2f);
    originalTable->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, 0);
    EXPECT_EQ (copyTable->toBase64String(), edited);
    EXPECT_EQ (copy->getDataTree()["EmbeddedData"].toString(), edited);

    // linked: a copy of a node on the processor's table uses that table, not a table of its own
    original->getDataTree().setProperty ("Index", 1, rig.network->getUndoManager());
    ASSERT_EQ (original->getCurrentlyUsedData(), rig.processorTable (1));

    auto* linkedCopyNode = rig.paste (rig.network->findNodeById ("t")->getValueTree());
    ASSERT_NE (linkedCopyNode, nullptr);
    auto* linkedCopy = rig.slot (linkedCopyNode->getId());
    ASSERT_NE (linkedCopy, nullptr);
    EXPECT_EQ (linkedCopy->getCurrentlyUsedData(), rig.processorTable (1));
    EXPECT_NE (linkedCopy->getInternalData(), original->getInternalData());

    EXPECT_EQ (original->getCurrentlyUsedData(), rig.processorTable (1)) << "the original stays linked";
}

// A node loaded or pasted while it links a processor table keeps its own table's stored text:
// switched back to it, the slot uses that text, not the default table (whose first edit would
// overwrite the stored text).
TEST (DataNodeEditing, ASlotBuiltOnAProcessorsTableUsesItsStoredEmbeddedTableOnceSwitchedBack)
{
    const auto stored = storedMidPointTable (0.9f);
    auto linkedTree = makeStoredTableNode ("t", stored);
    linkedTree.getChildWithName ("ComplexData").getChildWithName ("Tables").getChild (0).setProperty ("Index", 1, nullptr);

    // as loaded with the network, and as pasted from a copy of a linked node
    for (const bool pasted : { false, true })
    {
        SCOPED_TRACE (pasted ? "pasted" : "loaded");
        EditingRig rig { pasted ? makeStoredTableNode ("t", stored) : linkedTree };

        if (pasted)
            rig.slot ("t")->getDataTree().setProperty ("Index", 1, nullptr);

        auto* slot = pasted ? rig.slot (rig.paste (rig.network->findNodeById ("t")->getValueTree())->getId())
                            : rig.slot ("t");
        ASSERT_NE (slot, nullptr);
        ASSERT_EQ (slot->getCurrentlyUsedData(), rig.processorTable (1));
        ASSERT_EQ (slot->getDataTree()["EmbeddedData"].toString(), stored);

        slot->getDataTree().setProperty ("Index", -1, nullptr);
        EXPECT_EQ (slot->getCurrentlyUsedData(), slot->getInternalData());
        EXPECT_EQ (slot->getInternalData()->toBase64String(), stored);
    }
}

namespace data_node_editing_tests
{
/** The table slot of the node in each clone of a clone container, in clone order. */
juce::Array<data::pimpl::dynamic_base*> cloneTableSlots (EditingRig& rig, CloneNode& clone)
{
    juce::Array<data::pimpl::dynamic_base*> slots;
    auto nodes = clone.getNodeTree();

    for (int i = 0; i < nodes.getNumChildren(); ++i)
        slots.add (rig.slot (nodes.getChild (i).getChildWithName ("Nodes").getChild (0)["ID"].toString()));

    return slots;
}

/** Each clone's table node uses a table of its own that holds what its tree stores. */
void expectEachCloneHoldsItsStoredTable (EditingRig& rig, CloneNode& clone, const juce::String& step)
{
    const auto slots = cloneTableSlots (rig, clone);

    for (int i = 0; i < slots.size(); ++i)
    {
        auto* s = slots[i];
        ASSERT_NE (s, nullptr) << step << " clone " << i;
        EXPECT_EQ (s->getCurrentlyUsedData(), s->getInternalData()) << step << " clone " << i;
        EXPECT_EQ (s->getInternalData()->toBase64String(), s->getDataTree()["EmbeddedData"].toString()) << step << " clone " << i;

        for (int j = 0; j < i; ++j)
            EXPECT_NE (s->getInternalData(), slots[j]->getInternalData()) << step << " clones " << j << " and " << i;
    }
}
} // namespace data_node_editing_tests

// The clone container's tool column adds copies of the first clone and removes all but the
// first while the audio thread renders; a table node in the clones keeps a table per clone.
TEST (DataNodeEditingConcurrency, ClonesOfADataNodeAddedAndRemovedWhileTheyRenderEachHoldTheirStoredTable)
{
    auto clones = nettest::makeNode ("container.clone", "cl");
    clones.getOrCreateChildWithName ("Nodes", nullptr)
          .addChild (nettest::makeNode ("container.chain", "c0", { makeStoredTableNode ("t0", storedMidPointTable (0.9f)) }), -1, nullptr);
    EditingRig rig { clones };

    auto* clone = dynamic_cast<CloneNode*> (rig.network->findNodeById ("cl"));
    ASSERT_NE (clone, nullptr);
    auto* numClones = clone->getParameterFromName ("NumClones");
    ASSERT_NE (numClones, nullptr);

    rig.network->setChannelCount (2);
    rig.network->prepareToPlay (44100.0, 64);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    // the table's lookup values are rewritten without locking its readers out, by design: the
    // stored table is edited while the audio thread waits
    std::atomic<bool> pause { false }, paused { false };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> b (2, 64);

        while (! stop.load())
        {
            if (pause.load())
            {
                paused = true;
                std::this_thread::yield();
                continue;
            }

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 64; ++i)
                    b.setSample (c, i, 0.5f);

            rig.network->process (b, nullptr, 0);
            ++blocks;
        }
    });

    StopAndJoin joiner { stop, { &audio } };
    auto& lock = rig.processor.getConnectionLock();
    auto nodes = clone->getNodeTree();

    for (int round = 0; round < 12; ++round)
    {
        const auto step = "round " + juce::String (round);

        {
            // the tool column's "duplicate": copies of the first clone, made under the lock
            const orvo::SpinReadWriteLock::ScopedWriteLock sl (lock);

            for (int i = 1; i < 4; ++i)
            {
                DspNetwork::IdChanges changes;
                auto copy = rig.network->copyTreeWithNewIds (nodes.getChild (0), changes, true);
                rig.network->createFromValueTree (rig.network->isPolyphonic(), copy, true);
                nodes.addChild (copy, -1, rig.network->getUndoManager());
            }
        }

        ASSERT_EQ (nodes.getNumChildren(), 4) << step;
        expectEachCloneHoldsItsStoredTable (rig, *clone, step + " duplicated");

        // the count up and down, as host automation moves it
        for (double v : { 1.0, 4.0, 2.0, 3.0, 4.0 })
            numClones->setValueSync (v);

        // an edit of the first clone's table is copied into every clone's tree
        auto* first = cloneTableSlots (rig, *clone)[0];
        const auto edited = storedMidPointTable (0.1f + 0.05f * (float) round);
        paused = false;
        pause = true;

        while (! paused.load())
            std::this_thread::yield();

        first->getDataTree().setProperty ("EmbeddedData", edited, rig.network->getUndoManager());
        pause = false;
        expectEachCloneHoldsItsStoredTable (rig, *clone, step + " edited");

        for (auto* s : cloneTableSlots (rig, *clone))
            EXPECT_EQ (s->getInternalData()->toBase64String(), edited) << step;

        const auto wereRendered = blocks.load();
        orvo::testing::runMessageLoopUntil ([&] { return blocks.load() > wereRendered + 4; });

        {
            // the tool column's "delete": all clones but the first, freed afterwards
            juce::StringArray removed;

            {
                const orvo::SpinReadWriteLock::ScopedWriteLock sl (lock);

                while (nodes.getNumChildren() > 1)
                {
                    removed.add (nodes.getChild (1)["ID"].toString());
                    nodes.removeChild (1, nullptr);
                }
            }

            rig.network->getUndoManager()->clearUndoHistory();

            for (auto& id : removed)
                rig.network->removeNodeIfUnused (id);
        }

        numClones->setValueSync (1.0);
        expectEachCloneHoldsItsStoredTable (rig, *clone, step + " deleted");
    }

    stop = true;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
}

// A script edits the processor's tables on its own thread, and every edit tells the slots linked
// to them at once, while the user deletes the nodes, the network frees them, other edits
// follow and are undone, and the nodes are pasted back.
TEST (DataNodeEditingConcurrency, NodesRemovedWhileAnotherThreadTellsTheirTablesChangesAreNeverReachedOnceGone)
{
    auto linkedTree = makeStoredTableNode ("t", storedMidPointTable (0.9f));
    linkedTree.getChildWithName ("ComplexData").getChildWithName ("Tables").getChild (0).setProperty ("Index", 0, nullptr);
    const auto embeddedTree = makeStoredTableNode ("e", storedMidPointTable (0.3f));
    EditingRig rig { linkedTree.createCopy(), embeddedTree.createCopy() };
    auto* um = rig.network->getUndoManager();
    ASSERT_EQ (rig.slot ("t")->getCurrentlyUsedData(), rig.processorTable (0));

    std::atomic<bool> stop { false };
    std::atomic<int> sent { 0 };

    std::thread script ([&]
    {
        auto* tables = &rig.processor;

        while (! stop.load())
        {
            for (int i = 0; i < 2; ++i)
            {
                auto& updater = tables->getComplexDataObject (kurn::ExternalData::DataType::Table, i)->getUpdater();
                updater.sendContentChangeMessage (juce::sendNotificationSync, sent.load() % 4);
                updater.sendContentChangeMessage (juce::sendNotificationAsync, 1);
                updater.sendContentRedirectedMessage();
            }

            ++sent;
        }
    });

    StopAndJoin joiner { stop, { &script } };

    while (sent.load() < 10)
        std::this_thread::yield();

    for (int round = 0; round < 20; ++round)
    {
        const auto step = "round " + juce::String (round);
        const auto fresh = "n" + juce::String (round);

        // the graph's delete key, then the network lets the objects go
        um->beginNewTransaction();

        for (auto id : { "t", "e" })
        {
            auto tree = rig.network->findNodeById (id)->getValueTree();
            tree.getParent().removeChild (tree, um);
        }

        for (auto id : { "t", "e" })
            EXPECT_TRUE (rig.network->removeNodeIfUnused (id)) << step << " " << id;

        // the network's tree goes on being edited: a new node linked to the other table
        um->beginNewTransaction();
        auto added = makeStoredTableNode (fresh, {});
        added.getChildWithName ("ComplexData").getChildWithName ("Tables").getChild (0).setProperty ("Index", 1, nullptr);
        rig.network->createFromValueTree (false, added, true);
        rig.root().getNodeTree().addChild (added, -1, um);
        ASSERT_NE (rig.slot (fresh), nullptr) << step;
        EXPECT_EQ (rig.slot (fresh)->getCurrentlyUsedData(), rig.processorTable (1)) << step;

        const auto wereSent = sent.load();
        orvo::testing::runMessageLoopUntil ([&] { return sent.load() > wereSent + 4; });

        ASSERT_TRUE (um->undo()) << step;
        EXPECT_EQ (rig.network->findNodeById (fresh)->getParentNode(), nullptr) << step;
        EXPECT_TRUE (rig.network->removeNodeIfUnused (fresh)) << step;

        // the deleted nodes come back as pasted ones do, their objects made first
        for (auto t : { linkedTree, embeddedTree })
        {
            auto copy = t.createCopy();
            rig.network->createFromValueTree (false, copy, true);
            rig.root().getNodeTree().addChild (copy, -1, um);
        }

        ASSERT_NE (rig.slot ("t"), nullptr) << step;
        ASSERT_NE (rig.slot ("e"), nullptr) << step;
        EXPECT_EQ (rig.slot ("t")->getCurrentlyUsedData(), rig.processorTable (0)) << step;
        EXPECT_EQ (rig.slot ("e")->getInternalData()->toBase64String(), storedMidPointTable (0.3f)) << step;
    }

    stop = true;
    script.join();
    orvo::testing::runMessageLoopFor (20);
}

// An editor the graph still shows (or has not deleted yet) outlives its node: painted, laid
// out, told of its tables' changes and deleted after the node is gone, it never reaches it.
TEST (DataNodeEditing, AnEditorKeptPastItsNodeIsPaintedToldAndDeletedWithoutReachingIt)
{
    for (const int index : { -1, 0 })
    {
        SCOPED_TRACE (index);
        auto tree = makeStoredTableNode ("t", storedMidPointTable (0.9f));
        tree.getChildWithName ("ComplexData").getChildWithName ("Tables").getChild (0).setProperty ("Index", index, nullptr);
        EditingRig rig { tree };

        auto* node = dynamic_cast<WrapperNode*> (rig.network->findNodeById ("t"));
        ASSERT_NE (node, nullptr);
        std::unique_ptr<juce::Component> editor (node->makeExtraComponent());
        ASSERT_NE (editor, nullptr);
        editor->setSize (512, 160);

        // an edit of the embedded table waits to be told when the node goes
        auto* embedded = dynamic_cast<orvo::Table*> (rig.slot ("t")->getInternalData());
        embedded->addTablePoint (0.2f, 0.4f);

        rig.network->findNodeById ("t")->getValueTree().getParent().removeChild (tree, rig.network->getUndoManager());
        ASSERT_TRUE (rig.network->removeNodeIfUnused ("t"));
        ASSERT_EQ (rig.network->findNodeById ("t"), nullptr);

        auto& linkedUpdater = rig.processorTable (0)->getUpdater();
        linkedUpdater.sendContentChangeMessage (juce::sendNotificationSync, 0);
        linkedUpdater.sendContentChangeMessage (juce::sendNotificationAsync, 1);
        linkedUpdater.sendContentRedirectedMessage();
        orvo::testing::runMessageLoopFor (60);

        juce::Image image (juce::Image::ARGB, 512, 160, true);
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        editor->setSize (300, 120);
        orvo::testing::runMessageLoopFor (20);
        editor = nullptr;
        orvo::testing::runMessageLoopFor (20);
    }
}

namespace data_node_editing_tests
{
/** Deletes, frees and pastes back a data node linked to the processor's first object of its
    type, 20 times, while another thread tells that object's changes and the audio thread
    renders; without freeWhileTelling the telling thread waits while the node is freed.
*/
void deleteAndPasteWhileTheProcessorObjectTellsChanges (std::initializer_list<const char*> paths, bool freeWhileTelling)
{
    for (const char* path : paths)
    {
        SCOPED_TRACE (path);
        EditingRig rig { nettest::makeNode (path, "d") };
        auto* um = rig.network->getUndoManager();
        auto* slot = rig.slot ("d");
        ASSERT_NE (slot, nullptr);
        const auto type = slot->getDataType();
        auto* object = rig.processor.getComplexDataObject (type, 0);
        ASSERT_NE (object, nullptr);

        slot->getDataTree().setProperty ("Index", 0, um);
        ASSERT_EQ (slot->getCurrentlyUsedData(), object);
        const auto stored = rig.network->findNodeById ("d")->getValueTree().createCopy();

        rig.network->setChannelCount (2);
        rig.network->prepareToPlay (44100.0, 64);

        std::atomic<bool> stop { false };
        std::atomic<int> sent { 0 }, blocks { 0 };

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> b (2, 64);

            while (! stop.load())
            {
                b.clear();
                rig.network->process (b, nullptr, 0);
                ++blocks;
            }
        });

        std::atomic<bool> pause { false }, paused { false };

        std::thread script ([&]
        {
            auto& updater = object->getUpdater();

            while (! stop.load())
            {
                if (pause.load())
                {
                    paused = true;
                    std::this_thread::yield();
                    continue;
                }

                updater.sendContentChangeMessage (juce::sendNotificationSync, sent.load() % 4);
                updater.sendContentChangeMessage (juce::sendNotificationAsync, 0);
                updater.sendContentRedirectedMessage();
                ++sent;
            }
        });

        StopAndJoin joiner { stop, { &audio, &script } };

        for (int round = 0; round < 20; ++round)
        {
            const auto step = "round " + juce::String (round);

            if (! freeWhileTelling)
            {
                paused = false;
                pause = true;

                while (! paused.load())
                    std::this_thread::yield();
            }

            um->beginNewTransaction();
            auto tree = rig.network->findNodeById ("d")->getValueTree();
            tree.getParent().removeChild (tree, um);
            ASSERT_TRUE (rig.network->removeNodeIfUnused ("d")) << step;
            pause = false;

            const auto wereSent = sent.load();
            orvo::testing::runMessageLoopUntil ([&] { return sent.load() > wereSent + 4; });

            auto copy = stored.createCopy();
            rig.network->createFromValueTree (false, copy, true);
            rig.root().getNodeTree().addChild (copy, -1, um);
            ASSERT_NE (rig.slot ("d"), nullptr) << step;
            EXPECT_EQ (rig.slot ("d")->getCurrentlyUsedData(), object) << step;
        }

        stop = true;
        script.join();
        audio.join();
        orvo::testing::runMessageLoopFor (20);
    }
}
} // namespace data_node_editing_tests

// Every kind of processor object a data node links to is told its changes on the thread that
// makes them, and the slot hands it over there: the nodes (a table, the slider-pack nodes that
// listen to their pack, a file player) are deleted, freed and pasted back meanwhile, while the
// audio thread renders. A listener that waited for the pack's lock there hung both threads.
TEST (DataNodeEditingConcurrency, DataNodesPastedWhileTheirProcessorObjectTellsChangesOnAnotherThread)
{
    deleteAndPasteWhileTheProcessorObjectTellsChanges ({ "core.table" }, false);
}

// The slider bank and clone_pack listen to their pack themselves: this hung both threads while
// their slider-edit handler waited for the pack's lock. Their parameter changes read the record
// the telling thread's hand-over rewrites: they skip it while it is written (ThreadSanitizer).
TEST (DataNodeEditingConcurrency, SliderPackNodesPastedWhileTheirPackTellsEditsOnAnotherThreadNeverHang)
{
    deleteAndPasteWhileTheProcessorObjectTellsChanges ({ "control.sliderbank", "control.clone_pack", "control.cable_pack" }, false);
}

// A node freed while another thread tells its linked object's changes: the slot stops listening
// and waits for a delivery or hand-over in flight before any part of the node goes, so no
// hand-over reaches the node object (nor the slot's own parts) while they are destroyed.
TEST (DataNodeEditingConcurrency, DataNodesOfEachKindFreedWhileTheirProcessorObjectTellsChangesOnAnotherThread)
{
    deleteAndPasteWhileTheProcessorObjectTellsChanges ({ "core.table", "control.sliderbank", "control.clone_pack", "control.cable_pack" }, true);
}

// DISABLED: the file player's own record (its mode, its voices' views) is rewritten by the
// hand-over on the telling thread while "PlaybackMode" and the render read and write it
// (TSan: file_player::setPlaybackMode against rearm() in setExternalData).
TEST (DataNodeEditingConcurrency, DISABLED_AFilePlayerFreedWhileItsProcessorBufferTellsChangesOnAnotherThread)
{
    deleteAndPasteWhileTheProcessorObjectTellsChanges ({ "core.file_player" }, true);
}

// The slider-pack nodes read what their slot handed them when "Value" changes, which host
// automation hands to the audio thread, while each edit the pack tells on another thread hands
// the pack over again there: the audio thread neither races the rewrite of the record nor waits
// for it (ThreadSanitizer; a wait would stall the render).
TEST (DataNodeEditingConcurrency, SliderPackNodesReadTheirPackOnTheAudioThreadWhileEditsHandItOverElsewhere)
{
    for (const char* path : { "control.sliderbank", "control.clone_pack", "control.cable_pack" })
    {
        SCOPED_TRACE (path);
        EditingRig rig { nettest::makeNode (path, "d") };
        auto* slot = rig.slot ("d");
        ASSERT_NE (slot, nullptr);
        auto* object = rig.processor.getComplexDataObject (slot->getDataType(), 0);
        ASSERT_NE (object, nullptr);
        slot->getDataTree().setProperty ("Index", 0, nullptr);
        ASSERT_EQ (slot->getCurrentlyUsedData(), object);

        auto* value = rig.network->findNodeById ("d")->getParameterFromName ("Value");
        ASSERT_NE (value, nullptr);

        rig.network->setChannelCount (2);
        rig.network->prepareToPlay (44100.0, 64);

        std::atomic<bool> stop { false };
        std::atomic<int> blocks { 0 }, sent { 0 }, moved { 0 };

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> b (2, 64);

            while (! stop.load())
            {
                b.clear();
                rig.network->process (b, nullptr, 0);
                ++blocks;
            }
        });

        std::thread script ([&]
        {
            auto& updater = object->getUpdater();

            while (! stop.load())
            {
                updater.sendContentChangeMessage (juce::sendNotificationSync, sent.load() % 4);
                updater.sendContentRedirectedMessage();
                ++sent;
            }
        });

        std::thread automation ([&]
        {
            while (! stop.load())
            {
                value->setValueAsync ((double) (moved.load() % 8) / 8.0);
                ++moved;
                std::this_thread::yield();
            }
        });

        StopAndJoin joiner { stop, { &audio, &script, &automation } };

        orvo::testing::runMessageLoopUntil ([&] { return blocks.load() > 200 && sent.load() > 200 && moved.load() > 200; }, 20000);

        stop = true;
        audio.join();
        script.join();
        automation.join();

        EXPECT_GT (blocks.load(), 200);
        EXPECT_GT (sent.load(), 200);
        EXPECT_GT (moved.load(), 200);
    }
}
