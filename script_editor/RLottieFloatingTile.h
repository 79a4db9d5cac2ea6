#pragma once

#include "script_editor/RLottieDevComponent.h"
#include "ui/floating_tiles/FloatingTileContent.h"

namespace orvo
{

/** The panel type "RLottieDevPanel": a floating-tile panel whose only child, filling it, is
    a Lottie development view on the Lottie manager of the tile's main controller (a tile
    without a controller gets a view without a manager, which shows only its background).

    The tiles cannot see this area, so the registry lists the type without a creator and
    registerPanelType() hands it this panel's creator.
*/
class RLottieFloatingTile  : public juce::Component,
                             public FloatingTileContent
{
public:
    ORVO_PANEL_TYPE_ID ("RLottieDevPanel")

    explicit RLottieFloatingTile (FloatingTile* parentTile);
    ~RLottieFloatingTile() override;

    /** Lets every tile's registry create this panel for its type id. Message thread; calling
        it again changes nothing.
    */
    static void registerPanelType();

    RLottieDevComponent& getDevComponent() noexcept     { return devComponent; }

    void resized() override;

private:
    RLottieDevComponent devComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RLottieFloatingTile)
};

} // namespace orvo
