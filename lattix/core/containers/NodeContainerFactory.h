#pragma once

#include "lattix/core/NodeFactory.h"

namespace lattix
{

/** The "container" factory: every container type, in the mono list only, so that mono and
    poly networks create the same container classes.
*/
class NodeContainerFactory  : public NodeFactory
{
public:
    explicit NodeContainerFactory (DspNetwork* n);

    juce::Identifier getId() const override     { static const juce::Identifier id ("container"); return id; }
};

} // namespace lattix
