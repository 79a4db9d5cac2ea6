#include "lattix/nodes/dynamics/DynamicsFactory.h"

#include "lattix/core/IllegalPolyNode.h"
#include "lattix/core/InterpretedNode.h"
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

    /** A polyphonic network shows the compressor but cannot run it. */
    struct WrappedIllegalPolyUpDown
    {
        static juce::Identifier getStaticId()                               { return updown_comp::getStaticId(); }
        static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)      { return InterpretedModNode::createNode<wrap::illegal_poly<updown_comp>> (n, d); }
    };
}

Factory::Factory (DspNetwork* n)
    : NodeFactory (n)
{
    registerPolyNode<WrappedUpDown, WrappedIllegalPolyUpDown>();
}

} // namespace lattix::dynamics
