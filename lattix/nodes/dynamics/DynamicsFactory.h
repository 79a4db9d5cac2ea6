#pragma once

#include "lattix/core/NodeFactory.h"

namespace lattix::dynamics
{

/** The "dynamics" node factory: gate, compressor, limiter, up-down compressor and envelope follower. */
class Factory  : public NodeFactory
{
public:
    explicit Factory (DspNetwork* n);

    juce::Identifier getId() const override     { return "dynamics"; }
};

} // namespace lattix::dynamics
