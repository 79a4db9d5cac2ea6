/*
 * Builds on ContainerNode and passes a reset on to the children one by one.
 */
#include "lattix/core/containers/ParallelNode.h"

namespace lattix
{

ParallelNode::ParallelNode (DspNetwork* n, const juce::ValueTree& d)
    : ContainerNode (n, d)
{
}

ParallelNode::~ParallelNode() = default;

void ParallelNode::reset()
{
    forEachChild ([] (NodeBase& n) { n.reset(); });
}

} // namespace lattix
