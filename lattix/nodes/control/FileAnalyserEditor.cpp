#include "lattix/nodes/control/FileAnalyserEditor.h"

namespace lattix::file_analysers
{

dynamic::editor::editor (orvo::PooledUIUpdater* updater)
    : orvo::PooledUIUpdater::SimpleTimer (updater, true),
      dragHandle (createModulationHandle (updater))
{
    addAndMakeVisible (modeSelector);

    if (dragHandle != nullptr)
        addAndMakeVisible (*dragHandle);

    setSize (defaultWidth, defaultHeight);
}

dynamic::editor::~editor()
{
    dragHandle.reset();
}

void dynamic::editor::timerCallback()
{
    if (! modeSelector.isInitialised())
        if (auto* source = findParameterSource())
            modeSelector.initModes (dynamic::getModes(), source);
}

void dynamic::editor::resized()
{
    auto b = getLocalBounds();
    modeSelector.setBounds (b.removeFromTop (juce::jmin (comboHeight, b.getHeight())));
    b.removeFromTop (juce::jmin (gap, b.getHeight()));

    if (dragHandle != nullptr)
        dragHandle->setBounds (b);
}

} // namespace lattix::file_analysers
