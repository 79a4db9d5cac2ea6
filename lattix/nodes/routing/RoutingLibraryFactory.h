#pragma once

#include "lattix/core/NodeFactory.h"

namespace lattix::routing
{

/** The node library's share of the "routing" factory: send, receive and the selector, each
    with its 256-voice form, and the mid-side coders. The network merges it into its own
    routing factory in catalogue order.
*/
class LibraryFactory  : public NodeFactory
{
public:
    explicit LibraryFactory (DspNetwork* n);

    juce::Identifier getId() const override     { return "routing"; }
};

} // namespace lattix::routing
