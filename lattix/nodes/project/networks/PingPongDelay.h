/*
 * Splits the stereo signal into a dry gain and a wet chain that holds a gain, the delay's control
 * nodes and the delay itself, then sums the two. Host values enter through `parameters` and go to
 * the crossfader, which sets both gains, to a control node ahead of the delay or, for the
 * cross-mix, straight to the delay. Each delay time passes a tempo_sync and a smoother. The
 * constructor first makes the connections, then the fixed settings, and sends the defaults last.
 * NetworkBody renders and publishes the table through the private members.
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

namespace PingPongDelay_impl
{

/** Input ranges of the network parameters and the ranges of their targets. */
struct PingPongDelay_t_parameters
{
    // An _InputRange turns a knob value into 0..1, and a target range stretches that to what the
    // node takes: 275 in KnbTime_InputRange is 0.1375, which KnbTime_0Range makes 275 again. The
    // input ranges have to agree with start and end in `descriptions`, or the knob's ends no
    // longer land on the target's ends.
    LATTIX_RANGE_STEP (KnbDryWet_InputRange, 0.0, 100.0, 0.1)
    LATTIX_RANGE_STEP (KnbTime_InputRange, 0.0, 2000.0, 1.0)
    LATTIX_RANGE_STEP (KnbTime_0Range, 0.0, 2000.0, 0.1)
    LATTIX_RANGE_STEP (KnbFeedback_InputRange, 0.0, 100.0, 0.1)
    LATTIX_RANGE_STEP (KnbCrossmix_0Range, 0.0, 100.0, 0.1)
};

/** A crossfade value into the gain's decibels: 1 is 0 dB, 0 is -100 dB. */
LATTIX_RANGE_SKEW (xfader_c0Range, -100.0, 0.0, 0.0, 5.42227)

using Gain = lattix::core::gain<1>;
using Delay = lattix::faust::CrossStereoDelay<1>;
using Smoother = lattix::control::smoothed_parameter_pimpl<1, lattix::smoothers::dynamic<1>, false>;   // a linear ramp by default
using TempoSync = lattix::control::tempo_sync<1>;

/** A delay time: its free or tempo-synced period, glided into one Faust control. */
template <int P>
using TimeSmoother = lattix::wrap::mod<lattix::parameter::plain<Delay, P>, Smoother>;
using TimeSource = lattix::wrap::mod<lattix::parameter::plain<Smoother, 0>, TempoSync>;

using FeedbackNode = lattix::control::multi_parameter<1, lattix::parameter::plain<Delay, 2>, lattix::control::multilogic::minmax>;

using Xfader = lattix::control::xfader<lattix::parameter::connection_list<lattix::parameter::from0To1<Gain, 0, xfader_c0Range>,
                                                                          lattix::parameter::from0To1<Gain, 0, xfader_c0Range>>,
                                       lattix::faders::rms>;

using WetChain = lattix::container::chain<lattix::parameter::empty_connection,
                                          Gain, TimeSource, TimeSmoother<1>, TimeSource, TimeSmoother<0>, FeedbackNode, Delay>;
using DryChain = lattix::container::chain<lattix::parameter::empty_connection, Gain>;
using MixSplit = lattix::container::split<lattix::parameter::empty_connection, DryChain, WetChain>;

using R = PingPongDelay_t_parameters;

using Parameters = lattix::parameter::connection_list<
    lattix::parameter::chain<R::KnbDryWet_InputRange, lattix::parameter::plain<Xfader, 0>>,
    lattix::parameter::chain<R::KnbTime_InputRange, lattix::parameter::from0To1<TempoSync, 3, R::KnbTime_0Range>>,
    lattix::parameter::chain<R::KnbTime_InputRange, lattix::parameter::from0To1<TempoSync, 3, R::KnbTime_0Range>>,
    lattix::parameter::plain<TempoSync, 0>,
    lattix::parameter::plain<TempoSync, 0>,
    lattix::parameter::chain<lattix::ranges::Identity, lattix::parameter::plain<TempoSync, 2>, lattix::parameter::plain<TempoSync, 2>>,
    lattix::parameter::chain<R::KnbFeedback_InputRange, lattix::parameter::plain<FeedbackNode, 0>>,
    lattix::parameter::from0To1<Delay, 6, R::KnbCrossmix_0Range>>;

/** The ping-pong delay: the CrossStereoDelay effect behind a wet gain, its two delay times free
    or synced to the host tempo and glided over 250 ms, mixed with the dry signal at equal
    power. The tempo knobs cross over: the left one sets the right time's note length and the
    other way round. Monophonic, two channels.
*/
template <int NV>
class instance  : public lattix::networks::NetworkBody<instance<NV>, lattix::networks::Events::handedOn>
{
public:
    // The node types above are built for one voice whatever NV is, so with another voice count all
    // voices would share one delay state.
    static_assert (NV == 1, "the ping-pong delay has no polyphonic form");

    static juce::Identifier getStaticId()       { return "PingPongDelay"; }
    static juce::String getDescription()        { return {}; }

    /** Parameter indices. */
    enum Index { KnbDryWet, KnbTimeLeft, KnbTimeRight, KnbTempoLeft, KnbTempoRight, BtnTempoSync, KnbFeedback, KnbCrossmix,
                 // The order is a contract: an index picks the row of `descriptions` and the entry
                 // of Parameters at the same position, so a new knob goes into the same place in
                 // all three.
                 numParameters };

