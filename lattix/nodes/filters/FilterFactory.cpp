/*
 * Registers the filter nodes as pairs of a mono and a polyphonic version and the convolution as a
 * single node, each wrapped with its data slot type.
 */
#include "lattix/nodes/filters/FilterFactory.h"

#include "lattix/core/DataWrapper.h"
#include "lattix/core/InterpretedCreators.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/filters/ConvolutionNode.h"
#include "lattix/nodes/filters/FilterNodes.h"

namespace lattix::filters
{

Factory::Factory (DspNetwork* n)
    : NodeFactory (n)
{
    // The two pointers only carry the node types and are not dereferenced here.
    forEachFilterNodePair ([this] (auto* mono, auto* poly)
    {
        using Mono = std::remove_pointer_t<decltype (mono)>;
        using Poly = std::remove_pointer_t<decltype (poly)>;
        using Filter = data::pimpl::dynamicT<orvo::FilterDataObject>;
        registerPolyNode<Wrapped<wrap::data<Mono, Filter>>, Wrapped<wrap::data<Poly, Filter>>>();
    });

    registerNode<Wrapped<wrap::data<convolution, data::dynamic::audiofile>>>();
}

} // namespace lattix::filters
