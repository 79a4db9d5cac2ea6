/*
 * Fills the routing factory of a network with the node types it can create. Most go in through
 * Wrapped or WrappedMod, while the two local cables use WrappedCable, which hands creation to
 * InterpretedCableNode.
 */
#include "lattix/nodes/routing/RoutingLibraryFactory.h"

#include "lattix/core/InterpretedCableNode.h"
#include "lattix/core/InterpretedCreators.h"
#include "lattix/nodes/routing/DynamicMatrix.h"
#include "lattix/nodes/routing/EventData.h"
#include "lattix/nodes/routing/LocalCable.h"
#include "lattix/nodes/routing/MidSide.h"
#include "lattix/nodes/routing/PublicMod.h"
#include "lattix/nodes/routing/Selector.h"
#include "lattix/nodes/routing/SendReceive.h"

namespace lattix::routing
{

namespace
{
    /** A control node whose output holder is the node's modulation output. */
    template <typename T>
    struct WrappedCable
    {
        static juce::Identifier getStaticId()                               { return T::getStaticId(); }
        // The address of T's getOutput goes along, so T must have that method besides getStaticId.
        static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)      { return InterpretedCableNode::createNode<T> (n, d, &T::getOutput); }
    };
}

LibraryFactory::LibraryFactory (DspNetwork* n)
    : NodeFactory (n)
{
    registerNode<Wrapped<dynamic_matrix>>();
    // A polyphonic node is registered as a pair, the one-voice form first and the 256-voice form
    // second.
    registerPolyNode<Wrapped<send<1>>, Wrapped<send<256>>>();
    registerPolyNode<Wrapped<receive<1>>, Wrapped<receive<256>>>();
    registerNode<Wrapped<ms_encode>>();
    registerNode<Wrapped<ms_decode>>();
    registerNode<Wrapped<public_mod>>();
    registerPolyNode<Wrapped<selector<1>>, Wrapped<selector<256>>>();
    registerNode<WrappedCable<local_cable>>();
    registerNode<WrappedCable<local_cable_unscaled>>();
    registerPolyNode<WrappedMod<event_data_reader<1>>, WrappedMod<event_data_reader<256>>>();
    registerPolyNode<Wrapped<event_data_writer<1>>, Wrapped<event_data_writer<256>>>();
}

} // namespace lattix::routing
