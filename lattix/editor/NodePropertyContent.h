#pragma once

#include "lattix/core/DspNetwork.h"
#include "lattix/editor/PropertyEditor.h"

namespace lattix
{

/** The property editors of the network's selected nodes, stacked in a scrollable column and
    rebuilt whenever the selection changes.
*/
class NodePropertyContent  : public juce::Component,
                             public DspNetwork::SelectionListener
{
public:
    explicit NodePropertyContent (DspNetwork* networkToShow);
    ~NodePropertyContent() override;

    /** Replaces the editors by one for each selected node, in the selection's order. */
    void selectionChanged (const juce::Array<juce::WeakReference<NodeBase>>& selectedNodes) override;

    void resized() override;

    juce::Component& getContent() noexcept              { return content; }
    const juce::OwnedArray<PropertyEditor>& getEditors() const noexcept    { return editors; }

private:
    juce::ReferenceCountedObjectPtr<DspNetwork> network;
    juce::Component content;
    juce::Viewport viewport;
    juce::OwnedArray<PropertyEditor> editors;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NodePropertyContent)
};

} // namespace lattix
