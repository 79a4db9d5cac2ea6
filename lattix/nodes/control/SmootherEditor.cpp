/*
 * Builds the dynamic smoother's editor and drives it from a timer: each tick polls the smoother
 * through a weak reference, picks the dot's colour and repaints, while resized and getActivityArea
 * split the space below the mode box.
 */
#include "lattix/nodes/control/SmootherEditor.h"

namespace lattix::smoothers
{

dynamic_base::editor::editor (dynamic_base* s, orvo::PooledUIUpdater* updater)
    : orvo::PooledUIUpdater::SimpleTimer (updater, true),
      smoother (s),
      dragHandle (createModulationHandle (updater))
{
    addAndMakeVisible (modeSelector);

    if (dragHandle != nullptr)
        addAndMakeVisible (*dragHandle);

    setSize (defaultWidth, defaultHeight);
}

dynamic_base::editor::~editor()
{
    dragHandle.reset();
}

void dynamic_base::editor::timerCallback()
{
    // checkChanged clears the mark it returns, so a second caller would take changes away from
    // this dot.
    if (auto* s = smoother.get())
        activity = juce::Colour (s->checkChanged() ? activeColour : idleColour);

    // Tried again at each tick until a source is found, as the constructor runs before the editor
    // has a parent.
    if (! modeSelector.isInitialised())
        if (auto* source = findParameterSource())
            modeSelector.initModes (dynamic_base::getModes(), source);

    repaint();
}

void dynamic_base::editor::resized()
{
    auto b = getLocalBounds();
    modeSelector.setBounds (b.removeFromTop (juce::jmin (comboHeight, b.getHeight())));
    b.removeFromTop (juce::jmin (gap, b.getHeight()));

    if (dragHandle != nullptr)
        dragHandle->setBounds (b);
}

juce::Rectangle<float> dynamic_base::editor::getActivityArea() const
{
    auto b = getLocalBounds().toFloat();
    b.removeFromTop (juce::jmin ((float) (comboHeight + gap), b.getHeight()));
    // At 200 x 58, 24 px remain below the box and gap, giving a dot 14 px wide.
    const auto side = juce::jmin (b.getWidth(), b.getHeight());
    return b.removeFromRight (side).withHeight (side).reduced (5.0f);
}

void dynamic_base::editor::paint (juce::Graphics& g)
{
    g.setColour (activity.withAlpha (0.4f));
    g.fillEllipse (getActivityArea());
}

} // namespace lattix::smoothers
