#pragma once

#include "lattix/core/NodeFactory.h"

namespace lattix::dynamics
{

/** The "dynamics" node factory: the up-down compressor so far. */
class Factory  : public NodeFactory
{
public:
    explicit Factory (DspNetwork* n);

    juce::Identifier getId() const override     { return "dynamics"; }
};

} // namespace lattix::dynamics
