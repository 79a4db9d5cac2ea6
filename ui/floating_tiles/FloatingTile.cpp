/*
 * Implements a tile, a rectangle that holds either one panel or a container of further tiles,
 * together with the layout values that describe it. setContent() builds a tile from layout data:
 * it measures the data, restores the layout, creates the panel through the registry and then tells
 * the parent container. Titles, fold arrows and close buttons are not stored but worked out from
 * the kind of parent, the fold state and the layout's force flags, so a change to one of these has
 * to be followed by a refresh of the buttons and the layout. Popups and keyboard shortcuts are
 * handled by the root tile on behalf of the whole tree.
 */
#include "ui/floating_tiles/FloatingTile.h"

#include "engine/foundation/ui/ShapeButtonShadow.h"
#include "engine/foundation/ui/TopLevelWindowWithKeyMappings.h"
#include "ui/data_editors/LatoFonts.h"
#include "ui/floating_tiles/FloatingTabComponent.h"
#include "ui/floating_tiles/FloatingTileContainer.h"
#include "ui/floating_tiles/FloatingTilePopup.h"
#include "ui/floating_tiles/ResizableFloatingTileContainer.h"
#include "ui/floating_tiles/ResizableViewport.h"
#include "ui/floating_tiles/ScriptInterfaceQueries.h"
#include "ui/floating_tiles/panels/EmptyComponent.h"

#include <map>
#include <set>

namespace orvo
{

namespace
{
// The position in this table is the property index, because getDefaultPropertyId() looks an index
// up directly. A new property needs its entry here in the same order as its index, and its default
// in getDefaultValue().
const juce::Identifier layoutIds[] = { LayoutDataIds::ID, LayoutDataIds::Size, LayoutDataIds::Folded,
                                       LayoutDataIds::Visible, LayoutDataIds::ForceFoldButton,
                                       LayoutDataIds::ForceShowTitle, LayoutDataIds::MinSize,
                                       LayoutDataIds::FocusKeyPress, LayoutDataIds::FoldKeyPress };

/** Counts the tiles a layout value builds, an object listed in several places once per
    place, without walking a shared object more than once. Gives tooMany when the count passes
    the limit or the value contains itself (a value, unlike JSON text, can do both).
*/
class TileCounter
{
public:
    // One past the limit, used as a ceiling: sums are clamped to it, so a huge layout cannot
    // overflow the int and any larger count looks the same.
    static constexpr int tooMany = FloatingTile::maxTilesFromData + 1;

