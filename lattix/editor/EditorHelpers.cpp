/*
 * Reaches the viewport or network graph around a component by climbing its parents, then scrolls
 * the one or lays out and repaints the other. A null component or a missing ancestor makes the
 * call do nothing.
 */
#include "lattix/editor/EditorHelpers.h"

#include "lattix/editor/DspNetworkGraph.h"
#include "script_editor/ZoomableViewport.h"

namespace lattix
{

void EditorHelpers::scrollToShow (juce::Component* c)
{
    if (c == nullptr)
        return;

    auto* viewport = c->findParentComponentOfClass<orvo::ZoomableViewport>();

    if (viewport == nullptr || viewport->getContentComponent() == nullptr)
        return;

    auto* content = viewport->getContentComponent();
    // getBounds() is relative to the parent, so the parent is the source of the conversion.
    const auto centre = content->getLocalArea (c->getParentComponent(), c->getBounds()).toFloat().getCentre();

    // the origin means "keep the position" to the viewport, so nudge a centre that lies on it
    viewport->setZoomFactor (viewport->getZoomFactor(), centre.isOrigin() ? juce::Point<float> (0.001f, 0.001f) : centre);
}

bool EditorHelpers::refreshGraph (juce::Component* c, bool deferred)
{
    auto* graph = c != nullptr ? c->findParentComponentOfClass<DspNetworkGraph>() : nullptr;

    if (graph == nullptr)
        return false;

    auto refresh = [] (DspNetworkGraph& g)
    {
        g.resizeNodes();
        g.repaint();
    };

    if (deferred)
    {
        // The graph may be deleted before the message loop runs the callback; the safe pointer is
        // null then.
        juce::Component::SafePointer<DspNetworkGraph> safe (graph);
        juce::MessageManager::callAsync ([safe, refresh]
        {
            if (auto* g = safe.getComponent())
                refresh (*g);
        });
    }
    else
    {
        refresh (*graph);
    }

    return true;
}

} // namespace lattix
