/*
 * Draws the clickable steps of the path from the shown node up to the network's root. The
 * constructor reads name and icon from the node's value tree, then sizes the button, which makes
 * resized() fit both paths to the bounds paint() works with. A click posts the change of root to
 * the message loop instead of making it at once. The properties set in resized() tell
 * DspNetworkGraph::getConnectionPoint where a cable leaves the crumb.
 */
#include "lattix/editor/DspNetworkGraphBreadcrumbButton.h"

#include "engine/foundation/graphics/LatoFonts.h"
#include "script_editor/ZoomableViewport.h"

namespace lattix
{

DspNetworkGraph::BreadcrumbButton::BreadcrumbButton (NodeBase* nodeToShow, bool isCurrent)
    : node (nodeToShow),
      isCurrentRoot (isCurrent),
      font (orvo::LatoFonts::getBold (14.0f))
{
    juce::String name;

    if (nodeToShow != nullptr)
    {
        auto tree = nodeToShow->getValueTree();
        // Uses what follows the first dot, so "a.b.c" asks the factory for "b.c"; without a dot
        // the result is an empty string.
        icon = factory.createPath (tree["FactoryPath"].toString().fromFirstOccurrenceOf (".", false, false));
        name = tree["Name"].toString();

        if (name.isEmpty())
            name = tree["ID"].toString();
    }

    arrow = factory.createPath ("next");
    setName (name);
    // Comes after both paths are created, because the size change calls resized(), which scales
    // them. A text 100 wide gives 184: 32 for the icon, 100 for the text and 52 over, whose last
    // 32 hold the arrow.
    setSize (font.getStringWidth (name) + 84, 32);
    setRepaintsOnMouseActivity (true);
    setTooltip ("Show " + name + " as root node");
}

void DspNetworkGraph::BreadcrumbButton::createCrumbs (NodeBase* shownRoot, NodeBase* networkRoot,
                                                      juce::OwnedArray<BreadcrumbButton>& crumbs)
{
    crumbs.clear();

    if (shownRoot == nullptr || shownRoot == networkRoot)
        return;

    crumbs.add (new BreadcrumbButton (shownRoot, true));

    for (auto* p = shownRoot->getParentNode(); p != nullptr; p = p->getParentNode())
    {
        crumbs.add (new BreadcrumbButton (p, false));

        if (p == networkRoot)
            break;
    }
}

juce::Rectangle<int> DspNetworkGraph::BreadcrumbButton::getTextArea() const
{
    const auto s = juce::jmin (getWidth(), getHeight());
    return getLocalBounds().withTrimmedLeft (s);
}

void DspNetworkGraph::BreadcrumbButton::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto s = juce::jmin (w, h);

    auto colour = node != nullptr ? node->getColour() : juce::Colours::transparentBlack;

    if (colour.isTransparent())
        colour = juce::Colour (0xff999999);

    const auto over = isMouseOver();

    g.setColour (colour.withAlpha (over ? 0.2f : 0.1f));
    g.fillRect (juce::Rectangle<float> (5.0f, 5.0f, juce::jmax (0.0f, w - s - 10.0f), juce::jmax (0.0f, h - 10.0f)));

    g.setColour (colour);
    g.drawRoundedRectangle (juce::Rectangle<float> (2.0f, 2.0f, juce::jmax (0.0f, w - s - 4.0f), juce::jmax (0.0f, h - 4.0f)), 3.0f, 2.0f);

    g.setFont (font);
    g.setColour (juce::Colours::white.withAlpha ((over ? 0.6f : 0.5f) + (isMouseButtonDown() ? 0.3f : 0.0f)));
    g.drawText (getName(), getTextArea(), juce::Justification::centredLeft, true);

    g.setColour (colour);
    g.fillPath (icon);

    if (! isCurrentRoot)
    {
        g.setColour (juce::Colours::white.withAlpha (0.2f));
        g.fillPath (arrow);
    }
}

void DspNetworkGraph::BreadcrumbButton::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto s = juce::jmin (w, h);
    const auto t = juce::jmin (h, w - s);

    getProperties().set ("circleOffsetY", 5);
    // Cancels the half width that getConnectionPoint adds: at a width of 184, 92 - 3 + (10 - 92) =
    // 7, so the cable point stays near the left edge at any width.
    getProperties().set ("circleOffsetX", 10.0 - (double) getWidth() / 2.0);

    orvo::PathFactory::scalePath (icon, { 8.0f, 8.0f, juce::jmax (0.0f, s - 16.0f), juce::jmax (0.0f, h - 16.0f) });
    orvo::PathFactory::scalePath (arrow, { w - t + 10.0f, 10.0f, juce::jmax (0.0f, t - 20.0f), juce::jmax (0.0f, h - 20.0f) });
}

void DspNetworkGraph::BreadcrumbButton::mouseUp (const juce::MouseEvent& e)
{
    orvo::ZoomableViewport::checkDragScroll (e, true);

    juce::Component::SafePointer<DspNetworkGraph> graph (findParentComponentOfClass<DspNetworkGraph>());
    // The lambda holds weak handles instead of this, since crumb, graph or node may be gone when
    // it runs; if the graph or the node is missing, the click does nothing.
    auto target = node;

    juce::MessageManager::callAsync ([graph, target]
    {
        if (graph != nullptr && target != nullptr)
            graph->setCurrentRootNode (target.get(), true);
    });
}

void DspNetworkGraph::BreadcrumbButton::mouseDrag (const juce::MouseEvent& e)
{
    orvo::ZoomableViewport::checkDragScroll (e, false);
}

} // namespace lattix
