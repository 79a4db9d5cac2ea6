#include "lattix/nodes/NodeLibrary.h"

#include "lattix/core/DspNetwork.h"
#include "lattix/nodes/filters/FilterFactory.h"

namespace lattix
{

void NodeLibrary::registerFactories()
{
    DspNetwork::addLibraryFactory ([] (DspNetwork* n) -> NodeFactory* { return new filters::Factory (n); });
}

} // namespace lattix
