/*
 * Defines the constructor of the "core" factory, which registers no nodes itself.
 */
#include "lattix/core/nodes/CoreFactory.h"

namespace lattix::core
{

Factory::Factory (DspNetwork* n)
    : NodeFactory (n)
{
}

} // namespace lattix::core
