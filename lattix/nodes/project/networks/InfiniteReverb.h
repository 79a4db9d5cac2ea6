/*
 * Builds a reverb network at compile time out of node templates and connects it in one
 * constructor. Audio splits into a dry gain and a wet branch, where a gain feeds the reverb
 * effect. Control values take a separate path: a knob is normalised to 0..1 by its input range and
 * mapped to its target, and three of them also pass a range node and a smoother. Chains,
 * connection lists and the index enum are matched by position, so moving an entry means
 * renumbering its users.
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

namespace InfiniteReverb_impl
{

/** Input ranges of the network parameters and the ranges of its targets. */
struct InfiniteReverb_t_parameters
{
    // An input range turns a knob value into 0..1, and the matching 0Range turns that into the
    // target's units. Size 36 becomes 0.36 and then 0.5 + 0.36 * 2.5 = 1.4. The modulation
    // frequency has the same skew in both ranges, so the skews cancel and 0.35 arrives as 0.035.
    LATTIX_RANGE_STEP (KnbDryWet_InputRange, 0.0, 100.0, 0.1)
    LATTIX_RANGE_STEP (KnbSize_InputRange, 0.0, 100.0, 0.1)
    LATTIX_RANGE (KnbSize_0Range, 0.5, 3.0)
    LATTIX_RANGE (KnbDamp_InputRange, 0.0, 100.0)
    LATTIX_RANGE_STEP (KnbDamp_0Range, 0.0, 0.99, 0.001)
    LATTIX_RANGE (KnabDiffusion_InputRange, 0.0, 100.0)
    LATTIX_RANGE_STEP (KnbDepth_InputRange, 0.0, 100.0, 0.01)
    LATTIX_RANGE_SKEW (KnbModFreq_InputRange, 0.0, 10.0, 0.0, 0.30103)
    LATTIX_RANGE_SKEW (KnbModFreq_0Range, 0.0, 1.0, 0.0, 0.30103)
    LATTIX_RANGE_STEP (KnbModDepth_InputRange, 0.0, 100.0, 0.01)
    LATTIX_RANGE_SKEW (dKnbDelayTime_InputRange, 0.0, 1450.0, 0.0, 0.30103)
    LATTIX_RANGE (dKnbDelayTime_0Range, 0.001, 1.45)
};

/** A crossfade value into the gain's decibels: 1 is 0 dB, 0 is -100 dB. */
LATTIX_RANGE_SKEW (xfader_c0Range, -100.0, 0.0, 0.0, 5.42227)

using Gain = lattix::core::gain<1>;
using Reverb = lattix::faust::faust_static_wrapper<1, lattix::parameter::empty_list, project::_mp3Reverb,
                                                   project::mp3ReverbMetaData, 2>;

// the dynamic smoother starts in, and here keeps, its linear-ramp mode
using SmootherNode = lattix::control::smoothed_parameter_pimpl<1, lattix::smoothers::dynamic<1>, false>;

template <int P>
using Smoother = lattix::wrap::mod<lattix::parameter::plain<Reverb, P>, SmootherNode>;

// Maps a 0..1 input at parameter 0 onto a range set later through parameters 1 to 5, then sends
// the result to the target C.
template <typename C>
using MinMax = lattix::control::multi_parameter<1, C, lattix::control::multilogic::minmax>;

using SmootherRange = MinMax<lattix::parameter::plain<SmootherNode, 0>>;
using ModFreqRange = MinMax<lattix::parameter::plain<Reverb, 6>>;

using Xfader = lattix::control::xfader<lattix::parameter::connection_list<lattix::parameter::from0To1<Gain, 0, xfader_c0Range>,
                                                                          lattix::parameter::from0To1<Gain, 0, xfader_c0Range>>,
                                       lattix::faders::rms>;

using WetChain = lattix::container::chain<lattix::parameter::empty_connection,
                                          Gain,             // 0 wet gain
                                          SmootherRange,    // 1 diffusion
                                          Smoother<3>,      // 2
                                          SmootherRange,    // 3 feedback
                                          Smoother<4>,      // 4
                                          SmootherRange,    // 5 modulation depth
                                          Smoother<5>,      // 6
                                          ModFreqRange,     // 7
                                          Reverb>;          // 8

using DryChain = lattix::container::chain<lattix::parameter::empty_connection, Gain>;
using MixSplit = lattix::container::split<lattix::parameter::empty_connection, DryChain, WetChain>;

using R = InfiniteReverb_t_parameters;

using Parameters = lattix::parameter::connection_list<
    lattix::parameter::chain<R::KnbDryWet_InputRange, lattix::parameter::plain<Xfader, 0>>,
    lattix::parameter::chain<R::KnbSize_InputRange, lattix::parameter::from0To1<Reverb, 2, R::KnbSize_0Range>>,
    lattix::parameter::chain<R::KnbDamp_InputRange, lattix::parameter::from0To1<Reverb, 1, R::KnbDamp_0Range>>,
    lattix::parameter::chain<R::KnabDiffusion_InputRange, lattix::parameter::plain<SmootherRange, 0>>,
    lattix::parameter::chain<R::KnbDepth_InputRange, lattix::parameter::plain<SmootherRange, 0>>,
    lattix::parameter::chain<R::KnbModFreq_InputRange, lattix::parameter::from0To1<ModFreqRange, 0, R::KnbModFreq_0Range>>,
    lattix::parameter::chain<R::KnbModDepth_InputRange, lattix::parameter::plain<SmootherRange, 0>>,
    lattix::parameter::chain<R::dKnbDelayTime_InputRange, lattix::parameter::from0To1<Reverb, 0, R::dKnbDelayTime_0Range>>>;

