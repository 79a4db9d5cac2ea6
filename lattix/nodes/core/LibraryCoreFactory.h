#pragma once

#include "lattix/core/NodeFactory.h"

namespace lattix::core
{

/** The node library's share of the "core" nodes, in a factory of its own id "core" after the
    network's own core factory: the fixed delay, the smoother and the oscillator so far.
*/
class LibraryFactory  : public NodeFactory
{
public:
    explicit LibraryFactory (DspNetwork* n);

    juce::Identifier getId() const override     { return "core"; }
};

} // namespace lattix::core
