/*
 * Paints a plain filler area and lets mouse clicks fall through it to whatever lies behind.
 */
#include "ui/floating_tiles/panels/SpacerPanel.h"

#include "ui/floating_tiles/FloatingTile.h"

namespace orvo
{

SpacerPanel::SpacerPanel (FloatingTile* parentTile)
    : FloatingTileContent (parentTile)
{
    setInterceptsMouseClicks (false, false);
}

void SpacerPanel::paint (juce::Graphics& g)
{
    g.setColour (getPanelColour (bgColour));
    g.fillRect (getParentContentBounds());
}

} // namespace orvo
