#pragma once

#include "lattix/core/NodeFactory.h"

namespace lattix::envelope
{

/** The "envelope" node factory: the AHDSR envelope so far, with its 256-voice form. */
class Factory  : public NodeFactory
{
public:
    explicit Factory (DspNetwork* n);

    juce::Identifier getId() const override     { return "envelope"; }
};

} // namespace lattix::envelope
