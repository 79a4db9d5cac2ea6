#include "lattix/nodes/envelope/EnvelopeFactory.h"

#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/envelope/AhdsrNode.h"
#include "lattix/nodes/envelope/FlexAhdsrNode.h"
#include "lattix/nodes/envelope/SimpleArNode.h"

namespace lattix::envelope
{

namespace
{
    /** An envelope behind its opaque node, which binds its outputs to the node at creation. */
    template <typename T>
    struct Wrapped
    {
        static juce::Identifier getStaticId()                               { return T::getStaticId(); }
        static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)      { return InterpretedModNode::createNode<T> (n, d); }
    };
}

Factory::Factory (DspNetwork* n)
    : NodeFactory (n)
{
    registerPolyNode<Wrapped<simple_ar<1>>, Wrapped<simple_ar<256>>>();
    registerPolyNode<Wrapped<ahdsr<1>>, Wrapped<ahdsr<256>>>();
    registerPolyNode<Wrapped<flex_ahdsr_node<1>>, Wrapped<flex_ahdsr_node<256>>>();
}

} // namespace lattix::envelope
