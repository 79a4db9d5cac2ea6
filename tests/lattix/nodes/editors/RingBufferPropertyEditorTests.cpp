/*
 * Follows a setting of a display buffer from the editor's combo box into the slot's value tree and
 * on to the ring buffer, and back again through undo. The nodes are created by a network with undo
 * enabled, and the editor is built on the data slot of the created oscilloscope node. Both
 * directions are covered: settings stored in a tree apply while the node loads, and a choice in
 * the box applies to the buffer without reloading.
 */
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/editors/RingBufferPropertyEditor.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

using namespace lattix;
using lattix::data::ui::pimpl::RingBufferPropertyEditor;

TEST (RingBufferPropertyEditor, AChoiceIsWrittenIntoTheSlotTreeAndCanBeUndone)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate ("net");
    network->setUndoEnabled (true);

    auto* node = dynamic_cast<InterpretedNode*> (network->createFromValueTree (false, nettest::makeNode ("analyse.oscilloscope", "o"), true));
    ASSERT_NE (node, nullptr);
    // A static_cast keeps a null pointer null, so the assertion below still catches a node without
    // a slot.
    auto* slot = static_cast<data::pimpl::dynamic_base*> (node->getEditedDataSlot());
    ASSERT_NE (slot, nullptr);

    RingBufferPropertyEditor editor (slot);
    ASSERT_GT (editor.getNumItems(), 0) << "one item per property of the buffer";

    auto* item = editor.getItem (0);
    const auto before = slot->getDataTree()[item->id];
    auto* um = node->getUndoManager();
    ASSERT_NE (um, nullptr);
    // Separates the edit from the creation of the node, so the undo below takes back the choice
    // alone.
    um->beginNewTransaction();

    // The entry is searched by its text because its position depends on the current value, which
    // the list puts first. The synchronous notification runs the listeners before the call
    // returns, so the tree can be checked straight away.
    for (int i = 0; i < item->box.getNumItems(); ++i)
        if (item->box.getItemText (i) == "2")
            item->box.setSelectedItemIndex (i, juce::sendNotificationSync);

    EXPECT_EQ (slot->getDataTree()[item->id].toString(), juce::String ("2"));

    um->undo();
    EXPECT_EQ (slot->getDataTree()[item->id], before);
}

TEST (RingBufferPropertyEditor, AnItemWhoseSlotIsGoneWritesNothing)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    RingBufferPropertyEditor editor (nullptr);
    EXPECT_EQ (editor.getNumItems(), 0);

    // The choices come from a static method, so they can be checked without a slot.
    const auto choices = RingBufferPropertyEditor::getChoices (4096);
    EXPECT_EQ (choices[0], juce::String ("4096")) << "the current value first";
    EXPECT_TRUE (choices.contains ("2"));
    EXPECT_TRUE (choices.contains ("32768"));
    // A value that is not a number offers only itself, with no list of sizes.
    EXPECT_EQ (RingBufferPropertyEditor::getChoices ("Linear"), juce::StringArray ("Linear"));
}

namespace
{
// Makes an oscilloscope tree with the nesting ComplexData, DisplayBuffers, DisplayBuffer and the
// given length on the innermost tree. The null undo managers keep this setup out of any undo
// history.
juce::ValueTree scopeWithStoredLength (int length)
{
    auto t = nettest::makeNode ("analyse.oscilloscope", "o");
    juce::ValueTree slot ("DisplayBuffer");
    slot.setProperty ("Index", -1, nullptr);
    slot.setProperty ("EmbeddedData", -1, nullptr);
    slot.setProperty ("BufferLength", length, nullptr);
    juce::ValueTree list ("DisplayBuffers");
    list.addChild (slot, -1, nullptr);
    juce::ValueTree complexData ("ComplexData");
    complexData.addChild (list, -1, nullptr);
    t.addChild (complexData, -1, nullptr);
    return t;
}
} // namespace

TEST (RingBufferPropertyEditor, StoredAndEditedSettingsReachTheRingBuffer)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate ("net");
    network->setUndoEnabled (true);

    auto* node = dynamic_cast<InterpretedNode*> (network->createFromValueTree (false, scopeWithStoredLength (1024), true));
    ASSERT_NE (node, nullptr);
    auto* slot = static_cast<data::pimpl::dynamic_base*> (node->getEditedDataSlot());
    ASSERT_NE (slot, nullptr);
    auto* rb = slot->getDisplayBuffer (0);
    ASSERT_NE (rb, nullptr);
    EXPECT_EQ ((int) rb->getProperty ("BufferLength"), 1024) << "the stored length applies on load";
    // The property alone could change without the storage following, so the real sample count is
    // compared as well.
    EXPECT_EQ (rb->getReadBuffer().getNumSamples(), 1024);

    RingBufferPropertyEditor editor (slot);
    auto* item = editor.getItem ("NumChannels");
    ASSERT_NE (item, nullptr);
    auto* um = node->getUndoManager();
    // Without a new transaction the undo could also revert steps taken while the node was created.
    um->beginNewTransaction();

    for (int i = 0; i < item->box.getNumItems(); ++i)
        if (item->box.getItemText (i) == "2")
            item->box.setSelectedItemIndex (i, juce::sendNotificationSync);

    // No message loop runs between the choice and this line, so the buffer must be resized within
    // the synchronous notification.
    EXPECT_EQ (rb->getReadBuffer().getNumChannels(), 2) << "an edit applies at once";

    um->undo();
    // The undo changes the tree and not the combo box, so the buffer has to follow the tree
    // itself.
    EXPECT_EQ (rb->getReadBuffer().getNumChannels(), 1) << "and its undo as well";
}
