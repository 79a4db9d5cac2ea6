/*
 * Registers the math nodes and then puts both node lists in order of their ids. Each operator
 * becomes a node by wrapping its stateless struct in OpNode, while the mapper, the lookup nodes
 * and the neural node bring their own classes. Sorting comes last, as it covers only what is
 * registered by then.
 */
#include "lattix/nodes/math/MathFactory.h"

#include "lattix/core/DataWrapper.h"
#include "lattix/core/InterpretedCreators.h"
#include "lattix/nodes/math/ComplexDataLutNode.h"
#include "lattix/nodes/math/MapNode.h"
#include "lattix/nodes/math/NeuralNode.h"
#include "lattix/nodes/math/OpNode.h"

#include <algorithm>

namespace lattix::math
{

namespace
{
    // The number is the voice count: an operator given to registerNode has the single-voice form
    // only.
    template <typename Op> using Mono = Wrapped<OpNode<Op, 1>>;
    template <typename Op> using Poly = Wrapped<OpNode<Op, 256>>;
}

Factory::Factory (DspNetwork* n)
    : NodeFactory (n)
{
    using O = Operations;

    registerPolyNode<Mono<O::add>, Poly<O::add>>();
    registerNode<Mono<O::fill1>>();
    registerPolyNode<Mono<O::tanh>, Poly<O::tanh>>();
    registerPolyNode<Mono<O::fmod>, Poly<O::fmod>>();
    registerPolyNode<Mono<O::mul>, Poly<O::mul>>();
    registerPolyNode<Mono<O::sub>, Poly<O::sub>>();
    registerPolyNode<Mono<O::div>, Poly<O::div>>();
    registerPolyNode<Mono<O::clip>, Poly<O::clip>>();
    registerNode<Mono<O::clear>>();
    registerNode<Mono<O::sin>>();
    registerNode<Mono<O::pi>>();
    registerNode<Mono<O::sig2mod>>();
    registerNode<Mono<O::mod2sig>>();
    registerNode<Mono<O::rect>>();
    registerNode<Mono<O::mod_inv>>();
    registerNode<Mono<O::inv>>();
    registerNode<Mono<O::abs>>();
    registerPolyNode<Mono<O::square>, Poly<O::square>>();
    registerPolyNode<Mono<O::sqrt>, Poly<O::sqrt>>();
    registerPolyNode<Mono<O::pow>, Poly<O::pow>>();
    registerPolyNode<Mono<O::intensity>, Poly<O::intensity>>();
    registerNode<Wrapped<map>>();
    // The curve size and the slot type belong together: 512 accepts only a table and 0 only a
    // slider pack. With the other kind of data the node drops the object and passes audio
    // unchanged.
    registerNode<Wrapped<wrap::data<complex_data_lut<512>, data::pimpl::dynamicT<orvo::SampleLookupTable>>>>();
    registerNode<Wrapped<wrap::data<complex_data_lut<0>, data::dynamic::sliderpack>>>();
    registerPolyNode<NeuralNode<1>, NeuralNodePoly>();

    // the editor lists this factory's many operators alphabetically, digits by value
    // ("mod_inv" before "mod2sig")
    auto byNaturalId = [] (const Item& a, const Item& b)
    {
        // The false makes the comparison ignore case.
        return a.id.toString().compareNatural (b.id.toString(), false) < 0;
    };

    // The lists are sorted separately but by one rule, so nodes present in both keep the same
    // relative order.
    std::sort (monoNodes.begin(), monoNodes.end(), byNaturalId);
    std::sort (polyNodes.begin(), polyNodes.end(), byNaturalId);
}

} // namespace lattix::math
