#pragma once

#include "scripting/processors/wrappers/ScriptCreatedComponentWrapper.h"

namespace orvo
{

class FloatingTile;

namespace ScriptCreatedComponentWrappers
{

/** Shows a script floating tile as a real FloatingTile, built from the component's content
    data. A change of a panel colour, the type, the font or the panel data builds the panel
    again while the tile shows one; with "updateAfterInit" a new value does as well.
    Message thread only.
*/
class FloatingTileWrapper  : public ScriptCreatedComponentWrapper
{
public:
    using ScriptFloatingTile = ScriptingApi::Content::ScriptFloatingTile;

    /** The floating tile's own properties, after the shared ones. */
    enum TileProperty
    {
        itemColour3Index = numSharedProperties, updateAfterInitIndex, contentTypeIndex, fontIndex,
        fontSizeIndex, dataIndex
    };

    FloatingTileWrapper (ScriptContentComponent* contentComponent, ScriptFloatingTile* tile, int index);
    ~FloatingTileWrapper() override;

    void onPropertyChange (int propertyIndex, const juce::var& newValue) override;
    void refreshComponent() override                    {}
    void onValueChange (const juce::var& newValue) override;

    FloatingTile* getTile() const;

private:
    ScriptFloatingTile* getScriptTile() const;

    /** Builds the panel again from the content data. */
    void reloadTile();

    /** Own, local or global look-and-feel; a scripted one goes on the tile and all below it. */
    void applyTileLookAndFeel();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatingTileWrapper)
};

} // namespace ScriptCreatedComponentWrappers
} // namespace orvo
