#include "lattix/nodes/control/FileAnalyserEditor.h"

namespace lattix::file_analysers
{

namespace
{
data::pimpl::dynamic_base* slotOf (mothernode* n)
{
    return n != nullptr && n->dataProvider != nullptr ? n->dataProvider->getDataObject() : nullptr;
}
} // namespace

dynamic::editor::editor (mothernode* n, orvo::PooledUIUpdater* updater)
    : orvo::PooledUIUpdater::SimpleTimer (updater, false),
      node (n),
      slotEditor (std::make_unique<data::ui::DataSlotEditor> (slotOf (n), updater, true))
{
    addAndMakeVisible (modeSelector);
    addAndMakeVisible (*slotEditor);
    setSize (defaultWidth, defaultHeight);
}

dynamic::editor::~editor()
{
    slotEditor.reset();
}

void dynamic::editor::timerCallback()
{
    if (! modeSelector.isInitialised())
        if (auto* source = findParameterSource())
            modeSelector.initModes (dynamic::getModes(), source);
}

void dynamic::editor::parentHierarchyChanged()
{
    timerCallback();
}

void dynamic::editor::resized()
{
    auto b = getLocalBounds();
    modeSelector.setBounds (b.removeFromTop (juce::jmin (comboHeight, b.getHeight())));
    slotEditor->setBounds (b);
}

} // namespace lattix::file_analysers
