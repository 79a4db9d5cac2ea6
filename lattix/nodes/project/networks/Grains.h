/*
 * Mixes a granulator with the dry signal through two parallel branches. The mix knob is normalised
 * and the crossfader derives one gain level per branch from it; the six other knobs are plain
 * connections that hand their values to the granulator as they are. Here the wet gain follows the
 * granulator, so the mix scales the finished grains and leaves the granulator's input alone. The
 * constructor connects everything first and applies the defaults last.
 */
#pragma once

#include "lattix/nodes/faust/FaustEffects.h"
#include "lattix/nodes/project/containers/StaticChain.h"
#include "lattix/nodes/project/containers/StaticSplit.h"
#include "lattix/nodes/core/GainNode.h"
#include "lattix/nodes/project/networks/NetworkBody.h"
#include "lattix/nodes/project/parameters/StaticFaders.h"
#include "lattix/nodes/project/parameters/StaticParameters.h"

namespace Grains_impl
{

/** Input ranges of the network parameters. */
struct Grains_t_parameters
{
    // The only range needed, as the crossfader takes 0 to 1: the default of 32 becomes 0.32. The
    // granulator's knobs are not normalised at all.
    LATTIX_RANGE (KnbDryWet_InputRange, 0.0, 100.0)
};

/** A crossfade value into the gain's decibels: 1 is 0 dB, 0 is -100 dB. */
LATTIX_RANGE_SKEW (xfader_c0Range, -100.0, 0.0, 0.0, 5.42227)

using Gain = lattix::core::gain<1>;
using Granulator = lattix::faust::granulator<1>;

using Xfader = lattix::control::xfader<lattix::parameter::connection_list<lattix::parameter::from0To1<Gain, 0, xfader_c0Range>,
                                                                          lattix::parameter::from0To1<Gain, 0, xfader_c0Range>>,
                                       lattix::faders::rms>;

using DryChain = lattix::container::chain<lattix::parameter::empty_connection, Gain>;
using WetChain = lattix::container::chain<lattix::parameter::empty_connection, Granulator, Gain>;
using MixSplit = lattix::container::split<lattix::parameter::empty_connection, DryChain, WetChain>;

using Parameters = lattix::parameter::connection_list<
    lattix::parameter::chain<Grains_t_parameters::KnbDryWet_InputRange, lattix::parameter::plain<Xfader, 0>>,
    lattix::parameter::plain<Granulator, 1>,
    lattix::parameter::plain<Granulator, 0>,
    lattix::parameter::plain<Granulator, 3>,
    lattix::parameter::plain<Granulator, 2>,
    lattix::parameter::plain<Granulator, 5>,
    lattix::parameter::plain<Granulator, 4>>;

/** The granular effect: the granulator behind the equal-power mix, its six controls straight
    from the knobs. "KnbTimeSync" is the grains' pitch and "BtnTempoSync" their stereo width:
    the names are the network's own. Monophonic, two channels.
*/
template <int NV>
class instance  : public lattix::networks::NetworkBody<instance<NV>>
{
public:
    // Gain and Granulator are declared with one voice, whatever NV says.
    static_assert (NV == 1, "the grains network has no polyphonic form");

    static juce::Identifier getStaticId()       { return "Grains"; }
    static juce::String getDescription()        { return {}; }

    /** Parameter indices. */
    enum Index { KnbDryWet, KnbTimeFree, KnbSize, KnbProbability, KnbTimeSync, BtnTempoSync, KnbDensity, numParameters };

    // the display ranges of the plain ones are the effect's own control ranges
    static constexpr std::array<lattix::networks::NetworkParameter, numParameters> descriptions
    {{
        { "KnbDryWet", 0.0, 100.0, 32.0 },
        { "KnbTimeFree", 50.0, 900.0, 280.0, 1.0 },
        { "KnbSize", 1.0, 100.0, 31.0, 1.0 },
        { "KnbProbability", 0.0, 100.0, 25.0, 1.0 },
        { "KnbTimeSync", -12.0, 12.0, 0.0, 1.0 },
        { "BtnTempoSync", 0.0, 100.0, 75.0, 1.0 },
        { "KnbDensity", 0.0, 100.0, 75.0, 1.0 },
    }};

    instance()
    {
        auto& dry = getDryGain();
        auto& wetGain = getWetGain();
        auto& granulator = getGranulator();

        parameters.get<KnbDryWet>().template connect<0> (xfader);
        // The knob order is not the granulator's control order: Parameters sends this knob to
        // control 1 and KnbSize to control 0, and the later pairs are swapped in the same way.
        // Check the numbers there before moving a knob.
        parameters.get<KnbTimeFree>().connect (granulator);
        parameters.get<KnbSize>().connect (granulator);
        parameters.get<KnbProbability>().connect (granulator);
        parameters.get<KnbTimeSync>().connect (granulator);
        // Not a switch in spite of its prefix: it runs from 0 to 100 and goes to control 5.
        parameters.get<BtnTempoSync>().connect (granulator);
        parameters.get<KnbDensity>().connect (granulator);

        // Output 0 of the crossfader is the dry side and output 1 the wet side; swapping them
        // would reverse the mix knob.
        xfader.getOutputs().template get<0>().connect (dry);
        xfader.getOutputs().template get<1>().connect (wetGain);

        for (auto* g : { &dry, &wetGain })
        {
            g->setSmoothing (20.0);
            g->setResetValue (0.0);
        }

        // Runs after the wiring, so that the defaults find their targets.
        this->setDefaults();
    }

    // Branch 1 of the split is the wet chain, with the granulator at 0 and its gain at 1. These
    // indices must follow WetChain if nodes are added or moved.
    Granulator& getGranulator() noexcept        { return body.get<1>().template get<0>(); }
    Gain& getDryGain() noexcept                 { return body.get<0>().template get<0>(); }
    Gain& getWetGain() noexcept                 { return body.get<1>().template get<1>(); }

private:
    // The base class works on this class's private members, so it needs access to them.
    friend lattix::networks::NetworkBody<instance>;

    Parameters parameters;
    Xfader xfader;
    MixSplit body;
};

} // namespace Grains_impl
