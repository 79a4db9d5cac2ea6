#pragma once

#include "lattix/core/NodeFactory.h"

namespace lattix::filters
{

/** The "filters" node factory: the nine filter nodes, each with its polyphonic version, and
    the convolution node.
*/
class Factory  : public NodeFactory
{
public:
    explicit Factory (DspNetwork* n);

    juce::Identifier getId() const override     { return "filters"; }
};

} // namespace lattix::filters
