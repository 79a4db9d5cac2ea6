/*
 * Takes part in preparation and reset like a serial container, but its block, frame and event
 * callbacks do nothing.
 */
#pragma once

#include "lattix/core/SerialNode.h"

namespace lattix
{

/** "container.offline": children stay prepared but the audio path never runs them. */
class OfflineChainNode  : public SerialNode
{
public:
    OfflineChainNode (DspNetwork* n, const juce::ValueTree& d) : SerialNode (n, d) {}

    static juce::Identifier getStaticId()               { static const juce::Identifier id ("offline"); return id; }
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)
    {
        return createWithListeners<OfflineChainNode> (n, d);
    }

    void prepare (PrepareSpecs specs) override             { NodeBase::prepare (specs); prepareContainer (specs); }
    // The empty body leaves the samples as they came in, so the output equals the input and is not
    // silence. The same holds for a frame.
    void process (BlockData&) override                  {}
    void processFrame (FrameSamples&) override          {}
    void handleOrvoEvent (orvo::OrvoEvent&) override    {}
    void reset() override                               { obj.reset(); }
};

} // namespace lattix
