#pragma once

#include "lattix/core/ParameterHolder.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/PropertyHelpers.h"
#include "lattix/core/nodes/RampedValue.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/core/parameter/ParameterHandOver.h"
#include "lattix/nodes/control/ControlNodeBases.h"
#include "lattix/nodes/voices/VoiceData.h"

#include <array>
#include <limits>
#include <utility>

namespace lattix::core
{

/** Multiplies every channel by the gain of its "Gain" parameter (decibels, -100 to 0; -100 dB
    is silence). Gain changes move linearly over the "Smoothing" time, one ramp per voice in
    the 256-voice form; at every reset each voice ramps from the "ResetValue" gain to the
    current gain, so a voice can fade in.

    A setter called while a voice renders changes that voice only; called outside voice
    rendering it changes every voice. A setter called on another thread than the rendering
    one (a host, a macro, a cable, a script) waits for the next block, which gives the value
    to every voice. The node factory wraps it for 1 and 256 voices; the compiled networks
    hold the one-voice form as a member. Audio-thread safe.
*/
template <int NV>
struct gain  : public OrvoDspBase,
               public polyphonic_base
{
    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;

    /** The widest signal the moving ramp is applied to. */
    static constexpr int maxRampChannels = 8;

    static constexpr double minusInfinityDb = -100.0;

    static juce::Identifier getStaticId()       { return "gain"; }
    static juce::String getDescription()        { return "A gain module with decibel range and parameter smoothing"; }

    gain() : polyphonic_base (getStaticId())
    {
        handOver.setNumSlots (numParameters);
        senders[0] = handOver.getCallback (0, parameter::ParameterCallback::forMember<gain, &gain::applyGain> (this));
        senders[1] = handOver.getCallback (1, parameter::ParameterCallback::forMember<gain, &gain::applySmoothing> (this));
        senders[2] = handOver.getCallback (2, parameter::ParameterCallback::forMember<gain, &gain::applyResetValue> (this));
    }

    template <int P>
    void setParameter (double v) noexcept
    {
        static_assert (P >= 0 && P <= 2);
        if constexpr (P == 0)       setGain (v);
        else if constexpr (P == 1)  setSmoothing (v);
        else                        setResetValue (v);
    }

    // The setters apply at once on the rendering thread (or before any thread rendered);
    // from another thread the value waits for the next block.
    void setGain (double decibels) noexcept             { senders[0].call (decibels); }
    void setSmoothing (double milliseconds) noexcept    { senders[1].call (milliseconds); }
    void setResetValue (double decibels) noexcept       { senders[2].call (decibels); }

    void prepare (PrepareSpecs specs) noexcept
    {
        sampleRate = specs.sampleRate;
        voices.prepare (specs.voiceIndex);
        handOver.prepare (voices.getHandler());
        applySmoothing (smoothingTime);
    }

    void reset() noexcept
    {
        // a network resets on the editing thread too: that makes the thread no renderer
        handOver.applyWaiting (voices.getHandler());

        if (sampleRate <= 0.0)
            return;

        for (auto& r : voices)
        {
            r.setValueAndStop ((float) resetValue);
            r.setTarget ((float) gainValue);
        }
    }

    void handleOrvoEvent (orvo::OrvoEvent&) noexcept {}
    bool handleModulation (double&) noexcept             { return false; }

    void process (BlockData& d) noexcept
    {
        handOver.beginRender (voices.getHandler());
        auto& r = voices.get();

        if (! r.isActive())
        {
            // the steady state: one vector multiply per channel
            for (int c = 0; c < d.numChannels; ++c)
                juce::FloatVectorOperations::multiply (d.channels[c], r.current, d.numSamples);

            return;
        }

        // a wider block passes unchanged while the ramp moves
        processRampFor (std::make_integer_sequence<int, maxRampChannels>(), d, r);
    }

    void processMonoFrame (float& s) noexcept
    {
        handOver.beginRender (voices.getHandler());
        s *= voices.get().advance();
    }

    void processStereoFrame (float& l, float& r) noexcept
    {
        handOver.beginRender (voices.getHandler());
        const auto g = voices.get().advance();
        l *= g;
        r *= g;
    }

    /** The frames of a block in turn, as the frame calls would run them. Audio thread. */
    void processFrames (float* const* channels, int numChannels, int numSamples) noexcept
    {
        handOver.beginRender (voices.getHandler());
        auto& v = voices.get();

        if (! v.isActive())
        {
            // the steady state: one vector multiply per channel, as a block gets (the same
            // products as frame by frame)
            for (int c = 0; c < numChannels; ++c)
                juce::FloatVectorOperations::multiply (channels[c], v.current, numSamples);

            return;
        }

        // the ramp stays in a register: the channel stores could write the voice's record, so
        // the compiler would otherwise read it back for every frame
        auto ramp = v;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto g = ramp.advance();

            for (int c = 0; c < numChannels; ++c)
                channels[c][i] *= g;
        }

        v.current = ramp.current;
        v.stepsLeft = ramp.stepsLeft;
    }

