#pragma once

#include "lattix/core/NodeFactory.h"

namespace lattix::core
{

/** The "core" factory. Its node types live in the node library, whose "core" factory adds
    them here, so that "core" keeps its place among the network's factories.
*/
class Factory  : public NodeFactory
{
public:
    explicit Factory (DspNetwork* n);

    juce::Identifier getId() const override     { static const juce::Identifier id ("core"); return id; }
};

} // namespace lattix::core
