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
#include <optional>
#include <thread>

using namespace lattix;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace data_node_editing_tests
{
/** A script processor with two tables of its own, which its networks' table slots link to. */
class TwoTableProcessor  : public nettest::TestNetworkHolder,
                        public orvo::ProcessorWithStaticExternalData
{
public:
    explicit TwoTableProcessor (orvo::MainController* mc) : orvo::ProcessorWithStaticExternalData (mc, 2, 0, 0, 0) {}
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
    TwoTableProcessor processor { &mc };
    DspNetwork* network = nullptr;
    bool prepared = false;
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

// DISABLED: a slot bound while "Index" links a processor table never loads its stored
// "EmbeddedData" (the slot's tree listener reads it only while the index is -1), so switching
// it back to -1 uses the default table and leaves the tree's text stale.
TEST (DataNodeEditing, DISABLED_ASlotBuiltOnAProcessorsTableUsesItsStoredEmbeddedTableOnceSwitchedBack)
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