    // Counts the tile itself plus its children, recursively. A container that lists two plain
    // panels gives 1 + 1 + 1 = 3.
    int count (const juce::var& data)
    {
        auto* object = data.getDynamicObject();

        // A value without an object still costs one tile, since the container that lists it makes
        // a tile for it.
        if (object == nullptr)
            return 1;

        // The path is bounded first, so that counting needs no more stack than building may.
        if (onPath.count (object) > 0 || (int) onPath.size() >= FloatingTile::maxTileDepthFromData)
            return tooMany;

        // An object seen before adds its known total again without a second walk. If a three-tile
        // object is listed twice in one container, the total is 1 + 3 + 3 = 7 and the second 3
        // comes from this map. Without it, objects that share children level after level would
        // take exponential time.
        if (const auto known = counted.find (object); known != counted.end())
            return known->second;

        // The path holds the objects between the outermost value and this one, so its size is the
        // current nesting depth and meeting one of them again means a cycle.
        onPath.insert (object);
        int total = 1;

        // The loop stops as soon as the ceiling is reached. The total stored below is then
        // tooMany, which is right for this object even though its remaining children were not
        // visited.
        if (auto* children = object->getProperty (ContainerPropertyIds::Content).getArray())
            for (const auto& child : *children)
                if ((total = juce::jmin (tooMany, total + count (child))) >= tooMany)
                    break;

        // Taken off the path once its children are done, so that a later sibling may list the same
        // object without being mistaken for a cycle.
        onPath.erase (object);
        // The keys are plain pointers that keep nothing alive, so a counter must not outlive the
        // data it counts. The callers use a temporary for one count.
        counted[object] = total;
        return total;
    }

private:
    std::map<const juce::DynamicObject*, int> counted;
    std::set<const juce::DynamicObject*> onPath;
};

/** Tiles built from data while another tile builds its own: only the outermost one checks. */
thread_local int tileBuildsInProgress = 0;

juce::Path createCrossPath()
{
    juce::Path p;
    p.startNewSubPath (0.0f, 0.0f);
    p.lineTo (1.0f, 1.0f);
    p.startNewSubPath (0.0f, 1.0f);
    p.lineTo (1.0f, 0.0f);

    // A shape button fills its path, and two bare lines enclose no area. The strokes are therefore
    // turned into outlines, 0.2 thick on a cross of size 1.
    juce::Path stroked;
    juce::PathStrokeType (0.2f).createStrokedPath (stroked, p);
    return stroked;
}

/** An arrow pointing down; the fold button turns it a quarter to point right. */
juce::Path createFoldArrowPath()
{
    juce::Path p;
    p.addTriangle (0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.6f);
    return p;
}

/** The key press a layout key text names: empty for no key, "$id" a window's mapping. */
juce::KeyPress keyPressFromText (juce::Component* c, const juce::String& text)
{
    if (text.isEmpty())
        return {};

    return TopLevelWindowWithKeyMappings::getKeyPressFromString (c, text);
}

bool keyMatches (juce::Component* c, const juce::String& text, const juce::KeyPress& key)
{
    // The validity test keeps an unassigned shortcut, which gives an empty key press, from
    // matching anything.
    const auto k = keyPressFromText (c, text);
    return k.isValid() && k == key;
}
} // namespace

//==============================================================================
FloatingTile::LayoutData::LayoutData()
{
    reset();
}

// The layout takes a reference to the caller's object, not a clone, so both refer to the same data
// afterwards.
void FloatingTile::LayoutData::restoreFromObject (const juce::var& object)
{
    // A value without an object leaves the layout empty: every getter then gives its default.
    if (auto* o = object.getDynamicObject())
        layoutObject = juce::var (o);
    else
        layoutObject = juce::var();

    updateCache();
}

juce::var FloatingTile::LayoutData::getDefaultValue (int index) const
{
    switch (index)
    {
        case ID:               return "anonymous";
        case Size:             return -0.5;
        case Folded:           return 0;
        case Visible:          return true;
        case ForceFoldButton:  return 0;
        case ForceShowTitle:   return 0;
        case MinSize:          return -1;
        case FocusKeyPress:    return juce::String();
        case FoldKeyPress:     return juce::String();
        default:               return {};
    }
}

juce::Identifier FloatingTile::LayoutData::getDefaultPropertyId (int index) const
{
    // An index outside the table gives a null identifier instead of reading past its end.
    return juce::isPositiveAndBelow (index, (int) numLayoutProperties) ? layoutIds[index] : juce::Identifier();
}

void FloatingTile::LayoutData::reset()
{
    // A new object is made rather than the old one being overwritten, because the old one may be
    // shared with the value passed to restoreFromObject().
    layoutObject = juce::var (new juce::DynamicObject());

    for (int i = 0; i < numLayoutProperties; ++i)
        storeProperty (layoutObject, i, getDefaultValue (i), {});

    updateCache();
}

// Copies the properties into plain fields. It has to run after each change of layoutObject, or the
// fields keep the previous values. The getters below read the object itself and do not depend on
// it.
void FloatingTile::LayoutData::updateCache()
{
    id = getProperty (ID).toString();
    size = (double) getProperty (Size);
    folded = toInt (getProperty (Folded));
    visible = (bool) getProperty (Visible);
    forceFoldButton = (bool) getProperty (ForceFoldButton);
    forceShowTitle = toInt (getProperty (ForceShowTitle));
    minSize = toInt (getProperty (MinSize));
}

// The setters below all come through here, so the stored object and the cached fields change
// together. When the object is missing, reset() first fills in the defaults and then the one value
// is replaced.
void FloatingTile::LayoutData::setProperty (int index, const juce::var& newValue)
{
    // A layout restored from data without a "LayoutData" object starts a fresh one here.
    if (layoutObject.getDynamicObject() == nullptr)
        reset();

    storeProperty (layoutObject, index, newValue, {});
    updateCache();
}

// The state is a number, not a bool: setFolded() and toggleFold() write 0 for open and 1 for
// folded, while setNewContent() writes -1 for a container.
int FloatingTile::LayoutData::getFoldState() const          { return toInt (getProperty (Folded)); }
void FloatingTile::LayoutData::setFolded (int newFoldState) { setProperty (Folded, newFoldState); }
double FloatingTile::LayoutData::getCurrentSize() const     { return (double) getProperty (Size); }
void FloatingTile::LayoutData::setCurrentSize (double newSize) { setProperty (Size, newSize); }
bool FloatingTile::LayoutData::isVisible() const            { return (bool) getProperty (Visible); }
void FloatingTile::LayoutData::setVisible (bool shouldBeVisible) { setProperty (Visible, shouldBeVisible); }
bool FloatingTile::LayoutData::getForceFoldButton() const   { return (bool) getProperty (ForceFoldButton); }
void FloatingTile::LayoutData::setForceFoldButton (bool shouldForce) { setProperty (ForceFoldButton, shouldForce); }
int FloatingTile::LayoutData::getForceShowTitle() const     { return toInt (getProperty (ForceShowTitle)); }
void FloatingTile::LayoutData::setForceShowTitle (int newState) { setProperty (ForceShowTitle, newState); }
int FloatingTile::LayoutData::getMinSize() const            { return toInt (getProperty (MinSize)); }
void FloatingTile::LayoutData::setMinSize (int newMinSize)  { setProperty (MinSize, newMinSize); }
juce::String FloatingTile::LayoutData::getFocusKeyPress() const { return getProperty (FocusKeyPress).toString(); }
juce::String FloatingTile::LayoutData::getFoldKeyPress() const  { return getProperty (FoldKeyPress).toString(); }
void FloatingTile::LayoutData::setID (const juce::String& newId) { setProperty (ID, newId); }

juce::Identifier FloatingTile::LayoutData::getID() const
{
    // juce::Identifier does not accept an empty string, so an empty ID falls back to the same name
    // as the default.
    const auto text = getProperty (ID).toString();
    return text.isEmpty() ? juce::Identifier ("anonymous") : juce::Identifier (text);
}

//==============================================================================
FloatingTile::CloseButton::CloseButton()
    : juce::ShapeButton ("Close", juce::Colours::white.withAlpha (0.2f), juce::Colours::white.withAlpha (0.8f),
                         juce::Colours::white)
{
    setShape (createCrossPath(), false, true, true);
    // Applied after setShape(), which installs the button's own drop shadow effect.
    // refreshFoldButton() keeps the same order.
    ShapeButtonShadow::applyTo (*this);
    addListener (this);
}

void FloatingTile::CloseButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::ShapeButton::mouseEnter (e);

