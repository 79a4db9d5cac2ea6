#include "lattix/core/nodes/CoreFactory.h"

#include "lattix/core/nodes/GainNode.h"

namespace lattix::core
{

Factory::Factory (DspNetwork* n)
    : NodeFactory (n)
{
    registerPolyNode<GainNode, GainNode::Poly>();
}

} // namespace lattix::core
