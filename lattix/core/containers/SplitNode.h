#pragma once

#include "lattix/core/containers/ParallelNode.h"

#include <vector>

namespace lattix
{

/** "container.split": every child starts from the same input; the output is the first
    child's result plus the results of the others.
*/
class SplitNode  : public ParallelNode
{
public:
    SplitNode (DspNetwork* n, const juce::ValueTree& d) : ParallelNode (n, d) {}

    static juce::Identifier getStaticId()               { static const juce::Identifier id ("split"); return id; }
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d);

    juce::String getNodeDescription() const override    { return "Processes each node independently and sums up the output."; }

    void prepare (PrepareSpecs specs) override;
    void process (BlockData& d) override;
    void processFrame (FrameSamples& f) override;
    void processMonoFrame (float& s) override;
    void processStereoFrame (float& l, float& r) override;
    void handleOrvoEvent (orvo::OrvoEvent& e) override;

private:
    std::vector<float> originalBuffer;
    std::vector<float> workBuffer;
};

} // namespace lattix
