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

/** The back and forward buttons of the graph's history of shown roots; the mouse's back and
    forward buttons anywhere on the graph click them.
*/
class DspNetworkGraph::RootUndoButtons  : public juce::Component,
                                          public orvo::PathFactory,
                                          public juce::Button::Listener,
                                          private juce::ChangeListener
{
public:
    explicit RootUndoButtons (DspNetworkGraph& graphToControl);
    ~RootUndoButtons() override;

    juce::Path createPath (const juce::String& name) override;
    void buttonClicked (juce::Button* b) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void resized() override;

    juce::Button& getUndoButton() noexcept  { return *undoButton; }
    juce::Button& getRedoButton() noexcept  { return *redoButton; }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override     { resized(); }

    DspNetworkGraph& graph;
    std::unique_ptr<juce::Button> undoButton, redoButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RootUndoButtons)
};

} // namespace lattix
