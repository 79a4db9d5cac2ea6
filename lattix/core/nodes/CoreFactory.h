#pragma once

#include "lattix/core/NodeFactory.h"

namespace lattix::core
{

/** The "core" factory. It holds the node types of the core group that exist so far. */
class Factory  : public NodeFactory
{
public:
    explicit Factory (DspNetwork* n);

    juce::Identifier getId() const override     { static const juce::Identifier id ("core"); return id; }
};

} // namespace lattix::core
