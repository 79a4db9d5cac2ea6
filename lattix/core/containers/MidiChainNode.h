/*
 * A serial container whose block processing is cut at event positions, while frames and single
 * events go straight to the children.
 */
#pragma once

#include "lattix/core/SerialNode.h"

namespace lattix
{

/** "container.midichain": splits each block at its events, so that children receive every
    event at its sample position.
*/
class MidiChainNode  : public SerialNode
{
public:
    MidiChainNode (DspNetwork* n, const juce::ValueTree& d) : SerialNode (n, d) {}

    static juce::Identifier getStaticId()               { static const juce::Identifier id ("midichain"); return id; }
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d);

    juce::String getNodeDescription() const override    { return "Sends MIDI events to child nodes"; }
    juce::Colour getContainerColour() const override    { return juce::Colour (0xffc65638); }

    // Throws for a block size of 1, and for a sample rate other than the root network's when there
    // is one.
    void prepare (PrepareSpecs specs) override;
    void process (BlockData& d) override;
    void processFrame (FrameSamples& f) override        { obj.processFrame (f); }
    // Passes the event on at once, without regard to its time stamp; only process places events
    // between samples.
    void handleOrvoEvent (orvo::OrvoEvent& e) override  { obj.handleOrvoEvent (e); }
    void reset() override                               { obj.reset(); }
    bool isProcessingOrvoEvent() const override         { return true; }
};

} // namespace lattix
