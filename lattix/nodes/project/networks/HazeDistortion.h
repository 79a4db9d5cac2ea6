/*
 * Distorts the signal in a wet branch, where a band-pass shapes what enters the fuzz and a
 * low-pass shapes what leaves it, and mixes that with a dry branch. The two frequency knobs hold
 * Hz, which are normalised and then turned back into Hz by the same skewed range, so they arrive
 * unchanged except for being limited. The haze knob passes through a range node on its way to the
 * fuzz. The wet gain is the last node, so the mix does not affect how hard the fuzz is driven.
 * Fixed filter and fuzz settings are made in the constructor, before the defaults.
 */
#pragma once

#include "lattix/core/Error.h"
#include "lattix/nodes/control/MultiParameter.h"
#include "lattix/nodes/faust/FaustEffects.h"
#include "lattix/nodes/filters/FilterNodes.h"
#include "lattix/nodes/project/containers/StaticChain.h"
#include "lattix/nodes/project/containers/StaticSplit.h"
#include "lattix/nodes/core/GainNode.h"
#include "lattix/nodes/project/networks/NetworkBody.h"
#include "lattix/nodes/project/parameters/StaticFaders.h"
#include "lattix/nodes/project/parameters/StaticParameters.h"
#include "lattix/nodes/project/parameters/StaticRanges.h"

#include <array>
#include <tuple>

namespace HazeDistortion_impl
{

struct HazeDistortion_t_parameters
{
    LATTIX_RANGE (KnbDryWet_InputRange, 0.0, 100.0)
    LATTIX_RANGE (KnbHaze_InputRange, 0.0, 100.0)

    /** The filters' frequency range: 20 to 20000 Hz on a skew of 0.229905. */
    LATTIX_RANGE_SKEW (KnbToneRange, 20.0, 20000.0, 0.0, 0.229905)

    /** A frequency in Hz, normalised through the filters' range and limited to it, so that the
        knobs and the stored presets, which hold Hz, reach the filters as such.
    */
    struct KnbTone_InputRange
    {
        // The inverse of the from0To1 that follows it in Parameters. For 1000 Hz, n is 980 / 19980
        // = 0.049, and 0.049 to the power of 0.229905 is about 0.5; KnbToneRange turns 0.5 back
        // into 1000 Hz.
        static double to0To1 (double hz) noexcept
        {
            const auto n = (hz - KnbToneRange::min) / (KnbToneRange::max - KnbToneRange::min);
            // The limit comes before the power because a negative base with a fractional exponent
            // gives NaN: 10 Hz is limited to 0 and ends up as 20 Hz. NaN is tested separately,
            // since jlimit's comparisons would let it through; it also becomes 20 Hz.
            return std::pow (std::isnan (n) ? 0.0 : juce::jlimit (0.0, 1.0, n), KnbToneRange::skew);
        }
    };
};

/** A crossfade value into the gain's decibels: 1 is 0 dB, 0 is -100 dB. */
LATTIX_RANGE_SKEW (xfader_c0Range, -100.0, 0.0, 0.0, 5.42227)

using Gain = lattix::core::gain<1>;
using BandPass = lattix::filters::FilterNodeBase<orvo::MultiChannelFilter<orvo::StateVariableFilterSubType>, 1>;
using LowPass = lattix::filters::FilterNodeBase<orvo::MultiChannelFilter<orvo::LadderSubType>, 1>;
using Fuzz = lattix::faust::FuzzTone<1>;
using HazeAmount = lattix::control::multi_parameter<1, lattix::parameter::plain<Fuzz, 0>, lattix::control::multilogic::minmax>;

using Xfader = lattix::control::xfader<lattix::parameter::connection_list<lattix::parameter::from0To1<Gain, 0, xfader_c0Range>,
                                                                          lattix::parameter::from0To1<Gain, 0, xfader_c0Range>>,
                                       lattix::faders::rms>;

using WetChain = lattix::container::chain<lattix::parameter::empty_connection, BandPass, HazeAmount, Fuzz, LowPass, Gain>;
using DryChain = lattix::container::chain<lattix::parameter::empty_connection, Gain>;
using MixSplit = lattix::container::split<lattix::parameter::empty_connection, DryChain, WetChain>;

using R = HazeDistortion_t_parameters;

using Parameters = lattix::parameter::connection_list<
    lattix::parameter::chain<R::KnbDryWet_InputRange, lattix::parameter::plain<Xfader, 0>>,
    lattix::parameter::chain<R::KnbTone_InputRange, lattix::parameter::from0To1<BandPass, 0, R::KnbToneRange>>,
    lattix::parameter::chain<R::KnbHaze_InputRange, lattix::parameter::plain<HazeAmount, 0>>,
    lattix::parameter::chain<R::KnbTone_InputRange, lattix::parameter::from0To1<LowPass, 0, R::KnbToneRange>>>;

/** The fuzz distortion: a band-pass, the fuzz and a 24 dB ladder low-pass, mixed with the dry
    signal at equal power. "KnbTone" and "KnbFilter" take the two filters' frequencies in Hz.
    Monophonic, two channels.
*/
template <int NV>
class instance  : public lattix::networks::NetworkBody<instance<NV>>
{
public:
    static_assert (NV == 1, "the fuzz distortion has no polyphonic form");

