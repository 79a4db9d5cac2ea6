/*
 * Computes preferred sizes for nested lists of components and places their children accordingly.
 * Sizes flow upwards, as a list asks its visible children and adds gaps and margins; bounds flow
 * downwards, as layoutChildren() hands out the space that is really there. After a change of
 * content, relayoutParents() starts this again from the outermost sized ancestor. The children are
 * owned here, while the component tree only refers to them.
 */
#include "ui/controls/ComponentWithPreferredSize.h"

namespace orvo
{

std::unique_ptr<juce::Component> ComponentWithPreferredSize::BodyFactory::create (const juce::var& value) const
{
    for (auto& c : creators)
    {
        if (c == nullptr)
            continue;

        if (auto body = c (value))
        {
            // A body without a preferred size is deleted at the end of this block, and the next
            // creator gets its turn.
            if (dynamic_cast<ComponentWithPreferredSize*> (body.get()) != nullptr)
                return body;
        }
    }

    return {};
}

//==============================================================================
const ComponentWithPreferredSize* ComponentWithPreferredSize::sizeOf (const juce::Component* c)
{
    return dynamic_cast<const ComponentWithPreferredSize*> (c);
}

// Crosses from this mixin to the Component side of the same object; null when the object is no
// component. The const_cast lets const methods use it too.
juce::Component* ComponentWithPreferredSize::asComponent() const
{
    return dynamic_cast<juce::Component*> (const_cast<ComponentWithPreferredSize*> (this));
}

juce::Component* ComponentWithPreferredSize::getChildWithPreferredSize (int index) const
{
    return juce::isPositiveAndBelow (index, (int) children.size()) ? children[(size_t) index].get() : nullptr;
}

void ComponentWithPreferredSize::setMargins (int top, int bottom, int left, int right) noexcept
{
    marginTop = top;
    marginBottom = bottom;
    marginLeft = left;
    marginRight = right;
}

// With main true, gives the size along the stacking direction (a sum), otherwise the size across
// it (the largest child). An unknown layout mode gives 0.
int ComponentWithPreferredSize::getMainSize (bool main) const
{
    if (layoutMode != vertical && layoutMode != horizontal)
        return 0;

    const bool isVertical = layoutMode == vertical;
    // The height is wanted along a vertical list or across a horizontal one; the other two cases
    // want the width.
    const bool wantsHeight = main == isVertical;

    if (main)
    {
        std::vector<int> sizes;

        // sizeOf() needs no null test here, because addChildWithPreferredSize() refuses children
        // without a preferred size.
        for (auto& c : children)
            if (c->isVisible())
                sizes.push_back (wantsHeight ? sizeOf (c.get())->getPreferredHeight()
                                             : sizeOf (c.get())->getPreferredWidth());

        int sum = 0;

        for (size_t i = 0; i < sizes.size(); ++i)
        {
            sum += sizes[i];

            // An empty child brings no gap of its own, matching layoutChildren(). Sizes 20, 0 and
            // 30 with a gap of 5 give 20 + 5 + 0 + 30 = 55.
            if (sizes[i] != 0 && i + 1 < sizes.size())
                sum += gap;
        }

        // Without content the margins are dropped as well, so an empty list collapses to nothing
        // along its direction.
        if (sum == 0)
            return 0;

        return sum + (isVertical ? marginTop + marginBottom : marginLeft + marginRight);
    }

    int largest = 0;
    bool any = false;

    for (auto& c : children)
    {
        if (! c->isVisible())
            continue;

        const auto s = wantsHeight ? sizeOf (c.get())->getPreferredHeight()
                                   : sizeOf (c.get())->getPreferredWidth();
        largest = juce::jmax (largest, s);
        any = any || s != 0;
    }

    // A vertical list keeps its side margins even when empty; a horizontal one without a
    // child that has a height has no height at all.
    if (isVertical)
        return largest + marginLeft + marginRight;

    return any ? largest + marginTop + marginBottom : 0;
}

int ComponentWithPreferredSize::getPreferredHeight() const
{
    return getMainSize (layoutMode == vertical);
}

int ComponentWithPreferredSize::getPreferredWidth() const
{
    return getMainSize (layoutMode == horizontal);
}

//==============================================================================
void ComponentWithPreferredSize::resetSize (juce::Component& c)
{
    auto* p = sizeOf (&c);

    if (p == nullptr)
        return;

    const auto w = p->getPreferredWidth();
    const auto h = p->getPreferredHeight();

    // setSize() does not call resized() when the size stays the same, so it is called directly.
    if (c.getWidth() == w && c.getHeight() == h)
        c.resized();
    else
        c.setSize (w, h);
}

void ComponentWithPreferredSize::relayoutParents (juce::Component* c)
{
    if (c == nullptr)
        return;

    auto* outermost = c;

    // Ancestors without a preferred size are stepped over rather than ending the search, since a
    // sized one may lie above them.
    for (auto* p = c->getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (sizeOf (p) != nullptr)
            outermost = p;

    resetSize (*outermost);
}

void ComponentWithPreferredSize::addChildWithPreferredSize (std::unique_ptr<juce::Component> child)
{
    if (child == nullptr || sizeOf (child.get()) == nullptr)
    {
        jassertfalse;
        return;
    }

    // Sizes only the child. This list keeps its own size until resetSize() or relayoutParents() is
    // called on it.
    resetSize (*child);

    if (auto* self = asComponent())
        self->addAndMakeVisible (*child);
    else
        child->setVisible (true);

    children.push_back (std::move (child));
}

void ComponentWithPreferredSize::clearChildrenWithPreferredSize()
{
    // Detaches the children from the component tree before the vector deletes them.
    if (auto* self = asComponent())
        for (auto& c : children)
            self->removeChildComponent (c.get());

    children.clear();
}

void ComponentWithPreferredSize::layoutChildren()
{
    auto* self = asComponent();

    if (self == nullptr || children.empty())
        return;

    if (layoutMode != vertical && layoutMode != horizontal)
        return;

    auto area = self->getLocalBounds();
    area.removeFromTop (marginTop);
    area.removeFromBottom (marginBottom);
    area.removeFromLeft (marginLeft);
    area.removeFromRight (marginRight);

    const bool isVertical = layoutMode == vertical;

    for (auto& c : children)
    {
        if (! c->isVisible())
            continue;

        auto* p = sizeOf (c.get());

        if (isVertical)
        {
            // Each child gets at most the space that is left. In a height of 50 with a gap of 5,
            // two children that want 30 get 30 and 15.
            const auto h = juce::jmin (p->getPreferredHeight(), area.getHeight());
            // Stretched children fill the list's width; others keep their preferred width unless
            // the list is narrower.
            const auto w = stretch ? area.getWidth() : juce::jmin (area.getWidth(), p->getPreferredWidth());
            c->setBounds (area.getX(), area.getY(), w, h);
            area.removeFromTop (h);

            if (h != 0)
                area.removeFromTop (juce::jmin (gap, area.getHeight()));
        }
        else
        {
            // The same steps with the axes swapped: widths use up the area from the left, and
            // stretching applies to the height.
            const auto w = juce::jmin (p->getPreferredWidth(), area.getWidth());
            const auto h = stretch ? area.getHeight() : juce::jmin (area.getHeight(), p->getPreferredHeight());
            c->setBounds (area.getX(), area.getY(), w, h);
            area.removeFromLeft (w);

            if (w != 0)
                area.removeFromLeft (juce::jmin (gap, area.getWidth()));
        }
    }
}

} // namespace orvo
