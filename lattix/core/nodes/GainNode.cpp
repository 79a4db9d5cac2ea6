/*
 * Scales a signal by a decibel gain that moves along linear ramps, one per voice in the polyphonic
 * form. The setters convert their values and pass them to the ramps that forEachVoice() selects;
 * process(), processFrame() and the direct frame function then advance a ramp once per sample and
 * multiply every channel by the same value. getCurrentVoice() decides for setters and rendering
 * alike which ramp is meant. Ramp lengths depend on the sample rate, so prepare() must run before
 * smoothing or reset() has an effect.
 */
#include "lattix/core/nodes/GainNode.h"

#include "lattix/core/PropertyHelpers.h"
#include "lattix/core/VoiceIndexHandler.h"
#include "lattix/core/WrapperNode.h"
#include "engine/foundation/runtime_target/NodeTraitRegistry.h"

namespace lattix::core
{

namespace
{
    // Returns the exponent that puts centre at the middle of the range, by solving p^skew = 0.5
    // for the centre's proportion p. For -100 to 0 dB with centre -12, p is 0.88 and the skew
    // about 5.42; for 0 to 1000 ms with centre 100, p is 0.1 and the skew about 0.30. The centre
    // must lie strictly between start and end.
    double skewForCentre (double start, double end, double centre)
    {
        return (double) (float) (std::log (0.5) / std::log ((centre - start) / (end - start)));
    }

    // The channel count is a template argument, so the inner loop has a fixed length. The ramp
    // advances once per sample, outside that loop, which gives all channels the same gain.
    template <int NumChannels>
    void processRamped (float** channels, int numSamples, RampedValue& ramp) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto g = ramp.advance();

            for (int c = 0; c < NumChannels; ++c)
                channels[c][i] *= g;
        }
    }

    // Turns the runtime channel count into the template argument: the fold tries 1, 2, 3 and so on
    // and stops at the first match. It returns false, with the ramp untouched, when no count
    // matches.
    template <int... N>
    bool processRampedFor (std::integer_sequence<int, N...>, int numChannels, float** channels, int numSamples, RampedValue& ramp) noexcept
    {
        return ((numChannels == N + 1 ? (processRamped<N + 1> (channels, numSamples, ramp), true) : false) || ...);
    }
}

GainNode::GainNode (DspNetwork* n, const juce::ValueTree& d, bool isPolyphonic)
    : NodeBase (n, d),
      polyphonic (isPolyphonic)
{
    // its voices keep their own ramps in the 256-voice form
    NodeTraitRegistry::addNodeToTrait (getStaticId(), "IsPolyphonic");

    // All ramps start at unity without movement, so the gain is defined before any parameter value
    // arrives.
    for (auto& r : ramps)
        r.setValueAndStop (1.0f);

    auto parameterTree = getParameterTree();

    // Uses the parameter's subtree when the node's tree already has one, which keeps stored values
    // and ranges; the range and default given here only fill a subtree that is missing.
    auto addParameter = [&] (const char* name, ParameterRange range, double defaultValue, const char* converter, parameter::ParameterCallback cb)
    {
        auto pt = parameterTree.getChildWithProperty (PropertyIds::ID, name);

        if (! pt.isValid())
        {
            pt = juce::ValueTree (PropertyIds::Parameter);
            pt.setProperty (PropertyIds::ID, name, nullptr);
            range.storeToTree (pt, nullptr);
            pt.setProperty (PropertyIds::Value, defaultValue, nullptr);
            pt.setProperty (PropertyIds::DefaultValue, defaultValue, nullptr);
            pt.setProperty (PropertyIds::TextToValueConverter, converter, nullptr);
            parameterTree.addChild (pt, -1, nullptr);
        }

        auto* p = new Parameter (this, pt);
        NodeBase::addParameter (p);
        p->setDynamicParameter (parameter::dynamic_base::createForTree (pt, cb));
    };

    const ParameterRange decibels (minusInfinityDb, 0.0, 0.1, skewForCentre (minusInfinityDb, 0.0, -12.0));

    addParameter ("Gain", decibels, 0.0, "Decibel", parameter::ParameterCallback::forMember<GainNode, &GainNode::setGain> (this));
    addParameter ("Smoothing", ParameterRange (0.0, 1000.0, 0.1, skewForCentre (0.0, 1000.0, 100.0)), 20.0, "Time",
                  parameter::ParameterCallback::forMember<GainNode, &GainNode::setSmoothing> (this));
    addParameter ("ResetValue", decibels, 0.0, "Decibel", parameter::ParameterCallback::forMember<GainNode, &GainNode::setResetValue> (this));
}

// Returns -1 for "no single voice": in the monophonic node, before a voice handler is known, on
// the thread the handler reports as its rendering thread, and for an index outside 0 to 255.
// Setters then address every ramp, while rendering falls back to ramp 0.
int GainNode::getCurrentVoice() const noexcept
{
    if (! polyphonic || lastSpecs.voiceIndex == nullptr)
        return -1;

    const auto* h = lastSpecs.voiceIndex;
    const auto allVoicesThread = h->getRenderingThread();

    if (allVoicesThread != 0 && allVoicesThread == VoiceIndexHandler::getCurrentThreadId())
        return -1;

    const auto v = h->getVoiceIndex();
    return juce::isPositiveAndBelow (v, maxVoices) ? v : -1;
}

