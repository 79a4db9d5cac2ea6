/*
 * Feeds the library reverb through a wet gain and mixes the result with a dry branch. The mix knob
 * goes to a crossfader that sets both gains; damping, width and size each pass through a smoother,
 * whose output reaches the reverb by parameter number. A setter specialisation translates those
 * numbers into the reverb's named methods, and it stands ahead of the aliases that rely on it. The
 * constructor joins the nodes, sets the glide times and sends the defaults last.
 */
#pragma once

#include "lattix/nodes/fx/ReverbNode.h"
#include "lattix/nodes/project/containers/StaticChain.h"
#include "lattix/nodes/project/containers/StaticSplit.h"
#include "lattix/nodes/core/GainNode.h"
#include "lattix/nodes/project/networks/NetworkBody.h"
#include "lattix/nodes/project/parameters/StaticFaders.h"
#include "lattix/nodes/project/parameters/StaticParameters.h"

namespace lattix::parameter
{

/** The library reverb: 0 Damping, 1 Width, 2 Size. */
template <>
struct node_setter<fx::reverb>
{
    // The branch is chosen at compile time. The assertion is needed because the last branch takes
    // whatever is left: without it, P = 3 would set the size.
    template <int P>
    static void call (fx::reverb& t, double v) noexcept
    {
        static_assert (P >= 0 && P <= 2);
        if constexpr (P == 0)       t.setDamping (v);
        else if constexpr (P == 1)  t.setWidth (v);
        else                        t.setSize (v);
    }
};

} // namespace lattix::parameter

namespace SimpleReverb_impl
{

/** Input ranges of the network parameters. */
struct SimpleReverb_t_parameters
{
    // Knob 50 becomes 0.5, and no target range follows: damping, width and size reach the reverb's
    // setters on the 0 to 1 scale.
    LATTIX_RANGE_STEP (KnbDryWet_InputRange, 0.0, 100.0, 0.1)
    LATTIX_RANGE_STEP (KnbDamp_InputRange, 0.0, 100.0, 0.1)
    LATTIX_RANGE_STEP (KnbWidth_InputRange, 0.0, 100.0, 0.1)
    LATTIX_RANGE_STEP (KnbSize_InputRange, 0.0, 100.0, 0.1)
};

/** A crossfade value into the gain's decibels: 1 is 0 dB, 0 is -100 dB. */
LATTIX_RANGE_SKEW (xfader_c0Range, -100.0, 0.0, 0.0, 5.42227)

using Gain = lattix::core::gain<1>;
using Reverb = lattix::fx::reverb;
using Smoother = lattix::control::smoothed_parameter_pimpl<1, lattix::smoothers::dynamic<1>, true>;  // a linear ramp by default

// Pairs a smoother with the connection that forwards its output, P naming the reverb parameter. In
// the chain these stand before the reverb, so a new value is delivered before it renders.
template <int P>
using SmoothedControl = lattix::wrap::mod<lattix::parameter::plain<Reverb, P>, Smoother>;

using Xfader = lattix::control::xfader<lattix::parameter::connection_list<lattix::parameter::from0To1<Gain, 0, xfader_c0Range>,
                                                                          lattix::parameter::from0To1<Gain, 0, xfader_c0Range>>,
                                       lattix::faders::rms>;

using DryChain = lattix::container::chain<lattix::parameter::empty_connection, Gain>;
using WetChain = lattix::container::chain<lattix::parameter::empty_connection,
                                          Gain, SmoothedControl<0>, SmoothedControl<1>, SmoothedControl<2>, Reverb>;
using MixSplit = lattix::container::split<lattix::parameter::empty_connection, DryChain, WetChain>;

using R = SimpleReverb_t_parameters;

using Parameters = lattix::parameter::connection_list<
    lattix::parameter::chain<R::KnbDryWet_InputRange, lattix::parameter::plain<Xfader, 0>>,
    lattix::parameter::chain<R::KnbDamp_InputRange, lattix::parameter::plain<Smoother, 0>>,
    lattix::parameter::chain<R::KnbWidth_InputRange, lattix::parameter::plain<Smoother, 0>>,
    lattix::parameter::chain<R::KnbSize_InputRange, lattix::parameter::plain<Smoother, 0>>>;

/** The small reverb: the library's reverb behind a wet gain, its damping, width and size
    glided over 100 ms at the control rate, mixed with the dry signal at equal power. Being no
    Faust effect, it reverberates frame by frame too. Monophonic, two channels.
*/
template <int NV>
class instance  : public lattix::networks::NetworkBody<instance<NV>>
{
public:
    // The gain and smoother aliases are fixed at one voice, so NV has nothing to pass on to them.
    static_assert (NV == 1, "the simple reverb has no polyphonic form");

    static juce::Identifier getStaticId()       { return "SimpleReverb"; }
    static juce::String getDescription()        { return {}; }

    /** Parameter indices. */
    enum Index { KnbDryWet, KnbDamp, KnbWidth, KnbSize, numParameters };

    // The last number is the step, the same as in the input ranges. Entries follow the order of
    // Index, by which the connections are fetched as well.
    static constexpr std::array<lattix::networks::NetworkParameter, numParameters> descriptions
    {{
        { "KnbDryWet", 0.0, 100.0, 50.0, 0.1 },
        { "KnbDamp", 0.0, 100.0, 50.0, 0.1 },
        { "KnbWidth", 0.0, 100.0, 50.0, 0.1 },
        { "KnbSize", 0.0, 100.0, 50.0, 0.1 },
    }};

    instance()
    {
        auto& dry = this->getDryGain();
        auto& wetGain = this->getWetGain();
        auto& reverb = getReverb();
        auto& wet = body.get<1>();
        // Chain position is the reverb parameter plus one, because the wet gain holds position 0:
        // damping 0 sits at 1, width 1 at 2, size 2 at 3.
        auto& damp = wet.template get<1>();
        auto& width = wet.template get<2>();
        auto& size = wet.template get<3>();

        // wiring
        parameters.get<KnbDryWet>().template connect<0> (xfader);
        // The three smoothers have one type, so a knob joined to the wrong one would still compile
        // and move another property of the reverb.
        parameters.get<KnbDamp>().template connect<0> (damp.node);
        parameters.get<KnbWidth>().template connect<0> (width.node);
        parameters.get<KnbSize>().template connect<0> (size.node);

        xfader.getOutputs().template get<0>().connect (dry);
        xfader.getOutputs().template get<1>().connect (wetGain);
        // The parameter number is part of each connection's type, which is why the three calls
        // look alike and take the same object.
        damp.connection.connect (reverb);
        width.connection.connect (reverb);
        size.connection.connect (reverb);

        // fixed settings
        for (auto* g : { &dry, &wetGain })
        {
            g->setSmoothing (20.0);
            g->setResetValue (0.0);
        }

        for (auto* s : { &damp.node, &width.node, &size.node })
        {
            // Set before the defaults go out, so the smoothers already have their time and are
            // switched on when the first values arrive.
            s->setSmoothingTime (100.0);
            s->setEnabled (1.0);
        }

        this->setDefaults();
    }

    // Position 4 follows the wet gain and three smoothers; another smoothed control placed before
    // the reverb would move it to 5.
    Reverb& getReverb() noexcept                { return body.get<1>().template get<4>(); }

private:
    friend lattix::networks::NetworkBody<instance>;

    // The connections made in the constructor lead into xfader and body of this same object, so
    // the three members belong together.
    Parameters parameters;
    Xfader xfader;
    MixSplit body;
};

} // namespace SimpleReverb_impl
