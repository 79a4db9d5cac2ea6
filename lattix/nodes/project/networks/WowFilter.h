/*
 * Mixes the dry signal with one of two wah effects chosen by a switch. Parameters turns each knob
 * into 0..1 and hands it to the crossfader for the mix, to the wah nodes, or to the switcher,
 * whose two outputs enable one branch and bypass the other. The wet gain stands in front of the
 * wahs, so the mix knob also sets the level they are fed. The constructor links all targets by
 * address before it calls setDefaults(), and they must not move afterwards.
 */
#pragma once

#include "lattix/core/Error.h"
#include "lattix/nodes/faust/FaustEffects.h"
#include "lattix/nodes/project/containers/StaticBypass.h"
#include "lattix/nodes/project/containers/StaticChain.h"
#include "lattix/nodes/project/containers/StaticSplit.h"
#include "lattix/nodes/core/GainNode.h"
#include "lattix/nodes/project/networks/NetworkBody.h"
#include "lattix/nodes/project/parameters/StaticFaders.h"
#include "lattix/nodes/project/parameters/StaticParameters.h"
#include "lattix/nodes/project/parameters/StaticRanges.h"

namespace WowFilter_impl
{

// The _InputRange types turn a knob's value into 0..1, and the _0Range types turn that back into
// the range a node parameter expects. Dry/wet and wow need no second range, since their targets
// are given the 0..1 value itself.
struct WowFilter_t_parameters
{
    LATTIX_RANGE_STEP (KnbDryWet_InputRange, 0.0, 100.0, 0.1)
    LATTIX_RANGE_STEP (KnbWow_InputRange, 0.0, 100.0, 0.1)
    LATTIX_RANGE_STEP (KnbIntensity_InputRange, 0.0, 100.0, 0.1)
    LATTIX_RANGE_STEP (KnbIntensity_0Range, 0.0, 100.0, 0.01)
    LATTIX_RANGE_SKEW (KnbSpeed_InputRange, 10.0, 780.0, 0.0, 1.01897)
    LATTIX_RANGE_SKEW (KnbSpeed_0Range, 10.0, 780.0, 0.0, 1.01897)
};

/** A crossfade value into the gain's decibels: 1 is 0 dB, 0 is -100 dB. */
LATTIX_RANGE_SKEW (xfader_c0Range, -100.0, 0.0, 0.0, 5.42227)

using Gain = lattix::core::gain<1>;
using AutoWah = lattix::faust::wahWah<1>;
using PedalWah = lattix::faust::cryBaby<1>;

using AutoBranch = lattix::bypass::smoothed<20, lattix::container::chain<lattix::parameter::empty_connection, AutoWah>>;
using PedalBranch = lattix::bypass::smoothed<20, lattix::container::chain<lattix::parameter::empty_connection, PedalWah>>;

using Xfader = lattix::control::xfader<lattix::parameter::connection_list<lattix::parameter::from0To1<Gain, 0, xfader_c0Range>,
                                                                          lattix::parameter::from0To1<Gain, 0, xfader_c0Range>>,
                                       lattix::faders::rms>;

using Switcher = lattix::control::xfader<lattix::parameter::connection_list<lattix::parameter::bypass<AutoBranch, lattix::ranges::Identity>,
                                                                            lattix::parameter::bypass<PedalBranch, lattix::ranges::Identity>>,
                                         lattix::faders::switcher>;

using BranchSplit = lattix::container::split<lattix::parameter::empty_connection, AutoBranch, PedalBranch>;
using WetChain = lattix::container::chain<lattix::parameter::empty_connection, Gain, BranchSplit>;
using DryChain = lattix::container::chain<lattix::parameter::empty_connection, Gain>;
using MixSplit = lattix::container::split<lattix::parameter::empty_connection, DryChain, WetChain>;

using R = WowFilter_t_parameters;

using Parameters = lattix::parameter::connection_list<
    lattix::parameter::chain<R::KnbDryWet_InputRange, lattix::parameter::plain<Xfader, 0>>,
    lattix::parameter::chain<R::KnbWow_InputRange, lattix::parameter::plain<AutoWah, 0>, lattix::parameter::plain<PedalWah, 1>>,
    lattix::parameter::chain<R::KnbIntensity_InputRange, lattix::parameter::from0To1<AutoWah, 2, R::KnbIntensity_0Range>>,
    lattix::parameter::chain<R::KnbSpeed_InputRange, lattix::parameter::from0To1<AutoWah, 1, R::KnbSpeed_0Range>>,
    lattix::parameter::chain<lattix::ranges::Identity, lattix::parameter::plain<Switcher, 0>>>;

/** The wah effect: the auto-wah and the pedal wah, each behind a 20 ms smoothed bypass, of
    which "KnbMode" keeps one active (below 0.5 the auto-wah, from 0.5 the pedal), mixed with
    the dry signal at equal power. The inner split adds the bypassed branch's input to the
    active one's output, as the tree has it. Monophonic, two channels.
*/
template <int NV>
class instance  : public lattix::networks::NetworkBody<instance<NV>>
{
public:
    // Both wahs and the gains are fixed at one voice, whatever NV is.
    static_assert (NV == 1, "the wah network has no polyphonic form");

