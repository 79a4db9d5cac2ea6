#include "lattix/nodes/dynamics/DynamicsFactory.h"

#include "lattix/core/DataWrapper.h"
#include "lattix/core/IllegalPolyNode.h"
#include "lattix/core/InterpretedCreators.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/dynamics/DynamicsWrapper.h"
#include "lattix/nodes/dynamics/EnvelopeFollower.h"
#include "lattix/nodes/dynamics/UpDownCompressor.h"

namespace lattix::dynamics
{

namespace
{
    using DisplayBuffer = data::dynamic::displaybuffer;

    /** A gain reducer with its display slot; the poly list's form keeps the slot around the
        form that refuses to be prepared.
    */
    template <typename T> using Mono = WrappedMod<wrap::data<T, DisplayBuffer>>;
    template <typename T> using NotInPoly = WrappedMod<wrap::data<wrap::illegal_poly<T>, DisplayBuffer>>;
}

Factory::Factory (DspNetwork* n)
    : NodeFactory (n)
{
    // in the node catalogue's order; a polyphonic network shows the gain reducers but cannot
    // run them
    registerPolyNode<Mono<gate>, NotInPoly<gate>>();
    registerPolyNode<Mono<comp>, NotInPoly<comp>>();
    registerPolyNode<Mono<limiter>, NotInPoly<limiter>>();
    registerPolyNode<Mono<updown_comp>, NotInPoly<updown_comp>>();
    registerPolyNode<Mono<envelope_follower<1>>, Mono<envelope_follower<256>>>();
}

} // namespace lattix::dynamics