    // The button holds no pointer to its tile but looks it up among its parents. The hover state
    // makes the tile tint itself red as a preview of what the click will close.
    if (auto* tile = findParentComponentOfClass<FloatingTile>())
        tile->setDeleteHover (true);
}

void FloatingTile::CloseButton::mouseExit (const juce::MouseEvent& e)
{
    juce::ShapeButton::mouseExit (e);

    if (auto* tile = findParentComponentOfClass<FloatingTile>())
        tile->setDeleteHover (false);
}

void FloatingTile::CloseButton::buttonClicked (juce::Button*)
{
    if (auto* tile = findParentComponentOfClass<FloatingTile>())
        tile->closeTile();
}

FloatingTile::FoldButton::FoldButton()
    : juce::ShapeButton ("Fold", juce::Colours::white.withAlpha (0.2f), juce::Colours::white.withAlpha (0.8f),
                         juce::Colours::white.withAlpha (0.8f))
{
    setWantsKeyboardFocus (false);
    addListener (this);
}

void FloatingTile::FoldButton::buttonClicked (juce::Button*)
{
    if (auto* tile = findParentComponentOfClass<FloatingTile>())
        FloatingTile::toggleFold (tile);
}

//==============================================================================
FloatingTile::FloatingTile (MainController* mc, FloatingTileContainer* parent, const juce::var& data)
    : mainController (mc),
      parentContainer (parent)
{
    setName ("Empty");
    setOpaque (true);

    // The registry must be filled before setContent() below asks it to create a panel.
    registry.registerAllPanelTypes();

    // The buttons must exist before setContent(), which shapes, raises and places them without
    // testing for null.
    closeButton = std::make_unique<CloseButton>();
    foldButton = std::make_unique<FoldButton>();
    // Added hidden; resized() decides whether each button is shown.
    addChildComponent (*closeButton);
    addChildComponent (*foldButton);

    setContent (data);
}

FloatingTile::~FloatingTile()
{
    // The popup goes before the content, since it may be attached to a component inside it. The
    // content goes while the rest of the tile still exists.
    currentPopup.reset();
    content.reset();
    closeButton.reset();
    foldButton.reset();
    detachedPopups.clear();
}

//==============================================================================
void FloatingTile::addContent (std::unique_ptr<FloatingTileContent> newContent)
{
    // The old panel goes first: a container destroys its tiles with it.
    content.reset();
    content = std::move (newContent);

    // The component tree does not own the panel; the content pointer does. A null panel is allowed
    // and leaves the tile without content, which the other methods test for.
    if (auto* c = getContentComponent())
        addAndMakeVisible (c);
}

juce::Component* FloatingTile::getContentComponent() const noexcept
{
    return content != nullptr ? content->asComponent() : nullptr;
}

bool FloatingTile::isEmpty() const
{
    // A tile is empty when it holds the placeholder panel. A tile whose content pointer is null
    // does not count as empty.
    return dynamic_cast<EmptyComponent*> (content.get()) != nullptr;
}

// Applies the same limit as setContent() but reports a message, so a caller can refuse the data
// before a tile is replaced. setContent() itself falls back to an empty tile.
juce::Result FloatingTile::checkLayoutData (const juce::var& data)
{
    if (TileCounter().count (data) < TileCounter::tooMany)
        return juce::Result::ok();

    return juce::Result::fail ("The layout builds more than " + juce::String (maxTilesFromData) + " tiles, nests deeper than "
                               + juce::String (maxTileDepthFromData) + " levels or contains itself");
}

void FloatingTile::setContent (const juce::var& data)
{
    // The outermost call counts the whole tree, so the nested calls made while children are built
    // skip the test. Otherwise each level would walk its part of the data again. The setter below
    // restores the counter on leaving, and the counter is kept per thread.
    const auto refused = tileBuildsInProgress == 0 && TileCounter().count (data) >= TileCounter::tooMany;
    const juce::ScopedValueSetter<int> building (tileBuildsInProgress, tileBuildsInProgress + 1);

    if (refused)
        DBG ("Refused a tile layout that builds more than " << maxTilesFromData << " tiles, nests deeper than "
             << maxTileDepthFromData << " levels or contains itself");

    if (refused || data.isVoid() || data.isUndefined())
    {
        addContent (std::make_unique<EmptyComponent> (this));
    }
    else
    {
        // The layout is restored before the panel is created, so a panel that asks its tile about
        // the layout during construction sees the new values.
        layoutData.restoreFromObject (data);
        addContent (registry.createContent (data, this));

        if (content != nullptr)
            content->restoreFromObject (data);
    }

    // The fixed size must be in the layout before the parent is notified, because the parent lays
    // out its tiles in that call.
    applyFixedSize();
    refreshFoldButton();
    notifyParentContainer();
    refreshButtonTooltips();
    refreshMouseClickTarget();
    // Called directly because the new panel needs bounds even when the tile's own size has not
    // changed.
    resized();
    repaint();
}

