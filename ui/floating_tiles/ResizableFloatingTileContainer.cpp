/*
 * Places the child tiles of a container in a row or a column and lets the bars between them move
 * space from one side to the other. A change of children goes through refreshLayout(), which
 * rebuilds the bars and ends in resized(); that has performLayout() place children and bars, then
 * settles which bars show. A drag takes a shorter path: it writes new weights into the children's
 * layout data and calls resized() directly. Each bar keeps the lists of tiles it was built with,
 * so after a child is folded or switches between absolute and relative size the bars must be
 * rebuilt.
 */
#include "ui/floating_tiles/ResizableFloatingTileContainer.h"

#include "engine/foundation/ui/ShapeButtonShadow.h"
#include "ui/floating_tiles/FloatingTile.h"

namespace orvo
{

namespace
{
using LD = FloatingTile::LayoutData;

bool isFoldedChild (const FloatingTile* t)      { return t->getLayoutData().isFolded(); }
bool isAbsoluteChild (const FloatingTile* t)    { return t->getLayoutData().isAbsolute(); }
// Asks the layout data, not the component's own visible flag, which performLayout() also clears
// for a child too small to show.
bool isVisibleChild (const FloatingTile* t)     { return t->getLayoutData().isVisible(); }

/** A size from the layout JSON in whole pixels: stored layouts come from outside, and a size
    beyond what a screen can show (or not a number) must not overflow the integer layout.
*/
int toPixels (double size)
{
    // An infinite size becomes 0 just as a NaN does, 1e12 becomes 16384 and 33.9 becomes 33. The
    // cast cuts the fraction off, so three equal shares of 100 pixels take 33 each and leave one
    // over instead of running past the end.
    constexpr double maxPixels = 16384.0;
    return std::isfinite (size) ? (int) juce::jlimit (-maxPixels, maxPixels, size) : 0;
}

/** A double-headed arrow along the x axis; turned a quarter for stacked containers. */
juce::Path createResizerIcon()
{
    // Drawn in a unit square, so only the proportions matter: paint() scales a copy to fit 24 by
    // 24 pixels.
    juce::Path p;
    p.addTriangle (0.0f, 0.5f, 0.3f, 0.2f, 0.3f, 0.8f);
    p.addTriangle (1.0f, 0.5f, 0.7f, 0.2f, 0.7f, 0.8f);
    p.addRectangle (0.3f, 0.45f, 0.4f, 0.1f);
    return p;
}

juce::Path createAddIcon (bool vertical)
{
    // A plus next to a bar that shows the direction in which the new tile is added.
    juce::Path p;
    p.addRectangle (0.4f, 0.1f, 0.2f, 0.8f);
    p.addRectangle (0.1f, 0.4f, 0.8f, 0.2f);

    if (vertical)
        p.addRectangle (0.0f, 0.95f, 1.0f, 0.05f);
    else
        p.addRectangle (0.95f, 0.0f, 0.05f, 1.0f);

    return p;
}
} // namespace

//==============================================================================
ResizableFloatingTileContainer::InternalResizer::InternalResizer (ResizableFloatingTileContainer* parentContainer,
                                                                  int resizerIndex)
    : parent (parentContainer),
      index (resizerIndex)
{
    // The child at the index itself belongs to the previous side. Folded and absolute children are
    // left out because a drag rescales relative weights only: with A, a folded B and C, the bar at
    // index 1 holds A on one side and C on the other. Hidden children stay in, so their weights
    // are rescaled with the rest.
    for (int i = 0; i < parent->getNumComponents(); ++i)
    {
        auto* child = parent->getComponent (i);

        if (isFoldedChild (child) || isAbsoluteChild (child))
            continue;

        if (i > index)
            nextPanels.add (child);
        else
            prevPanels.add (child);
    }

    setRepaintsOnMouseActivity (true);

    if (isDragEnabled())
        setMouseCursor (parent->isVertical() ? juce::MouseCursor::UpDownResizeCursor
                                             : juce::MouseCursor::LeftRightResizeCursor);

    icon = createResizerIcon();

    if (! parent->isVertical())
        icon.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi));
}

