#pragma once

#include "lattix/core/NodeFactory.h"

namespace lattix::jdsp
{

/** The "jdsp" node factory: nodes around JUCE's DSP processors. */
class Factory  : public NodeFactory
{
public:
    explicit Factory (DspNetwork* n);

    juce::Identifier getId() const override     { return "jdsp"; }
};

} // namespace lattix::jdsp
