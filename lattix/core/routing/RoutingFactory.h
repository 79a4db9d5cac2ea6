#pragma once

#include "lattix/core/NodeFactory.h"

namespace lattix::routing
{

/** The "routing" factory. It holds the routing node types that exist so far: the nodes that
    connect a network to the global routing manager.
*/
class Factory  : public NodeFactory
{
public:
    explicit Factory (DspNetwork* n);

    juce::Identifier getId() const override     { static const juce::Identifier id ("routing"); return id; }
};

} // namespace lattix::routing