// Tests the tile as it is now: since the constructor chose it, it may have been deleted, folded or
// given an absolute size.
bool ResizableFloatingTileContainer::InternalResizer::isDragEnabled() const
{
    if (prevPanels.isEmpty())
        return false;

    auto* last = prevPanels.getLast().getComponent();
    return last != nullptr && ! isFoldedChild (last) && ! isAbsoluteChild (last);
}

void ResizableFloatingTileContainer::InternalResizer::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff373737));

    if (getHeight() > getWidth())
    {
        g.setColour (juce::Colour (0xff4c4c4c));
        g.drawVerticalLine (0, 0.0f, (float) getHeight());
        g.drawVerticalLine (getWidth() - 1, 0.0f, (float) getHeight());
    }
    else
    {
        g.setColour (juce::Colour (0xff404040));
        g.drawHorizontalLine (0, 0.0f, (float) getWidth());
        g.drawHorizontalLine (getHeight() - 1, 0.0f, (float) getWidth());
    }

    if (! isDragEnabled())
        return;

    if (active)
        g.fillAll (juce::Colour (0xff90ffb1).withBrightness (0.8f));
    else if (isMouseOver())
        g.fillAll (juce::Colour (0xff90ffb1).withAlpha (0.2f));
    else
        g.fillAll (juce::Colours::transparentBlack);

    // A bar thinner than 18 pixels in either direction shows its state by colour alone.
    if (getWidth() >= 18 && getHeight() >= 18)
    {
        auto p = icon;
        p.applyTransform (p.getTransformToScaleToFit ((float) getWidth() / 2.0f - 12.0f,
                                                      (float) getHeight() / 2.0f - 12.0f, 24.0f, 24.0f, true));
        g.setColour (juce::Colours::white.withAlpha (active ? 1.0f : 0.2f));
        g.fillPath (p);
    }
}

void ResizableFloatingTileContainer::InternalResizer::mouseDown (const juce::MouseEvent& e)
{
    // The start point is kept in the parent's coordinates, because the bar itself moves during the
    // drag and mouseDrag() limits the position to the parent's bounds.
    const auto pe = e.getEventRelativeTo (parent);
    downOffset = parent->isVertical() ? pe.getMouseDownY() : pe.getMouseDownX();
    active = true;

    // Each drag step scales these starting sizes afresh, so rounding and limiting do not add up
    // from step to step.
    prevSizes.clear();
    nextSizes.clear();
    prevTotalSize = 0.0;
    nextTotalSize = 0.0;

    for (auto& t : prevPanels)
        if (auto* tile = t.getComponent())
        {
            const auto s = tile->getLayoutData().getCurrentSize();
            prevSizes.add (s);
            prevTotalSize += s;
        }

    for (auto& t : nextPanels)
        if (auto* tile = t.getComponent())
        {
            const auto s = tile->getLayoutData().getCurrentSize();
            nextSizes.add (s);
            nextTotalSize += s;
        }

    // Relative sizes are negative, so n is positive and the totals become negative fractions that
    // add up to -1: weights of -0.2 and -0.6 give n = 0.8 and totals of -0.25 and -0.75. Without
    // any weight n is 0, and the totals left at zero make mouseDrag() return before it divides by
    // them.
    const auto n = -(prevTotalSize + nextTotalSize);

    if (n != 0.0)
    {
        prevTotalSize /= n;
        nextTotalSize /= n;
    }

    repaint();
}

void ResizableFloatingTileContainer::InternalResizer::mouseDrag (const juce::MouseEvent& e)
{
    if (! isDragEnabled() || prevTotalSize == 0.0 || nextTotalSize == 0.0)
        return;

    const auto b = parent->getContainerBounds();
    const auto start = parent->isVertical() ? b.getY() : b.getX();
    const auto extent = parent->isVertical() ? b.getHeight() : b.getWidth();

    if (extent <= 0)
        return;

    const auto distance = parent->isVertical() ? e.getDistanceFromDragStartY() : e.getDistanceFromDragStartX();
    const auto p = juce::jlimit (start, start + extent, downOffset + distance);
    const auto delta = (double) (p - downOffset) / (double) extent;

    // What one side gains the other loses, and tiles on the same side keep their proportions. With
    // -0.5 on both sides, 40 pixels forward in a container of 400 give a delta of 0.1, factors of
    // 1.2 and 0.8, and new weights of -0.6 and -0.4.
    const auto prevFactor = (prevTotalSize - delta) / prevTotalSize;
    const auto nextFactor = (nextTotalSize + delta) / nextTotalSize;

    auto apply = [] (juce::Array<TileRef>& tiles, const juce::Array<double>& sizes, double factor)
    {
        // At the edge of the container a factor can fall to zero or below; the upper limit of
        // -0.001 keeps the size negative, so the tile stays a relative one and can be dragged open
        // again.
        for (int i = 0; i < tiles.size() && i < sizes.size(); ++i)
            if (auto* tile = tiles.getReference (i).getComponent())
                tile->getLayoutData().setCurrentSize (juce::jlimit (-1.0, -0.001, sizes[i] * factor));
    };

    apply (prevPanels, prevSizes, prevFactor);
    apply (nextPanels, nextSizes, nextFactor);

    // Must not be refreshLayout(): that rebuilds the resizers and would delete this one inside its
    // own mouse callback.
    parent->resized();
}

