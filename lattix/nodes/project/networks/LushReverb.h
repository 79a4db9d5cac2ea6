#pragma once

#include "lattix/nodes/control/MultiParameter.h"
#include "lattix/nodes/faust/FaustEffects.h"
#include "lattix/nodes/project/containers/StaticChain.h"
#include "lattix/nodes/project/containers/StaticSplit.h"
#include "lattix/nodes/core/GainNode.h"
#include "lattix/nodes/project/networks/NetworkBody.h"
#include "lattix/nodes/project/parameters/StaticParameters.h"

namespace LushReverb_impl
{

/** Input ranges of the network parameters. */
struct LushReverb_t_parameters
{
    LATTIX_RANGE_STEP (KnbDryWet_InputRange, 0.0, 100.0, 0.1)
};

using Gain = lattix::core::gain<1>;
using Reverb = lattix::faust::VarnoLushJPVerb<1>;

/** The return level: the knob's 0..1 through a skewed decibel range into the wet gain. */
using LevelNode = lattix::control::multi_parameter<1, lattix::parameter::plain<Gain, 0>, lattix::control::multilogic::minmax>;

using DryChain = lattix::container::chain<lattix::parameter::empty_connection, Gain>;
using WetChain = lattix::container::chain<lattix::parameter::empty_connection, Reverb, Gain>;
using MixSplit = lattix::container::split<lattix::parameter::empty_connection, DryChain, WetChain>;
using Body = lattix::container::chain<lattix::parameter::empty_connection, LevelNode, MixSplit>;

using Parameters = lattix::parameter::connection_list<
    lattix::parameter::chain<LushReverb_t_parameters::KnbDryWet_InputRange, lattix::parameter::plain<LevelNode, 0>>,
    lattix::parameter::plain<Reverb, 1>,
    lattix::parameter::plain<Reverb, 0>,
    lattix::parameter::plain<Reverb, 5>,
    lattix::parameter::plain<Reverb, 2>,
    lattix::parameter::plain<Reverb, 3>,
    lattix::parameter::plain<Reverb, 4>>;

/** The lush reverb: the VarnoLushJPVerb effect added to the untouched dry signal, its return
    level set in decibels by "KnbDryWet" (0 silences it, 100 is -6 dB). The other six knobs
    pass straight to the effect's controls, which it holds to their ranges. Monophonic, two
    channels.
*/
template <int NV>
class instance  : public lattix::networks::NetworkBody<instance<NV>>
{
public:
    static_assert (NV == 1, "the lush reverb has no polyphonic form");

    // a host may skip it while its input stays silent
    static constexpr bool canBeSuspended = true;

    static juce::Identifier getStaticId()       { return "LushReverb"; }
    static juce::String getDescription()        { return {}; }

    /** Parameter indices. */
    enum Index { KnbDryWet, KnbDecay, KnbDamp, KnbSize, KnbDiffusion, KnbModDepth, KnbPredelay, numParameters };

    // the display ranges of the plain knobs are the effect's own control ranges
    static constexpr std::array<lattix::networks::NetworkParameter, numParameters> descriptions
    {{
        { "KnbDryWet", 0.0, 100.0, 32.0, 0.1 },
        { "KnbDecay", 0.6, 12.0, 3.8, 0.01 },
        { "KnbDamp", 0.0, 100.0, 55.0, 0.1 },
        { "KnbSize", 0.5, 2.5, 1.25, 0.01 },
        { "KnbDiffusion", 0.0, 100.0, 84.0, 0.1 },
        { "KnbModDepth", 0.0, 100.0, 16.0, 0.1 },
        { "KnbPredelay", 0.0, 80.0, 22.0, 0.1 },
    }};

    instance()
    {
        auto& level = body.get<0>();
        auto& dry = getDryGain();
        auto& wetGain = getWetGain();
        auto& reverb = getReverb();

        // wiring
        parameters.get<KnbDryWet>().template connect<0> (level);
        parameters.get<KnbDecay>().connect (reverb);
        parameters.get<KnbDamp>().connect (reverb);
        parameters.get<KnbSize>().connect (reverb);
        parameters.get<KnbDiffusion>().connect (reverb);
        parameters.get<KnbModDepth>().connect (reverb);
        parameters.get<KnbPredelay>().connect (reverb);
        level.getParameter().connect (wetGain);

        // fixed settings: each range setter sends the level at once
        level.template setParameter<1> (-100.0);
        level.template setParameter<2> (-6.0);
        level.template setParameter<3> (8.34289);
        level.template setParameter<4> (0.0);
        level.template setParameter<5> (0.0);

        dry.setGain (0.0);
        dry.setSmoothing (20.0);
        dry.setResetValue (0.0);

        wetGain.setSmoothing (60.0);
        wetGain.setResetValue (-100.0);

        this->setDefaults();
    }

    Reverb& getReverb() noexcept                { return body.get<1>().template get<1>().template get<0>(); }
    Gain& getDryGain() noexcept                 { return body.get<1>().template get<0>().template get<0>(); }
    Gain& getWetGain() noexcept                 { return body.get<1>().template get<1>().template get<1>(); }

private:
    friend lattix::networks::NetworkBody<instance>;

    Parameters parameters;
    Body body;
};

} // namespace LushReverb_impl