// Swaps the panel by type while keeping the tile's layout. Unlike setContent(), it restores no
// panel state from data and lays out the tree from the root.
void FloatingTile::setNewContent (const juce::Identifier& newContentType)
{
    addContent (registry.createFromId (newContentType, this));
    applyFixedSize();

    if (dynamic_cast<FloatingTileContainer*> (content.get()) != nullptr)
    {
        layoutData.setFolded (-1);
        resized();
    }

    notifyParentContainer();
    refreshRootLayout();
    refreshButtonTooltips();
    refreshMouseClickTarget();
    resized();
}

void FloatingTile::applyFixedSize()
{
    if (content == nullptr)
        return;

    // Zero means that the panel has no fixed size and the stored size stays. A panel that reports
    // 28 overwrites it with 28.0.
    if (const auto fixedSize = content->getFixedSizeForOrientation(); fixedSize != 0)
        layoutData.setCurrentSize ((double) fixedSize);
}

void FloatingTile::notifyParentContainer()
{
    if (parentContainer != nullptr)
    {
        parentContainer->notifySiblingChange();
        parentContainer->refreshLayout();
    }
}

void FloatingTile::refreshMouseClickTarget()
{
    if (content == nullptr)
        return;

    if (isEmpty())
    {
        setInterceptsMouseClicks (true, false);
    }
    else if (dynamic_cast<FloatingTileContainer*> (content.get()) == nullptr)
    {
        // The tile lets clicks through to its children, and the panel is then set to take them
        // itself. A container matches neither branch, so its tile's flags stay as they are.
        setInterceptsMouseClicks (false, true);

        if (auto* c = getContentComponent())
            c->setInterceptsMouseClicks (true, true);
    }
}

//==============================================================================
int FloatingTile::getParentType() const
{
    if (parentContainer == nullptr)
        return Root;

    // Casts rather than type ids: a container asks while it is still being constructed.
    if (auto* resizable = dynamic_cast<ResizableFloatingTileContainer*> (parentContainer))
        return resizable->isVertical() ? Horizontal : Vertical;

    if (dynamic_cast<FloatingTabComponent*> (parentContainer) != nullptr)
        return Tabbed;

    return OtherContainer;
}

FloatingTile* FloatingTile::getRootFloatingTile()
{
    auto* tile = this;

    // Climbs through the parent containers, not the component tree. A tile made without a parent
    // container is therefore its own root, whatever component it sits in.
    while (auto* parentTile = tile->getParentTile())
        tile = parentTile;

    return tile;
}

FloatingTile* FloatingTile::getParentTile() const
{
    return parentContainer != nullptr ? parentContainer->getParentTile() : nullptr;
}

void FloatingTile::refreshRootLayout()
{
    if (auto* container = dynamic_cast<FloatingTileContainer*> (getRootFloatingTile()->getContent()))
        container->refreshLayout();
}

juce::Rectangle<int> FloatingTile::getContentBounds() const
{
    // A folded tile offers no room to its content. An open one offers what is left beneath the
    // title bar, if it has one.
    if (isFolded())
        return {};

    if (showTitle())
        return { 0, titleBarHeight, getWidth(), getHeight() - titleBarHeight };

    return getLocalBounds();
}

// Visits this tile's panel first and then its children in order, and stops at the first call that
// returns true. A callback that changes the tree should return true so that the walk ends there.
bool FloatingTile::forEachPanel (const std::function<bool (FloatingTileContent*)>& f)
{
    if (content == nullptr)
        return false;

    if (f (content.get()))
        return true;

    if (auto* container = dynamic_cast<FloatingTileContainer*> (content.get()))
        for (int i = 0; i < container->getNumComponents(); ++i)
            if (container->getComponent (i)->forEachPanel (f))
                return true;

    return false;
}

FloatingTileContainer* FloatingTile::findNearestContainer() const
{
    // The tile's own content counts first, so a tile that holds a container finds that container
    // and not the one around it.
    if (auto* container = dynamic_cast<FloatingTileContainer*> (content.get()))
        return container;

    if (auto* parentTile = getParentTile())
        return parentTile->findNearestContainer();

    return nullptr;
}

FloatingTile* FloatingTile::getChildTile (int index) const
{
    if (auto* container = dynamic_cast<FloatingTileContainer*> (content.get()))
        if (juce::isPositiveAndBelow (index, container->getNumComponents()))
            return container->getComponent (index);

    return nullptr;
}

//==============================================================================
void FloatingTile::setFolded (bool shouldBeFolded)
{
    if (! canBeFolded())
        return;

    // Only the state and the arrow change here. The caller has to refresh the container's layout
    // for the tile to take its new size; toggleFold() does that itself.
    layoutData.setFolded (shouldBeFolded ? 1 : 0);
    refreshFoldButton();
}

