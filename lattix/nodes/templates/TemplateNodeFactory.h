#pragma once

#include "lattix/core/NodeFactory.h"
#include "lattix/core/ParameterRange.h"

namespace lattix
{

/** The factory "template": fifteen prebuilt graphs of ordinary nodes (a crossover into 2 to 5
    bands, a soft-bypass switch over 2 to 8 slots, a bipolar modulation chain, a dry/wet mixer,
    a feedback delay and a mid/side splitter). A template is no node type: its creator rewrites
    the node's tree in place into a container with pre-wired children, parameters and
    connections, has the network build that container and returns it. The network keeps this
    factory out of its factory list (see DspNetwork::setTemplateFactory). Message thread.
*/
class TemplateNodeFactory  : public NodeFactory
{
public:
    explicit TemplateNodeFactory (DspNetwork* n);

    juce::Identifier getId() const override     { static const juce::Identifier id ("template"); return id; }

    /** 20 Hz to 20 kHz with 1 kHz at the middle of the normalised range. */
    static ParameterRange getCrossoverRange();

    static constexpr int minBands = 2, maxBands = 5;
    static constexpr int minSlots = 2, maxSlots = 8;
};

} // namespace lattix
