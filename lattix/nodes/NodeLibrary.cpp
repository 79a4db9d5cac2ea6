#include "lattix/nodes/NodeLibrary.h"

#include "lattix/core/DspNetwork.h"
#include "lattix/nodes/dynamics/DynamicsFactory.h"
#include "lattix/nodes/filters/FilterFactory.h"

namespace lattix
{

void NodeLibrary::registerFactories()
{
    // in the order the network lists its factories: dynamics before filters
    DspNetwork::addLibraryFactory ([] (DspNetwork* n) -> NodeFactory* { return new dynamics::Factory (n); });
    DspNetwork::addLibraryFactory ([] (DspNetwork* n) -> NodeFactory* { return new filters::Factory (n); });
}

} // namespace lattix
