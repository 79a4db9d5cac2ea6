/*
 * Builds two child editors from one bank, its data slot's and its output list's, and stacks them
 * on every resize.
 */
#include "lattix/nodes/control/SliderbankEditor.h"

#include "lattix/nodes/control/SliderPackNodes.h"

namespace lattix::control
{

namespace
{
data::pimpl::dynamic_base* slotOf (sliderbank<>* n)
{
    // Null without a node or a data provider, and passed on as such.
    return n != nullptr && n->dataProvider != nullptr ? n->dataProvider->getDataSlot() : nullptr;
}
} // namespace

sliderbank_editor::sliderbank_editor (sliderbank<>* n, orvo::PooledUIUpdater* updater)
    : node (n),
      slotEditor (std::make_unique<SlotEditor> (slotOf (n), updater)),
      outputList (createOutputListEditor (n != nullptr ? &n->getOutputs() : nullptr, updater))
{
    addAndMakeVisible (*slotEditor);
    addAndMakeVisible (*outputList);
    // Comes last: the size change calls resized() at once, which dereferences both children.
    setSize (defaultWidth, defaultHeight);
}

sliderbank_editor::~sliderbank_editor()
{
    outputList.reset();
    slotEditor.reset();
}

void sliderbank_editor::resized()
{
    auto b = getLocalBounds();
    // At 200 px the list keeps 70; at 130 or less it gets no height.
    slotEditor->setBounds (b.removeFromTop (juce::jmin (packHeight, b.getHeight())));
    outputList->setBounds (b);
}

} // namespace lattix::control
