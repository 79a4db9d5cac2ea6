/*
 * Builds a stereo plate reverb from fixed node types and steers it with seven knobs. Audio enters
 * a split: one branch is a plain gain, the other runs a gain, the reverb and two panners side by
 * side, and the two branches are mixed. Knob values, normalised except for the delay, travel over
 * typed connections to a range node, the smoother, the crossfader or the reverb itself. The types
 * alone link nothing, so the constructor connects the nodes, fixes ranges and constants, and sends
 * the defaults last.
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

namespace ReverbPlate_impl
{

/** Input ranges of the network parameters and the ranges of its targets. */
struct ReverbPlate_t_parameters
{
    // An InputRange turns a knob value into 0 to 1; a range with a number in its name turns that
    // into a target's units. Both limits of the second brightness range are four times those of
    // the first, so the targets keep that ratio: knob 42 gives 0.42, then about 1073 and 4293. The
    // delay has no entry because its value passes unconverted.
    LATTIX_RANGE (KnbDryWet_InputRange, 0.0, 100.0)
    LATTIX_RANGE (KnbDecay_InputRange, 0.0, 100.0)
    LATTIX_RANGE (KnbDamp_InputRange, 0.0, 100.0)
    LATTIX_RANGE (KnbSpread_InputRange, 0.0, 100.0)
    LATTIX_RANGE (KnbBrightness_InputRange, 0.0, 100.0)
    LATTIX_RANGE_STEP (KnbBrightness_0Range, 40.0, 2500.0, 1.0)
    LATTIX_RANGE_STEP (KnbBrightness_1Range, 160.0, 10000.0, 1.0)
    LATTIX_RANGE (KnbLevel_InputRange, -15.0, 15.0)
    LATTIX_RANGE_STEP (KnbLevel_0Range, -15.0, 15.0, 0.1)
};

/** A crossfade value into the gain's decibels: 1 is 0 dB, 0 is -100 dB. */
LATTIX_RANGE_SKEW (xfader_c0Range, -100.0, 0.0, 0.0, 5.42227)

using Gain = lattix::core::gain<1>;
using Reverb = lattix::faust::zitaRev<1>;
using Panner = lattix::jdsp::jpanner<1>;
using Smoother = lattix::control::smoothed_parameter_pimpl<1, lattix::smoothers::dynamic<1>, false>;

// C is the connection that receives the result: the value at input 0 is mapped between the minimum
// and maximum stored by setRange.
template <typename C>
using MinMax = lattix::control::multi_parameter<1, C, lattix::control::multilogic::minmax>;

using DecayRange   = MinMax<lattix::parameter::chain<lattix::ranges::Identity, lattix::parameter::plain<Reverb, 3>, lattix::parameter::plain<Reverb, 2>>>;
using DampRange    = MinMax<lattix::parameter::plain<Reverb, 4>>;
using SpreadRange  = MinMax<lattix::parameter::plain<Panner, 0>>;

using Xfader = lattix::control::xfader<lattix::parameter::connection_list<lattix::parameter::from0To1<Gain, 0, xfader_c0Range>,
                                                                          lattix::parameter::from0To1<Gain, 0, xfader_c0Range>>,
                                       lattix::faders::rms>;

using SpreadSplit = lattix::container::split<lattix::parameter::empty_connection, Panner, Panner>;

using WetChain = lattix::container::chain<lattix::parameter::empty_connection,
                                          Gain,
                                          lattix::wrap::mod<lattix::parameter::plain<Reverb, 0>, Smoother>,
                                          DecayRange,
                                          DampRange,
                                          Reverb,
                                          SpreadRange,
                                          SpreadRange,
                                          SpreadSplit>;

using DryChain = lattix::container::chain<lattix::parameter::empty_connection, Gain>;
using MixSplit = lattix::container::split<lattix::parameter::empty_connection, DryChain, WetChain>;

using R = ReverbPlate_t_parameters;

