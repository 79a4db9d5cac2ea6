/*
 * Paints in two passes over the same bounds, the translucent gradient first and the one pixel
 * outline last, so that the fill does not tint the outline.
 */
#include "scripting/components/debug_views/DummyComponent.h"

namespace orvo
{
namespace ScriptingObjects
{

void DummyComponent::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.2f), b.getTopLeft(),
                                             juce::Colours::black.withAlpha (0.2f), b.getBottomRight(), false));
    g.fillRect (b);
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.drawRect (b, 1.0f);
}

} // namespace ScriptingObjects
} // namespace orvo
