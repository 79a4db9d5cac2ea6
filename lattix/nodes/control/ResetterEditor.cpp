#include "lattix/nodes/control/ResetterEditor.h"

namespace lattix::control
{

resetter_editor::resetter_editor (resetter<>* node, orvo::PooledUIUpdater* updater)
    : orvo::PooledUIUpdater::SimpleTimer (updater, true),
      object (node),
      dragger (createModulationHandle (updater))
{
    addAndMakeVisible (*dragger);
    setSize (defaultWidth, defaultHeight);
}

void resetter_editor::timerCallback()
{
    auto* r = dynamic_cast<resetter<>*> (object.get());

    if (r == nullptr)
        return;

    const auto counter = r->getTriggerCount();
    const auto previous = alpha;

    alpha = counter == lastCounter ? juce::jmax (0.1f, alpha * 0.8f) : 0.7f;
    lastCounter = counter;

    if (alpha != previous)
        repaint();
}

void resetter_editor::resized()
{
    const auto b = getLocalBounds().toFloat();
    const auto side = juce::jmin (b.getWidth(), b.getHeight());
    area = b.withLeft (b.getRight() - side).withHeight (side).reduced (3.0f);
    dragger->setBounds (getLocalBounds());
}

void resetter_editor::paint (juce::Graphics& g)
{
    const auto c = findNodeColour (juce::Colours::transparentBlack);
    const auto colour = c.isTransparent() ? juce::Colours::white : c;

    g.setColour (colour.withAlpha (0.2f));
    g.drawEllipse (area.reduced (2.0f), 1.0f);
    g.setColour (colour.withAlpha (alpha));
    g.fillEllipse (area.reduced (6.0f));
}

} // namespace lattix::control