void ResizableFloatingTileContainer::InternalResizer::mouseUp (const juce::MouseEvent&)
{
    active = false;
    repaint();
}

//==============================================================================
ResizableFloatingTileContainer::ResizableFloatingTileContainer (FloatingTile* parentTile, bool isVerticalContainer)
    : FloatingTileContainer (parentTile),
      vertical (isVerticalContainer)
{
    setDefaultPanelColour (bgColour, juce::Colour (0xff373737));
    setDefaultPanelColour (itemColour1, juce::Colour (0xff666666));

    // The button has to exist before the first layout, since resized() uses it without a null
    // test.
    addButton = std::make_unique<juce::ShapeButton> ("Add Column", juce::Colours::white.withAlpha (0.7f),
                                                     juce::Colours::white, juce::Colours::white);
    addButton->setShape (createAddIcon (vertical), false, false, true);
    ShapeButtonShadow::applyTo (*addButton);
    addButton->addListener (this);
    addAndMakeVisible (*addButton);

    addEmptyTile();
}

// The bars go first, so that none outlives the tiles at its sides. The tiles are removed here, not
// left to a base class, while this object is still a complete component.
ResizableFloatingTileContainer::~ResizableFloatingTileContainer()
{
    resizers.clear();
    removeAllTilesSilently();
}

juce::Rectangle<int> ResizableFloatingTileContainer::getContainerBounds() const
{
    // The strip taken for the title never exceeds the height: at 12 pixels the result starts at 12
    // with height 0, not below the container.
    auto b = getLocalBounds();

    if (auto* tile = getParentTile(); tile != nullptr && tile->showTitle())
        b = b.withTrimmedTop (juce::jmin (20, b.getHeight()));

    return b;
}

// During a restore this does nothing, so the bars may not match the children until a later
// refresh. The animation flag is cleared last: it has to be set before the call, and it survives a
// call that returns early.
void ResizableFloatingTileContainer::refreshLayout()
{
    if (isRestoringContent())
        return;

    FloatingTileContainer::refreshLayout();
    rebuildResizers();
    animateNextLayout = false;
}

void ResizableFloatingTileContainer::rebuildResizers()
{
    resizers.clear();

    // Bar i stands between children i and i + 1, an index rule that performLayout() and
    // shouldResizerBeShown() rely on. With no child or a single one there is no bar.
    for (int i = 0; i < getNumComponents() - 1; ++i)
    {
        auto* r = resizers.add (new InternalResizer (this, i));
        addAndMakeVisible (r);
        r->setVisible (r->getNumPrevPanels() > 0 && r->getNumNextPanels() > 0);
    }

    resized();
}

void ResizableFloatingTileContainer::paint (juce::Graphics& g)
{
    g.setColour (getPanelColour (bgColour));
    g.fillRect (getContainerBounds());
}

void ResizableFloatingTileContainer::mouseDown (const juce::MouseEvent& e)
{
    if (auto* tile = getParentTile())
        tile->mouseDown (e.getEventRelativeTo (tile));
}

void ResizableFloatingTileContainer::buttonClicked (juce::Button* b)
{
    if (b == addButton.get())
        addEmptyTile();
}

// The new tile starts with no extent along the axis, so an animated layout lets it grow from
// nothing.
void ResizableFloatingTileContainer::componentAdded (FloatingTile* newComponent)
{
    addAndMakeVisible (newComponent);

    if (vertical)
        newComponent->setBounds (0, 0, getWidth(), 0);
    else
        newComponent->setBounds (0, 0, 0, getHeight());

    notifySiblingChange();
    refreshLayout();
}

