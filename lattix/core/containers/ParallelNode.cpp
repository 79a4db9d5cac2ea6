#include "lattix/core/containers/ParallelNode.h"

#include "lattix/core/DspNetwork.h"

namespace lattix
{

ParallelNode::ParallelNode (DspNetwork* n, const juce::ValueTree& d)
    : NodeBase (n, d)
{
}

ParallelNode::~ParallelNode() = default;

bool ParallelNode::forEach (const std::function<bool (NodeBase*)>& f)
{
    if (f (this))
        return true;

    for (auto& w : getNodeList())
        if (auto* c = w.get())
            if (c->forEach (f))
                return true;

    return false;
}

bool ParallelNode::isPolyphonic() const
{
    if (auto* p = getParentNode())
        return p->isPolyphonic();

    if (auto* n = getRootNetwork())
        return n->isPolyphonic();

    return false;
}

juce::var ParallelNode::addModulationConnection (const juce::var& source, Parameter* target)
{
    return addMacroConnection (source.toString(), target);
}

void ParallelNode::reset()
{
    forEachChild ([] (NodeBase& n) { n.reset(); });
}

} // namespace lattix
