#pragma once

#include "lattix/core/DspNetwork.h"
#include "lattix/nodes/routing/LocalCable.h"

namespace lattix::routing
{

/** One id of the network's local cables: its colour, the value it carries and how many cables
    share it; a click selects those cables, a right click offers to turn them back into direct
    connections.
*/
struct local_cable_base::ListItem  : public juce::Component
{
    ListItem (DspNetwork* network, const juce::String& name);

    /** The cables of this id that are part of the network's tree. */
    juce::Array<NodeBase*> getNodes() const;

    /** The id's current value within the first cable's range, 0 to 1. */
    double getNormalisedValue() const;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

    /** The right-click menu: one item, id 1, that replaces this id's cables by connections. */
    static juce::PopupMenu createContextMenu();

    /** Acts on a result of the right-click menu. */
    void performMenuResult (int result);

    juce::WeakReference<DspNetwork> network;
    juce::Array<juce::WeakReference<NodeBase>> nodes;
    int numConnections = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListItem)
};

} // namespace lattix::routing
