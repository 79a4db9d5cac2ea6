#pragma once

#include "ui/floating_tiles/FloatingTile.h"

namespace orvo
{

/** Assembles a tile layout in code: keeps the tiles it created in a list and addresses them by
    index. The caller's start tile is index 0. The builder never owns a tile; the tiles belong
    to their containers, so a tile a container destroyed is simply gone from the list.
*/
class TileLayoutBuilder
{
public:
    /** The start tile becomes index 0. */
    explicit TileLayoutBuilder (FloatingTile* startTile);

    /** The tile at the index, or null when the index is out of range or the tile is gone. */
    FloatingTile* getTile (int index) const;

    /** Adds a tile with a panel of the type to the container panel of the tile at the parent
        index; a new container starts without children. The new tile's index, or -1.
    */
    int addChild (int parentIndex, const juce::Identifier& panelTypeId);

    /** Makes the tile at the index a tab container without tabs; false when it is gone. */
    bool setContentTypeToTabs (int index);

    int getNumTiles() const noexcept                            { return createdTiles.size(); }

private:
    juce::Array<juce::Component::SafePointer<FloatingTile>> createdTiles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TileLayoutBuilder)
};

} // namespace orvo
