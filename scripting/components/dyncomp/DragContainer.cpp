/*
 * Stacks the child components and lets the mouse reorder them. Each item gets a dragger, and
 * currentOrder holds positions in the dragger list, so the order is worked out again when a
 * dragger is added or removed. A drag derives the order from the items' bounds, an incoming value
 * derives it from their "index" properties, and rebuildPositions turns the result into bounds.
 * During a drag, draggedItem exempts the moving item from that layout; releasing the mouse clears
 * it, lays out once more and then writes the value.
 */
#include "scripting/components/dyncomp/DragContainer.h"

#include "scripting/components/dyncomp/DragOrderComparator.h"
#include "ui/css/StyleSheetLookAndFeel.h"

#include <limits>

namespace orvo::dyncomp
{

namespace
{

const juce::Identifier dcIsVerticalId ("isVertical"), dcAnimationSpeedId ("animationSpeed"),
                       dcDragMarginId ("dragMargin"), dcMinId ("min"), dcIndexId ("index");

/** The area inset by the margin on all four sides, width and height not below 0. The margin
    comes from the node and may be anywhere in the int range: the sums are taken in 64 bits
    and the result kept inside the int range, right and bottom edges included.
*/
juce::Rectangle<int> insetBy (juce::Rectangle<int> area, int margin)
{
    constexpr juce::int64 lowest = std::numeric_limits<int>::min(), highest = std::numeric_limits<int>::max();
    const juce::int64 m = margin;

    const auto x = juce::jlimit (lowest, highest, (juce::int64) area.getX() + m);
    const auto y = juce::jlimit (lowest, highest, (juce::int64) area.getY() + m);
    // A width of 100 becomes 94 with a margin of 3; with a margin of 60 it would be -20 and
    // becomes 0. The upper limit shrinks by a positive x, so that x + w still fits in an int.
    const auto w = juce::jlimit ((juce::int64) 0, juce::jmax ((juce::int64) 0, highest - juce::jmax ((juce::int64) 0, x)),
                                 (juce::int64) area.getWidth() - 2 * m);
    const auto h = juce::jlimit ((juce::int64) 0, juce::jmax ((juce::int64) 0, highest - juce::jmax ((juce::int64) 0, y)),
                                 (juce::int64) area.getHeight() - 2 * m);

    return { (int) x, (int) y, (int) w, (int) h };
}

} // namespace

//==============================================================================
DragContainer::Dragger::Dragger (DragContainer& parent, Base* itemToDrag)
    : container (parent),
      item (itemToDrag)
{
    if (itemToDrag == nullptr)
        return;

    itemToDrag->addMouseListener (this, false);

    // Mouse events go to the component under the pointer, so a press on the item's first child
    // would not reach a listener added to the item alone.
    if (auto* content = itemToDrag->getChildComponent (0))
    {
        itemContent = content;
        content->addMouseListener (this, false);
    }
}

DragContainer::Dragger::~Dragger()
{
    // Both pointers turn null when their component is deleted, so the dragger may outlive the item
    // or its content.
    if (auto* content = itemContent.getComponent())
        content->removeMouseListener (this);

    if (auto* i = item.getComponent())
        i->removeMouseListener (this);
}

void DragContainer::Dragger::mouseDown (const juce::MouseEvent& e)
{
    auto* i = item.getComponent();

    if (i == nullptr)
        return;

    // From here on rebuildPositions reserves the item's place but leaves its bounds to the mouse.
    container.draggedItem = i;
    // Raising the item changes the child order only; currentOrder counts draggers and stays valid.
    i->toFront (false);
    dragger.startDraggingComponent (i, e);
    i->repaint();
}

void DragContainer::Dragger::mouseDrag (const juce::MouseEvent& e)
{
    auto* i = item.getComponent();

    if (i == nullptr)
        return;

    // Passing this as the constrainer sends each new position through checkBounds.
    dragger.dragComponent (i, e, this);
    container.updateOrderFromPositions (false);
}

void DragContainer::Dragger::mouseUp (const juce::MouseEvent&)
{
    // Cleared first, so that the forced layout puts the item into its place even when the order
    // did not change. The value comes last because it is built from currentOrder.
    container.draggedItem = nullptr;
    container.updateOrderFromPositions (true);
    container.writeOrderToData();

    if (auto* i = item.getComponent())
        i->repaint();
}

void DragContainer::Dragger::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>&,
                                          const juce::Rectangle<int>&, bool, bool, bool, bool)
{
    const auto area = insetBy (container.getLocalBounds(), container.dragMargin);

    // The size is cut first because the position limit depends on it. In a horizontal container
    // 100 high with a margin of 3, an item 40 high keeps y between 3 and 57; along the axis its
    // position is not limited.
    bounds.setWidth (juce::jmin (bounds.getWidth(), area.getWidth()));
    bounds.setHeight (juce::jmin (bounds.getHeight(), area.getHeight()));

    if (container.vertical)
        bounds.setX (juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - bounds.getWidth()), bounds.getX()));
    else
        bounds.setY (juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - bounds.getHeight()), bounds.getY()));
}

