#pragma once

#include "lattix/core/NodeBase.h"

#include <array>
#include <atomic>

namespace lattix::core
{

/** "core.gain": multiplies every channel by the gain of its "Gain" parameter (decibels,
    -100 to 0; -100 dB is silence). The smallest node that makes a network audible, used by
    the containers' tests until the node library brings its own.

    The polyphonic variant keeps one gain per voice: a value set while a voice renders
    changes that voice only, a value set outside voice rendering changes every voice.
*/
class GainNode  : public NodeBase
{
public:
    static constexpr double minusInfinityDb = -100.0;

    static constexpr int maxVoices = 256;

    GainNode (DspNetwork* n, const juce::ValueTree& d, bool isPolyphonic = false);

    static juce::Identifier getStaticId()               { static const juce::Identifier id ("gain"); return id; }
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)     { return new GainNode (n, d); }

    /** The registration of the 256-voice variant. */
    struct Poly
    {
        static juce::Identifier getStaticId()           { return GainNode::getStaticId(); }
        static NodeBase* createNode (DspNetwork* n, juce::ValueTree d) { return new GainNode (n, d, true); }
    };

    bool isPolyphonic() const override                  { return polyphonic; }

    /** Parameter setter: decibels; may run on the audio thread. */
    void setGain (double decibels) noexcept;
    /** The gain of the voice being rendered (voice 0 outside voice rendering). */
    float getLinearGain() const noexcept;

    void process (BlockData& d) override;
    void processFrame (FrameSamples& f) override;
    void reset() override                               {}

private:
    /** The voice whose gain a call uses: -1 outside voice rendering (or when monophonic). */
    int getCurrentVoice() const noexcept;

    const bool polyphonic;
    std::array<std::atomic<float>, maxVoices> gains;
};

} // namespace lattix::core
