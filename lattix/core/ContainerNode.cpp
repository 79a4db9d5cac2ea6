/*
 * Walks a container's subtree and routes modulation connections to its macro parameters, taking
 * the source as the macro's id.
 */
#include "lattix/core/ContainerNode.h"

#include "lattix/core/DspNetwork.h"

namespace lattix
{

ContainerNode::ContainerNode (DspNetwork* n, const juce::ValueTree& d)
    : NodeBase (n, d)
{
}

ContainerNode::~ContainerNode() = default;

bool ContainerNode::forEach (const std::function<bool (juce::WeakReference<NodeBase>)>& f)
{
    if (f (this))
        return true;

    // The first true ends the walk at every level; children that no longer exist are skipped.
    for (auto& w : getNodeList())
        if (auto* c = w.get())
            if (c->forEach (f))
                return true;

    return false;
}

juce::var ContainerNode::addModulationConnection (const juce::var& source, Parameter* target)
{
    return addMacroConnection (source.toString(), target);
}

} // namespace lattix
