/*
 * Hands blocks, frames and resets straight to obj, while the event handler's empty body ends the
 * delivery of single events at this node.
 */
#pragma once

#include "lattix/core/SerialNode.h"

namespace lattix
{

/** "container.no_midi": children never see events; they process whether bypassed or not. */
class NoMidiChainNode  : public SerialNode
{
public:
    NoMidiChainNode (DspNetwork* n, const juce::ValueTree& d) : SerialNode (n, d) {}

    static juce::Identifier getStaticId()               { static const juce::Identifier id ("no_midi"); return id; }
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)
    {
        return createWithListeners<NoMidiChainNode> (n, d);
    }

    juce::String getNodeDescription() const override    { return "Prevents child nodes from processing MIDI events"; }

    // The specs go on to prepareContainer just as they came in, after the node's own preparation,
    // because this container changes neither rate, block size nor channel count.
    void prepare (PrepareSpecs specs) override             { NodeBase::prepare (specs); prepareContainer (specs); }
    void process (BlockData& d) override                { obj.process (d); }
    void processFrame (FrameSamples& f) override        { obj.processFrame (f); }
    void handleOrvoEvent (orvo::OrvoEvent&) override    {}
    void reset() override                               { obj.reset(); }
};

} // namespace lattix
