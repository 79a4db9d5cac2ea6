#pragma once

#include "ui/floating_tiles/FloatingTileContent.h"

namespace orvo
{

class FloatingTile;

/** Names of the container properties in the layout JSON. */
namespace ContainerPropertyIds
{
    static const juce::Identifier Dynamic ("Dynamic");
    static const juce::Identifier Content ("Content");
}

/** The base of panels that hold further tiles: an owned, ordered list of child tiles, their
    "Content" array in the layout JSON and the add and remove protocol every container follows.
    It is not a component; each concrete container adds a component base of its own.
*/
class FloatingTileContainer  : public FloatingTileContent
{
public:
    enum ContainerPropertyIndex
    {
        Dynamic = FloatingTileContent::numBasePanelProperties,
        Content,
        numContainerProperties
    };

    explicit FloatingTileContainer (FloatingTile* parentTile);

    /** Removes every child tile, the last first. */
    ~FloatingTileContainer() override;

    /** The base properties, "Dynamic" only when false, then "Content" always. */
    juce::var storeToObject() const override;

    /** Replaces every child by new tiles built from the "Content" array. */
    void restoreFromObject (const juce::var& object) override;

    juce::var getDefaultValue (int index) const override;
    int getNumDefaultProperties() const override                { return numContainerProperties; }
    juce::Identifier getDefaultPropertyId (int index) const override;

    //==============================================================================
    /** The rectangle, in the container's own coordinates, in which children are laid out. */
    virtual juce::Rectangle<int> getContainerBounds() const = 0;

    /** Lays out every container nested below this one; overrides call this first. */
    virtual void refreshLayout();

    //==============================================================================
    /** Appends the tile (taking ownership) and shows it. */
    void addFloatingTile (FloatingTile* newTile);

    /** Takes the tile out of the list, drops its component and destroys it. */
    void removeFloatingTile (FloatingTile* tileToRemove);

    /** A new tile built from undefined data (so with an empty panel), appended. */
    FloatingTile* addEmptyTile();

    /** Removes the last tile until none is left. */
    void clear();

    /** Moves one tile in the list; an index past the end appends. */
    void moveContent (int oldIndex, int newIndex);

    /** Sends siblingsChanged() to the panel of every child tile, in order. */
    void notifySiblingChange();

    int getNumComponents() const noexcept                       { return components.size(); }
    FloatingTile* getComponent (int index) const                { return components[index]; }
    int indexOf (const FloatingTile* tile) const                { return components.indexOf (const_cast<FloatingTile*> (tile)); }

    bool isDynamic() const noexcept                             { return dynamic; }
    void setIsDynamic (bool shouldBeDynamic) noexcept           { dynamic = shouldBeDynamic; }

protected:
    /** The concrete container shows the child's component. */
    virtual void componentAdded (FloatingTile* newComponent) = 0;

    /** The concrete container drops the child's component (it is destroyed afterwards). */
    virtual void componentRemoved (FloatingTile* deletedComponent) = 0;

    /** Removes every child without asking the concrete container (for its destructor). */
    void removeAllTilesSilently();

    /** True while restoreFromObject() adds the stored children: the layout waits for the last. */
    bool isRestoringContent() const noexcept                    { return restoringContent; }

private:
    bool dynamic = true;
    bool restoringContent = false;
    juce::OwnedArray<FloatingTile> components;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatingTileContainer)
};

} // namespace orvo
