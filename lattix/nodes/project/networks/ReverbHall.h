/*
 * Feeds each input channel to a reverb of its own, sums the two results and passes them through a
 * pair of panners and a make-up gain, next to a dry path with its own gain. Damping, decay and
 * diffusion each run from the knob through a range node and a smoother to both reverbs, so the two
 * get the same settings; delay and filter go to them directly. The control nodes are members of
 * the wet chain, and the constructor connects them by position, sets their ranges and then sends
 * the defaults. NetworkBody does the rendering and publishes the parameter table; note events are
 * not passed on.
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

namespace ReverbHall_impl
{

/** Input ranges of the network parameters and the ranges of its targets. */
struct ReverbHall_t_parameters
{
    // The knobs that share Knb_InputRange arrive at their targets as 0..1, so a damping of 55 is
    // 0.55. KnbDecay_1Range is a target range in decibels, for the make-up gain.
    LATTIX_RANGE (Knb_InputRange, 0.0, 100.0)
    LATTIX_RANGE_STEP (KnbDecay_InputRange, 0.0, 100.0, 0.1)
    LATTIX_RANGE_SKEW (KnbDecay_1Range, 0.0, 3.0, 0.0, 1.286)
};

/** A crossfade value into the gain's decibels: 1 is 0 dB, 0 is -100 dB. */
LATTIX_RANGE_SKEW (xfader_c0Range, -100.0, 0.0, 0.0, 5.42227)

/** A two-channel routing that keeps one input channel on its own output and silences the other. */
template <int KeptChannel>
struct keep_channel_matrix
{
    // The width the block call checks for; its channel index is valid only for a two-channel
    // block.
    static constexpr int numChannels = 2;

    // There is no state to prepare or reset. The empty methods are there because the chain passes
    // its lifecycle and event calls to each member.
    void prepare (lattix::PrepareSpecs) noexcept    {}
    void reset() noexcept                           {}
    void handleOrvoEvent (orvo::OrvoEvent&) noexcept    {}

    void process (lattix::BlockData& d) noexcept
    {
        // With KeptChannel 0 this clears channel 1, and with 1 it clears channel 0; the template
        // argument has to be one of these two for the subtraction to name a channel. A block of
        // another width is left as it is.
        if (d.numChannels == numChannels)
            juce::FloatVectorOperations::clear (d.channels[1 - KeptChannel], d.numSamples);
    }

    // The conditional yields a reference, so the assignment silences the caller's own sample: r
    // when channel 0 is kept, l otherwise.
    void processStereoFrame (float& l, float& r) noexcept   { (KeptChannel == 0 ? r : l) = 0.0f; }
};

/** Branch A: the left channel only. */
using matrix1_t_matrix = keep_channel_matrix<0>;

/** Branch B: the right channel only. */
using matrix_t_matrix = keep_channel_matrix<1>;

using Gain = lattix::core::gain<1>;
using Reverb = lattix::faust::faust_static_wrapper<1, lattix::parameter::empty_list, project::_reverbDattorro,
                                                   project::reverbDattorroMetaData, 2>;
using Panner = lattix::jdsp::jpanner<1>;
// the dynamic smoother starts in, and here keeps, its linear-ramp mode
using SmootherUnscaled = lattix::control::smoothed_parameter_pimpl<1, lattix::smoothers::dynamic<1>, false>;
using SmootherScaled   = lattix::control::smoothed_parameter_pimpl<1, lattix::smoothers::dynamic<1>, true>;

// Spreads a 0..1 input over the minimum and maximum that setRange gives it, and sends the result
// to C.
template <typename C>
using MinMax = lattix::control::multi_parameter<1, C, lattix::control::multilogic::minmax>;

// Sends input times multiply plus add to C, with the two factors set by setStage. The result goes
// out as it is, without being mapped to a range first.
template <typename C>
using Pma = lattix::control::multi_parameter<1, C, lattix::control::multilogic::pma_unscaled>;

/** A control that reaches one control of both reverb instances. */
template <int P>
using BothReverbs = lattix::parameter::chain<lattix::ranges::Identity, lattix::parameter::plain<Reverb, P>,
                                                                       lattix::parameter::plain<Reverb, P>>;

using DiffusionStageA = Pma<BothReverbs<4>>;
using DiffusionStageB = Pma<BothReverbs<5>>;
using DiffusionStageC = Pma<BothReverbs<6>>;

using DampSmoother = lattix::wrap::mod<BothReverbs<1>, SmootherUnscaled>;
using DecaySmoother = lattix::wrap::mod<BothReverbs<2>, SmootherScaled>;