bool FloatingTile::showTitle() const
{
    // Zero leaves the choice to the rules below. Of the other values, 2 shows the title and the
    // rest, such as 1, hide it.
    if (const auto force = layoutData.getForceShowTitle(); force != 0)
        return force == 2;

    const auto parentType = getParentType();
    auto* container = dynamic_cast<const FloatingTileContainer*> (content.get());

    // A root tile has a title only when it holds a dynamic container.
    if (parentType == Root && ! (container != nullptr && container->isDynamic()))
        return false;

    if (parentType == Tabbed)
        return false;

    // With a forced fold button, an open tile gives up its title bar. Once folded, it goes on to
    // the next rule.
    if (layoutData.getForceFoldButton() && ! isFolded())
        return false;

    // Only a strip in a vertical stack is wide enough for text when folded.
    if (isFolded())
        return parentType == Horizontal;

    // A container without a title still gets the bar if it can be folded, since the bar is where
    // its fold button sits.
    if (container != nullptr)
        return container->getTitle().isNotEmpty() || canBeFolded();

    if (content != nullptr)
        return content->showTitleByDefault();

    return true;
}

bool FloatingTile::shouldShowFoldButton() const
{
    if (layoutData.getForceFoldButton())
        return true;

    const auto parentType = getParentType();

    // A title hidden by force takes the fold button with it only while the tile is open. Once
    // folded, the tile keeps its button, or a click could not open it again.
    if ((layoutData.getForceShowTitle() == 1 && ! isFolded()) || ! canBeFolded() || parentType == Tabbed)
        return false;

    // Tiles side by side can fold without a title bar, so the button does not depend on
    // showTitle() here.
    if (parentType == Vertical)
        return true;

    return showTitle();
}

bool FloatingTile::shouldShowCloseButton() const
{
    if (isInScriptedInterface())
        return false;

    if (dynamic_cast<FloatingTileContainer*> (content.get()) != nullptr)
        return false;

    if (parentContainer == nullptr)
        return false;

    // The last empty tile of a container stays. A last tile with a panel may still be closed,
    // because closing it first turns it into an empty one.
    if (isEmpty() && parentContainer->getNumComponents() == 1)
        return false;

    if (! parentContainer->isDynamic())
        return false;

    switch (getParentType())
    {
        // A folded upright strip is about as wide as the fold button, so no close button is shown
        // there.
        case Vertical:    return ! isFolded();
        case Horizontal:  return true;
        default:          return false;
    }
}

bool FloatingTile::isInScriptedInterface() const
{
    // The script content component lives in the scripting area; it answers for itself.
    for (auto* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (ScriptInterfaceQueries::isScriptContentComponent (*p))
            return true;

    return false;
}

bool FloatingTile::isInsidePopup() const
{
    return findParentComponentOfClass<FloatingTilePopup>() != nullptr;
}

void FloatingTile::refreshFoldButton()
{
    auto arrow = createFoldArrowPath();

    // The two tests act as an exclusive or: the arrow is turned for an open tile in a vertical
    // container and for a folded tile under any other parent, and stays as drawn in the other two
    // cases.
    if (isFolded() != (getParentType() == Horizontal))
        arrow.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi));

    foldButton->setShape (arrow, false, true, true);
    ShapeButtonShadow::applyTo (*foldButton);
}

void FloatingTile::refreshButtonTooltips()
{
    if (content != nullptr)
        closeButton->setTooltip ("Delete " + content->getBestTitle());

    // New content is added on top of the buttons, so they are raised again. The close button goes
    // last because the fold button can span the whole title bar and would otherwise take its
    // clicks. False leaves the focus alone.
    foldButton->toFront (false);
    closeButton->toFront (false);
}

juce::Path FloatingTile::getIcon() const
{
    if (content == nullptr)
        return PanelTypeRegistry::getIconPath (1);

    // A container borrows the icon of its first tile, recursively. Without tiles it uses the icon
    // of its own type.
    if (auto* container = dynamic_cast<FloatingTileContainer*> (content.get()))
        if (container->getNumComponents() > 0)
            return container->getComponent (0)->getIcon();

    return PanelTypeRegistry::getIconPath (registry.getMenuValueForId (content->getPanelTypeId()));
}

//==============================================================================
FloatingTile* FloatingTile::toggleFold (FloatingTile* tile)
{
    // A root tile has no container to give its space to, so it cannot be folded.
    if (tile == nullptr || tile->getParentContainer() == nullptr)
        return nullptr;

    auto* container = tile->getParentContainer();
    int numVisible = 0;

    for (int i = 0; i < container->getNumComponents(); ++i)
        if (container->getComponent (i)->getLayoutData().isVisible())
            ++numVisible;

    if (numVisible == 1)
    {
        // Folding a container's only visible child folds the nearest foldable tile around it.
        tile = container->getParentTile();

        // The nearest tile around may not be foldable either, so the search climbs on. If it ends
        // without a result, nothing is folded.
        while (tile != nullptr && ! tile->canBeFolded())
            tile = tile->getParentTile();

        if (tile == nullptr || tile->getParentContainer() == nullptr)
            return nullptr;
    }

    if (! tile->canBeFolded())
        return nullptr;

    tile->getLayoutData().setFolded (tile->isFolded() ? 0 : 1);
    tile->refreshFoldButton();

    auto* resizable = dynamic_cast<ResizableFloatingTileContainer*> (tile->getParentContainer());

    // Other containers, such as tabs, have no space to share out. The state has changed, but no
    // layout is started here.
    if (resizable == nullptr)
        return tile;

    // Counted after the toggle, so a tile that has just been folded is no longer among the open
    // ones.
    int numOpenRelative = 0;

    for (int i = 0; i < resizable->getNumComponents(); ++i)
    {
        const auto& ld = resizable->getComponent (i)->getLayoutData();

        if (ld.isVisible() && ! ld.isFolded() && ! ld.isAbsolute())
            ++numOpenRelative;
    }

    auto* result = tile;

    // Take two relative tiles, A open and B folded. Folding A leaves a count of 0, so B is opened
    // and returned in its place, and keyPressed() gives B the focus. Tiles of absolute size
    // neither count nor are opened.
    if (tile->isFolded() && ! tile->getLayoutData().isAbsolute() && numOpenRelative == 0)
    {
        // One relative child must stay open, or the container would have nothing to share out.
        for (int i = 0; i < resizable->getNumComponents(); ++i)
        {
            auto* other = resizable->getComponent (i);

            if (other != tile && ! other->getLayoutData().isAbsolute() && other->isFolded())
            {
                other->getLayoutData().setFolded (0);
                other->refreshFoldButton();
                result = other;
                break;
            }
        }
    }

    // The request covers the next layout, so it has to come before refreshLayout().
    resizable->setAnimateNextLayout (true);
    resizable->refreshLayout();
    return result;
}