void ResizableFloatingTileContainer::componentRemoved (FloatingTile* deletedComponent)
{
    removeChildComponent (deletedComponent);
    notifySiblingChange();
    refreshLayout();
}

//==============================================================================
bool ResizableFloatingTileContainer::shouldResizerBeShown (int resizerIndex) const
{
    // Agrees with performLayout(), which places a bar only in front of a visible child: with A, a
    // hidden B and C, bar 0 is hidden and bar 1 separates A from C. An index out of range yields
    // null here and so counts as not shown.
    auto* r = resizers[resizerIndex];
    auto* next = getComponent (resizerIndex + 1);

    if (r == nullptr || next == nullptr)
        return false;

    int numVisible = 0;

    for (int i = 0; i < getNumComponents(); ++i)
        if (isVisibleChild (getComponent (i)))
            ++numVisible;

    return numVisible > 1 && isVisibleChild (next) && r->getNumPrevPanels() > 0 && r->getNumNextPanels() > 0;
}

void ResizableFloatingTileContainer::resized()
{
    auto* tile = getParentTile();

    // Until the container sits in a component and its tile has content there is nothing to lay
    // out; a later call does the work.
    if (getParentComponent() == nullptr || tile == nullptr || tile->getContent() == nullptr)
        return;

    addButton->setVisible (tile->showTitle() && isDynamic());
    addButton->setBounds (tile->shouldShowFoldButton() ? 18 : 1, 1, 30, 15);
    // Tiles added after the button would otherwise lie above it; false leaves the keyboard focus
    // alone.
    addButton->toFront (false);

    performLayout (getContainerBounds());

    // A resizer that the layout hid (beside a hidden child, with one visible child, or
    // without relative children on both sides) stays hidden; showing it would offer a drag
    // that can only fail, at bounds it had in an earlier layout.
    for (int i = 0; i < resizers.size(); ++i)
        resizers[i]->setVisible (shouldResizerBeShown (i));
}

// Offset and size run along the layout axis, the other dimension fills the area. Bars always jump
// to their place. A child is animated only if already visible, so callers set its visibility
// before they call this.
void ResizableFloatingTileContainer::setBoundsOneDimension (juce::Component* c, int offset, int size,
                                                            juce::Rectangle<int> area)
{
    const auto target = vertical ? juce::Rectangle<int> (area.getX(), offset, area.getWidth(), size)
                                 : juce::Rectangle<int> (offset, area.getY(), size, area.getHeight());

    const bool isResizer = dynamic_cast<InternalResizer*> (c) != nullptr;

    if (! isResizer && animateNextLayout && c->isVisible())
        juce::Desktop::getInstance().getAnimator().animateComponent (c, target, 1.0f, 150, false, 1.3, 0.0);
    else
        c->setBounds (target);
}

