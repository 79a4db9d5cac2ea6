#include "lattix/nodes/routing/RoutingLibraryFactory.h"

#include "lattix/core/InterpretedCreators.h"
#include "lattix/nodes/routing/DynamicMatrix.h"
#include "lattix/nodes/routing/EventData.h"
#include "lattix/nodes/routing/MidSide.h"
#include "lattix/nodes/routing/PublicMod.h"
#include "lattix/nodes/routing/Selector.h"
#include "lattix/nodes/routing/SendReceive.h"

namespace lattix::routing
{

LibraryFactory::LibraryFactory (DspNetwork* n)
    : NodeFactory (n)
{
    registerNode<Wrapped<dynamic_matrix>>();
    registerPolyNode<Wrapped<send<1>>, Wrapped<send<256>>>();
    registerPolyNode<Wrapped<receive<1>>, Wrapped<receive<256>>>();
    registerNode<Wrapped<ms_encode>>();
    registerNode<Wrapped<ms_decode>>();
    registerNode<Wrapped<public_mod>>();
    registerPolyNode<Wrapped<selector<1>>, Wrapped<selector<256>>>();
    registerPolyNode<WrappedMod<event_data_reader<1>>, WrappedMod<event_data_reader<256>>>();
    registerPolyNode<Wrapped<event_data_writer<1>>, Wrapped<event_data_writer<256>>>();
}

} // namespace lattix::routing
