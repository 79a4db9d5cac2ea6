/*
 * Builds one icon button per controlled tile; a click flips that tile's visibility in its layout
 * data and has its container lay itself out again. Stored ids wait in pendingIconIds until
 * siblingsChanged() finds a tile for each of them. The outcome in controlledTiles, filled or
 * empty, then decides in refreshButtons() which tiles get icons. Tiles and container are held
 * through safe pointers because they can be deleted while the bar lives, so code that uses them
 * tests for null.
 */
#include "ui/floating_tiles/panels/VisibilityToggleBar.h"

#include "engine/foundation/ui/ShapeButtonShadow.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTileContainer.h"
#include "ui/floating_tiles/ResizableFloatingTileContainer.h"
#include "ui/floating_tiles/panels/EmptyComponent.h"
#include "ui/floating_tiles/panels/SpacerPanel.h"

namespace orvo
{

namespace
{
    juce::String getTileId (FloatingTile& t)
    {
        return t.getLayoutData().getProperty (FloatingTile::LayoutData::ID).toString();
    }
}

//==============================================================================
VisibilityToggleBar::Icon::Icon (FloatingTile* controlledTile)
    : tile (controlledTile)
{
    offColours[0] = juce::Colours::white.withAlpha (0.4f);
    offColours[1] = juce::Colours::white.withAlpha (0.5f);
    offColours[2] = juce::Colours::white.withAlpha (0.6f);

    for (auto& c : onColours)
        c = juce::Colours::white;

    button = std::make_unique<juce::ShapeButton> ("button", offColours[0], offColours[1], offColours[2]);
    addAndMakeVisible (*button);

    if (auto* t = tile.getComponent())
    {
        // The icon starts from the visibility kept in the layout data, so a tile that is already
        // hidden gets a button that is off.
        on = t->getLayoutData().isVisible();
        button->setShape (t->getIcon(), false, true, true);
        ShapeButtonShadow::applyTo (*button);
    }

    refreshColour();
    button->addListener (this);
}

VisibilityToggleBar::Icon::~Icon()
{
    button->removeListener (this);
}

// The tooltip names what the next click will do, hence "Hide" while the tile is on. A tile without
// content contributes an empty title.
void VisibilityToggleBar::Icon::refreshColour()
{
    if (auto* t = tile.getComponent())
    {
        auto title = t->getContent() != nullptr ? t->getContent()->getBestTitle() : juce::String();
        button->setTooltip ((on ? "Hide " : "Show ") + title);
    }

    const auto* c = on ? onColours : offColours;
    button->setColours (c[0], c[1], c[2]);
    button->repaint();
}

void VisibilityToggleBar::Icon::buttonClicked (juce::Button*)
{
    auto* t = tile.getComponent();

    if (t == nullptr)
        return;

    // The new state is derived from the layout data, not from the icon's own flag, so a tile shown
    // or hidden by other code still toggles from its real state.
    on = ! t->getLayoutData().isVisible();
    t->getLayoutData().setVisible (on);

    if (auto* container = t->getParentContainer())
        container->refreshLayout();

    refreshColour();
}

void VisibilityToggleBar::Icon::resized()
{
    button->setBounds (getLocalBounds().reduced (3));
}

//==============================================================================
VisibilityToggleBar::VisibilityToggleBar (FloatingTile* parentTile)
    : FloatingTileContent (parentTile)
{
    setDefaultPanelColour (bgColour, juce::Colour (0xff515151));

    // The container is remembered as a component so that a safe pointer can watch it;
    // getControlledContainer() casts it back and yields null once it is gone.
    if (parentTile != nullptr)
        if (auto* container = parentTile->getParentContainer())
            controlledContainer = container->asComponent();

    refreshButtons();
}

VisibilityToggleBar::~VisibilityToggleBar()
{
    icons.clear();
}

FloatingTileContainer* VisibilityToggleBar::getControlledContainer() const
{
    return dynamic_cast<FloatingTileContainer*> (controlledContainer.getComponent());
}

juce::Identifier VisibilityToggleBar::getDefaultPropertyId (int index) const
{
    if (index == Alignment)
        return "Alignment";

    if (index == IconIds)
        return "IconIds";

    return FloatingTileContent::getDefaultPropertyId (index);
}

juce::var VisibilityToggleBar::getDefaultValue (int index) const
{
    if (index == Alignment)
        return centredAlignment;

    if (index == IconIds)
        return juce::Array<juce::var>();

    return FloatingTileContent::getDefaultValue (index);
}

juce::var VisibilityToggleBar::storeToObject() const
{
    auto obj = FloatingTileContent::storeToObject();

    juce::Array<juce::var> ids;

    // While the bar controls every sibling this list is empty, and an empty list restores to that
    // same mode. Deleted tiles are left out.
    for (const auto& t : controlledTiles)
        if (auto* tile = t.getComponent())
            ids.add (getTileId (*tile));

    storeProperty (obj, IconIds, ids, {});
    storeProperty (obj, Alignment, alignment, {});
    return obj;
}

void VisibilityToggleBar::restoreFromObject (const juce::var& object)
{
    FloatingTileContent::restoreFromObject (object);
    alignment = (int) getPropertyWithDefault (object, Alignment);

    // Resolved at the next sibling change: the named tiles may not exist yet.
    const auto ids = getPropertyWithDefault (object, IconIds);

    if (auto* a = ids.getArray())
        for (const auto& v : *a)
            pendingIconIds.add (v.toString());
}

void VisibilityToggleBar::siblingsChanged()
{
    if (pendingIconIds.isEmpty())
    {
        refreshButtons();
        return;
    }

    // Each attempt resolves all the pending ids afresh, so results of an earlier attempt must not
    // remain.
    controlledTiles.clearQuick();

    auto* container = getControlledContainer();
    auto* scopeTile = container != nullptr ? container->getParentTile() : nullptr;
    bool allFound = scopeTile != nullptr;

    for (const auto& id : pendingIconIds)
    {
        if (! allFound)
            break;

        FloatingTile* found = nullptr;

        scopeTile->forEachPanel ([&] (FloatingTileContent* panel)
        {
            // The container's own tile is no candidate: the ids name tiles inside it.
            if (panel == container)
                return false;

            auto* t = panel->getParentTile();

            if (t != nullptr && (id.isEmpty() || getTileId (*t) == id))
            {
                found = t;
                return true;
            }

            return false;
        });

        // Tiles are added in the order of the ids, which becomes the order of the icons. Resolving
        // is all or nothing: one id without a tile discards the whole list.
        if (found != nullptr)
            controlledTiles.add (found);
        else
            allFound = false;
    }

    if (! allFound)
    {
        // Try again at the next change; until then every sibling gets an icon.
        controlledTiles.clearQuick();
        refreshButtons();
        return;
    }

    pendingIconIds.clear();
    refreshButtons();
}

void VisibilityToggleBar::refreshButtons()
{
    icons.clear();

    if (controlledTiles.isEmpty())
    {
        if (auto* container = getControlledContainer())
        {
            auto* ownTile = getParentTile();

            for (int i = 0; i < container->getNumComponents(); ++i)
            {
                auto* t = container->getComponent (i);
                auto* asContainer = dynamic_cast<FloatingTileContainer*> (t->getContent());

                // A child container that holds the bar's own tile gets no icon, since hiding it
                // would hide the bar too.
                if (asContainer != nullptr && ownTile != nullptr && asContainer->indexOf (ownTile) >= 0)
                    continue;

                addIcon (t);
            }
        }
    }
    else
    {
        // Going backwards keeps the positions still to be visited valid while entries are removed.
        for (int i = controlledTiles.size(); --i >= 0;)
            if (controlledTiles.getReference (i).getComponent() == nullptr)
                controlledTiles.remove (i);

        for (const auto& t : controlledTiles)
            addIcon (t.getComponent());
    }

    // The icons were just recreated and have no bounds until they are laid out.
    resized();
}

// Both modes pass through here, so the bar's own tile and the empty or spacer tiles never get an
// icon, even when an id names them.
void VisibilityToggleBar::addIcon (FloatingTile* tile)
{
    if (tile == nullptr || tile == getParentTile())
        return;

    auto* content = tile->getContent();

    if (dynamic_cast<EmptyComponent*> (content) != nullptr || dynamic_cast<SpacerPanel*> (content) != nullptr)
        return;

    auto* icon = new Icon (tile);
    addAndMakeVisible (icon);
    icons.add (icon);
}

void VisibilityToggleBar::paint (juce::Graphics& g)
{
    g.fillAll (getPanelColour (bgColour));
}

void VisibilityToggleBar::resized()
{
    auto* resizable = dynamic_cast<ResizableFloatingTileContainer*> (getControlledContainer());

    if (resizable == nullptr || icons.isEmpty())
        return;

    const auto alongWidth = resizable->isVertical();
    const auto mainLength = alongWidth ? getWidth() : getHeight();
    // Icons are square, limited by the strip's thickness. A bar 200 wide and 26 high gives b = 26,
    // so each icon starts 31 pixels after the one before it.
    const auto b = juce::jmin (alongWidth ? getHeight() : getWidth(), maxIconSize);

    auto offset = alignment == centredAlignment ? (mainLength - b * icons.size()) / 2 : 0;

    for (auto* icon : icons)
    {
        if (alongWidth)
            icon->setBounds (offset, 0, b, b);
        else
            icon->setBounds (0, offset, b, b);

        offset += b + iconGap;
    }
}

} // namespace orvo
