#pragma once

#include "lattix/core/DspNetwork.h"
#include "lattix/editor/PropertyEditor.h"

namespace lattix
{

/** The property editors of the network's selected nodes, stacked in a scrollable column and
    rebuilt whenever the selection changes.
*/
class NodePropertyContent  : public juce::Component,
                             private juce::ChangeListener
{
public:
    explicit NodePropertyContent (DspNetwork* networkToShow);
    ~NodePropertyContent() override;

    void onSelectionChange();

    void resized() override;

    juce::Component& getContent() noexcept              { return content; }
    const juce::OwnedArray<PropertyEditor>& getEditors() const noexcept    { return editors; }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override    { onSelectionChange(); }

    juce::ReferenceCountedObjectPtr<DspNetwork> network;
    juce::Component content;
    juce::Viewport viewport;
    juce::OwnedArray<PropertyEditor> editors;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NodePropertyContent)
};

} // namespace lattix
