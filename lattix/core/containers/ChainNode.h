/*
 * Declares the serial container node, whose overrides pass each call on to the inherited obj, and
 * the static id and factory function it is created with.
 */
#pragma once

#include "lattix/core/SerialNode.h"

namespace lattix
{

/** "container.chain": runs its children one after another; bypassed, the block passes. */
class ChainNode  : public SerialNode
{
public:
    ChainNode (DspNetwork* n, const juce::ValueTree& d) : SerialNode (n, d) {}

    // The function-local static builds the identifier on the first call; later calls return a copy
    // of that same one.
    static juce::Identifier getStaticId()               { static const juce::Identifier id ("chain"); return id; }
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d);

    juce::String getNodeDescription() const override    { return "A container for serial processing of nodes"; }

    void prepare (PrepareSpecs specs) override;
    void process (BlockData& d) override;
    void processFrame (FrameSamples& f) override;
    void processMonoFrame (float& s) override;
    void processStereoFrame (float& l, float& r) override;
    void handleOrvoEvent (orvo::OrvoEvent& e) override;
    void reset() override                               { obj.reset(); }
};

} // namespace lattix
