#pragma once

#include "lattix/core/SerialNode.h"

#include <vector>

namespace lattix
{

/** "container.sidechain": the children run in series on twice the channels; the added half
    starts silent every block and is dropped afterwards.
*/
class SidechainNode  : public SerialNode
{
public:
    SidechainNode (DspNetwork* n, const juce::ValueTree& d) : SerialNode (n, d) {}

    static juce::Identifier getStaticId()               { static const juce::Identifier id ("sidechain"); return id; }
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d);

    juce::String getNodeDescription() const override    { return "Creates a empty audio by duplicating the channel amount for sidechain routing."; }

    void prepare (PrepareSpecs specs) override;
    void process (BlockData& d) override;
    void processFrame (FrameSamples&) override          {}
    void handleOrvoEvent (orvo::OrvoEvent& e) override  { obj.handleOrvoEvent (e); }
    void reset() override                               { obj.reset(); }
    int getNumChannelsToProcess() const override        { return 2 * lastSpecs.numChannels; }

private:
    std::vector<float> sidechainBuffer;
};

} // namespace lattix