using DiffusionSmoother = lattix::wrap::mod<lattix::parameter::chain<lattix::ranges::Identity,
                                                                     lattix::parameter::plain<DiffusionStageA, 0>,
                                                                     lattix::parameter::plain<DiffusionStageB, 0>,
                                                                     lattix::parameter::plain<DiffusionStageC, 0>,
                                                                     lattix::parameter::plain<Reverb, 3>,
                                                                     lattix::parameter::plain<Reverb, 3>>,
                                            SmootherUnscaled>;

using SmootherRange = MinMax<lattix::parameter::plain<SmootherUnscaled, 0>>;
using DecayRange = MinMax<lattix::parameter::plain<SmootherScaled, 0>>;
using SpreadControl = MinMax<lattix::parameter::plain<Panner, 0>>;

using Xfader = lattix::control::xfader<lattix::parameter::connection_list<lattix::parameter::from0To1<Gain, 0, xfader_c0Range>,
                                                                          lattix::parameter::from0To1<Gain, 0, xfader_c0Range>>,
                                       lattix::faders::rms>;

using BranchA = lattix::container::chain<lattix::parameter::empty_connection, matrix1_t_matrix, Reverb, Panner>;
using BranchB = lattix::container::chain<lattix::parameter::empty_connection, matrix_t_matrix, Reverb, Panner>;
using ReverbSplit = lattix::container::split<lattix::parameter::empty_connection, BranchA, BranchB>;
using SpreadSplit = lattix::container::split<lattix::parameter::empty_connection, Panner, Panner>;

using WetChain = lattix::container::chain<lattix::parameter::empty_connection,
                                          Gain,                 // 0 wet gain
                                          ReverbSplit,          // 1
                                          SpreadControl,        // 2 spread
                                          SpreadControl,        // 3 spread centre
                                          SpreadSplit,          // 4
                                          DampSmoother,         // 5
                                          SmootherRange,        // 6 damping range
                                          DiffusionStageC,      // 7
                                          DiffusionStageB,      // 8
                                          DiffusionStageA,      // 9
                                          DiffusionSmoother,    // 10
                                          SmootherRange,        // 11 diffusion range
                                          DecaySmoother,        // 12
                                          DecayRange,           // 13
                                          Gain>;                // 14 make-up gain

using DryChain = lattix::container::chain<lattix::parameter::empty_connection, Gain>;
using MixSplit = lattix::container::split<lattix::parameter::empty_connection, DryChain, WetChain>;

using R = ReverbHall_t_parameters;

using Parameters = lattix::parameter::connection_list<
    lattix::parameter::chain<R::Knb_InputRange, lattix::parameter::plain<Xfader, 0>>,
    lattix::parameter::chain<R::Knb_InputRange, lattix::parameter::plain<SmootherRange, 0>>,
    lattix::parameter::chain<R::KnbDecay_InputRange, lattix::parameter::plain<DecayRange, 0>,
                                                     lattix::parameter::from0To1_inv<Gain, 0, R::KnbDecay_1Range>>,
    lattix::parameter::chain<R::Knb_InputRange, lattix::parameter::plain<SmootherRange, 0>>,
    lattix::parameter::chain<R::Knb_InputRange, lattix::parameter::plain<SpreadControl, 0>>,
    lattix::parameter::chain<R::Knb_InputRange, lattix::parameter::plain<Reverb, 7>, lattix::parameter::plain<Reverb, 7>>,
    lattix::parameter::chain<R::Knb_InputRange, lattix::parameter::plain<Reverb, 0>, lattix::parameter::plain<Reverb, 0>>>;

/** The hall reverb: two reverbDattorro instances, one per input channel, summed, widened by two
    panners, lifted by a make-up gain that falls as the decay rises, and mixed with the dry signal
    at equal power. Monophonic, two channels.
*/
template <int NV>
class instance  : public lattix::networks::NetworkBody<instance<NV>>
{
public:
    // The gains, reverbs, panners and smoothers above are typed for a single voice and do not
    // follow NV.
    static_assert (NV == 1, "the hall reverb has no polyphonic form");

    static juce::Identifier getStaticId()       { return "ReverbHall"; }
    static juce::String getDescription()        { return {}; }

    /** Parameter indices. */
    enum Index { KnbDryWet, KnbDamp, KnbDecay, KnbDiffusion, KnbSpread, KnbDelay, KnbFilter, numParameters };

