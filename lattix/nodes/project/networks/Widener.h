/*
 * Builds a stereo width effect from containers composed at compile time, with its knobs linked to
 * nodes by pointer. A knob value passes through Parameters either straight into a gain as decibels
 * or, for the two crossfading knobs, as 0..1 into a crossfader whose two outputs set a pair of
 * gains. The constructor makes these links before it calls setDefaults(), since a link without a
 * target drops what it is given. The links hold plain addresses of members, so an instance has to
 * stay where it was constructed.
 */
#pragma once

#include "lattix/nodes/project/containers/StaticChain.h"
#include "lattix/nodes/project/containers/StaticMulti.h"
#include "lattix/nodes/project/containers/StaticSplit.h"
#include "lattix/nodes/core/GainNode.h"
#include "lattix/nodes/project/networks/NetworkBody.h"
#include "lattix/nodes/project/parameters/StaticFaders.h"
#include "lattix/nodes/project/parameters/StaticParameters.h"
#include "lattix/nodes/routing/MidSide.h"

namespace Widener_impl
{

/** Input ranges of the network parameters. */
struct Widener_t_parameters
{
    // The dry/wet value is only divided by 100. The balance is first cut down to a multiple of
    // 0.1, so 33.37 becomes 33.3 and then 0.333.
    LATTIX_RANGE (KnbDryWet_InputRange, 0.0, 100.0)
    LATTIX_RANGE_STEP (KnbMidSideBalance_InputRange, 0.0, 100.0, 0.1)
};

/** A crossfade value into the gain's decibels: 1 is 0 dB, 0 is -100 dB. */
LATTIX_RANGE_SKEW (xfader_c0Range, -100.0, 0.0, 0.0, 5.42227)
LATTIX_RANGE_SKEW (xfader1_c0Range, -100.0, 0.0, 0.0, 5.42227)

using Gain = lattix::core::gain<1>;

using Xfader = lattix::control::xfader<lattix::parameter::connection_list<lattix::parameter::from0To1<Gain, 0, xfader_c0Range>,
                                                                          lattix::parameter::from0To1<Gain, 0, xfader_c0Range>>,
                                       lattix::faders::rms>;
using BalanceXfader = lattix::control::xfader<lattix::parameter::connection_list<lattix::parameter::from0To1<Gain, 0, xfader1_c0Range>,
                                                                                 lattix::parameter::from0To1<Gain, 0, xfader1_c0Range>>,
                                              lattix::faders::rms>;

using ChannelChain = lattix::container::chain<lattix::parameter::empty_connection, Gain, Gain>;
using MidSideGains = lattix::container::multi<lattix::parameter::empty_connection, ChannelChain, ChannelChain>;
using MidSideChain = lattix::container::chain<lattix::parameter::empty_connection, lattix::routing::ms_decode, MidSideGains,
                                              lattix::routing::ms_encode>;

using WetChain = lattix::container::chain<lattix::parameter::empty_connection, Gain, MidSideChain, Gain>;
using DryChain = lattix::container::chain<lattix::parameter::empty_connection, Gain>;
using MixSplit = lattix::container::split<lattix::parameter::empty_connection, DryChain, WetChain>;

using W = Widener_t_parameters;

using Parameters = lattix::parameter::connection_list<
    lattix::parameter::chain<W::KnbDryWet_InputRange, lattix::parameter::plain<Xfader, 0>>,
    lattix::parameter::plain<Gain, 0>,
    lattix::parameter::plain<Gain, 0>,
    lattix::parameter::chain<W::KnbMidSideBalance_InputRange, lattix::parameter::plain<BalanceXfader, 0>>,
    lattix::parameter::plain<Gain, 0>>;

/** The mid/side widener: the wet path turns left/right into sum and difference, gains and
    balances each, turns them back and applies a make-up gain; it is mixed with the dry
    signal at equal power. By default the wet path carries only the side signal. Monophonic,
    two channels, block by block.
*/
template <int NV>
class instance  : public lattix::networks::NetworkBody<instance<NV>>
{
public:
    // The gains are fixed at gain<1> whatever NV is, so another value would not give the nodes
    // more voices.
    static_assert (NV == 1, "the widener has no polyphonic form");

