#pragma once

#include "lattix/core/NodeBase.h"

namespace lattix::core
{

/** "core.gain": multiplies every channel by the gain of its "Gain" parameter (decibels,
    -100 to 0; -100 dB is silence). The smallest node that makes a network audible, used by
    the containers' tests until the node library brings its own.
*/
class GainNode  : public NodeBase
{
public:
    static constexpr double minusInfinityDb = -100.0;

    GainNode (DspNetwork* n, const juce::ValueTree& d);

    static juce::Identifier getStaticId()               { static const juce::Identifier id ("gain"); return id; }
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)     { return new GainNode (n, d); }

    /** Parameter setter: decibels; may run on the audio thread. */
    void setGain (double decibels) noexcept;
    float getLinearGain() const noexcept                { return gain.load(); }

    void process (BlockData& d) override;
    void processFrame (FrameSamples& f) override;
    void reset() override                               {}

private:
    std::atomic<float> gain { 1.0f };
};

} // namespace lattix::core
