#pragma once

#include "lattix/core/NodeFactory.h"

namespace lattix::generator
{

/** The factory of the "generator" types. It registers none, and networks don't install it:
    it keeps the id reserved, so no other factory takes it.
*/
class Factory  : public NodeFactory
{
public:
    explicit Factory (DspNetwork* n) : NodeFactory (n) {}

    juce::Identifier getId() const override     { return "generator"; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Factory)
};

} // namespace lattix::generator
