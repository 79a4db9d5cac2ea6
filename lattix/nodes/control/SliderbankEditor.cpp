#include "lattix/nodes/control/SliderbankEditor.h"

#include "lattix/nodes/control/SliderPackNodes.h"

namespace lattix::control
{

namespace
{
data::pimpl::dynamic_base* slotOf (sliderbank* n)
{
    return n != nullptr && n->dataProvider != nullptr ? n->dataProvider->getDataObject() : nullptr;
}
} // namespace

sliderbank_editor::sliderbank_editor (sliderbank* n, orvo::PooledUIUpdater* updater)
    : node (n),
      slotEditor (std::make_unique<data::ui::DataSlotEditor> (slotOf (n), updater, false)),
      outputList (createOutputListEditor (n != nullptr ? &n->getOutputs() : nullptr, updater))
{
    addAndMakeVisible (*slotEditor);
    addAndMakeVisible (*outputList);
    updateSize();
}

sliderbank_editor::~sliderbank_editor()
{
    outputList.reset();
    slotEditor.reset();
}

void sliderbank_editor::updateSize()
{
    setSize (editorWidth, editorHeight);
    resized();
}

void sliderbank_editor::resized()
{
    auto b = getLocalBounds();
    slotEditor->setBounds (b.removeFromTop (juce::jmin (b.getHeight(), packHeight)));
    outputList->setBounds (b);
}

void sliderbank_editor::childBoundsChanged (juce::Component* child)
{
    if (child == slotEditor.get())
        resized();
}

} // namespace lattix::control
