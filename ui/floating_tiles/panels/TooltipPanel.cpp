/*
 * Hosts a tooltip bar that fills its tile and takes its look from the tile's panel colours, which
 * get defaults in the constructor and reach the bar on restore.
 */
#include "ui/floating_tiles/panels/TooltipPanel.h"

namespace orvo
{

TooltipPanel::TooltipPanel (FloatingTile* parentTile)
    : FloatingTileContent (parentTile)
{
    setDefaultPanelColour (bgColour, juce::Colour (0xff383838));
    setDefaultPanelColour (itemColour1, juce::Colours::white.withAlpha (0.2f));
    setDefaultPanelColour (textColour, juce::Colours::white.withAlpha (0.8f));

    addAndMakeVisible (tooltipBar);
}

void TooltipPanel::restoreFromObject (const juce::var& object)
{
    // The base restore runs first so that the colour and font getters below see the restored
    // values.
    FloatingTileContent::restoreFromObject (object);

    tooltipBar.setColour (TooltipBar::backgroundColourId, getPanelColour (bgColour));
    tooltipBar.setColour (TooltipBar::iconColourId, getPanelColour (itemColour1));
    tooltipBar.setColour (TooltipBar::textColourId, getPanelColour (textColour));
    tooltipBar.setFont (getFont());
}

void TooltipPanel::resized()
{
    tooltipBar.setBounds (getLocalBounds());
}

} // namespace orvo