    // Row, index and Parameters entry belong together by position. The start and end of each row
    // repeat the input range its connection normalises with, so both have to change together. Too
    // many rows fail to compile, but a missing one leaves an entry with a null name at the end.
    static constexpr std::array<lattix::networks::NetworkParameter, numParameters> descriptions
    {{
        { "KnbDryWet", 0.0, 100.0, 50.0, 0.0 },
        { "KnbDamp", 0.0, 100.0, 55.0, 0.0 },
        { "KnbDecay", 0.0, 100.0, 58.0, 0.1 },
        { "KnbDiffusion", 0.0, 100.0, 72.0, 0.0 },
        { "KnbSpread", 0.0, 100.0, 68.0, 0.0 },
        { "KnbDelay", 0.0, 100.0, 4.0, 0.0 },
        { "KnbFilter", 0.0, 100.0, 78.0, 0.0 },
    }};

    // Works in three steps that depend on each other: find the nodes by position, connect them,
    // then set ranges and send the defaults.
    instance()
    {
        auto& dry = body.get<0>().template get<0>();
        auto& wet = body.get<1>();
        auto& wetGain = wet.template get<0>();
        auto& reverbA = getReverb (0);
        auto& reverbB = getReverb (1);
        // The path reads wet chain position 1 (the reverb split), then the branch, then position 2
        // behind the matrix and the reverb.
        auto& panA = wet.template get<1>().template get<0>().template get<2>();
        auto& panB = wet.template get<1>().template get<1>().template get<2>();
        // `spread` and `spreadCentre` have the same type, as do `dampRange` and `diffusionRange`,
        // so a wrong position among them still compiles. The numbers noted in WetChain are the
        // reference when a node is added or moved.
        auto& spread = wet.template get<2>();
        auto& spreadCentre = wet.template get<3>();
        auto& spreadPan1 = getSpreadPanner (0);
        auto& spreadPan2 = getSpreadPanner (1);
        // The smoothers sit behind the reverb split in the chain, so a value they send while a
        // block is processed reaches the reverbs for the block after it.
        auto& dampSmoother = wet.template get<5>();
        auto& dampRange = wet.template get<6>();
        auto& stageC = wet.template get<7>();
        auto& stageB = wet.template get<8>();
        auto& stageA = wet.template get<9>();
        auto& diffusionSmoother = wet.template get<10>();
        auto& diffusionRange = wet.template get<11>();
        auto& decaySmoother = wet.template get<12>();
        auto& decayRange = wet.template get<13>();
        auto& makeUp = getMakeUpGain();

        // wiring
        parameters.get<KnbDryWet>().template connect<0> (xfader);
        parameters.get<KnbDamp>().template connect<0> (dampRange);
        parameters.get<KnbDecay>().template connect<0> (decayRange);
        // The second target of the decay knob is inverted: a decay of 0 asks for 3 dB of make-up
        // and a decay of 100 for 0 dB.
        parameters.get<KnbDecay>().template connect<1> (makeUp);
        parameters.get<KnbDiffusion>().template connect<0> (diffusionRange);
        parameters.get<KnbSpread>().template connect<0> (spread);
        // Delay and filter have no smoother in this network: the normalised knob value, 0.04 for a
        // delay of 4, goes to both reverbs as one step.
        parameters.get<KnbDelay>().template connect<0> (reverbA);
        parameters.get<KnbDelay>().template connect<1> (reverbB);
        parameters.get<KnbFilter>().template connect<0> (reverbA);
        parameters.get<KnbFilter>().template connect<1> (reverbB);

        xfader.getOutputs().template get<0>().connect (dry);
        xfader.getOutputs().template get<1>().connect (wetGain);
        // Only spreadPan1 follows the spread knob. spreadPan2 gets its position from
        // `spreadCentre`, which no parameter drives.
        spread.getParameter().connect (spreadPan1);
        spreadCentre.getParameter().connect (spreadPan2);

        // Slots 0 and 1 go to reverb A and B. Both have to be connected, or the left and the right
        // input would decay with different damping.
        dampSmoother.connection.template connect<0> (reverbA);
        dampSmoother.connection.template connect<1> (reverbB);
        dampRange.getParameter().connect (dampSmoother.node);

        // The stages set controls of their own in both reverbs: A drives control 4, B control 5
        // and C control 6.
        stageC.getParameter().template connect<0> (reverbA);
        stageC.getParameter().template connect<1> (reverbB);
        stageB.getParameter().template connect<0> (reverbA);
        stageB.getParameter().template connect<1> (reverbB);
        stageA.getParameter().template connect<0> (reverbA);
        stageA.getParameter().template connect<1> (reverbB);

        // One smoothed value feeds five targets. Slots 0 to 2 pass through a stage that scales it,
        // while slots 3 and 4 take it unchanged to reverb control 3. B comes before A there
        // without effect, since both receive the same value.
        diffusionSmoother.connection.template connect<0> (stageA);
        diffusionSmoother.connection.template connect<1> (stageB);
        diffusionSmoother.connection.template connect<2> (stageC);
        diffusionSmoother.connection.template connect<3> (reverbB);
        diffusionSmoother.connection.template connect<4> (reverbA);
        diffusionRange.getParameter().connect (diffusionSmoother.node);

        decaySmoother.connection.template connect<0> (reverbA);
        decaySmoother.connection.template connect<1> (reverbB);
        decayRange.getParameter().connect (decaySmoother.node);

        // fixed settings
        for (auto* g : { &dry, &wetGain })
        {
            g->setSmoothing (20.0);
            g->setResetValue (0.0);
        }

        // These are the panners inside the branches. Each reverb hears one input channel only, and
        // pan 0 keeps its output in the centre instead of on that channel's side.
        for (auto* p : { &panA, &panB })
        {
            p->setPan (0.0);
            p->setRule (1.0);
        }

        // The position moves between -1, one side, and 0, the centre. This is the one range set
        // with polarity 1.
        setRange (spread, -1.0, 0.0, 1.0);
        // Input 0 in a range that starts at 0 gives position 0, so this half of the split stays in
        // the centre while the other moves.
        spreadCentre.template setParameter<0> (0.0);
        setRange (spreadCentre, 0.0, 1.0, 0.0);
        spreadPan1.setRule (1.0);
        spreadPan2.setRule (1.0);

        dampSmoother.node.setSmoothingTime (200.0);
        dampSmoother.node.setEnabled (1.0);
        // The lower bound keeps the damping above zero: a knob at 0 still sends 0.05, and the
        // default 55 sends 0.05 + 0.55 * 0.95 = 0.5725.
        setRange (dampRange, 0.05, 1.0, 0.0);

        // The stages turn one diffusion value into three. At the default 72 the input is 0.72,
        // which gives 0.54 for A, about 0.667 for B and about 0.534 for C. At 0 they give 0, 0.072
        // and 0.11935, so only A closes fully.
        setStage (stageA, 0.75, 0.0);
        setStage (stageB, 0.826, 0.072);
        setStage (stageC, 0.57521, 0.11935);

        diffusionSmoother.node.setSmoothingTime (100.0);
        diffusionSmoother.node.setEnabled (1.0);
        // A range of 0..1 hands the normalised knob on unchanged, 0.72 for the default; the
        // scaling happens in the stages behind the smoother.
        setRange (diffusionRange, 0.0, 1.0, 0.0);

        decaySmoother.node.setSmoothingTime (100.0);
        decaySmoother.node.setEnabled (1.0);
        setRange (decayRange, 0.0, 1.0, 0.0);

        // The make-up gain is moved by the decay knob, not by the crossfader, so it is set up
        // apart from the two mix gains but with the same smoothing.
        makeUp.setSmoothing (20.0);
        makeUp.setResetValue (0.0);

        // Has to follow the range and stage settings: the defaults are mapped with whatever bounds
        // the nodes hold when the values arrive.
        this->setDefaults();
    }

