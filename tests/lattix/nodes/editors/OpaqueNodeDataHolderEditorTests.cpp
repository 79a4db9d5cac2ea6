/*
 * Makes a real node for an object type, builds the opaque data editor from that node's holder and
 * compares the bounds of the child editors, one for each data slot. An even number of slots is
 * expected in pairs of 220 px columns, an odd number in one column, with an optional drag handle
 * underneath. In each test that uses the rig it is declared before the editor, so the network and
 * its node are still there when the editor is destroyed.
 */
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/editors/DataSlotEditor.h"
#include "lattix/nodes/editors/OpaqueNodeDataHolderEditor.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/lattix/core/support/TestOpaqueObjects.h"

#include <gtest/gtest.h>

using namespace lattix;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace opaque_data_editor_tests
{
/** Two tables and an audio file: three slots. */
using ThreeSlotObject = nettest::DataObject;

/** Two tables only. */
struct TwoSlotObject  : public nettest::DataObject
{
    // Hides the inherited constant, so code that reads the count through the type sees no audio
    // file and the three slots become two.
    static constexpr int numAudioFiles = 0;
};

struct OpaqueEditorRig
{
    OpaqueEditorRig()
    {
        // The root has to be a container, because addNode casts it to NodeContainer before it
        // appends the new node's tree.
        network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
    }

    template <typename T>
    OpaqueNodeDataHolder* addNode (const juce::String& id)
    {
        auto tree = nettest::makeNode ("test.object", id);
        auto* n = dynamic_cast<InterpretedNode*> (InterpretedNode::createNode<T> (network, tree));
        // The node is created directly from its type and not by the network, so it is entered here
        // by hand, first in the network's node list and then in the root's tree.
        network->nodes.add (n);
        dynamic_cast<NodeContainer*> (network->getRootNode())->getNodeTree().addChild (tree, -1, nullptr);
        return n->getDataHolder();
    }

    // Declared first, so JUCE is initialised before the holder is built and shut down only after
    // the holder is gone.
    const juce::ScopedJuceInitialiser_GUI gui;
    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
};
} // namespace opaque_data_editor_tests

using namespace opaque_data_editor_tests;

TEST (OpaqueNodeDataHolderEditor, AnEvenNumberOfSlotsSitsInPairsSideBySide)
{
    OpaqueEditorRig rig;
    auto* holder = rig.addNode<TwoSlotObject> ("two");
    ASSERT_NE (holder, nullptr);
    ASSERT_EQ (holder->getNumSlots(), 2);

    OpaqueNodeDataHolder::Editor e (holder, nullptr, false);
    ASSERT_EQ (e.getNumEditors(), 2);
    // The height is read back and not fixed here, so the test depends only on positions and
    // widths, not on how tall a slot editor chooses to be.
    const auto h0 = e.getEditor (0)->getHeight();
    EXPECT_EQ (e.getEditor (0)->getBounds(), juce::Rectangle<int> (0, 0, 220, h0));
    EXPECT_EQ (e.getEditor (1)->getBounds(), juce::Rectangle<int> (220, 0, 220, e.getEditor (1)->getHeight()));
    EXPECT_EQ (e.getWidth(), 440);
    EXPECT_EQ (e.getHeight(), juce::jmax (h0, e.getEditor (1)->getHeight()));
    EXPECT_NE (dynamic_cast<data::ui::pimpl::editor_base*> (e.getEditor (1)), nullptr);

    // a new layout keeps the pairs where they are
    e.setSize (600, 300);
    // Halves of the 600 px would put the second editor at 300, so 220 shows that paired columns
    // don't stretch.
    EXPECT_EQ (e.getEditor (1)->getX(), 220);
}

TEST (OpaqueNodeDataHolderEditor, AnOddNumberOfSlotsStacksInOneColumnAboveTheHandle)
{
    OpaqueEditorRig rig;
    auto* holder = rig.addNode<ThreeSlotObject> ("three");
    ASSERT_NE (holder, nullptr);
    ASSERT_EQ (holder->getNumSlots(), 3);

    OpaqueNodeDataHolder::Editor e (holder, nullptr, true);
    ASSERT_EQ (e.getNumEditors(), 3);
    // Running sum of the heights above slot i, which is also where the next editor must start.
    auto y = 0, widest = 0;

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (e.getEditor (i)->getY(), y) << i;
        EXPECT_EQ (e.getEditor (i)->getX(), 0) << i;
        y += e.getEditor (i)->getHeight();
        widest = juce::jmax (widest, e.getEditor (i)->getWidth());
    }

    EXPECT_EQ (e.getWidth(), widest);
    ASSERT_NE (e.getDragHandle(), nullptr);
    // The handle lies 10 px below the last editor and is 28 px high, which gives the total of y +
    // 38 expected next.
    EXPECT_EQ (e.getDragHandle()->getBounds(), juce::Rectangle<int> (0, y + 10, widest, 28));
    EXPECT_EQ (e.getHeight(), y + 38);

    e.setSize (700, e.getHeight());
    EXPECT_EQ (e.getEditor (2)->getWidth(), 700) << "stacked editors take the full width";
}

TEST (OpaqueNodeDataHolderEditor, WithoutAHolderItIsEmpty)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    OpaqueNodeDataHolder::Editor e (nullptr, nullptr, false);
    EXPECT_EQ (e.getNumEditors(), 0);
    EXPECT_TRUE (e.getBounds().isEmpty());
}

TEST (OpaqueNodeDataHolderEditor, OnlyTheAudioFileEditorCarriesADragHandle)
{
    OpaqueEditorRig rig;
    auto* holder = rig.addNode<ThreeSlotObject> ("three");
    ASSERT_NE (holder, nullptr);

    OpaqueNodeDataHolder::Editor e (holder, nullptr, false);
    ASSERT_EQ (e.getNumEditors(), 3);
    int audioFiles = 0;

    for (int i = 0; i < e.getNumEditors(); ++i)
    {
        auto* slotEditor = dynamic_cast<data::ui::pimpl::editor_base*> (e.getEditor (i));
        ASSERT_NE (slotEditor, nullptr) << i;
        // Slot i and editor i are taken as a pair, so the editors must be created in slot order.
        const bool isAudioFile = holder->getSlot (i)->getDataType() == kurn::ExternalData::DataType::AudioFile;
        audioFiles += isAudioFile ? 1 : 0;

        auto* handle = slotEditor->getDragger();
        EXPECT_EQ (handle != nullptr, isAudioFile) << i;

        if (handle != nullptr)
        {
            EXPECT_TRUE (handle->isVisible()) << i;
            EXPECT_TRUE (slotEditor->getLocalBounds().contains (handle->getBounds())) << i;
            // The handle's top must lie in the lower half: in an editor 100 px high, 51 passes and
            // 50 does not.
            EXPECT_GT (handle->getY(), slotEditor->getHeight() / 2) << i << ": along the editor's bottom";
        }
    }

    // Proves that the loop met an audio slot, since otherwise the handle checks inside it would
    // never have run.
    EXPECT_EQ (audioFiles, 1);
}