//==============================================================================
DragContainer::DragContainer (Data::Ptr d, const juce::ValueTree& n)
    : Base (d, n)
{
    vertical = (bool) n.getProperty (dcIsVerticalId, true);

    if (n.hasProperty (dcAnimationSpeedId))
        animationSpeed = (double) n.getProperty (dcAnimationSpeedId);

    if (n.hasProperty (dcDragMarginId))
        dragMargin = Data::toInt (n.getProperty (dcDragMarginId));

    getProperties().set ("id", "#" + getNodeId());
}

DragContainer::~DragContainer()
{
    draggers.clear();
}

void DragContainer::onChildDataChange (juce::ValueTree childNode, bool wasAdded)
{
    if (wasAdded)
    {
        // A node may produce no component, so only a grown list shows that its last entry is new
        // and needs a dragger.
        const int before = children.size();
        Base::onChildDataChange (childNode, true);

        if (children.size() > before)
            draggers.add (new Dragger (*this, children.getLast().get()));
    }
    else
    {
        // The dragger goes before the base class handles the removal, while the item can still be
        // matched by its node.
        for (int i = 0; i < draggers.size(); ++i)
        {
            auto* itemOfDragger = draggers[i]->getItem();

            if (itemOfDragger == nullptr || itemOfDragger->getValueTree() == childNode)
            {
                draggers.remove (i);
                break;
            }
        }

        Base::onChildDataChange (childNode, false);
    }

    {
        // Removing a dragger shifts the positions after it, so the order is taken afresh. With
        // speed 0 the items jump to their places; the setter restores the speed at the end of the
        // block.
        const juce::ScopedValueSetter<double> svs (animationSpeed, 0.0);
        updateOrderFromPositions (true);
    }

    repaint();
}

void DragContainer::updateFromData (const juce::var& newValue)
{
    auto* slots = newValue.getArray();

    if (slots == nullptr)
        return;

    // With "min" 2 and draggers whose items have indexes 0, 1 and 2, the value [4, 2, 3] gives the
    // order [2, 0, 1].
    const int start = Data::toInt (dataTree.getProperty (dcMinId, 0.0));
    juce::Array<int> newOrder;

    for (const auto& s : *slots)
    {
        int found = -1;

        // Items that share an index take the entries naming it in turn: matching the first
        // one each time would stack it on every place and leave the others where they were.
        for (int i = 0; i < draggers.size(); ++i)
        {
            if (newOrder.contains (i))
                continue;

            if (auto* item = draggers[i]->getItem())
            {
                if ((juce::int64) Data::toInt (item->getValueTree().getProperty (dcIndexId, 0)) == (juce::int64) Data::toInt (s) - start)
                {
                    found = i;
                    break;
                }
            }
        }

        newOrder.add (found);
    }

    // An array of another length leaves the current order alone. An entry that matched no item
    // still counts here, as -1, and is passed over by the layout.
    if (newOrder.size() != getNumChildComponents())
        return;

    const juce::ScopedValueSetter<double> svs (animationSpeed, 0.0);
    // Set directly instead of through setOrder, so the items are laid out and their nodes updated
    // even when the order is the same.
    currentOrder = newOrder;
    rebuildPositions (true);
}

void DragContainer::paint (juce::Graphics& g)
{
    if (auto* laf = dynamic_cast<simple_css::StyleSheetLookAndFeel*> (&getLookAndFeel()))
    {
        laf->drawComponentBackground (g, this);
        laf->drawComponentText (g, {}, children.isEmpty(), this);
    }
}

