/*
 * Supplies functions that each build one node factory for the network passed in, so that a test
 * can loop over the library without spelling out the concrete factory classes. Building the list
 * creates no factory; that happens when a maker is called.
 */
#pragma once

#include "lattix/nodes/analysis/AnalyseFactory.h"
#include "lattix/nodes/control/ClockFactory.h"
#include "lattix/nodes/control/ControlFactory.h"
#include "lattix/nodes/core/LibraryCoreFactory.h"
#include "lattix/nodes/dynamics/DynamicsFactory.h"
#include "lattix/nodes/envelope/EnvelopeFactory.h"
#include "lattix/nodes/filters/FilterFactory.h"
#include "lattix/nodes/fx/FxFactory.h"
#include "lattix/nodes/jdsp/JdspFactory.h"
#include "lattix/nodes/math/MathFactory.h"
#include "lattix/nodes/routing/RoutingLibraryFactory.h"

#include <functional>
#include <vector>

namespace nettest
{

using namespace lattix;

using FactoryMaker = std::function<NodeFactory* (DspNetwork*)>;

/** Makers of the node library's own factories, in the order the library registers them (the
    compiled-node factory aside), for tests that walk every library node type.
*/
inline std::vector<FactoryMaker> libraryFactoryMakers()
{
    // A maker hands out a plain pointer to a new heap object and keeps none itself, so ownership
    // passes to the caller, and two calls of one maker give two separate factories. Position
    // carries the registration order, so a new entry belongs where the library registers it.
    return {
        [] (DspNetwork* n) -> NodeFactory* { return new core::LibraryFactory (n); },
        [] (DspNetwork* n) -> NodeFactory* { return new math::Factory (n); },
        [] (DspNetwork* n) -> NodeFactory* { return new envelope::Factory (n); },
        [] (DspNetwork* n) -> NodeFactory* { return new routing::LibraryFactory (n); },
        [] (DspNetwork* n) -> NodeFactory* { return new analyse::Factory (n); },
        [] (DspNetwork* n) -> NodeFactory* { return new fx::Factory (n); },
        [] (DspNetwork* n) -> NodeFactory* { return new control::Factory (n); },
        [] (DspNetwork* n) -> NodeFactory* { return new control::ClockFactory (n); },
        [] (DspNetwork* n) -> NodeFactory* { return new dynamics::Factory (n); },
        [] (DspNetwork* n) -> NodeFactory* { return new filters::Factory (n); },
        [] (DspNetwork* n) -> NodeFactory* { return new jdsp::Factory (n); },
    };
}

} // namespace nettest
