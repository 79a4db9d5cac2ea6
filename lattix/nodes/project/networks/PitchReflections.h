#pragma once

#include "lattix/nodes/control/MultiParameter.h"
#include "lattix/nodes/faust/FaustEffects.h"
#include "lattix/nodes/project/containers/StaticChain.h"
#include "lattix/nodes/project/containers/StaticSplit.h"
#include "lattix/nodes/project/containers/StaticWrappers.h"
#include "lattix/nodes/core/GainNode.h"
#include "lattix/nodes/project/networks/NetworkBody.h"
#include "lattix/nodes/project/parameters/StaticConverter.h"
#include "lattix/nodes/project/parameters/StaticFaders.h"
#include "lattix/nodes/project/parameters/StaticParameters.h"

namespace PitchReflections_impl
{

/** Input ranges of the network parameters and the ranges of their targets. */
struct PitchReflections_t_parameters
{
    LATTIX_RANGE_STEP (KnbDryWet_InputRange, 0.0, 100.0, 0.1)
    LATTIX_RANGE_SKEW (KnbTime_InputRange, 0.0, 2000.0, 0.0, 0.5)
    LATTIX_RANGE_SKEW (KnbTime_0Range, 1.0, 2000.0, 0.0, 0.499459)
    LATTIX_RANGE (KnbShift_InputRange, -48.0, 48.0)
    LATTIX_RANGE (KnbFade_InputRange, 0.0, 100.0)
};

/** A crossfade value into the gain's decibels: 1 is 0 dB, 0 is -100 dB. */
LATTIX_RANGE_SKEW (xfader_c0Range, -100.0, 0.0, 0.0, 5.42227)

/** The smoothed fade into the shifter's crossfade length in samples. */
LATTIX_RANGE_SKEW (xfade_modRange, 30.0, 1000.0, 0.0, 1.11176)

using Gain = lattix::core::gain<1>;
using Shifter = lattix::faust::pitchShifter48<1>;
using Smoother = lattix::control::smoothed_parameter_pimpl<1, lattix::smoothers::dynamic<1>, true>;   // a linear ramp by default
using TempoSync = lattix::control::tempo_sync<1>;
using WindowConverter = lattix::control::static_converter<lattix::parameter::plain<Shifter, 1>, lattix::conversion_logic::ms2samples>;

using FadeSmoother = lattix::wrap::mod<lattix::parameter::from0To1<Shifter, 2, xfade_modRange>, Smoother>;
using TimeSource = lattix::wrap::mod<lattix::parameter::plain<WindowConverter, 0>, TempoSync>;
using ShiftNode = lattix::control::multi_parameter<1, lattix::parameter::plain<Shifter, 0>, lattix::control::multilogic::minmax>;

using Xfader = lattix::control::xfader<lattix::parameter::connection_list<lattix::parameter::from0To1<Gain, 0, xfader_c0Range>,
                                                                          lattix::parameter::from0To1<Gain, 0, xfader_c0Range>>,
                                       lattix::faders::rms>;

using ShiftChain = lattix::container::chain<lattix::parameter::empty_connection, FadeSmoother, TimeSource, WindowConverter, ShiftNode, Shifter>;
using WetChain = lattix::container::chain<lattix::parameter::empty_connection, Gain, lattix::wrap::fix_block<32, ShiftChain>>;
using DryChain = lattix::container::chain<lattix::parameter::empty_connection, Gain>;
using MixSplit = lattix::container::split<lattix::parameter::empty_connection, DryChain, WetChain>;

using R = PitchReflections_t_parameters;

using Parameters = lattix::parameter::connection_list<
    lattix::parameter::chain<R::KnbDryWet_InputRange, lattix::parameter::plain<Xfader, 0>>,
    lattix::parameter::chain<R::KnbTime_InputRange, lattix::parameter::from0To1<TempoSync, 3, R::KnbTime_0Range>>,
    lattix::parameter::plain<TempoSync, 0>,
    lattix::parameter::plain<TempoSync, 2>,
    lattix::parameter::chain<R::KnbShift_InputRange, lattix::parameter::plain<ShiftNode, 0>>,
    lattix::parameter::chain<R::KnbFade_InputRange, lattix::parameter::plain<Smoother, 0>>>;

/** The pitch-shifted echo: the pitchShifter48 effect behind a wet gain, its window set by a
    free or tempo-synced time (long windows return as reflections), its shift in semitones and
    its crossfade glided over 48 ms, mixed with the dry signal at equal power. Its controls run
    in 32-sample chunks. Monophonic, two channels.

    The fade knob reaches the smoother normalised and is mapped to samples once, on the
    smoother's output, so that the whole 0..100 travel moves the crossfade length.
*/
template <int NV>
class instance  : public lattix::networks::NetworkBody<instance<NV>, lattix::networks::Events::handedOn>
{
public:
    static_assert (NV == 1, "the pitch reflections network has no polyphonic form");

    static juce::Identifier getStaticId()       { return "PitchReflections"; }
    static juce::String getDescription()        { return {}; }

    /** Parameter indices. */
    enum Index { KnbDryWet, KnbTime, KnbTempo, BtnTempoSync, KnbShift, KnbFade, numParameters };

    static constexpr std::array<lattix::networks::NetworkParameter, numParameters> descriptions
    {{
        { "KnbDryWet", 0.0, 100.0, 50.0, 0.1 },
        { "KnbTime", 0.0, 2000.0, 350.0, 0.0, 0.5 },
        { "KnbTempo", 0.0, 18.0, 5.0, 1.0 },
        { "BtnTempoSync", 0.0, 1.0, 0.0, 1.0 },
        { "KnbShift", -48.0, 48.0, 11.9865 },
        { "KnbFade", 0.0, 100.0, 50.0 },
    }};

    instance()
    {
        auto& dry = this->getDryGain();
        auto& wetGain = this->getWetGain();
        auto& chain = body.get<1>().template get<1>().obj;
        auto& fade = chain.template get<0>();
        auto& time = chain.template get<1>();
        auto& window = chain.template get<2>();
        auto& shift = chain.template get<3>();
        auto& shifter = getShifter();

        // wiring
        parameters.get<KnbDryWet>().template connect<0> (xfader);
        parameters.get<KnbTime>().template connect<0> (time.node);
        parameters.get<KnbTempo>().connect (time.node);
        parameters.get<BtnTempoSync>().connect (time.node);
        parameters.get<KnbShift>().template connect<0> (shift);
        parameters.get<KnbFade>().template connect<0> (fade.node);

        xfader.getOutputs().template get<0>().connect (dry);
        xfader.getOutputs().template get<1>().connect (wetGain);
        fade.connection.connect (shifter);
        time.connection.connect (window);
        window.getParameter().connect (shifter);
        shift.getParameter().connect (shifter);

        // fixed settings
        for (auto* g : { &dry, &wetGain })
        {
            g->setSmoothing (20.0);
            g->setResetValue (0.0);
        }

        fade.node.setSmoothingTime (48.0);
        fade.node.setEnabled (1.0);
        time.node.setMultiplier (1.0);

        shift.template setParameter<1> (-48.0);
        shift.template setParameter<2> (48.0);
        shift.template setParameter<3> (1.0);
        shift.template setParameter<4> (0.0);
        shift.template setParameter<5> (0.0);

        this->setDefaults();
    }

    Shifter& getShifter() noexcept              { return body.get<1>().template get<1>().obj.template get<4>(); }

private:
    friend lattix::networks::NetworkBody<instance, lattix::networks::Events::handedOn>;

    Parameters parameters;
    Xfader xfader;
    MixSplit body;
};

} // namespace PitchReflections_impl
