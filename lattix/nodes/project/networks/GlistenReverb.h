/*
 * Feeds a Faust reverb through a gain and mixes it with a dry branch that has a gain of its own.
 * Decay, shimmer and pitch take a detour: the knob is normalised, a range node in the wet chain
 * scales it to limits set in the constructor, and that node passes the result to the reverb. Fine
 * tune is scaled by the parameter itself, and freeze goes straight through. As the wet gain comes
 * before the reverb, the mix controls what enters the reverb and not what it already holds.
 */
#pragma once

#include "lattix/nodes/control/MultiParameter.h"
#include "lattix/nodes/faust/FaustEffects.h"
#include "lattix/nodes/project/containers/StaticChain.h"
#include "lattix/nodes/project/containers/StaticSplit.h"
#include "lattix/nodes/core/GainNode.h"
#include "lattix/nodes/project/networks/NetworkBody.h"
#include "lattix/nodes/project/parameters/StaticFaders.h"
#include "lattix/nodes/project/parameters/StaticParameters.h"

namespace GlistenReverb_impl
{

/** Input ranges of the network parameters and the ranges of its targets. */
struct GlistenReverb_t_parameters
{
    // The knobs are brought to 0 to 1 here and scaled to the reverb's values later. Fine tune
    // shows both steps: 50 becomes (50 + 100) / 200 = 0.75, and KnbFineTune_0Range turns that into
    // -1 + 0.75 * 2 = 0.5.
    LATTIX_RANGE (KnbDryWet_InputRange, 0.0, 100.0)
    LATTIX_RANGE (KnbDecay_InputRange, 0.0, 100.0)
    LATTIX_RANGE (KnbShimmer_InputRange, 0.0, 100.0)
    LATTIX_RANGE (KnbPitch_InputRange, -24.0, 24.0)
    LATTIX_RANGE_STEP (KnbFineTune_InputRange, -100.0, 100.0, 0.01)
    LATTIX_RANGE_STEP (KnbFineTune_0Range, -1.0, 1.0, 0.001)
};

/** A crossfade value into the gain's decibels: 1 is 0 dB, 0 is -100 dB. */
LATTIX_RANGE_SKEW (xfader_c0Range, -100.0, 0.0, 0.0, 5.42227)

using Gain = lattix::core::gain<1>;
using Reverb = lattix::faust::faust_static_wrapper<1, lattix::parameter::empty_list, project::_AllPassLoopReverb,
                                                   project::AllPassLoopReverbMetaData, 2>;

// A node that takes a normalised value on its parameter 0, scales it to the limits on its
// parameters 1 and 2, and sends it to control P of the reverb. It does nothing useful until its
// output is connected and its limits are set, both of which the constructor does.
template <int P>
using RangeTo = lattix::control::multi_parameter<1, lattix::parameter::plain<Reverb, P>, lattix::control::multilogic::minmax>;

using DecayRange = RangeTo<0>;
using ShimmerRange = RangeTo<4>;
using PitchRange = RangeTo<5>;

using Xfader = lattix::control::xfader<lattix::parameter::connection_list<lattix::parameter::from0To1<Gain, 0, xfader_c0Range>,
                                                                          lattix::parameter::from0To1<Gain, 0, xfader_c0Range>>,
                                       lattix::faders::rms>;

using WetChain = lattix::container::chain<lattix::parameter::empty_connection, Gain, DecayRange, ShimmerRange, PitchRange, Reverb>;
using DryChain = lattix::container::chain<lattix::parameter::empty_connection, Gain>;
using MixSplit = lattix::container::split<lattix::parameter::empty_connection, DryChain, WetChain>;

using R = GlistenReverb_t_parameters;

using Parameters = lattix::parameter::connection_list<
    lattix::parameter::chain<R::KnbDryWet_InputRange, lattix::parameter::plain<Xfader, 0>>,
    lattix::parameter::chain<R::KnbDecay_InputRange, lattix::parameter::plain<DecayRange, 0>>,
    lattix::parameter::chain<R::KnbShimmer_InputRange, lattix::parameter::plain<ShimmerRange, 0>>,
    lattix::parameter::chain<R::KnbPitch_InputRange, lattix::parameter::plain<PitchRange, 0>>,
    lattix::parameter::chain<R::KnbFineTune_InputRange, lattix::parameter::from0To1<Reverb, 6, R::KnbFineTune_0Range>>,
    lattix::parameter::plain<Reverb, 3>>;

/** The shimmer reverb: the AllPassLoopReverb effect with its decay, shimmer, pitch, fine tune
    and freeze, mixed with the dry signal at equal power. Nothing is smoothed. Monophonic, two
    channels.
*/
template <int NV>
class instance  : public lattix::networks::NetworkBody<instance<NV>>
{
public:
    static_assert (NV == 1, "the shimmer reverb has no polyphonic form");

