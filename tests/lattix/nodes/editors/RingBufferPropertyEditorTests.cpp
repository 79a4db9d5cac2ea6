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
    auto* slot = static_cast<data::pimpl::dynamic_base*> (node->getEditedDataSlot());
    ASSERT_NE (slot, nullptr);

    RingBufferPropertyEditor editor (slot);
    ASSERT_GT (editor.getNumItems(), 0) << "one item per property of the buffer";

    auto* item = editor.getItem (0);
    const auto before = slot->getDataTree()[item->id];
    auto* um = node->getUndoManager();
    ASSERT_NE (um, nullptr);
    um->beginNewTransaction();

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

    const auto choices = RingBufferPropertyEditor::getChoices (4096);
    EXPECT_EQ (choices[0], juce::String ("4096")) << "the current value first";
    EXPECT_TRUE (choices.contains ("2"));
    EXPECT_TRUE (choices.contains ("32768"));
    EXPECT_EQ (RingBufferPropertyEditor::getChoices ("Linear"), juce::StringArray ("Linear"));
}
