#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/editors/DataEditorBase.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

using namespace lattix;

TEST (DataEditorBase, APropertyAddedInThePopupReachesTheBufferAsWellAsTheTree)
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
    auto* rb = slot->getDisplayBuffer (0);
    ASSERT_NE (rb, nullptr);
    ASSERT_FALSE (rb->getIdentifiers().contains ("Added"));

    // the first apply adds the name, the second edits it: the slot was bound without it
    for (auto value : { "yes", "no" })
    {
        auto edited = data::ui::pimpl::editor_base::createPropertyObject (*rb->getPropertyObject());
        edited.getDynamicObject()->setProperty ("Added", value);
        data::ui::pimpl::editor_base::applyProperties (*slot, edited);

        EXPECT_EQ (slot->getDataTree()["Added"].toString(), juce::String (value));
        EXPECT_EQ (rb->getPropertyObject()->getProperty ("Added").toString(), juce::String (value));
        EXPECT_EQ (data::ui::pimpl::editor_base::createPropertyObject (*rb->getPropertyObject())["Added"].toString(), juce::String (value))
            << "the next popup shows it";
    }
}
