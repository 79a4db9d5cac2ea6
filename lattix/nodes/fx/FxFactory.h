#pragma once

#include "lattix/core/NodeFactory.h"

namespace lattix::fx
{

/** The "fx" node factory: the reverb, sample and hold, bit crusher, Haas delay, pitch shifter and phase delay. */
class Factory  : public NodeFactory
{
public:
    explicit Factory (DspNetwork* n);

    juce::Identifier getId() const override     { return "fx"; }
};

} // namespace lattix::fx
