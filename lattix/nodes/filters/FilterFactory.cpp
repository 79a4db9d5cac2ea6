#include "lattix/nodes/filters/FilterFactory.h"

#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/filters/ConvolutionNode.h"
#include "lattix/nodes/filters/FilterNodes.h"

namespace lattix::filters
{

namespace
{
    /** A node object as a factory registration: its id and its creation behind an opaque node. */
    template <typename T>
    struct Wrapped
    {
        static juce::Identifier getStaticId()                               { return T::getStaticId(); }
        static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)      { return InterpretedNode::createNode<T> (n, d); }
    };
}

Factory::Factory (DspNetwork* n)
    : NodeFactory (n)
{
    forEachFilterNodePair ([this] (auto* mono, auto* poly)
    {
        using Mono = std::remove_pointer_t<decltype (mono)>;
        using Poly = std::remove_pointer_t<decltype (poly)>;
        registerPolyNode<Wrapped<Mono>, Wrapped<Poly>>();
    });

    registerNode<Wrapped<convolution>>();
}

} // namespace lattix::filters