// Closing works in two steps: a tile with a panel becomes an empty tile, and closing an empty tile
// removes it from its container.
void FloatingTile::closeTile()
{
    if (auto* c = getContentComponent())
        juce::Desktop::getInstance().getAnimator().fadeOut (c, 300);

    if (isEmpty())
    {
        // Removing the tile destroys it: nothing of this object may be touched afterwards.
        if (auto* container = findParentComponentOfClass<FloatingTileContainer>())
            container->removeFloatingTile (this);

        return;
    }

    if (auto* container = dynamic_cast<FloatingTileContainer*> (content.get()))
        container->clear();

    addContent (std::make_unique<EmptyComponent> (this));

    if (auto* c = getContentComponent())
        juce::Desktop::getInstance().getAnimator().fadeIn (c, 300);

    // The emptied tile forgets its old size, ID, fold state and shortcuts. This comes before the
    // layouts below so that they use the defaults.
    layoutData.reset();
    refreshFoldButton();
    refreshMouseClickTarget();
    refreshRootLayout();
    notifyParentContainer();
    resized();
}

//==============================================================================
void FloatingTile::setDeleteHover (bool shouldHover)
{
    deleteHover = shouldHover;
    repaint();
}

void FloatingTile::paint (juce::Graphics& g)
{
    const auto parentType = getParentType();

    if (isInScriptedInterface() || isInsidePopup())
    {
        const auto bg = content != nullptr ? content->getPanelColour (FloatingTileContent::bgColour) : juce::Colour();
        // The tile is declared opaque and must cover its whole area, so a translucent or missing
        // panel colour is replaced by solid dark grey.
        g.fillAll (bg.isOpaque() ? bg : juce::Colour (0xff222222));
    }
    else
    {
        g.fillAll (juce::Colour (parentType == Root ? 0xff666666 : 0xff414141));
    }

    if (isFolded() && parentType == Vertical)
    {
        // Children are included because the fold button covers the folded strip and the mouse is
        // usually over it.
        if (isMouseOver (true))
            g.fillAll (juce::Colours::white.withAlpha (0.03f));

        auto icon = getIcon();

        if (! icon.isEmpty())
        {
            // The icon sits in a 14 by 14 square from y = 19, just below the arrow, which
            // resized() keeps within the top 18 pixels.
            icon.applyTransform (icon.getTransformToScaleToFit (1.0f, 19.0f, 14.0f, 14.0f, true));
            g.setColour (juce::Colours::white.withAlpha (0.2f));
            g.fillPath (icon);
        }
    }

    if (showTitle())
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff222222), 0.0f, 0.0f,
                                                 juce::Colour (0xff151515), 0.0f, 16.0f, false));
        g.fillRect (0, 0, getWidth(), titleBarHeight);

        g.setColour (juce::Colours::white.withAlpha (0.03f));
        g.drawRect (juce::Rectangle<int> (0, 0, getWidth(), titleBarHeight).reduced (2), 1);

        // The text edges come from resized(). With both buttons shown, a tile 100 wide has 82 - 16
        // = 66 pixels and draws its title; one 70 wide has 52 - 16 = 36 and leaves it out.
        if (titleRight - titleLeft > 40 && content != nullptr)
        {
            g.setFont (LatoFonts::getBold (14.0f));
            g.setColour (juce::Colours::white.withAlpha (0.8f));
            g.drawText (content->getBestTitle(), titleLeft, 0, titleRight - titleLeft, titleBarHeight,
                        juce::Justification::centred, true);
        }
    }
}

void FloatingTile::paintOverChildren (juce::Graphics& g)
{
    // Drawn over the children because the panel would hide a tint made in paint().
    if (deleteHover)
    {
        g.fillAll (juce::Colours::red.withAlpha (0.1f));
        g.setColour (juce::Colours::red.withAlpha (0.3f));
        g.drawRect (getLocalBounds(), 1);
    }
}

