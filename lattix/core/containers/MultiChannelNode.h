#pragma once

#include "lattix/core/containers/ParallelNode.h"

#include <array>

namespace lattix
{

/** "container.multi": each child processes its own group of the channels, the channel count
    divided evenly between the children in order.
*/
class MultiChannelNode  : public ParallelNode
{
public:
    static constexpr int maxChildren = 16;

    MultiChannelNode (DspNetwork* n, const juce::ValueTree& d) : ParallelNode (n, d) {}

    static juce::Identifier getStaticId()               { static const juce::Identifier id ("multi"); return id; }
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d);

    juce::String getNodeDescription() const override    { return "Process every channel with a different child node"; }

    /** Throws error 9 when there are more children than channels. */
    void prepare (PrepareSpecs specs) override;
    void process (BlockData& d) override;
    void processFrame (FrameSamples& f) override;
    void handleOrvoEvent (orvo::OrvoEvent& e) override;

    /** The channel range of the child at an index, as prepared. */
    juce::Range<int> getChannelRange (int index) const noexcept
    {
        return juce::isPositiveAndBelow (index, maxChildren) ? channelRanges[(size_t) index] : juce::Range<int>();
    }

private:
    std::array<juce::Range<int>, maxChildren> channelRanges {};
};

} // namespace lattix