    // A row left out still compiles and leaves the last entry with a null name and a 0..0 range.
    // No row sets onCallingThread, so the host's values go through the hand-over to the rendering
    // thread.
    static constexpr std::array<lattix::networks::NetworkParameter, numParameters> descriptions
    {{
        { "KnbDryWet", 0.0, 100.0, 50.0, 0.1 },
        { "KnbTimeLeft", 0.0, 2000.0, 275.0, 1.0 },
        { "KnbTimeRight", 0.0, 2000.0, 335.0, 1.0 },
        { "KnbTempoLeft", 0.0, 18.0, 5.0, 1.0 },
        { "KnbTempoRight", 0.0, 18.0, 9.0, 1.0 },
        { "BtnTempoSync", 0.0, 1.0, 0.0, 1.0 },
        { "KnbFeedback", 0.0, 100.0, 50.0, 0.1 },
        { "KnbCrossmix", 0.0, 1.0, 50.0 },     // as stored: 1 and above is full cross-mix
    }};

    instance()
    {
        auto& dry = this->getDryGain();
        auto& wet = body.get<1>();
        auto& wetGain = wet.template get<0>();
        // getTimeSource reads the same positions, 1 for right and 3 for left. Both sources have
        // one type, so a mismatch between the two places compiles and hands out the other side's
        // source.
        auto& rightSource = wet.template get<1>();
        auto& rightSmoother = wet.template get<2>();
        auto& leftSource = wet.template get<3>();
        auto& leftSmoother = wet.template get<4>();
        auto& feedback = wet.template get<5>();
        auto& delay = getDelay();

        // wiring
        parameters.get<KnbDryWet>().template connect<0> (xfader);
        parameters.get<KnbTimeLeft>().template connect<0> (leftSource.node);
        parameters.get<KnbTimeRight>().template connect<0> (rightSource.node);
        // With sync on, the left knob's default 5 goes to rightSource and ends at delay control 1,
        // while the right knob's 9 goes to leftSource and ends at control 0. The free times above
        // stay on their own side.
        parameters.get<KnbTempoLeft>().connect (rightSource.node);
        parameters.get<KnbTempoRight>().connect (leftSource.node);
        parameters.get<BtnTempoSync>().template connect<0> (rightSource.node);
        parameters.get<BtnTempoSync>().template connect<1> (leftSource.node);
        parameters.get<KnbFeedback>().template connect<0> (feedback);
        parameters.get<KnbCrossmix>().connect (delay);

        xfader.getOutputs().template get<0>().connect (dry);
        xfader.getOutputs().template get<1>().connect (wetGain);
        // Plain connections carry the time without rescaling, so 335 ms leaves the source and
        // reaches the delay as 335. The delay control is part of the smoother's type: 1 for
        // rightSmoother, 0 for leftSmoother.
        rightSource.connection.connect (rightSmoother.node);
        rightSmoother.connection.connect (delay);
        leftSource.connection.connect (leftSmoother.node);
        leftSmoother.connection.connect (delay);
        feedback.getParameter().connect (delay);

        // fixed settings
        for (auto* g : { &dry, &wetGain })
        {
            g->setSmoothing (20.0);
            g->setResetValue (0.0);
        }

        rightSource.node.setMultiplier (1.0);
        leftSource.node.setMultiplier (1.0);

        // The two wrappers differ in type, as each names its own delay control; only their inner
        // nodes share one, which is why the loop takes `.node`.
        for (auto* s : { &rightSmoother.node, &leftSmoother.node })
        {
            s->setSmoothingTime (250.0);
            s->setEnabled (1.0);
        }

        // Slots 1 and 2 bound the feedback: the knob arrives as 0..1 and is spread over 0..95, so
        // 50 sends 47.5 and 100 stops at 95.
        feedback.template setParameter<1> (0.0);
        feedback.template setParameter<2> (95.0);
        feedback.template setParameter<3> (1.0);
        feedback.template setParameter<4> (0.0);
        feedback.template setParameter<5> (0.0);

        // No connection drives controls 3 to 5, so these values stay unless a caller changes them
        // through getDelay().
        lattix::parameter::callNodeSetter<3> (delay, 20000.0);    // "Feedback Lowpass"
        lattix::parameter::callNodeSetter<4> (delay, 0.0);        // "Feedback Highpass": held at its 20 Hz
        lattix::parameter::callNodeSetter<5> (delay, 0.1);        // "Distortion"

        // Comes last because the defaults travel through the connections and ranges set up above.
        this->setDefaults();
    }

    Delay& getDelay() noexcept                  { return body.get<1>().template get<6>(); }
    TempoSync& getTimeSource (bool left) noexcept
    {
        return left ? body.get<1>().template get<3>().node : body.get<1>().template get<1>().node;
    }

private:
    // The base reaches `body` and `parameters`, which are private here. The Events argument has to
    // match the one in the base clause, or another specialisation is befriended.
    friend lattix::networks::NetworkBody<instance, lattix::networks::Events::handedOn>;

    // describeParameters hands out the address of each connection in here, so the network must
    // stay in place for as long as the host can set its parameters.
    Parameters parameters;
    Xfader xfader;
    MixSplit body;
};

} // namespace PingPongDelay_impl