    static juce::Identifier getStaticId()       { return "Widener"; }
    static juce::String getDescription()        { return {}; }

    /** Parameter indices. */
    enum Index { KnbDryWet, KnbMidGain, KnbSideGain, KnbMidSideBalance, KnbMakeUpGain, numParameters };

    // the three gains in dB: ranges of our own choosing that reach -100 dB
    static constexpr std::array<lattix::networks::NetworkParameter, numParameters> descriptions
    {{
        { "KnbDryWet", 0.0, 100.0, 50.0 },
        { "KnbMidGain", -100.0, 12.0, -100.0, 0.1 },
        { "KnbSideGain", -100.0, 12.0, 1.49012e-6, 0.1 },
        { "KnbMidSideBalance", 0.0, 100.0, 50.0, 0.1 },
        { "KnbMakeUpGain", -100.0, 12.0, 0.0, 0.1 },
    }};

    instance()
    {
        parameters.template get<KnbDryWet>().template connect<0> (xfader);
        // The gain knobs use plain connections: without a range conversion or a clamp, the node
        // gets the knob's decibels as they are.
        parameters.template get<KnbMidGain>().connect (getChannelGain (0, 0));
        parameters.template get<KnbSideGain>().connect (getChannelGain (1, 0));
        parameters.template get<KnbMidSideBalance>().template connect<0> (balance);
        parameters.template get<KnbMakeUpGain>().connect (getMakeUpGain());

        // Output 0 fades out as the knob rises, output 1 fades in. With the knob at 50 each fade
        // is sqrt (0.5) = 0.7071, which the skewed range turns into -100 + 100 * 0.7071^(1 /
        // 5.42227), about -6.2 dB. A fade of 0 gives -100 dB, because exp (-inf) is 0.
        xfader.getOutputs().template get<0>().connect (this->getDryGain());
        xfader.getOutputs().template get<1>().connect (this->getWetGain());
        // Balance 0 leaves the mid at 0 dB and puts the side at -100 dB; 100 does the reverse.
        balance.getOutputs().template get<0>().connect (getChannelGain (0, 1));
        balance.getOutputs().template get<1>().connect (getChannelGain (1, 1));

        for (auto* g : { &this->getDryGain(), &this->getWetGain(), &getChannelGain (0, 0), &getChannelGain (0, 1),
                         &getChannelGain (1, 0), &getChannelGain (1, 1), &getMakeUpGain() })
        {
            g->setSmoothing (20.0);
            // Only a starting value: run after setDefaults(), this would overwrite what the knobs
            // had set, such as the -100 dB of the mid gain.
            g->setGain (0.0);
        }

        this->setDefaults();
    }

    // The last node of the wet chain, behind the mid/side chain, so the dry signal does not get
    // this gain.
    Gain& getMakeUpGain() noexcept              { return body.template get<1>().template get<2>(); }

    /** Channel 0 is the mid signal, 1 the side; stage 0 its gain, 1 its balance gain. */
    Gain& getChannelGain (int channel, int stage) noexcept
    {
        // Wet chain, then its mid/side chain, then the multi between ms_decode and ms_encode. The
        // indices follow the order of types in the aliases, so a node inserted there shifts them.
        auto& m = body.template get<1>().template get<1>().template get<1>();
        // Any channel but 0 selects the side. Both chains have the same type, which lets one
        // reference stand for either.
        auto& c = channel == 0 ? m.template get<0>() : m.template get<1>();
        // The two stages run in series, so their decibels add: a side gain of 12 dB with the
        // balance at 50 gives about 5.8 dB.
        return stage == 0 ? c.template get<0>() : c.template get<1>();
    }

private:
    friend lattix::networks::NetworkBody<instance>;

    Parameters parameters;
    Xfader xfader;
    BalanceXfader balance;
    MixSplit body;
};

} // namespace Widener_impl
