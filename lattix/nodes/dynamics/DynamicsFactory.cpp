#include "lattix/nodes/dynamics/DynamicsFactory.h"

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

    /** A node with a modulation output behind its opaque node. */
    template <typename T>
    struct WrappedMod
    {
        static juce::Identifier getStaticId()                               { return T::getStaticId(); }
        static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)      { return InterpretedModNode::createNode<T> (n, d); }
    };
}

Factory::Factory (DspNetwork* n)
    : NodeFactory (n)
{
    // in the node catalogue's order
    registerNode<WrappedMod<gate>>();
    registerNode<WrappedMod<comp>>();
    registerNode<WrappedMod<limiter>>();
    registerNode<WrappedUpDown>();
    registerPolyNode<WrappedMod<envelope_follower<1>>, WrappedMod<envelope_follower<256>>>();
}

} // namespace lattix::dynamics