/** The infinite reverb: the mp3Reverb effect with smoothed diffusion, feedback and modulation
    depth, mixed with the dry signal at equal power. Monophonic, two channels.
*/
template <int NV>
class instance  : public lattix::networks::NetworkBody<instance<NV>>
{
public:
    // The node aliases above are built with a literal 1 rather than NV, so another voice count has
    // to be refused here at compile time.
    static_assert (NV == 1, "the infinite reverb has no polyphonic form");

    static juce::Identifier getStaticId()       { return "InfiniteReverb"; }
    static juce::String getDescription()        { return {}; }

    /** Parameter indices; the stored names keep their odd spellings. */
    enum Index { KnbDryWet, KnbSize, KnbDamp, KnabDiffusion, KnbDepth, KnbModFreq, KnbModDepth, dKnbDelayTime, numParameters };

    // Row order has to follow Index and the Parameters list, since the three are matched by
    // position. The bounds, steps and skews repeat the input ranges above, so a change belongs in
    // both places.
    static constexpr std::array<lattix::networks::NetworkParameter, numParameters> descriptions
    {{
        { "KnbDryWet", 0.0, 100.0, 50.0, 0.1, 1.0 },
        { "KnbSize", 0.0, 100.0, 36.0, 0.1, 1.0 },
        { "KnbDamp", 0.0, 100.0, 42.0, 0.0, 1.0 },
        { "KnabDiffusion", 0.0, 100.0, 72.0, 0.0, 1.0 },
        { "KnbDepth", 0.0, 100.0, 58.0, 0.01, 1.0 },
        { "KnbModFreq", 0.0, 10.0, 0.35, 0.0, 0.30103 },
        { "KnbModDepth", 0.0, 100.0, 12.0, 0.01, 1.0 },
        { "dKnbDelayTime", 0.0, 1450.0, 160.0, 0.0, 0.30103 },
    }};

    // Connections come first, then ranges and smoothing, then the defaults, so that values sent by
    // the later steps already have somewhere to go.
    instance()
    {
        auto& dry = body.get<0>().template get<0>();
        auto& wet = body.get<1>();
        // This gain stands ahead of the reverb in the chain, so it scales what enters the effect.
        // Turning the mix to dry leaves a tail that is already sounding to die away by itself.
        auto& wetGain = wet.template get<0>();
        auto& diffusionRange = wet.template get<1>();
        auto& diffusion = wet.template get<2>();
        auto& feedbackRange = wet.template get<3>();
        auto& feedback = wet.template get<4>();
        auto& modDepthRange = wet.template get<5>();
        auto& modDepth = wet.template get<6>();
        auto& modFreq = wet.template get<7>();
        auto& reverb = getReverb();

        // wiring
        parameters.get<KnbDryWet>().template connect<0> (xfader);
        parameters.get<KnbSize>().template connect<0> (reverb);
        parameters.get<KnbDamp>().template connect<0> (reverb);
        parameters.get<KnabDiffusion>().template connect<0> (diffusionRange);
        parameters.get<KnbDepth>().template connect<0> (feedbackRange);
        parameters.get<KnbModFreq>().template connect<0> (modFreq);
        parameters.get<KnbModDepth>().template connect<0> (modDepthRange);
        parameters.get<dKnbDelayTime>().template connect<0> (reverb);

        // Output 0 is the dry side and output 1 the wet side; swapping them would reverse the mix
        // knob.
        xfader.getOutputs().template get<0>().connect (dry);
        xfader.getOutputs().template get<1>().connect (wetGain);
        // A smoothed control takes two hops: range node to smoother, then smoother to reverb.
        // Without the second connection the knob would move the smoother and the effect would not
        // follow.
        diffusionRange.getParameter().connect (diffusion.node);
        diffusion.connection.connect (reverb);
        feedbackRange.getParameter().connect (feedback.node);
        feedback.connection.connect (reverb);
        modDepthRange.getParameter().connect (modDepth.node);
        modDepth.connection.connect (reverb);
        modFreq.getParameter().connect (reverb);

        // fixed settings
        for (auto* g : { &dry, &wetGain })
        {
            g->setSmoothing (20.0);
            g->setResetValue (0.0);
        }

        // Diffusion may reach 1, while feedback and modulation depth stop at 0.99. The default
        // feedback knob of 58 gives 0.58 * 0.99 = 0.5742.
        setRange (diffusionRange, 1.0);
        setSmoother (diffusion.node);
        setRange (feedbackRange, 0.99);
        setSmoother (feedback.node);
        setRange (modDepthRange, 0.99);
        setSmoother (modDepth.node);
        // Brings the rate back to the knob's scale: 0.035 times 10 is 0.35 again. No smoother
        // follows this range node.
        setRange (modFreq, 10.0);

        // Runs last so the default knob values pass through finished wiring and ranges. The this->
        // is needed because the base class depends on NV.
        this->setDefaults();
    }

    Reverb& getReverb() noexcept                { return body.get<1>().template get<8>(); }

private:
    template <typename M>
    static void setRange (M& m, double maximum) noexcept
    {
        // Parameters 1 and 2 are the ends of the range, and 1.0 in parameter 3 leaves it linear.
        m.template setParameter<1> (0.0);
        m.template setParameter<2> (maximum);
        m.template setParameter<3> (1.0);
        m.template setParameter<4> (0.0);
        m.template setParameter<5> (0.0);
    }

    static void setSmoother (SmootherNode& s) noexcept
    {
        s.setSmoothingTime (100.0);
        s.setEnabled (1.0);
    }

    friend lattix::networks::NetworkBody<instance>;

    // Members are built before the constructor body runs and destroyed in reverse order, so the
    // nodes in body go before the parameters that were connected to them.
    Parameters parameters;
    Xfader xfader;
    MixSplit body;
};

} // namespace InfiniteReverb_impl
