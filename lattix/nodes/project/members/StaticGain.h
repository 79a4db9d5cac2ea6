#pragma once

#include "lattix/core/ParameterHolder.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/nodes/GainNode.h"
#include "lattix/core/nodes/RampedValue.h"
#include "lattix/nodes/control/ControlNodeBases.h"

namespace lattix::core
{

/** The gain node as a fixed member of a compiled network: the library gain's laws (decibels
    to a factor, 0 at -100 dB; a linear ramp over the smoothing time; every reset ramps from
    the reset value to the current gain) without a node tree behind it. One voice. Like the
    library's DSP objects it is a parameter holder and lists "gain" under "IsPolyphonic".
*/
template <int NV>
struct gain  : public OrvoDspBase,
               public polyphonic_base
{
    static_assert (NV == 1, "a compiled network's gain has one voice");

    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;

    gain() : polyphonic_base ("gain")               { ramp.setValueAndStop (1.0f); }

    template <int P>
    void setParameter (double v) noexcept
    {
        static_assert (P >= 0 && P <= 2);
        if constexpr (P == 0)       setGain (v);
        else if constexpr (P == 1)  setSmoothing (v);
        else                        setResetValue (v);
    }

    void setGain (double decibels) noexcept
    {
        factor = toFactor (decibels);

        if (sampleRate > 0.0)
            ramp.setTarget (factor);
        else
            ramp.setValueAndStop (factor);
    }

    void setSmoothing (double milliseconds) noexcept
    {
        smoothingMs = std::isfinite (milliseconds) ? juce::jmax (0.0, milliseconds) : 0.0;

        if (sampleRate > 0.0)
            ramp.setNumSteps ((int) std::nearbyint (smoothingMs / (1000.0 / sampleRate)));
    }

    void setResetValue (double decibels) noexcept   { resetFactor = toFactor (decibels); }

    void prepare (PrepareSpecs specs) noexcept
    {
        sampleRate = specs.sampleRate;
        setSmoothing (smoothingMs);
    }

    void reset() noexcept
    {
        if (sampleRate <= 0.0)
            return;

        ramp.setValueAndStop (resetFactor);
        ramp.setTarget (factor);
    }

    void process (BlockData& d) noexcept
    {
        if (! ramp.isActive())
        {
            for (int c = 0; c < d.numChannels; ++c)
                juce::FloatVectorOperations::multiply (d.channels[c], ramp.current, d.numSamples);

            return;
        }

        for (int i = 0; i < d.numSamples; ++i)
        {
            const auto g = ramp.advance();

            for (int c = 0; c < d.numChannels; ++c)
                d.channels[c][i] *= g;
        }
    }

    void processStereoFrame (float& l, float& r) noexcept
    {
        const auto g = ramp.advance();
        l *= g;
        r *= g;
    }

    void processMonoFrame (float& s) noexcept        { s *= ramp.advance(); }

    void handleOrvoEvent (orvo::OrvoEvent&) noexcept {}

    static float toFactor (double decibels) noexcept
    {
        return std::isfinite (decibels) && decibels > GainNode::minusInfinityDb ? (float) std::pow (10.0, decibels * 0.05) : 0.0f;
    }

    float getTargetFactor() const noexcept          { return factor; }
    const RampedValue& getRamp() const noexcept     { return ramp; }

private:
    RampedValue ramp;
    float factor = 1.0f, resetFactor = 0.0f;
    double smoothingMs = 0.02, sampleRate = 0.0;
};

} // namespace lattix::core
