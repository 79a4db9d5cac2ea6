#include "lattix/editor/DefaultParameterNodeComponent.h"

namespace lattix
{

DefaultParameterNodeComponent::DefaultParameterNodeComponent (NodeBase* n)
    : NodeComponent (n)
{
    for (int i = 0; i < n->getNumParameters(); ++i)
        addAndMakeVisible (sliders.add (new ParameterSlider (n, i)));
}

int DefaultParameterNodeComponent::getNumColumns (int n) noexcept
{
    if (n == 6)  return 3;
    if (n == 7)  return 4;
    if (n % 5 == 0) return 5;
    if (n % 4 == 0) return 4;
    if (n % 3 == 0) return 3;
    if (n % 2 == 0) return 2;
    return n == 1 ? 1 : 5;
}

juce::Rectangle<int> DefaultParameterNodeComponent::getDefaultBounds (int n, juce::Point<int> topLeft) noexcept
{
    juce::Rectangle<int> r;

    if (n == 0)       r = { 276, 44 };
    else if (n == 6)  r = { 320, 186 };
    else if (n == 7)  r = { 420, 186 };
    else
    {
        const auto c = getNumColumns (n);
        r = { juce::jmin (n, c) * cellWidth + 20, ((n + c - 1) / c) * cellHeight + 34 };
    }

    return r.withPosition (topLeft);
}

void DefaultParameterNodeComponent::resized()
{
    NodeComponent::resized();

    const auto columns = juce::jmax (1, getNumColumns (sliders.size()));
    auto area = getLocalBounds().withTrimmedTop (headerHeight).reduced (10, 5);

    for (int i = 0; i < sliders.size(); ++i)
        sliders[i]->setBounds (area.getX() + (i % columns) * cellWidth, area.getY() + (i / columns) * cellHeight,
                               cellWidth, cellHeight - 4);
}

} // namespace lattix
