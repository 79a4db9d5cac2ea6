#include "lattix/nodes/fx/FxFactory.h"

#include "lattix/core/IllegalPolyNode.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/fx/ReverbNode.h"

namespace lattix::fx
{

namespace
{
    struct WrappedReverb
    {
        static juce::Identifier getStaticId()                               { return reverb::getStaticId(); }
        static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)      { return InterpretedNode::createNode<reverb> (n, d); }
    };

    // A polyphonic network shows the reverb but cannot run it.
    struct WrappedIllegalPolyReverb
    {
        static juce::Identifier getStaticId()                               { return reverb::getStaticId(); }
        static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)      { return InterpretedNode::createNode<wrap::illegal_poly<reverb>> (n, d); }
    };
}

Factory::Factory (DspNetwork* n)
    : NodeFactory (n)
{
    registerPolyNode<WrappedReverb, WrappedIllegalPolyReverb>();
}

} // namespace lattix::fx
