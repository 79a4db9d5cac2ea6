#pragma once

#include "lattix/core/NodeContainer.h"

namespace lattix
{

/** A node that is a container: what the serial and the parallel containers answer alike, as
    nodes that visit their children, take their voice mode from where they sit and connect
    their macro parameters.
*/
class ContainerNode  : public NodeBase,
                       public NodeContainer
{
public:
    ContainerNode (DspNetwork* n, const juce::ValueTree& d);
    ~ContainerNode() override;

    NodeBase* asNode() override                         { return this; }

    /** Visits the container, then each child depth first, until f returns true. */
    bool forEach (const std::function<bool (juce::WeakReference<NodeBase>)>& f) override;

    /** The container's answer (the parent container's, or else the network's). */
    bool isPolyphonic() const override                  { return NodeContainer::isPolyphonic(); }

    /** Connects a macro parameter (its id as source) to a target parameter. */
    juce::var addModulationConnection (const juce::var& source, Parameter* target) override;

protected:
    /** Creates a container of the given type with its listeners attached, for the factory. */
    template <typename ContainerType>
    static NodeBase* createWithListeners (DspNetwork* n, juce::ValueTree d)
    {
        auto* c = new ContainerType (n, d);
        c->initListeners (true);
        return c;
    }
};

} // namespace lattix
