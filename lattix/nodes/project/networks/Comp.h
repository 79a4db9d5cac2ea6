/*
 * Sends the input through two parallel branches, one with just a gain and one with a gain followed
 * by the compressor, and mixes the results. The mix knob is normalised to 0 to 1 and the
 * crossfader turns it into one level per branch, while the other knobs reach the compressor with
 * their values unchanged. Because the wet gain sits ahead of the compressor, the mix also decides
 * how hard the compressor is driven. The constructor makes all the connections before it applies
 * the defaults.
 */
#pragma once

#include "lattix/nodes/faust/FaustEffects.h"
#include "lattix/nodes/project/containers/StaticChain.h"
#include "lattix/nodes/project/containers/StaticSplit.h"
#include "lattix/nodes/core/GainNode.h"
#include "lattix/nodes/project/networks/NetworkBody.h"
#include "lattix/nodes/project/parameters/StaticFaders.h"
#include "lattix/nodes/project/parameters/StaticParameters.h"

namespace Comp_impl
{

struct Comp_t_parameters
{
    // Scales the knob to the 0 to 1 the crossfader takes: 25 becomes (25 - 0) / (100 - 0) = 0.25.
    LATTIX_RANGE_STEP (KnbDryWet_InputRange, 0.0, 100.0, 0.1)
};

/** A crossfade value into the gain's decibels: 1 is 0 dB, 0 is -100 dB. */
LATTIX_RANGE_SKEW (xfader_c0Range, -100.0, 0.0, 0.0, 5.42227)

using Gain = lattix::core::gain<1>;
using Compressor = lattix::faust::CompressorWithOutput<1>;

using Xfader = lattix::control::xfader<lattix::parameter::connection_list<lattix::parameter::from0To1<Gain, 0, xfader_c0Range>,
                                                                          lattix::parameter::from0To1<Gain, 0, xfader_c0Range>>,
                                       lattix::faders::rms>;

using DryChain = lattix::container::chain<lattix::parameter::empty_connection, Gain>;
using WetChain = lattix::container::chain<lattix::parameter::empty_connection, Gain, Compressor>;
using MixSplit = lattix::container::split<lattix::parameter::empty_connection, DryChain, WetChain>;

using Parameters = lattix::parameter::connection_list<
    lattix::parameter::chain<Comp_t_parameters::KnbDryWet_InputRange, lattix::parameter::plain<Xfader, 0>>,
    lattix::parameter::chain<lattix::ranges::Identity, lattix::parameter::plain<Compressor, 1>>,
    lattix::parameter::chain<lattix::ranges::Identity, lattix::parameter::plain<Compressor, 2>>,
    lattix::parameter::chain<lattix::ranges::Identity, lattix::parameter::plain<Compressor, 3>>,
    lattix::parameter::chain<lattix::ranges::Identity, lattix::parameter::plain<Compressor, 4>>,
    lattix::parameter::chain<lattix::ranges::Identity, lattix::parameter::plain<Compressor, 5>>,
    lattix::parameter::chain<lattix::ranges::Identity, lattix::parameter::plain<Compressor, 0>>>;

/** A parallel compressor: the dry signal and the compressed one, mixed at equal power by
    "KnbDryWet" (100 is fully compressed); the other six parameters pass straight to the
    compressor's controls. Monophonic, two channels.
*/
template <int NV>
class instance  : public lattix::networks::NetworkBody<instance<NV>>
{
public:
    // The node types above are fixed to one voice, so another NV would not match them.
    static_assert (NV == 1, "the compressor network has no polyphonic form");

    static juce::Identifier getStaticId()       { return "Comp"; }
    static juce::String getDescription()        { return {}; }

    // Each index picks an entry in both Parameters and descriptions, so a new knob must go in at
    // the same position in all three.
    enum Index { KnbDryWet, KnbRatio, KnbThreshold, KnbAttack, KnbRelease, KnbMakeUp, KnbKnee, numParameters };

    // the ranges of the compressor's own controls
    static constexpr std::array<lattix::networks::NetworkParameter, numParameters> descriptions
    {{
        { "KnbDryWet", 0.0, 100.0, 100.0, 0.1 },
        { "KnbRatio", 1.0, 20.0, 4.0, 0.1 },
        { "KnbThreshold", -96.0, 10.0, 1.0, 0.1 },
        { "KnbAttack", 0.0, 1000.0, 3.0, 1.0 },
        { "KnbRelease", 0.0, 3000.0, 10.0, 10.0 },
        { "KnbMakeUp", -12.0, 12.0, (double) 1.78814e-07f, 0.1 },
        { "KnbKnee", 0.0, 20.0, 8.0, 0.1 },
    }};

    instance()
    {
        auto& dry = body.get<0>().template get<0>();
        // The first node of the wet chain, before the compressor: turning the mix down lowers the
        // level that is compared with the threshold.
        auto& wetGain = body.get<1>().template get<0>();
        auto& compressor = getCompressor();

        parameters.get<KnbDryWet>().template connect<0> (xfader);
        parameters.get<KnbRatio>().template connect<0> (compressor);
        parameters.get<KnbThreshold>().template connect<0> (compressor);
        parameters.get<KnbAttack>().template connect<0> (compressor);
        parameters.get<KnbRelease>().template connect<0> (compressor);
        parameters.get<KnbMakeUp>().template connect<0> (compressor);
        // The last knob drives the compressor's control 0, and the ratio starts at control 1; the
        // target numbers come from Parameters, not from the knob order.
        parameters.get<KnbKnee>().template connect<0> (compressor);

        xfader.getOutputs().template get<0>().connect (dry);
        xfader.getOutputs().template get<1>().connect (wetGain);

        // Both gains get the same smoothing, so the two sides of a fade move at the same pace.
        for (auto* g : { &dry, &wetGain })
        {
            g->setGain (0.0);
            g->setSmoothing (20.0);
            g->setResetValue (0.0);
        }

        // Comes last so that the defaults meet parameters that are already connected.
        this->setDefaults();
    }

    // The indices follow MixSplit and WetChain: branch 1, node 1. A node added ahead of the
    // compressor shifts them.
    Compressor& getCompressor() noexcept        { return body.get<1>().template get<1>(); }

private:
    friend lattix::networks::NetworkBody<instance>;

    Parameters parameters;
    Xfader xfader;
    MixSplit body;
};

} // namespace Comp_impl