void FloatingTile::resized()
{
    if (content == nullptr)
        return;

    // Keys that a focused panel leaves unused travel up through its parents to the root, where
    // keyPressed() handles them, so the inner tiles need no focus of their own.
    setWantsKeyboardFocus (getParentType() == Root);

    if (auto* c = getContentComponent())
    {
        c->setVisible (! isFolded());

        // For a uniform scale s the determinant is s * s, so its root is s. A panel scaled by 2
        // has determinant 4; in a tile of 600 by 400 it gets 300 by 200 and fills the tile when
        // drawn.
        auto scale = std::sqrt (std::abs (c->getTransform().getDeterminant()));

        // A collapsed transform has determinant 0, which would divide by zero below.
        if (scale <= 0.0f)
            scale = 1.0f;

        c->setBounds (0, 0, juce::roundToInt ((float) getWidth() / scale), juce::roundToInt ((float) getHeight() / scale));
        // setBounds() calls this only when the size changes, but the title or the fold state may
        // have changed the panel's inner layout at the same size.
        c->resized();
    }

    const auto w = getWidth();
    const auto h = getHeight();

    if (shouldShowFoldButton())
    {
        titleLeft = 16;
        foldButton->setVisible (true);

        const bool isTabs = dynamic_cast<FloatingTabComponent*> (content.get()) != nullptr;

        if ((getParentType() == Vertical && isFolded()) || (isTabs && isFolded()))
        {
            // The button covers the whole strip, so a click anywhere on it unfolds the tile. The
            // large bottom border keeps the arrow at the top.
            foldButton->setBounds (0, 0, juce::jmin (20, w), h);
            foldButton->setBorderSize (juce::BorderSize<int> (1, 1, juce::jmax (0, h - 18), 1));
        }
        else if (isTabs)
        {
            // An open tab container gets just a small corner button, which leaves the rest of the
            // tab bar free for clicks.
            foldButton->setBounds (0, 0, juce::jmin (20, w), juce::jmin (20, h));
            foldButton->setBorderSize (juce::BorderSize<int> (2));
        }
        else
        {
            // The button spans the title bar, so a click on the title folds the tile, while the
            // borders squeeze the arrow to the left. At 200 by 300 they are 4 below and 182 on the
            // right, which leaves the arrow x from 1 to 18 and y from 1 to 16.
            foldButton->setBounds (0, 0, w, juce::jmin (20, h));
            foldButton->setBorderSize (juce::BorderSize<int> (1, 1, juce::jlimit (0, 4, h - 18), juce::jmax (0, w - 18)));
        }
    }
    else
    {
        titleLeft = 0;
        foldButton->setVisible (false);
    }

    titleRight = w;

    if (shouldShowCloseButton())
    {
        titleRight -= 18;
        closeButton->setBounds (titleRight, 0, 16, 16);
        // Hidden on tiles 34 pixels wide or less, where it would run into the fold arrow.
        closeButton->setVisible (titleRight > 16);
    }
    else
    {
        closeButton->setVisible (false);
    }
}

void FloatingTile::mouseEnter (const juce::MouseEvent&)
{
    if (isFolded())
        repaint();
}

void FloatingTile::mouseExit (const juce::MouseEvent&)
{
    if (isFolded())
        repaint();
}

bool FloatingTile::keyPressed (const juce::KeyPress& key)
{
    // Inner tiles pass the key on, so it is matched once against the whole tree from the root.
    if (getParentType() != Root)
        return false;

    return forEachPanel ([&key] (FloatingTileContent* panel)
    {
        auto* tile = panel->getParentTile();

        // Tiles in hidden tabs are skipped. The tile is asked and not its panel, because folding
        // hides the panel and a folded tile must still answer its fold key.
        if (tile == nullptr || ! tile->isShowing())
            return false;

        if (auto* tabs = dynamic_cast<FloatingTabComponent*> (panel))
        {
            if (keyMatches (tabs, tabs->getCycleKeyPress().toString(), key))
            {
                tabs->selectNextTab();
                tabs->grabKeyboardFocus();
                return true;
            }
        }

        if (keyMatches (tile, tile->getLayoutData().getFocusKeyPress(), key))
        {
            if (auto* c = panel->asComponent())
                c->grabKeyboardFocus();

            return true;
        }

        if (keyMatches (tile, tile->getLayoutData().getFoldKeyPress(), key))
        {
            // The tile that changed may be a parent or a sibling of this one, or none at all. The
            // key counts as used in each case, which also ends the walk through a tree that may
            // just have changed.
            if (auto* changed = toggleFold (tile))
                changed->grabKeyboardFocus();

            return true;
        }

        return false;
    });
}

} // namespace orvo

