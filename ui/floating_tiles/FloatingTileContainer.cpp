#include "ui/floating_tiles/FloatingTileContainer.h"

#include "ui/floating_tiles/FloatingTile.h"

namespace orvo
{

FloatingTileContainer::FloatingTileContainer (FloatingTile* parentTile)
    : FloatingTileContent (parentTile)
{
}

FloatingTileContainer::~FloatingTileContainer()
{
    removeAllTilesSilently();
}

//==============================================================================
juce::var FloatingTileContainer::storeToObject() const
{
    auto object = FloatingTileContent::storeToObject();

    storeProperty (object, Dynamic, dynamic, true);

    juce::Array<juce::var> children;

    for (auto* tile : components)
        if (auto* panel = tile->getContent())
            children.add (panel->storeToObject());

    storeProperty (object, Content, children, {});
    return object;
}

void FloatingTileContainer::restoreFromObject (const juce::var& object)
{
    FloatingTileContent::restoreFromObject (object);

    dynamic = (bool) getPropertyWithDefault (object, Dynamic);

    while (! components.isEmpty())
        removeFloatingTile (components.getLast());

    const auto children = getPropertyWithDefault (object, Content);

    if (auto* list = children.getArray())
    {
        auto* tile = getParentTile();
        auto* mc = tile != nullptr ? tile->getMainController() : nullptr;

        // Laying out after every added child costs the square of the children each time; a
        // stored layout can hold thousands, so the layout runs once when all are there.
        const juce::ScopedValueSetter<bool> restoring (restoringContent, true);

        for (const auto& child : *list)
            addFloatingTile (new FloatingTile (mc, this, child));
    }

    if (! components.isEmpty())
    {
        notifySiblingChange();
        refreshLayout();
    }
}

juce::var FloatingTileContainer::getDefaultValue (int index) const
{
    switch (index)
    {
        case Dynamic:   return true;
        case Content:   return juce::Array<juce::var>();
        default:        return FloatingTileContent::getDefaultValue (index);
    }
}

juce::Identifier FloatingTileContainer::getDefaultPropertyId (int index) const
{
    switch (index)
    {
        case Dynamic:   return ContainerPropertyIds::Dynamic;
        case Content:   return ContainerPropertyIds::Content;
        default:        return FloatingTileContent::getDefaultPropertyId (index);
    }
}

//==============================================================================
void FloatingTileContainer::refreshLayout()
{
    if (getParentTile() == nullptr)
        return;

    // Only the containers of the own child tiles are called: each of them refreshes its own
    // nested ones first, so calling every container below would lay out a tree of depth d
    // 2^d times, and searching the whole subtree for them at every level costs its square.
    for (auto* child : components)
        if (auto* nested = dynamic_cast<FloatingTileContainer*> (child->getContent()))
            nested->refreshLayout();
}

void FloatingTileContainer::addFloatingTile (FloatingTile* newTile)
{
    components.add (newTile);
    componentAdded (newTile);
}

void FloatingTileContainer::removeFloatingTile (FloatingTile* tileToRemove)
{
    const auto index = components.indexOf (tileToRemove);

    if (index < 0)
        return;

    std::unique_ptr<FloatingTile> owned (components.removeAndReturn (index));
    componentRemoved (owned.get());
}

FloatingTile* FloatingTileContainer::addEmptyTile()
{
    auto* tile = getParentTile();
    auto* newTile = new FloatingTile (tile != nullptr ? tile->getMainController() : nullptr, this, juce::var::undefined());
    addFloatingTile (newTile);
    return newTile;
}

void FloatingTileContainer::clear()
{
    while (! components.isEmpty())
        removeFloatingTile (components.getLast());
}

void FloatingTileContainer::moveContent (int oldIndex, int newIndex)
{
    if (! juce::isPositiveAndBelow (oldIndex, components.size()))
        return;

    auto* tile = components.removeAndReturn (oldIndex);
    components.insert (newIndex >= components.size() ? -1 : newIndex, tile);
}

void FloatingTileContainer::notifySiblingChange()
{
    for (auto* tile : components)
        if (auto* panel = tile->getContent())
            panel->siblingsChanged();
}

void FloatingTileContainer::removeAllTilesSilently()
{
    while (! components.isEmpty())
        components.removeLast();
}

} // namespace orvo
