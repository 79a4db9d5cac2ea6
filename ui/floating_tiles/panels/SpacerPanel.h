#pragma once

#include "ui/floating_tiles/FloatingTileContent.h"

namespace orvo
{

/** An empty area in the panel's background colour, and the panel that unknown type ids give. */
class SpacerPanel  : public FloatingTileContent,
                     public juce::Component
{
public:
    ORVO_PANEL_TYPE_ID ("Spacer")

    // The panel's title, not the component's accessibility title.
    using FloatingTileContent::getTitle;
    using FloatingTileContent::setTitle;

    explicit SpacerPanel (FloatingTile* parentTile);

    bool showTitleByDefault() const override                    { return false; }

    /** Fills the tile's content bounds (nothing while folded) with the background colour. */
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpacerPanel)
};

} // namespace orvo