void DragContainer::resized()
{
    // A new size keeps the order and does not touch the bounds stored in the nodes.
    rebuildPositions (false);
}

//==============================================================================
void DragContainer::setOrder (const juce::Array<int>& newOrder, bool force)
{
    if (newOrder != currentOrder || force)
    {
        currentOrder = newOrder;
        // A forced layout also stores the bounds in the nodes; one caused only by a changed order,
        // as in mid-drag, does not.
        rebuildPositions (force);
    }
}

void DragContainer::updateOrderFromPositions (bool writeToData)
{
    const DragOrderComparator comparator (vertical, vertical ? getHeight() : getWidth());

    juce::Array<Base*> items;

    for (auto* d : draggers)
        if (auto* item = d->getItem())
            items.add (item);

    // An insertion sort: the rule is not a strict weak ordering (large items at the edges
    // break transitivity), which a library sort may not be handed; there are few items.
    for (int i = 1; i < items.size(); ++i)
    {
        auto* moving = items[i];
        int j = i;

        // Only a strict "before" moves an item forward, so ties keep their dragger order.
        while (j > 0 && comparator.compareElements (moving, items[j - 1]) < 0)
        {
            items.set (j, items[j - 1]);
            --j;
        }

        items.set (j, moving);
    }

    juce::Array<int> newOrder;

    // Translates the sorted items back to dragger positions: equally tall items at y 0, 90 and 40
    // give [0, 2, 1].
    for (auto* item : items)
    {
        int position = -1;

        for (int i = 0; i < draggers.size(); ++i)
        {
            if (draggers[i]->getItem() == item)
            {
                position = i;
                break;
            }
        }

        newOrder.add (position);
    }

    setOrder (newOrder, writeToData);
}

void DragContainer::rebuildPositions (bool writeToData)
{
    // Each item cuts its share off this area. At height 100 and margin 3 there are 94 pixels:
    // three items 40 high get 40, 40 and the remaining 14. Across the axis each fills the area.
    auto area = insetBy (getLocalBounds(), dragMargin);

    for (auto p : currentOrder)
    {
        if (! juce::isPositiveAndBelow (p, draggers.size()))
            continue;

        auto* item = draggers[p]->getItem();

        if (item == nullptr)
            continue;

        juce::Rectangle<int> b;

        if (vertical)
            b = area.removeFromTop (juce::jmin (item->getHeight(), area.getHeight()));
        else
            b = area.removeFromLeft (juce::jmin (item->getWidth(), area.getWidth()));

        // The dragged item keeps its place in the stack but follows the mouse.
        if (item == draggedItem.getComponent())
            continue;

        if (writeToData)
        {
            // A ValueTree copy refers to the same node, so this updates the item's own data. It
            // receives the final bounds at once, even while the component is still sliding.
            auto n = item->getValueTree();
            n.setProperty ("x", b.getX(), nullptr);
            n.setProperty ("y", b.getY(), nullptr);
            n.setProperty ("width", b.getWidth(), nullptr);
            n.setProperty ("height", b.getHeight(), nullptr);
        }

        // The speed acts only as a switch here: 0 places the item directly, other values slide it
        // for the same fixed time.
        if (animationSpeed != 0.0)
            juce::Desktop::getInstance().getAnimator().animateComponent (item, b, 1.0f, animationDurationMs, false, 1.0, 0.3);
        else
            item->setBounds (b);
    }
}

void DragContainer::writeOrderToData()
{
    // The reverse of updateFromData: with "min" 2, the order [1, 0] over items with indexes 0 and
    // 1 is written as [3, 2].
    const int start = Data::toInt (dataTree.getProperty (dcMinId, 0.0));
    juce::Array<juce::var> slots;

    // The order lists draggers, not child nodes: a child node that produced no component has
    // no dragger, and the item at a place in the order is the dragger's own node.
    for (auto p : currentOrder)
    {
        if (! juce::isPositiveAndBelow (p, draggers.size()))
            continue;

        if (auto* item = draggers[p]->getItem())
            slots.add (Data::addClamped (start, Data::toInt (item->getValueTree().getProperty (dcIndexId, 0))));
    }

    data->setValue (dataTree, slots);
}

} // namespace orvo::dyncomp
