/*
 * Listens to the network's selection and stacks one PropertyEditor for each selected node in a
 * scrolled column. selectionChanged sets positions and heights, resized only the widths.
 */
#include "lattix/editor/NodePropertyContent.h"

#include "lattix/core/SelectionUpdater.h"

namespace lattix
{

NodePropertyContent::NodePropertyContent (DspNetwork* networkToShow)
    : network (networkToShow)
{
    addAndMakeVisible (viewport);
    // content is a member, so the viewport must not delete it.
    viewport.setViewedComponent (&content, false);

    if (network != nullptr)
        network->getSelectionUpdater().addSelectionListener (this);
}

NodePropertyContent::~NodePropertyContent()
{
    // The counted reference keeps the network alive up to this point, so the listener can still be
    // removed.
    if (network != nullptr)
        network->getSelectionUpdater().removeSelectionListener (this);

    editors.clear();
}

void NodePropertyContent::selectionChanged (const juce::Array<juce::WeakReference<NodeBase>>& selectedNodes)
{
    editors.clear();

    if (network == nullptr)
        return;

    int y = 0;

    for (auto& w : selectedNodes)
    {
        auto* n = w.get();

        // The selection holds weak references; a node deleted meanwhile is skipped and leaves no
        // gap, as y does not move.
        if (n == nullptr)
            continue;

        auto* e = editors.add (new PropertyEditor (n, false, n->getValueTree(), { "ID", "FactoryPath", "Bypassed" }, true));
        e->setBounds (0, y, content.getWidth(), e->getHeight());
        content.addAndMakeVisible (e);
        y += e->getHeight();
    }

    content.setSize (content.getWidth(), y);
}

void NodePropertyContent::resized()
{
    viewport.setBounds (getLocalBounds());
    content.setSize (viewport.getWidth() - viewport.getScrollBarThickness(), content.getHeight());

    for (auto* e : editors)
        e->setSize (content.getWidth(), e->getHeight());
}

} // namespace lattix
