/*
 * Draws two bars that show which input is being sent, under a drag handle for the output. Each
 * timer tick repaints, and paint asks the node for its state afresh, so no copy of the choice is
 * kept here. The node is held weakly and checked before use.
 */
#include "lattix/nodes/control/InputToggleEditor.h"

namespace lattix::control
{

input_toggle_editor::input_toggle_editor (input_toggle_base* node, orvo::PooledUIUpdater* updater)
    : orvo::PooledUIUpdater::SimpleTimer (updater, true),
      object (node),
      dragger (createModulationHandle (updater))
{
    addAndMakeVisible (*dragger);
    // Must follow the creation of the handle, since it triggers resized(), which dereferences
    // dragger.
    setSize (defaultWidth, defaultHeight);
}

void input_toggle_editor::resized()
{
    auto b = getLocalBounds();
    b.removeFromTop (10);
    dragger->setBounds (b.removeFromTop (24));
}

juce::Rectangle<float> input_toggle_editor::getBarArea (int index) const
{
    const auto b = getLocalBounds().toFloat();
    const auto h = juce::jmin (b.getHeight(), 25.0f);
    // At 300 x 59 the strip runs from y 44 to 49. Its left third stays empty, so the bars span x
    // 103 to 197 and 203 to 297 after the 3 pixel inset.
    auto strip = b.withTop (b.getBottom() - h).translated (0.0f, 10.0f).withHeight (h - 20.0f);

    const auto third = strip.getWidth() / 3.0f;
    strip.removeFromLeft (third);
    auto bar = index == 0 ? strip.removeFromLeft (third) : strip.withTrimmedLeft (third);
    return bar.reduced (3.0f, 0.0f);
}

juce::Colour input_toggle_editor::getBarColour() const
{
    const auto c = findNodeColour (juce::Colours::transparentBlack);
    return c.isTransparent() ? juce::Colour (0xffadadad) : c;
}

void input_toggle_editor::paint (juce::Graphics& g)
{
    const auto on = object != nullptr && object->isFirstInputActive();
    const auto colour = getBarColour();

    for (int i = 0; i < 2; ++i)
    {
        const auto bar = getBarArea (i);
        // True for exactly one bar: the first when on is true, the second when it is false.
        const auto lit = (i == 0) == on;
        g.setColour (colour.withAlpha (lit ? 1.0f : 0.2f));
        g.fillRoundedRectangle (bar, bar.getHeight() / 2.0f);
    }
}

} // namespace lattix::control
