#pragma once

#include "lattix/core/NodeFactory.h"

namespace lattix::analyse
{

/** The "analyse" node factory: the spectrum, oscilloscope and goniometer analysers. */
class Factory  : public NodeFactory
{
public:
    explicit Factory (DspNetwork* n);

    juce::Identifier getId() const override     { return "analyse"; }
};

} // namespace lattix::analyse