    static juce::Identifier getStaticId()       { return "GlistenReverb"; }
    static juce::String getDescription()        { return {}; }

    /** Parameter indices. */
    enum Index { KnbDryWet, KnbDecay, KnbShimmer, KnbPitch, KnbFineTune, BtnFreeze, numParameters };

    // Each row is name, minimum, maximum, default and step, in the order of Index. The limits
    // repeat the input ranges above, so a change to one needs the same change to the other.
    static constexpr std::array<lattix::networks::NetworkParameter, numParameters> descriptions
    {{
        { "KnbDryWet", 0.0, 100.0, 50.0, 0.0 },
        { "KnbDecay", 0.0, 100.0, 58.0, 0.0 },
        { "KnbShimmer", 0.0, 100.0, 14.0, 0.0 },
        { "KnbPitch", -24.0, 24.0, 12.0, 0.0 },
        { "KnbFineTune", -100.0, 100.0, 0.0, 0.01 },
        { "BtnFreeze", 0.0, 1.0, 0.0, 0.0 },
    }};

    instance()
    {
        auto& dry = body.get<0>().template get<0>();
        auto& wet = body.get<1>();
        auto& wetGain = wet.template get<0>();
        auto& decay = wet.template get<1>();
        auto& shimmer = wet.template get<2>();
        auto& pitch = wet.template get<3>();
        auto& reverb = getReverb();

        // wiring
        parameters.get<KnbDryWet>().template connect<0> (xfader);
        parameters.get<KnbDecay>().template connect<0> (decay);
        parameters.get<KnbShimmer>().template connect<0> (shimmer);
        parameters.get<KnbPitch>().template connect<0> (pitch);
        parameters.get<KnbFineTune>().template connect<0> (reverb);
        // A plain parameter has a single target and is connected directly; the chained ones above
        // hold a list, hence the connect<0>.
        parameters.get<BtnFreeze>().connect (reverb);

        xfader.getOutputs().template get<0>().connect (dry);
        xfader.getOutputs().template get<1>().connect (wetGain);
        // The second half of the route: the knobs were connected to these three nodes above, and
        // here the nodes' outputs are connected to the reverb. Without it the knobs would move the
        // nodes but not the sound.
        decay.getParameter().connect (reverb);
        shimmer.getParameter().connect (reverb);
        pitch.getParameter().connect (reverb);

        // fixed settings
        for (auto* g : { &dry, &wetGain })
        {
            // Only the two mix gains are given a smoothing here; the reverb's controls are not.
            g->setSmoothing (20.0);
            g->setResetValue (0.0);
        }

        // The upper limit keeps the reverb's control at 0.75 or below: KnbDecay at 100 arrives as
        // 1 and leaves as 0.75. The limits are in place before setDefaults, so the defaults are
        // scaled with them.
        setRange (decay, 0.0, 0.75);
        setRange (shimmer, 0.0, 0.75);
        // Spans the same values as KnbPitch_InputRange, so that the ends of the knob come out as
        // they went in.
        setRange (pitch, -24.0, 24.0);
        // No knob drives controls 1 and 2, so they are set once here, directly on the node.
        lattix::parameter::callNodeSetter<1> (reverb, 0.1);     // "Dry Sound"
        lattix::parameter::callNodeSetter<2> (reverb, 1.0);     // "Reverb IN"

        this->setDefaults();
    }

    Reverb& getReverb() noexcept                { return body.get<1>().template get<4>(); }

private:
    // A template because the three range nodes are distinct types, one for each target control.
    template <typename M>
    static void setRange (M& m, double minimum, double maximum) noexcept
    {
        m.template setParameter<1> (minimum);
        m.template setParameter<2> (maximum);
        m.template setParameter<3> (1.0);
        m.template setParameter<4> (0.0);
        m.template setParameter<5> (0.0);
    }

    friend lattix::networks::NetworkBody<instance>;

    Parameters parameters;
    Xfader xfader;
    MixSplit body;
};

} // namespace GlistenReverb_impl
