#pragma once

#include "ui/floating_tiles/FloatingTileContent.h"

namespace orvo
{

/** The placeholder panel of a tile that has no panel yet, tinted at random so that empty
    tiles can be told apart; a click on it reaches its tile.
*/
class EmptyComponent  : public juce::Component,
                        public FloatingTileContent,
                        public juce::SettableTooltipClient
{
public:
    ORVO_PANEL_TYPE_ID ("Empty")

    // The panel's title, not the component's accessibility title.
    using FloatingTileContent::getTitle;
    using FloatingTileContent::setTitle;

    explicit EmptyComponent (FloatingTile* parentTile);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

    juce::Colour getTint() const noexcept                       { return colour; }

private:
    juce::Colour colour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmptyComponent)
};

} // namespace orvo
