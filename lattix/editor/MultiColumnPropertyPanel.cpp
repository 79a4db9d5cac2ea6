/*
 * Lays out property components in one column or in rows of two, skipping the hidden ones. Adding
 * components or resizing the panel runs the same layout.
 */
#include "lattix/editor/MultiColumnPropertyPanel.h"

namespace lattix
{

void MultiColumnPropertyPanel::addProperties (const juce::Array<juce::PropertyComponent*>& newComponents, bool shouldUseTwoColumns)
{
    useTwoColumns = shouldUseTwoColumns;

    for (auto* c : newComponents)
    {
        // Two lists hold the same pointers: ownedComponents deletes them, components is what
        // callers and the layout read.
        ownedComponents.add (c);
        components.add (c);
        addAndMakeVisible (c);
        totalHeight += c->getPreferredHeight();
    }

    // Adding children does not change the panel's size, so the layout has to be run by hand.
    resized();
}

juce::Array<juce::PropertyComponent*> MultiColumnPropertyPanel::getVisibleComponents() const
{
    juce::Array<juce::PropertyComponent*> visible;

    for (auto* c : components)
        if (c->isVisible())
            visible.add (c);

    return visible;
}

int MultiColumnPropertyPanel::getLeftColumnHeight() const
{
    const auto visible = getVisibleComponents();
    int h = 0;

    // Even indexes among the visible components form the left column, as in resized().
    for (int i = 0; i < visible.size(); i += 2)
        h += visible[i]->getPreferredHeight();

    return h;
}

void MultiColumnPropertyPanel::resized()
{
    const auto w = getWidth();
    const auto visible = getVisibleComponents();
    int y = 0;

    if (! useTwoColumns)
    {
        for (auto* c : visible)
        {
            c->setBounds (0, y, w, c->getPreferredHeight());
            y += c->getPreferredHeight();
        }

        return;
    }

    const auto half = w / 2;

    for (int i = 0; i < visible.size(); ++i)
    {
        auto* c = visible[i];
        const auto right = (i % 2) == 1;
        // A last component without a partner takes the full width: with five at width 300, the
        // first four are 150 wide and the fifth is 300.
        const auto isLastOfOdd = (visible.size() % 2) == 1 && i == visible.size() - 1;

        c->setBounds (right ? half : 0, y, isLastOfOdd ? w : half, c->getPreferredHeight());

        if (right)
            y += c->getPreferredHeight();
    }
}

} // namespace lattix