// Works in three passes: subtract what has a fixed size, find the relative tiles that fall to the
// floor of 16 pixels, then place everything in order.
void ResizableFloatingTileContainer::performLayout (juce::Rectangle<int> area)
{
    const auto axisPos = [this] (juce::Rectangle<int> r) { return vertical ? r.getY() : r.getX(); };
    const auto axisExtent = [this] (juce::Rectangle<int> r) { return vertical ? r.getHeight() : r.getWidth(); };

    const auto numChildren = getNumComponents();
    int numVisible = 0;

    for (int i = 0; i < numChildren; ++i)
        if (isVisibleChild (getComponent (i)))
            ++numVisible;

    if (numVisible == 1)
    {
        for (auto* r : resizers)
            r->setVisible (false);

        // A single visible child needs no sharing: a relative one fills the container whatever its
        // weight, an absolute one keeps its pixels but gets at least 16. The minimum size is not
        // tested here.
        for (int i = 0; i < numChildren; ++i)
        {
            auto* child = getComponent (i);
            const auto& ld = child->getLayoutData();
            child->setVisible (ld.isVisible());

            if (ld.getCurrentSize() <= 0.0)
                child->setBounds (getContainerBounds());
            else
                setBoundsOneDimension (child, axisPos (area), juce::jmax (16, toPixels (ld.getCurrentSize())), getContainerBounds());
        }

        return;
    }

    auto available = axisExtent (area);
    double totalRelative = 0.0;

    for (int i = 0; i < numChildren; ++i)
    {
        auto* child = getComponent (i);
        const auto& ld = child->getLayoutData();
        child->setVisible (ld.isVisible());

        if (! ld.isVisible())
            continue;

        if (i != numChildren - 1)
            available -= resizerThickness;

        // Weights are negative, so subtracting them builds a positive total: -0.5 and -0.25 give
        // 0.75.
        if (ld.isFolded())
            available -= FloatingTile::foldedSize;
        else if (ld.isAbsolute())
            available -= toPixels (ld.getCurrentSize());
        else
            totalRelative -= ld.getCurrentSize();
    }

    // A relative tile takes at least 16 pixels; those held at that floor (after a resizer was
    // dragged to the edge) take it out of the space the others share, or the row would grow
    // past the container and push its last tile out.
    juce::Array<bool> atFloor;
    atFloor.insertMultiple (0, false, numChildren);
    auto sharedSpace = available;
    auto sharedWeight = totalRelative;

    // One pass is not enough, since each tile put at the floor shrinks what the others get. Take
    // 300 pixels and weights of 0.054, 0.01 and 0.936: the first gets 16 and passes, the second
    // gets 3 and is fixed, leaving 284 pixels for a weight of 0.99. In the next pass the first
    // gets only 15 and is fixed too, and the third receives the remaining 268. The loop ends
    // because every further pass must have fixed at least one more tile.
    for (bool changed = true; changed && sharedWeight > 0.0;)
    {
        changed = false;

        for (int i = 0; i < numChildren; ++i)
        {
            const auto& ld = getComponent (i)->getLayoutData();

            if (atFloor[i] || ! ld.isVisible() || ld.isFolded() || ld.isAbsolute())
                continue;

            if (toPixels (-ld.getCurrentSize() / sharedWeight * (double) sharedSpace) < 16)
            {
                atFloor.set (i, true);
                sharedSpace -= 16;
                sharedWeight += ld.getCurrentSize();
                changed = true;
            }
        }
    }

    auto position = axisPos (area);

    for (int i = 0; i < numChildren; ++i)
    {
        auto* child = getComponent (i);
        const auto& ld = child->getLayoutData();

        if (i > 0)
        {
            // The bar can be null when children were added without a rebuild, as during a restore.
            if (auto* r = resizers[i - 1])
            {
                if (ld.isVisible())
                {
                    setBoundsOneDimension (r, position, resizerThickness, area);
                    position += resizerThickness;
                }
                else
                {
                    r->setVisible (false);
                }
            }
        }

        if (! ld.isVisible())
            continue;

        if (ld.isFolded())
        {
            setBoundsOneDimension (child, position, FloatingTile::foldedSize, area);
            position += FloatingTile::foldedSize;
        }
        else if (! ld.isAbsolute())
        {
            // When all relative tiles are at the floor no weight may be left, hence the guard
            // against dividing by zero.
            const auto share = sharedWeight > 0.0 ? -ld.getCurrentSize() / sharedWeight : 0.0;
            const auto s = atFloor[i] ? 16 : juce::jmax (16, toPixels (share * (double) sharedSpace));
            // Replaces the visibility set in the first pass. A tile of 100 pixels with a minimum
            // of 100 is hidden, yet the position still advances, so its space stays empty.
            child->setVisible (ld.getMinSize() < s);
            setBoundsOneDimension (child, position, s, area);
            position += s;
        }
        else
        {
            const auto s = juce::jmax (16, toPixels (ld.getCurrentSize()));
            child->setVisible (ld.getMinSize() < s);
            setBoundsOneDimension (child, position, s, area);
            position += toPixels (ld.getCurrentSize());
        }
    }
}

//==============================================================================
bool containsResizableCorner (juce::Component* c)
{
    // The search includes the component itself, stops at the first match and also looks into
    // children that are not visible.
    if (c == nullptr)
        return false;

    if (dynamic_cast<juce::ResizableCornerComponent*> (c) != nullptr)
        return true;

    for (auto* child : c->getChildren())
        if (containsResizableCorner (child))
            return true;

    return false;
}

} // namespace orvo