using Parameters = lattix::parameter::connection_list<
    lattix::parameter::chain<R::KnbDryWet_InputRange, lattix::parameter::plain<Xfader, 0>>,
    lattix::parameter::chain<R::KnbDecay_InputRange, lattix::parameter::plain<DecayRange, 0>>,
    lattix::parameter::chain<R::KnbDamp_InputRange, lattix::parameter::plain<DampRange, 0>>,
    lattix::parameter::chain<lattix::ranges::Identity, lattix::parameter::plain<Smoother, 0>>,
    lattix::parameter::chain<R::KnbSpread_InputRange, lattix::parameter::plain<SpreadRange, 0>, lattix::parameter::plain<SpreadRange, 0>>,
    lattix::parameter::chain<R::KnbBrightness_InputRange, lattix::parameter::from0To1<Reverb, 5, R::KnbBrightness_0Range>,
                                                          lattix::parameter::from0To1<Reverb, 7, R::KnbBrightness_1Range>>,
    lattix::parameter::chain<R::KnbLevel_InputRange, lattix::parameter::from0To1<Reverb, 8, R::KnbLevel_0Range>,
                                                     lattix::parameter::from0To1<Reverb, 6, R::KnbLevel_0Range>>>;

/** The plate reverb: the zitaRev effect set to reverberation only, widened by two panners and
    mixed with the dry signal at equal power. Monophonic, two channels.
*/
template <int NV>
class instance  : public lattix::networks::NetworkBody<instance<NV>>
{
public:
    // NV reaches just this check and the base class. The node aliases above are fixed at one
    // voice, so a larger count would not give them more.
    static_assert (NV == 1, "the plate reverb has no polyphonic form");

    static juce::Identifier getStaticId()       { return "ReverbPlate"; }
    static juce::String getDescription()        { return {}; }

    /** Parameter indices. */
    enum Index { KnbDryWet, KnbDecay, KnbDamp, KnbDelay, KnbSpread, KnbBrightness, KnbLevel, numParameters };

    // The order must match Index and the connection list in Parameters, since knobs are addressed
    // by position. The array size refuses an extra entry but not two swapped ones. The limits
    // repeat the input ranges above and have to change with them.
    static constexpr std::array<lattix::networks::NetworkParameter, numParameters> descriptions
    {{
        { "KnbDryWet", 0.0, 100.0, 50.0 },
        { "KnbDecay", 0.0, 100.0, 32.0 },
        { "KnbDamp", 0.0, 100.0, 34.0 },
        { "KnbDelay", 0.0, 100.0, 24.0 },      // milliseconds, unconverted; the effect holds 20..100
        { "KnbSpread", 0.0, 100.0, 72.0 },
        { "KnbBrightness", 0.0, 100.0, 42.0 },
        { "KnbLevel", -15.0, 15.0, 0.0 },
    }};