    void createParameters (parameter::data::List& list)
    {
        const ParameterRange decibels (minusInfinityDb, 0.0, 0.1, skewForCentre (minusInfinityDb, 0.0, -12.0));

        parameter::data g ("Gain", decibels, 0.0);
        g.callback = parameter::ParameterCallback::forMember<gain, &gain::setGain> (this);
        g.converter = "Decibel";

        parameter::data s ("Smoothing", ParameterRange (0.0, 1000.0, 0.1, skewForCentre (0.0, 1000.0, 100.0)), 20.0);
        s.callback = parameter::ParameterCallback::forMember<gain, &gain::setSmoothing> (this);
        s.converter = "Time";

        parameter::data rv ("ResetValue", decibels, 0.0);
        rv.callback = parameter::ParameterCallback::forMember<gain, &gain::setResetValue> (this);
        rv.converter = "Decibel";

        list.add (g);
        list.add (s);
        list.add (rv);
    }

    /** The largest input magnitude (120 dB over full scale) that the widest factor keeps finite. */
    static constexpr double maxFiniteInput = 1.0e6;

    /** The widest factor: any input up to maxFiniteInput stays a finite float (about 650 dB). */
    static constexpr double maxFactor = (double) std::numeric_limits<float>::max() / maxFiniteInput;

    static float toFactor (double decibels) noexcept
    {
        // no number (or an infinite gain) is as hostile as infinity: silence
        if (! std::isfinite (decibels) || decibels <= minusInfinityDb)
            return 0.0f;

        // A stored gain may widen its range to any double: a factor near the widest float made
        // every input above 1 infinite. Gains past the limit are limited, those below mean what
        // they always did.
        return (float) juce::jmin (std::pow (10.0, decibels * 0.05), maxFactor);
    }

    static double skewForCentre (double start, double end, double centre) noexcept
    {
        return (double) (float) (std::log (0.5) / std::log ((centre - start) / (end - start)));
    }

    /** The linear gain of the "Gain" parameter, where the voices' ramps move to. */
    float getTargetFactor() const noexcept               { return (float) gainValue; }

    /** The ramp of the voice being rendered (the first voice outside voice rendering). */
    const RampedValue& getRamp() noexcept                { return voices.get(); }

    double gainValue = 1.0;
    double sampleRate = 0.0;
    double smoothingTime = 0.02;
    double resetValue = 0.0;
    VoiceData<RampedValue, NV> voices;

private:
    static constexpr int numParameters = 3;

    // Only the rendering thread runs these (the hand-over calls them there).
    void applyGain (double decibels) noexcept
    {
        gainValue = toFactor (decibels);

        for (auto& r : voices)
            r.setTarget ((float) gainValue);
    }

    void applySmoothing (double milliseconds) noexcept
    {
        smoothingTime = std::isfinite (milliseconds) ? milliseconds : 0.0;

        if (sampleRate <= 0.0)
            return;

        // a stored time of any size must not overflow the step count (nearbyint: halves to even)
        const auto steps = PropertyHelpers::toIntClamped (std::nearbyint (smoothingTime / (1000.0 / sampleRate)), 0);

        for (auto& r : voices)
            r.setNumSteps (steps);
    }


    void applyResetValue (double decibels) noexcept      { resetValue = toFactor (decibels); }

    parameter::ParameterHandOver handOver;
    std::array<parameter::ParameterCallback, (size_t) numParameters> senders;

    template <int NumChannels>
    static void processRamp (BlockData& d, RampedValue& r) noexcept
    {
        float* channels[NumChannels];

        for (int c = 0; c < NumChannels; ++c)
            channels[c] = d.channels[c];

        for (int i = 0; i < d.numSamples; ++i)
        {
            const auto g = r.advance();

            for (int c = 0; c < NumChannels; ++c)
                channels[c][i] *= g;
        }
    }

    template <int... N>
    static void processRampFor (std::integer_sequence<int, N...>, BlockData& d, RampedValue& r) noexcept
    {
        (void) ((d.numChannels == N + 1 ? (processRamp<N + 1> (d, r), true) : false) || ...);
    }
};

} // namespace lattix::core
