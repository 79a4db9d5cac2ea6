/*
 * Wraps the Lottie development view as a floating-tile panel: the constructor looks up the manager
 * through the parent tile, and registerPanelType() gives the registry a function that makes the
 * panel.
 */
#include "script_editor/RLottieFloatingTile.h"

#include "engine/main_controller/MainController.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/PanelTypeRegistry.h"

namespace orvo
{

namespace
{
    // A null tile or controller gives a null reference, which the view accepts and answers by
    // hiding its controls.
    juce::WeakReference<RLottieManager> getManagerOfTile (FloatingTile* parentTile)
    {
        if (parentTile != nullptr)
            if (auto* mc = parentTile->getMainController())
                return mc->getLottieManager();

        return {};
    }
}

RLottieFloatingTile::RLottieFloatingTile (FloatingTile* parentTile)
    : FloatingTileContent (parentTile),
      devComponent (getManagerOfTile (parentTile))
{
    addAndMakeVisible (devComponent);
}

RLottieFloatingTile::~RLottieFloatingTile() = default;

void RLottieFloatingTile::registerPanelType()
{
    PanelTypeRegistry::setExternalCreator (getStaticPanelTypeId(), [] (FloatingTile* parentTile) -> FloatingTileContent*
    {
        return new RLottieFloatingTile (parentTile);
    });
}

void RLottieFloatingTile::resized()
{
    devComponent.setBounds (getLocalBounds());
}

} // namespace orvo
