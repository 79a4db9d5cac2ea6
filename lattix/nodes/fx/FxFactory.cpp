#include "lattix/nodes/fx/FxFactory.h"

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
}

Factory::Factory (DspNetwork* n)
    : NodeFactory (n)
{
    registerNode<WrappedReverb>();
}

} // namespace lattix::fx
