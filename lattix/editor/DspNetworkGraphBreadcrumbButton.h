#pragma once

#include "lattix/editor/DspNetworkGraph.h"
#include "lattix/editor/NodeComponentFactory.h"

namespace lattix
{

/** A crumb of the path from the network's root to the node the graph shows as root; a click
    shows its node as root (one message-loop turn later, as the rebuild deletes the crumb).
*/
class DspNetworkGraph::BreadcrumbButton  : public juce::Component,
                                           public juce::SettableTooltipClient
{
public:
    BreadcrumbButton (NodeBase* nodeToShow, bool isCurrentRoot);

    /** No crumbs while the network's root (or nothing) is shown; else the shown root's crumb
        followed by one for each parent up to the network's root.
    */
    static void createCrumbs (NodeBase* shownRoot, NodeBase* networkRoot, juce::OwnedArray<BreadcrumbButton>& crumbs);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;

    NodeBase* getNode() const noexcept      { return node.get(); }
    juce::Rectangle<int> getTextArea() const;

    const juce::WeakReference<NodeBase> node;
    const bool isCurrentRoot;

    juce::Path icon, arrow;
    juce::Font font;

private:
    NodeComponentFactory factory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BreadcrumbButton)
};

} // namespace lattix
