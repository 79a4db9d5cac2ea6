#pragma once

#include "lattix/core/NodeFactory.h"

namespace lattix::math
{

/** The "math" factory: the twenty-one operators (eleven of them with a 256-voice form) and
    the range mapper, in the node catalogue's order.
*/
class Factory  : public NodeFactory
{
public:
    explicit Factory (DspNetwork* n);

    juce::Identifier getId() const override     { return "math"; }
};

} // namespace lattix::math