    instance()
    {
        auto& dry = body.get<0>().template get<0>();
        // The indices below are positions in WetChain, control nodes included, so a node inserted
        // there shifts the ones after it. The two spread nodes share a type, as do the two
        // panners, so the compiler would not notice them exchanged.
        auto& wet = body.get<1>();
        // Stands ahead of the reverb: turning the mix down reduces what is fed in, while a tail
        // already inside can still ring out.
        auto& wetGain = wet.template get<0>();
        auto& smoother = wet.template get<1>();
        auto& decay = wet.template get<2>();
        auto& damp = wet.template get<3>();
        auto& reverb = wet.template get<4>();
        auto& spreadA = wet.template get<5>();
        auto& spreadB = wet.template get<6>();
        auto& panA = wet.template get<7>().template get<0>();
        auto& panB = wet.template get<7>().template get<1>();

        // wiring
        parameters.get<KnbDryWet>().template connect<0> (xfader);
        parameters.get<KnbDecay>().template connect<0> (decay);
        parameters.get<KnbDamp>().template connect<0> (damp);
        // The smoother is wrapped together with its outgoing connection, hence .node for the input
        // here and .connection for the output below. A knob at 24 arrives at the reverb as 24 once
        // the glide has ended.
        parameters.get<KnbDelay>().template connect<0> (smoother.node);
        parameters.get<KnbSpread>().template connect<0> (spreadA);
        parameters.get<KnbSpread>().template connect<1> (spreadB);
        // Both slots take the same reverb object, because the parameter they write, 5 or 7, is
        // part of the connection's type. Level does the same with 8 and 6; its value is normalised
        // and mapped back, so 0 becomes 0.5 and then 0 again.
        parameters.get<KnbBrightness>().template connect<0> (reverb);
        parameters.get<KnbBrightness>().template connect<1> (reverb);
        parameters.get<KnbLevel>().template connect<0> (reverb);
        parameters.get<KnbLevel>().template connect<1> (reverb);

        // Output 0 belongs to the dry gain and output 1 to the wet one. The two connections have
        // one type, so exchanging them would compile and reverse the knob.
        xfader.getOutputs().template get<0>().connect (dry);
        xfader.getOutputs().template get<1>().connect (wetGain);
        smoother.connection.connect (reverb);
        decay.getParameter().template connect<0> (reverb);
        decay.getParameter().template connect<1> (reverb);
        damp.getParameter().connect (reverb);
        spreadA.getParameter().connect (panA);
        spreadB.getParameter().connect (panB);

        // fixed settings
        for (auto* g : { &dry, &wetGain })
        {
            // Equal smoothing keeps both sides of the crossfade in step; with unequal values the
            // mix would swell or dip while the knob turns.
            g->setSmoothing (20.0);
            g->setResetValue (0.0);
        }

        smoother.node.setSmoothingTime (100.0);
        smoother.node.setEnabled (1.0);

        // Decay 32 gives 0.32 of the span 0 to 8, so 2.56 goes to both of its reverb parameters.
        // Damp 34 gives 1500 + 0.34 * 22020, about 8987.
        setRange (decay, 0.0, 8.0, 0.0);
        setRange (damp, 1500.0, 23520.0, 0.0);

        // Parameters 1, 9 and 10 are the ones no knob here drives, so they are set once.
        lattix::parameter::callNodeSetter<1> (reverb, 581.0);       // "LF X"
        lattix::parameter::callNodeSetter<9> (reverb, -1.0);        // "Dry/Wet Mix": reverberation only
        lattix::parameter::callNodeSetter<10> (reverb, (double) 1.04308e-6f);  // "Level"

        // Polarity 1 reverses the first range, so both panners start at the centre and move apart:
        // spread 0 gives 0 and 0, spread 72 gives about -0.72 and 0.72. Without the reversal the
        // first would start at -1.
        setRange (spreadA, -1.0, 0.0, 1.0);
        setRange (spreadB, 0.0, 1.0, 0.0);
        panA.setRule (1.0);
        panB.setRule (1.0);

        // Must stay last: the defaults need finished connections and ranges to reach the nodes
        // with the right values.
        this->setDefaults();
    }

    Reverb& getReverb() noexcept                { return body.get<1>().template get<4>(); }
    Panner& getPanner (int i) noexcept          { return i == 0 ? body.get<1>().template get<7>().template get<0>()
                                                                : body.get<1>().template get<7>().template get<1>(); }
    Xfader& getMixFader() noexcept              { return xfader; }

private:
    template <typename M>
    static void setRange (M& m, double minimum, double maximum, double polarity) noexcept
    {
        // Input 0 is left out because it is the value the knob drives; 3 and 4 get the same
        // constants for each range node.
        m.template setParameter<1> (minimum);
        m.template setParameter<2> (maximum);
        m.template setParameter<3> (1.0);
        m.template setParameter<4> (0.0);
        m.template setParameter<5> (polarity);
    }

    friend lattix::networks::NetworkBody<instance>;

    // The constructor's connections lead to the xfader and body of this very object, so the wiring
    // belongs to one instance.
    Parameters parameters;
    Xfader xfader;
    MixSplit body;
};

} // namespace ReverbPlate_impl
