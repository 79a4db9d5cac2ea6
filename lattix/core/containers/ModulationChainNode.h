#pragma once

#include "lattix/core/SerialNode.h"

#include <vector>

namespace lattix
{

/** "container.modchain": children compute a control signal of one channel at an eighth of
    the audio rate, on a buffer of their own; the audio passes untouched.
*/
class ModulationChainNode  : public SerialNode
{
public:
    static constexpr int downsamplingFactor = 8;

    ModulationChainNode (DspNetwork* n, const juce::ValueTree& d) : SerialNode (n, d) {}

    static juce::Identifier getStaticId()               { static const juce::Identifier id ("modchain"); return id; }
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d);

    juce::String getNodeDescription() const override    { return "a serial chain optimized for modulation sources"; }
    juce::Colour getContainerColour() const override    { return juce::Colour (0xffbe952c); }

    int getChildBlockSize() const override;
    double getChildSampleRate() const override;

    void prepare (PrepareSpecs specs) override;
    void process (BlockData& d) override;
    void processFrame (FrameSamples& f) override;
    void handleOrvoEvent (orvo::OrvoEvent& e) override  { obj.handleOrvoEvent (e); }
    void reset() override                               { obj.reset(); }

private:
    bool frameMode = false;
    std::vector<float> modBuffer;
};

} // namespace lattix
