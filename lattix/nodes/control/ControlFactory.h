#pragma once

#include "lattix/core/NodeFactory.h"

namespace lattix::control
{

/** The "control" node factory: the multi-input logic nodes so far, each with its 256-voice
    form, in the node catalogue's order.
*/
class Factory  : public NodeFactory
{
public:
    explicit Factory (DspNetwork* n);

    juce::Identifier getId() const override     { return "control"; }
};

} // namespace lattix::control
