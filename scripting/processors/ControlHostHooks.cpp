#include "scripting/processors/ControlHostHooks.h"

#include "scripting/components/ScriptPanel.h"
#include "scripting/processors/ScriptContentComponent.h"
#include "ui/controls/FloatingTilePopupHooks.h"
#include "ui/controls/panels/BorderPanel.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTileContent.h"
#include "ui/floating_tiles/FloatingTilePopup.h"

namespace orvo
{

namespace
{

juce::Component* showTilePopup (juce::Component& anchor, const juce::var& data, juce::Rectangle<int> area)
{
    auto* enclosingTile = anchor.findParentComponentOfClass<FloatingTile>();

    if (enclosingTile == nullptr)
        return nullptr;

    // The popup's tile belongs to the controller of the interface the control is shown in.
    auto* root = enclosingTile->getRootFloatingTile();
    auto tile = std::make_unique<FloatingTile> (root->getMainController(), nullptr, data);
    tile->setOpaque (false);

    if (auto* content = tile->getContent())
        tile->setName (content->getBestTitle());

    tile->setSize (area.getWidth(), area.getHeight());
    return enclosingTile->showComponentInPopup (tile.release(), &anchor, area.getPosition());
}

void closeTilePopup (juce::Component& anchor, juce::Component& popup)
{
    auto* tilePopup = dynamic_cast<FloatingTilePopup*> (&popup);

    if (tilePopup == nullptr)
        return;

    auto* enclosingTile = anchor.findParentComponentOfClass<FloatingTile>();
    auto* root = enclosingTile != nullptr ? enclosingTile->getRootFloatingTile() : nullptr;

    // A popup the user detached is no longer the root's current one: closing the current one
    // would close another control's popup and leave this one open.
    if (root != nullptr && root->getCurrentPopup() == tilePopup)
        root->showComponentInPopup (nullptr, &anchor, {});
    else
        tilePopup->deleteAndClose();
}

bool isInsideTilePopup (juce::Component& c)
{
    return c.findParentComponentOfClass<FloatingTilePopup>() != nullptr;
}

void closePopupPanel (BorderPanel& panel)
{
    if (auto* content = panel.findParentComponentOfClass<ScriptContentComponent>())
        if (auto* sp = dynamic_cast<ScriptingApi::Content::ScriptPanel*> (content->getScriptComponentFor (&panel)))
            sp->closeAsPopup();
}

} // namespace

void ControlHostHooks::install()
{
    static const bool installed = []
    {
        FloatingTilePopupHooks::setFunctions ({ showTilePopup, closeTilePopup, isInsideTilePopup });
        BorderPanel::setCloseAction (closePopupPanel);
        return true;
    }();

    juce::ignoreUnused (installed);
}

} // namespace orvo
