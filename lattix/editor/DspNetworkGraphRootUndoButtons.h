#pragma once

#include "engine/foundation/ui/PathFactory.h"
#include "lattix/editor/DspNetworkGraph.h"

namespace lattix
{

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
