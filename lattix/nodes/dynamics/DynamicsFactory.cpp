#include "lattix/nodes/dynamics/DynamicsFactory.h"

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
    /** The compressor reports its gain: a modulation source behind its opaque node. */
    struct WrappedUpDown
    {
        static juce::Identifier getStaticId()                               { return updown_comp::getStaticId(); }
        static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)      { return InterpretedModNode::createNode<updown_comp> (n, d); }
    };
}

Factory::Factory (DspNetwork* n)
    : NodeFactory (n)
{
    // in the node catalogue's order; a polyphonic network shows the gain reducers but cannot
    // run them
    registerPolyNode<WrappedMod<gate>, WrappedMod<wrap::illegal_poly<gate>>>();
    registerPolyNode<WrappedMod<comp>, WrappedMod<wrap::illegal_poly<comp>>>();
    registerPolyNode<WrappedMod<limiter>, WrappedMod<wrap::illegal_poly<limiter>>>();
    registerPolyNode<WrappedUpDown, WrappedMod<wrap::illegal_poly<updown_comp>>>();
    registerPolyNode<WrappedMod<envelope_follower<1>>, WrappedMod<envelope_follower<256>>>();
}

} // namespace lattix::dynamics