float GainNode::toGain (double decibels) noexcept
{
    // -6 dB gives 10^-0.3, about 0.501. NaN, infinities and anything at or below -100 dB give
    // exactly 0, so a bad value mutes the signal and never reaches the samples.
    return std::isfinite (decibels) && decibels > minusInfinityDb ? (float) std::pow (10.0, decibels * 0.05) : 0.0f;
}

float GainNode::getLinearGain() const noexcept
{
    return getRamp().target;
}

void GainNode::setGain (double decibels) noexcept
{
    // The member is shared by all voices and is what reset() ramps to; the ramps changed here are
    // only those the call addresses.
    gain = toGain (decibels);
    forEachVoice ([g = (float) gain] (RampedValue& r) { r.setTarget (g); });
}

void GainNode::setSmoothing (double milliseconds) noexcept
{
    // The time is stored even without a sample rate, and prepare() applies it later. Negative and
    // non-finite times count as 0, which makes gain changes immediate.
    smoothingMs = std::isfinite (milliseconds) ? juce::jmax (0.0, milliseconds) : 0.0;

    if (sampleRate <= 0.0)
        return;

    // a stored time of any size must not overflow the step count
    const auto steps = PropertyHelpers::toIntClamped (std::nearbyint (smoothingMs / (1000.0 / sampleRate)), 0);
    // 20 ms at 48000 Hz is 960 steps. A ramp already under way keeps its step, so the new length
    // counts from the next target on.
    forEachVoice ([steps] (RampedValue& r) { r.setNumSteps (steps); });
}

void GainNode::setResetValue (double decibels) noexcept
{
    // Only stored: it is heard at the next reset().
    resetGain = toGain (decibels);
}

juce::Rectangle<int> GainNode::getPositionInCanvas (juce::Point<int> topLeft) const
{
    // the editor shows one knob per parameter, as for the nodes that wrap a DSP object
    return WrapperNode::getDefaultCanvasBounds (getNumParameters(), topLeft);
}

void GainNode::prepare (PrepareSpecs specs)
{
    // The rate must be set before setSmoothing(), which otherwise returns early and leaves the old
    // step count in the ramps.
    sampleRate = specs.sampleRate;
    NodeBase::prepare (specs);
    setSmoothing (smoothingMs);
}

void GainNode::reset()
{
    if (sampleRate <= 0.0)
        return;

    forEachVoice ([this] (RampedValue& r)
    {
        // The jump has to come before the target, since setTarget() computes its step from the
        // current value. From 0 to 1 in 960 steps, each step is about 0.00104. With no smoothing
        // steps, setTarget() lands on the gain at once and no fade is heard.
        r.setValueAndStop ((float) resetGain);
        r.setTarget ((float) gain);
    });
}

void GainNode::process (BlockData& d)
{
    if (isBypassed())
        return;

    // A voice of -1 becomes ramp 0, the only one a monophonic node uses.
    auto& ramp = ramps[(size_t) juce::jmax (0, getCurrentVoice())];

    // A resting ramp has one constant gain, so whole channels can be multiplied in one vector
    // call.
    if (! ramp.isActive())
    {
        for (int c = 0; c < d.numChannels; ++c)
            juce::FloatVectorOperations::multiply (d.channels[c], ramp.current, d.numSamples);

        return;
    }

    if (processRampedFor (std::make_integer_sequence<int, maxRampChannels>(), d.numChannels, d.channels, d.numSamples, ramp))
        return;

    // Wider signals take the same ramp with a loop over the channel count: passing them
    // unscaled would also leave the ramp standing, so they would never be scaled again.
    for (int i = 0; i < d.numSamples; ++i)
    {
        const auto g = ramp.advance();

        for (int c = 0; c < d.numChannels; ++c)
            d.channels[c][i] *= g;
    }
}

void GainNode::processFrame (FrameSamples& f)
{
    if (isBypassed())
        return;

    auto& ramp = polyphonic ? ramps[(size_t) juce::jmax (0, getCurrentVoice())] : ramps[0];
    const auto g = ramp.advance();

    // the one- and two-channel frames without a loop: a frame container calls this per sample
    if (f.numChannels == 2)
    {
        f.data[0] *= g;
        f.data[1] *= g;
        return;
    }

    for (int c = 0; c < f.numChannels; ++c)
        f.data[c] *= g;
}

// The pointer must be the RampedValue that getDirectFrame() handed out. Bypass isn't tested here;
// the caller gets a pointer to that flag together with the function.
template <int NumChannels>
void GainNode::processFrameOfRamp (void* ramp, float* frame) noexcept
{
    const auto g = static_cast<RampedValue*> (ramp)->advance();

    for (int c = 0; c < NumChannels; ++c)
        frame[c] *= g;
}

GainNode::DirectFrame GainNode::getDirectFrame (int numFrameChannels) noexcept
{
    // the polyphonic node picks its ramp by the voice, which processFrame asks for every frame
    if (polyphonic || numFrameChannels < 1 || numFrameChannels > 2)
        return {};

    // The ramp and bypass pointers refer to this node's members, so the result must not be used
    // after the node is gone.
    return { numFrameChannels == 1 ? &processFrameOfRamp<1> : &processFrameOfRamp<2>, &ramps[0], &bypassed };
}

} // namespace lattix::core
