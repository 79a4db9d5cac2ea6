#pragma once

#include "engine/main_controller/dialogs/TooltipBar.h"
#include "ui/floating_tiles/FloatingTileContent.h"

namespace orvo
{

/** The panel type "TooltipPanel": a bar that shows the tooltip of the component under the
    mouse, 30 pixels high in a column of tiles.
*/
class TooltipPanel  : public FloatingTileContent,
                      public juce::Component
{
public:
    ORVO_PANEL_TYPE_ID ("TooltipPanel")

    static constexpr int fixedHeight = 30;

    explicit TooltipPanel (FloatingTile* parentTile);

    bool showTitleByDefault() const override                   { return false; }
    int getFixedHeight() const override                        { return fixedHeight; }

    void restoreFromObject (const juce::var& object) override;
    void resized() override;

    TooltipBar& getTooltipBar() noexcept                       { return tooltipBar; }

private:
    TooltipBar tooltipBar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipPanel)
};

} // namespace orvo