    static juce::Identifier getStaticId()       { return "WowFilter"; }
    static juce::String getDescription()        { return {}; }

    // These values index Parameters as well as descriptions, so all three must keep the knobs in
    // the same order.
    enum Index { KnbDryWet, KnbWow, KnbIntensity, KnbSpeed, KnbMode, numParameters };

    static constexpr std::array<lattix::networks::NetworkParameter, numParameters> descriptions
    {{
        { "KnbDryWet", 0.0, 100.0, 50.0, 0.1 },
        { "KnbWow", 0.0, 100.0, 50.0, 0.1 },
        { "KnbIntensity", 0.0, 100.0, 50.0, 0.1 },
        { "KnbSpeed", 10.0, 780.0, 400.0, 0.0, 1.01897 },
        { "KnbMode", 0.0, 1.0, 0.0, 1.0 },        // a two-position switch
    }};

    instance()
    {
        auto& dry = this->getDryGain();
        auto& wetGain = this->getWetGain();
        auto& autoWah = getAutoWah();
        auto& pedal = getPedalWah();

        parameters.get<KnbDryWet>().template connect<0> (xfader);
        // Both wahs get the knob as 0..1, whichever branch is bypassed, so the branch that is
        // switched in already has the current setting.
        parameters.get<KnbWow>().template connect<0> (autoWah);
        parameters.get<KnbWow>().template connect<1> (pedal);
        // The 0 counts within this knob's chain, not among the node's parameters: the connection
        // types send intensity to the auto-wah's parameter 2 and speed to its parameter 1.
        parameters.get<KnbIntensity>().template connect<0> (autoWah);
        // Speed goes to 0..1 and back through equal limits and skew: 400 becomes (390 /
        // 770)^1.01897 = 0.5 and returns as 400. Values must not fall below 10, where pow would
        // get a negative base and give NaN.
        parameters.get<KnbSpeed>().template connect<0> (autoWah);
        parameters.get<KnbMode>().template connect<0> (switcher);

        xfader.getOutputs().template get<0>().connect (dry);
        xfader.getOutputs().template get<1>().connect (wetGain);
        // The bypass connections read a fade of 1 as enabled and 0 as bypassed. Mode 0 gives 1 and
        // 0, so the auto-wah runs; mode 1 gives trunc (2.0) capped to 1, which selects the pedal.
        // Without that cap neither output would match.
        switcher.getOutputs().template get<0>().connect (getAutoBranch());
        switcher.getOutputs().template get<1>().connect (getPedalBranch());

        for (auto* g : { &dry, &wetGain })
        {
            // Has to come before setDefaults(), or 0 dB would replace the levels that the
            // crossfader had set.
            g->setGain (0.0);
            g->setSmoothing (20.0);
            g->setResetValue (0.0);
        }

        // No knob is connected to this parameter, as the wow knob drives the pedal's parameter 1.
        // Switching the pedal in and out is left to the bypass around its branch.
        lattix::parameter::callNodeSetter<0> (pedal, 0.0);     // "Bypass": the pedal is always in

        this->setDefaults();
    }

    // Index 1 of the mix is the wet chain, and index 1 of that is the branch split, behind the wet
    // gain.
    AutoBranch& getAutoBranch() noexcept        { return body.get<1>().template get<1>().template get<0>(); }
    PedalBranch& getPedalBranch() noexcept      { return body.get<1>().template get<1>().template get<1>(); }
    // The smoothed bypass wraps a chain in obj; the wah is that chain's only node.
    AutoWah& getAutoWah() noexcept              { return getAutoBranch().obj.template get<0>(); }
    PedalWah& getPedalWah() noexcept            { return getPedalBranch().obj.template get<0>(); }

private:
    friend lattix::networks::NetworkBody<instance>;

    Parameters parameters;
    Xfader xfader;
    Switcher switcher;
    MixSplit body;
};

} // namespace WowFilter_impl
