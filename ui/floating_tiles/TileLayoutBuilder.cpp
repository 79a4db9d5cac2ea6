/*
 * Builds a tree of tiles step by step: addChild returns the index of the new tile, and that index
 * then serves as the parent of further calls. Starting from tile 0, the first child gets index 1,
 * the next one index 2, whatever their parents are.
 */
#include "ui/floating_tiles/TileLayoutBuilder.h"

#include "ui/floating_tiles/FloatingTabComponent.h"
#include "ui/floating_tiles/FloatingTileContainer.h"

namespace orvo
{

TileLayoutBuilder::TileLayoutBuilder (FloatingTile* startTile)
{
    createdTiles.add (startTile);
}

FloatingTile* TileLayoutBuilder::getTile (int index) const
{
    if (! juce::isPositiveAndBelow (index, createdTiles.size()))
        return nullptr;

    // The entry of a destroyed tile stays in the list as a null pointer, so the indices of the
    // other tiles do not shift.
    return createdTiles.getReference (index).getComponent();
}

int TileLayoutBuilder::addChild (int parentIndex, const juce::Identifier& panelTypeId)
{
    auto* parentTile = getTile (parentIndex);

    // Also catches the -1 of an earlier failed call used as parent, so one failure passes down the
    // branch without creating a tile.
    if (parentTile == nullptr)
        return -1;

    auto* container = dynamic_cast<FloatingTileContainer*> (parentTile->getContent());

    if (container == nullptr)
        return -1;

    auto* newTile = new FloatingTile (parentTile->getMainController(), container, juce::var());
    container->addFloatingTile (newTile);
    createdTiles.add (newTile);

    newTile->setNewContent (panelTypeId);

    // A container starts with one empty child; the built layout begins without it.
    if (auto* newContainer = dynamic_cast<FloatingTileContainer*> (newTile->getContent()))
        if (newContainer->getNumComponents() > 0)
            newContainer->removeFloatingTile (newContainer->getComponent (0));

    return createdTiles.size() - 1;
}

bool TileLayoutBuilder::setContentTypeToTabs (int index)
{
    auto* tile = getTile (index);

    if (tile == nullptr)
        return false;

    tile->setContentType<FloatingTabComponent>();

    // Drops the starting tab, so that the next addChild on this index makes the first one.
    if (auto* tabs = dynamic_cast<FloatingTileContainer*> (tile->getContent()))
        if (tabs->getNumComponents() > 0)
            tabs->removeFloatingTile (tabs->getComponent (0));

    return true;
}

} // namespace orvo