    // Index 0 is the reverb of the left input; any other index gives the one of the right input.
    Reverb& getReverb (int i) noexcept
    {
        auto& split = body.get<1>().template get<1>();
        return i == 0 ? split.template get<0>().template get<1>() : split.template get<1>().template get<1>();
    }

    // Index 0 is the panner the spread knob moves, any other index the one held in the centre.
    Panner& getSpreadPanner (int i) noexcept
    {
        auto& split = body.get<1>().template get<4>();
        return i == 0 ? split.template get<0>() : split.template get<1>();
    }

    Gain& getMakeUpGain() noexcept              { return body.get<1>().template get<14>(); }

private:
    // A template because the range nodes differ in type by their target. Slot 0, the input value,
    // is left alone, so a node keeps whatever value it was last given.
    template <typename M>
    static void setRange (M& m, double minimum, double maximum, double polarity) noexcept
    {
        m.template setParameter<1> (minimum);
        m.template setParameter<2> (maximum);
        m.template setParameter<3> (1.0);
        m.template setParameter<4> (0.0);
        m.template setParameter<5> (polarity);
    }

    // Slot 1 is the factor and slot 2 the offset; the input in slot 0 comes from the diffusion
    // smoother.
    template <typename M>
    static void setStage (M& m, double multiply, double add) noexcept
    {
        m.template setParameter<1> (multiply);
        m.template setParameter<2> (add);
    }

    // Names the base with its default Events argument, as the base clause does, so that it can
    // reach the private `body` and `parameters`.
    friend lattix::networks::NetworkBody<instance>;

    // The parameter list holds pointers to these connections, so an instance must not move once it
    // has been described to the host.
    Parameters parameters;
    Xfader xfader;
    MixSplit body;
};

} // namespace ReverbHall_impl
