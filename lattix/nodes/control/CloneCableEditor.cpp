#include "lattix/nodes/control/CloneCableEditor.h"

namespace lattix::duplilogic
{

dynamic::editor::editor (CloneCable* n, orvo::PooledUIUpdater* updater)
    : orvo::PooledUIUpdater::SimpleTimer (updater, true),
      node (n),
      dragHandle (createModulationHandle (updater))
{
    addAndMakeVisible (modeSelector);
    addAndMakeVisible (*dragHandle);
    setSize (defaultWidth, defaultHeight);
}

dynamic::editor::~editor()
{
    dragHandle.reset();
}

dynamic::editor::CloneCable* dynamic::editor::getNode() const
{
    return dynamic_cast<CloneCable*> (node.get());
}

void dynamic::editor::timerCallback()
{
    if (! modeSelector.isInitialised())
        if (auto* source = findParameterSource())
            modeSelector.initModes (getModeNames(), source);

    repaint();
}

void dynamic::editor::resized()
{
    auto b = getLocalBounds();
    modeSelector.setBounds (b.removeFromTop (comboHeight));
    dragHandle->setBounds (b.removeFromBottom (handleHeight));
}

juce::Rectangle<float> dynamic::editor::getGraphArea() const
{
    auto b = getLocalBounds();
    b.removeFromTop (comboHeight);
    b.removeFromBottom (handleHeight);
    return b.toFloat().reduced (5.0f);
}

juce::Rectangle<float> dynamic::editor::getMarkBounds (int i) const
{
    auto* n = getNode();

    if (n == nullptr || ! juce::isPositiveAndBelow (i, n->numClones))
        return {};

    const auto area = getGraphArea();
    const auto w = area.getWidth() / (float) n->numClones;
    const auto v = (float) n->logic.getValue (i, n->numClones, n->value, n->gamma);
    const auto y = area.getY() + juce::jlimit (0.0f, 1.0f, 1.0f - v) * area.getHeight();
    return { area.getX() + (float) i * w, y - 1.0f, w, 2.0f };
}

void dynamic::editor::paint (juce::Graphics& g)
{
    const auto area = getGraphArea();
    g.setColour (juce::Colours::white.withAlpha (0.02f));
    g.fillRect (area);

    auto* n = getNode();

    if (n == nullptr)
        return;

    const auto numClones = juce::jmax (1, n->numClones);
    const auto w = area.getWidth() / (float) numClones;

    g.setColour (juce::Colours::white.withAlpha (0.03f));

    for (int i = 1; i < numClones; ++i)
        g.fillRect (area.getX() + (float) i * w, area.getY(), 1.0f, area.getHeight());

    g.setColour (findNodeColour (juce::Colour (0xffdadada)));

    for (int i = 0; i < numClones; ++i)
        g.fillRect (getMarkBounds (i).reduced (1.0f, 0.0f));
}

} // namespace lattix::duplilogic
