/*
 * Fills a tile without a panel with a faint random tint and hands mouse presses on to the tile.
 */
#include "ui/floating_tiles/panels/EmptyComponent.h"

#include "ui/floating_tiles/FloatingTile.h"

namespace orvo
{

EmptyComponent::EmptyComponent (FloatingTile* parentTile)
    : FloatingTileContent (parentTile)
{
    setTooltip ("Right click to create a Panel");
    setInterceptsMouseClicks (false, true);

    juce::Random random;
    // withAlpha() replaces the random top byte, so the tint is always faint.
    colour = juce::Colour ((juce::uint32) random.nextInt()).withAlpha (0.1f);
}

void EmptyComponent::paint (juce::Graphics& g)
{
    g.fillAll (colour);
}

void EmptyComponent::mouseDown (const juce::MouseEvent& e)
{
    if (auto* tile = getParentTile())
        tile->mouseDown (e.getEventRelativeTo (tile));
}

} // namespace orvo
