#include "scripting/processors/wrappers/FloatingTileWrapper.h"

#include "engine/main_controller/MainController.h"
#include "engine/processors/base/Processor.h"
#include "scripting/components/ScriptFloatingTile.h"
#include "scripting/processors/ScriptContentComponent.h"
#include "ui/floating_tiles/FloatingTile.h"

namespace orvo::ScriptCreatedComponentWrappers
{

namespace
{
    MainController* mainControllerOf (ScriptContentComponent* contentComponent)
    {
        auto* p = contentComponent != nullptr ? contentComponent->getProcessor() : nullptr;
        return p != nullptr ? p->getMainController() : nullptr;
    }

    void setLookAndFeelBelow (juce::Component& c, juce::LookAndFeel* laf)
    {
        c.setLookAndFeel (laf);

        for (auto* child : c.getChildren())
            setLookAndFeelBelow (*child, laf);
    }
}

FloatingTileWrapper::FloatingTileWrapper (ScriptContentComponent* contentComponent, ScriptFloatingTile* scriptTile, int index)
    : ScriptCreatedComponentWrapper (contentComponent, index)
{
    auto* tile = new FloatingTile (mainControllerOf (contentComponent), nullptr, {});
    realComponent.reset (tile);

    const auto name = scriptTile->getName().toString();
    tile->setComponentID (name);
    tile->setName (name);
    tile->setOpaque (false);

    tile->setContent (scriptTile->getContentData());
    tile->refreshRootLayout();

    addExtraMouseListeners();
    applyTileLookAndFeel();
}

FloatingTileWrapper::~FloatingTileWrapper()
{
    // The look-and-feel may sit on every component below the tile, not only on the tile.
    if (auto* tile = getTile())
        setLookAndFeelBelow (*tile, nullptr);
}

FloatingTile* FloatingTileWrapper::getTile() const
{
    return dynamic_cast<FloatingTile*> (realComponent.get());
}

FloatingTileWrapper::ScriptFloatingTile* FloatingTileWrapper::getScriptTile() const
{
    return dynamic_cast<ScriptFloatingTile*> (getScriptComponent());
}

//==============================================================================
void FloatingTileWrapper::onPropertyChange (int propertyIndex, const juce::var& newValue)
{
    ScriptCreatedComponentWrapper::onPropertyChange (propertyIndex, newValue);

    auto* tile = getTile();

    if (tile == nullptr || tile->getContent() == nullptr)
        return;

    const auto isColour = propertyIndex >= Properties::bgColour && propertyIndex <= Properties::textColour;
    const auto isTileSetting = propertyIndex == itemColour3Index || (propertyIndex >= contentTypeIndex && propertyIndex <= dataIndex);

    if (! isColour && ! isTileSetting)
        return;

    if (auto* st = getScriptTile())
        tile->setContent (st->getContentData());

    applyTileLookAndFeel();
}

void FloatingTileWrapper::onValueChange (const juce::var&)
{
    auto* st = getScriptTile();

    if (st == nullptr || ! (bool) st->getScriptObjectProperty (updateAfterInitIndex))
        return;

    reloadTile();
}

void FloatingTileWrapper::reloadTile()
{
    auto* tile = getTile();
    auto* st = getScriptTile();

    if (tile == nullptr || st == nullptr)
        return;

    tile->setContent (st->getContentData());
    tile->refreshRootLayout();
}

void FloatingTileWrapper::applyTileLookAndFeel()
{
    auto* tile = getTile();
    auto* st = getScriptTile();

    if (tile == nullptr || st == nullptr)
        return;

    auto* laf = getOwnLookAndFeel();

    if (laf == nullptr)
    {
        if (auto local = st->createLocalLookAndFeel (host, tile))
        {
            setOwnLookAndFeel (std::move (local));
            laf = getOwnLookAndFeel();
        }
        else if (auto* mc = mainControllerOf (host))
        {
            laf = mc->getGlobalLookAndFeel();
        }
    }

    if (dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::LafBase*> (laf) != nullptr)
        setLookAndFeelBelow (*tile, laf);
}

} // namespace orvo::ScriptCreatedComponentWrappers