namespace orvo
{

//==============================================================================
FloatingTilePopup* FloatingTile::showComponentInPopup (juce::Component* newComponent, juce::Component* attachedComponent,
                                                       juce::Point<int> point, bool wrapInViewport, bool maximiseViewport)
{
    // Takes ownership at once, so the component is freed on whichever path does not pass it on. A
    // null component asks for the current popup to be closed.
    std::unique_ptr<juce::Component> owned (newComponent);

    if (owned != nullptr && wrapInViewport && ! containsResizableCorner (owned.get()))
    {
        auto* top = getTopLevelComponent();
        const auto maxHeight = top != nullptr ? top->getHeight() : owned->getHeight();
        auto viewport = std::make_unique<ResizableViewport> (maxHeight, maximiseViewport);
        // A tall component is cut to three quarters of the window: 1000 high in a window of 800
        // gives 600, and the viewport scrolls the rest. Height and width are read before release()
        // below empties the pointer.
        const auto visibleHeight = juce::jmin (owned->getHeight(), maxHeight * 3 / 4);
        const auto w = owned->getWidth();

        viewport->setName (owned->getName());
        viewport->setScrollBarThickness (ResizableViewport::defaultScrollBarThickness);
        viewport->setViewedComponent (owned.release());
        viewport->setSize (w + 2 * viewport->getScrollBarThickness(), visibleHeight + ResizableViewport::footerHeight);
        // Stored before maximise() changes the height, so that there is a size to go back to.
        viewport->setStoredHeight (viewport->getHeight());

        // The option opens the view grown to its content (it fits itself to the window once
        // it is shown); un-maximising gives the size above.
        if (maximiseViewport)
            viewport->maximise();

        owned = std::move (viewport);
    }

    if (attachedComponent != nullptr)
    {
        if (auto* enclosingPopup = attachedComponent->findParentComponentOfClass<FloatingTilePopup>())
        {
            // A control inside a popup opens a call-out box and leaves the popup in place.
            if (owned != nullptr)
            {
                auto* top = attachedComponent->getTopLevelComponent();
                const auto p = top->getLocalPoint (attachedComponent, point);
                juce::CallOutBox::launchAsynchronously (std::move (owned), { p.x, p.y, 0, 0 }, top);
            }

            // Returns the popup around the control, not the call-out box. A null component changes
            // nothing on this path.
            return enclosingPopup;
        }
    }

    auto* root = getRootFloatingTile();

    // Popups belong to the root, which has the whole window area to place them in. Wrapping is
    // switched off because the component has been wrapped by now if that was asked for.
    if (root != this)
        return root->showComponentInPopup (owned.release(), attachedComponent, point, false);

    if (currentPopup != nullptr)
    {
        juce::Desktop::getInstance().getAnimator().fadeOut (currentPopup.get(), 150);
        currentPopup.reset();
    }

    if (owned != nullptr)
    {
        currentPopup = std::make_unique<FloatingTilePopup> (owned.release(), attachedComponent, point);
        addAndMakeVisible (*currentPopup);

        // A maximised view places its popup as it is added, which closes one without anchor.
        if (currentPopup != nullptr)
            currentPopup->updatePosition();

        if (currentPopup != nullptr)
        {
            // fadeIn() skips a component that is already visible and fully opaque, so it is hidden
            // first. The focus is taken afterwards, when the popup is showing again.
            currentPopup->setVisible (false);
            juce::Desktop::getInstance().getAnimator().fadeIn (currentPopup.get(), 150);
            currentPopup->grabKeyboardFocus();
        }
    }

    // Reached without a popup when null was passed or when the new popup closed itself while being
    // placed.
    if (currentPopup == nullptr && popupButton != nullptr)
    {
        // The button that opened the popup shows it closed again.
        if (popupButtonFlag != nullptr)
            *popupButtonFlag = false;

        popupButton->repaint();
        popupButton = nullptr;
        popupButtonFlag = nullptr;
    }

    return currentPopup.get();
}

// Works as a switch: the current popup moves to the detached list, and a detached one becomes
// current again. An unknown pointer is ignored.
void FloatingTile::detachPopup (FloatingTilePopup* popup)
{
    auto* root = getRootFloatingTile();

    if (root != this)
    {
        root->detachPopup (popup);
        return;
    }

    if (popup == nullptr)
        return;

    if (popup == currentPopup.get())
    {
        // The popup stays on screen as a child of the root, but the slot is free, so the next
        // showComponentInPopup() does not close it.
        detachedPopups.add (currentPopup.release());
        return;
    }

    if (detachedPopups.contains (popup))
    {
        // False keeps the list from deleting the popup, whose ownership passes to currentPopup in
        // the next line. A popup that was current until then is destroyed there.
        detachedPopups.removeObject (popup, false);
        currentPopup.reset (popup);
    }
}

bool FloatingTile::isPopupShown() const
{
    // The cast is needed because the search for the root is not const; nothing is changed through
    // it. Detached popups do not count as shown.
    auto* root = const_cast<FloatingTile*> (this)->getRootFloatingTile();
    return root->currentPopup != nullptr;
}

// Returns true when the caller should now open its popup, and false when the click has closed it.
bool FloatingTile::togglePopupButton (juce::Component* button, bool& shownFlag)
{
    auto* root = getRootFloatingTile();

    if (root != this)
        return root->togglePopupButton (button, shownFlag);

    const auto releaseButton = [this]
    {
        // The flag belongs to the button's owner: it is only touched while the button lives.
        if (popupButton != nullptr)
        {
            if (popupButtonFlag != nullptr)
                *popupButtonFlag = false;

            popupButton->repaint();
        }

        popupButton = nullptr;
        popupButtonFlag = nullptr;
    };

    if (shownFlag)
    {
        // Released first, so that showComponentInPopup() finds no button left to reset when it
        // closes the popup.
        releaseButton();
        showComponentInPopup (nullptr, nullptr, {});
        return false;
    }

    releaseButton();
    // Set after the release, which clears the flag of the previous button and would undo this if
    // it were the same flag.
    shownFlag = true;
    popupButton = button;
    // The address is kept, so the flag must live as long as the button does; a local variable
    // would not do.
    popupButtonFlag = &shownFlag;
    return true;
}

} // namespace orvo
