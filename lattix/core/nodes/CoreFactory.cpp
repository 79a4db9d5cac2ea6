#include "lattix/core/nodes/CoreFactory.h"

#include "lattix/core/nodes/GainNode.h"

namespace lattix::core
{

Factory::Factory (DspNetwork* n)
    : NodeFactory (n)
{
    registerNode<GainNode>();
}

} // namespace lattix::core
