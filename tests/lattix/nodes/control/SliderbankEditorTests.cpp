#include "lattix/core/WrapperNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/control/SliderbankEditor.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lattix;

TEST (SliderbankEditor, StacksTheSliderPackAboveTheOutputList)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { nettest::makeNode ("control.sliderbank", "n") })));
    auto* node = dynamic_cast<WrapperNode*> (network->findNodeById ("n"));
    ASSERT_NE (node, nullptr);

    std::unique_ptr<juce::Component> c (node->makeExtraComponent());
    auto* e = dynamic_cast<control::sliderbank_editor*> (c.get());
    ASSERT_NE (e, nullptr);

    // the slot editor shows the node's own pack, without a handle: the outputs are the sources
    auto& slot = e->getSlotEditor();
    ASSERT_NE (slot.getDataEditor(), nullptr);
    EXPECT_EQ (slot.getDragHandle(), nullptr);
    EXPECT_EQ (slot.getPosition(), juce::Point<int> (0, 0));

    auto& list = e->getOutputListEditor();
    EXPECT_EQ (list.getBounds(), juce::Rectangle<int> (0, slot.getHeight(), 256, 200));
    EXPECT_EQ (e->getHeight(), slot.getHeight() + 200);
    EXPECT_EQ (e->getWidth(), juce::jmax (256, slot.getWidth()));

    // a slot editor that changes its size moves the list with it
    slot.setSize (slot.getWidth(), slot.getHeight() + 30);
    EXPECT_EQ (list.getY(), slot.getHeight());
    EXPECT_EQ (e->getHeight(), slot.getHeight() + 200);
}
