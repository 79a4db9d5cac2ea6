/*
 * Reduces amplitude resolution in place, one sample at a time and without history, so reset has
 * nothing to clear. The block and frame callbacks fetch the current voice's depth and pass it,
 * with the mode, to the static function crush, which does the arithmetic. The parameter callbacks
 * write those same two values: depth is stored per voice, while mode is one flag shared by the
 * whole node.
 */
#pragma once

#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/control/ControlNodeBases.h"
#include "lattix/nodes/voices/VoiceData.h"

#include <cmath>

namespace lattix::fx
{

/** Quantises the signal to 2^BitDepth steps per unit. "DC" rounds up and sits half a step
    below (so silence becomes -step/2); "Bipolar" truncates toward zero, symmetric around 0.
    Audio-thread code neither allocates nor locks.
*/
template <int NV>
struct bitcrush  : public polyphonic_base
{
    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;

    static juce::Identifier getStaticId()       { return "bitcrush"; }
    static juce::String getDescription()        { return "A bitcrusher effect node"; }

    bitcrush() : polyphonic_base (getStaticId())
    {
        // getAll() reaches the slots of all voices, so a voice already has 16 bits before any
        // depth is set.
        for (auto& b : bitDepth.getAll())
            b = 16.0f;
    }

    void prepare (PrepareSpecs specs) noexcept  { bitDepth.prepare (specs.voiceIndex); }
    void reset() noexcept                       {}

    void process (BlockData& d) noexcept
    {
        const auto depth = bitDepth.get();

        for (int c = 0; c < d.numChannels; ++c)
            crush (d.channels[c], d.numSamples, depth, bipolar);
    }

    void processMonoFrame (float& x) noexcept
    {
        crush (&x, 1, bitDepth.get(), bipolar);
    }

    void processStereoFrame (float& l, float& r) noexcept
    {
        const auto depth = bitDepth.get();
        crush (&l, 1, depth, bipolar);
        crush (&r, 1, depth, bipolar);
    }

    void handleOrvoEvent (orvo::OrvoEvent&) noexcept   {}
    bool handleModulation (double&) noexcept            { return false; }

    /** Limited to 1 ... 16; a value that is not a number is ignored. */
    void setBitDepth (double v) noexcept
    {
        // Comparisons with NaN are false, so NaN would pass through jlimit and end up in the
        // output samples.
        if (std::isnan (v))
            return;

        const auto depth = (float) juce::jlimit (1.0, 16.0, v);

        for (auto& b : bitDepth)
            b = depth;
    }

    void setMode (double v) noexcept            { bipolar = v > 0.5; }

    void createParameters (parameter::data::List& list)
    {
        parameter::data depth ("BitDepth", { 4.0, 16.0, 0.1 }, 16.0);
        depth.callback = parameter::ParameterCallback::forMember<bitcrush, &bitcrush::setBitDepth> (this);
        list.add (std::move (depth));

        // The names follow the values: 0 is DC and 1 is Bipolar, and setMode splits them at 0.5.
        parameter::data mode ("Mode", { 0.0, 1.0, 1.0 }, 0.0);
        mode.valueNames = { "DC", "Bipolar" };
        mode.callback = parameter::ParameterCallback::forMember<bitcrush, &bitcrush::setMode> (this);
        list.add (std::move (mode));
    }

    static void crush (float* x, int numSamples, float depth, bool bipolarMode) noexcept
    {
        const auto steps = std::pow (2.0f, depth);
        const auto step = 1.0f / steps;

        // With a depth of 4, steps is 16 and step is 0.0625. An input of 0.1 scales to 1.6:
        // bipolar mode floors it to 1 and gives 0.0625, while DC mode raises it to 2 and gives
        // 0.125 - 0.03125 = 0.09375.
        if (bipolarMode)
        {
            for (int i = 0; i < numSamples; ++i)
                x[i] = (x[i] > 0.0f ? std::floor (steps * x[i]) : std::ceil (steps * x[i])) * step;
        }
        else
        {
            for (int i = 0; i < numSamples; ++i)
                x[i] = (float) ((double) (std::ceil (steps * x[i]) * step) - (double) step * 0.5);
        }
    }

    VoiceData<float, NV> bitDepth;
    bool bipolar = false;
};

} // namespace lattix::fx
