#pragma once

#include "lattix/core/NodeFactory.h"

namespace lattix::control
{

/** The clock, timer and tempo nodes of the "control" factory ("timer", "tempo_sync",
    "transport", "ppq"), each with its 256-voice form. The network merges it into its
    "control" factory in catalogue order.
*/
class ClockFactory  : public NodeFactory
{
public:
    explicit ClockFactory (DspNetwork* n);

    juce::Identifier getId() const override     { return "control"; }
};

} // namespace lattix::control
