#pragma once

#include "lattix/core/NodeBase.h"
#include "lattix/core/nodes/RampedValue.h"

#include <array>

namespace lattix::core
{

/** "core.gain": multiplies every channel by the gain of its "Gain" parameter (decibels,
    -100 to 0; -100 dB is silence). Gain changes move linearly over the "Smoothing" time; at
    every reset each voice ramps from the "ResetValue" gain to the current gain, so a voice can
    fade in.

    The polyphonic variant keeps one ramp per voice: a value set while a voice renders
    changes that voice only, a value set outside voice rendering changes every voice.
*/
class GainNode  : public NodeBase
{
public:
    static constexpr double minusInfinityDb = -100.0;

    static constexpr int maxVoices = 256;

    /** The widest signal the per-sample path of a moving ramp is built for; wider ones take
        a loop over their channel count.
    */
    static constexpr int maxRampChannels = 8;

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

    /** Parameter setters; may run on the audio thread. */
    void setGain (double decibels) noexcept;
    void setSmoothing (double milliseconds) noexcept;
    void setResetValue (double decibels) noexcept;

    /** The gain the voice being rendered moves to (voice 0 outside voice rendering). */
    float getLinearGain() const noexcept;

    /** The ramp of the voice being rendered (voice 0 outside voice rendering). */
    const RampedValue& getRamp() const noexcept         { return ramps[(size_t) juce::jmax (0, getCurrentVoice())]; }

    /** A box of knobs, sized as the knob grid of its three parameters. */
    juce::Rectangle<int> getPositionInCanvas (juce::Point<int> topLeft) const override;

    void prepare (PrepareSpecs specs) override;
    void process (BlockData& d) override;
    void processFrame (FrameSamples& f) override;
    void reset() override;

    /** The monophonic node's one- and two-channel frames, without the virtual call. */
    DirectFrame getDirectFrame (int numFrameChannels) noexcept override;

private:
    template <int NumChannels>
    static void processFrameOfRamp (void* ramp, float* frame) noexcept;

    /** The voice whose gain a call uses: -1 outside voice rendering (or when monophonic). */
    int getCurrentVoice() const noexcept;

    /** Calls f with every ramp a setter addresses. */
    template <typename F>
    void forEachVoice (F&& f) noexcept
    {
        const auto voice = getCurrentVoice();

        if (voice >= 0)
        {
            f (ramps[(size_t) voice]);
            return;
        }

        for (int i = 0; i < (polyphonic ? maxVoices : 1); ++i)
            f (ramps[(size_t) i]);
    }

    static float toGain (double decibels) noexcept;

    const bool polyphonic;
    double gain = 1.0, sampleRate = 0.0, smoothingMs = 20.0, resetGain = 0.0;
    std::array<RampedValue, maxVoices> ramps;
};

} // namespace lattix::core
