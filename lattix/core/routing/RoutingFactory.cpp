/*
 * Registers the send, receive and cable nodes; the receive goes in as a pair, one-voice and
 * 256-voice.
 */
#include "lattix/core/routing/RoutingFactory.h"

#include "lattix/core/routing/GlobalCableNode.h"
#include "lattix/core/routing/GlobalSendNode.h"

namespace lattix::routing
{

Factory::Factory (DspNetwork* n)
    : NodeFactory (n)
{
    registerNode<GlobalSendNode>();
    registerPolyNode<GlobalReceiveNode<1>, GlobalReceiveNode<256>>();
    registerNode<GlobalCableNode>();
}

} // namespace lattix::routing
