/*
 * Builds a network with a single control.sliderbank node, asks the node for its extra component
 * and checks the bounds of the parts inside it. The numbers pin the layout at the default size and
 * again after the editor shrinks below the height the pack wants.
 */
#include "lattix/core/WrapperNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/control/SliderbankEditor.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lattix;

TEST (SliderbankEditor, PutsTheSliderPackWithItsHandleInTheTop130PixelsAndTheOutputListBelow)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    NodeLibrary::registerFactories();
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { nettest::makeNode ("control.sliderbank", "n") })));
    auto* node = dynamic_cast<WrapperNode*> (network->findNodeById ("n"));
    ASSERT_NE (node, nullptr);

    // The test owns the component. It is declared after the holder, so it is destroyed before the
    // network it shows.
    std::unique_ptr<juce::Component> c (node->makeExtraComponent());
    auto* e = dynamic_cast<control::sliderbank_editor*> (c.get());
    ASSERT_NE (e, nullptr);

    // 256 x 200: the pack with the output's handle in the top 130 px, the output list below
    EXPECT_EQ (e->getBounds(), juce::Rectangle<int> (0, 0, 256, 200));
    auto& slot = e->getSlotEditor();
    ASSERT_NE (slot.getEditor(), nullptr);
    ASSERT_NE (slot.getDragger(), nullptr);
    EXPECT_EQ (slot.getBounds(), juce::Rectangle<int> (0, 0, 256, 130));
    // Relative to the slot: 30 px stay free on both sides (256 - 60 = 196), and the handle ends at
    // 128, 2 px above the slot's lower edge.
    EXPECT_EQ (slot.getDragger()->getBounds(), juce::Rectangle<int> (30, 104, 196, 24));
    EXPECT_EQ (slot.getEditor()->getBounds(), juce::Rectangle<int> (0, 3, 256, 89));

    auto& list = e->getOutputListEditor();
    EXPECT_EQ (list.getBounds(), juce::Rectangle<int> (0, 130, 256, 70));

    // a smaller editor gives the pack what there is and the list nothing
    e->setSize (256, 100);
    EXPECT_EQ (slot.getBounds(), juce::Rectangle<int> (0, 0, 256, 100));
    // The list's height stops at zero and does not turn negative.
    EXPECT_EQ (list.getBounds(), juce::Rectangle<int> (0, 100, 256, 0));
}