    static constexpr bool canBeSuspended = true;

    static juce::Identifier getStaticId()       { return "HazeDistortion"; }
    static juce::String getDescription()        { return {}; }

    // Tone is the band-pass ahead of the fuzz, Filter the low-pass behind it. The order must match
    // Parameters and descriptions.
    enum Index { KnbDryWet, KnbTone, KnbHaze, KnbFilter, numParameters };

    // The two frequency rows carry the skew of KnbToneRange, which puts their default of 1000 Hz
    // at the middle of the knob's travel.
    static constexpr std::array<lattix::networks::NetworkParameter, numParameters> descriptions
    {{
        { "KnbDryWet", 0.0, 100.0, 50.0 },
        { "KnbTone", 20.0, 20000.0, 1000.0, 0.0, 0.229905 },
        { "KnbHaze", 0.0, 100.0, 50.0 },
        { "KnbFilter", 20.0, 20000.0, 1000.0, 0.0, 0.229905 },
    }};

    instance()
    {
        auto& wet = body.get<1>();
        auto& dry = getDryGain();
        auto& wetGain = getWetGain();
        auto& band = getBandPass();
        // The range node sits between the band-pass and the fuzz in the chain, which is why the
        // fuzz has index 2.
        auto& amount = wet.template get<1>();
        auto& fuzz = getFuzz();
        auto& low = getLowPass();

        parameters.get<KnbDryWet>().template connect<0> (xfader);
        parameters.get<KnbTone>().template connect<0> (band);
        parameters.get<KnbHaze>().template connect<0> (amount);
        parameters.get<KnbFilter>().template connect<0> (low);

        xfader.getOutputs().template get<0>().connect (dry);
        xfader.getOutputs().template get<1>().connect (wetGain);
        // Passes the scaled haze value on to the fuzz's control 0; the knob itself only reaches
        // the range node.
        amount.getParameter().connect (fuzz);

        dry.setSmoothing (20.0);
        dry.setResetValue (0.0);

        // Of the band-pass's settings only the frequency has a knob; these five are set here and
        // no network parameter changes them. The same goes for the low-pass below.
        band.setQ (0.3);
        band.setGain (0.0);
        band.setSmoothing (0.01);
        band.setMode (2.0);
        band.setEnabled (1.0);

        // Scales the normalised haze back to the knob's own span, so 100 arrives as 1 and leaves
        // as 100. To limit the fuzz's range, change these limits and leave the knob as it is.
        amount.template setParameter<1> (0.0);
        amount.template setParameter<2> (100.0);
        amount.template setParameter<3> (1.0);
        amount.template setParameter<4> (0.0);
        amount.template setParameter<5> (0.0);

        lattix::parameter::callNodeSetter<1> (fuzz, 3.0);     // "gain", dB

        low.setQ (0.614836);
        low.setGain (0.0);
        low.setSmoothing (0.01);
        low.setMode (0.0);
        low.setEnabled (1.0);

        wetGain.setSmoothing (20.0);
        wetGain.setResetValue (0.0);

        // Last, so that the defaults pass through finished connections and the haze limits set
        // above.
        this->setDefaults();
    }

    /** Events go to the fuzz. */
    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept      { getFuzz().handleOrvoEvent (e); }

    Gain& getDryGain() noexcept                 { return body.get<0>().template get<0>(); }
    BandPass& getBandPass() noexcept            { return body.get<1>().template get<0>(); }
    Fuzz& getFuzz() noexcept                    { return body.get<1>().template get<2>(); }
    LowPass& getLowPass() noexcept              { return body.get<1>().template get<3>(); }
    Gain& getWetGain() noexcept                 { return body.get<1>().template get<4>(); }

private:
    /** The two filters' curves, held for each block and frame call; the low-pass's is sent first. */
    std::tuple<std::array<BandPass*, 1>, std::array<LowPass*, 1>> getDisplaySlots() noexcept
    {
        // A tuple of arrays, since the two filters have different types and cannot share one
        // array. The pointers refer to nodes inside body and own nothing.
        return { { &getBandPass() }, { &getLowPass() } };
    }

    // Gives the base class access to the private getDisplaySlots as well as to the members below.
    friend lattix::networks::NetworkBody<instance>;

    Parameters parameters;
    Xfader xfader;
    MixSplit body;
};

} // namespace HazeDistortion_impl
