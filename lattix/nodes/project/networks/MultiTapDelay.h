/*
 * Builds a stereo echo from eight tap chains, four per channel, and wires their controls by
 * template index. Base time, base frequency and feedback are each worked out once in a control
 * chain and then fanned out to the taps, where multipliers spread times and frequencies apart.
 * Inside a tap, a cable carries the filtered signal from the send back to the receive. The
 * constructor connects nodes first, sets ranges and fixed values second and pushes the defaults
 * last. Slot numbers follow the type lists, so a change to a list has to be carried into the
 * accessors and connect calls.
 */
#pragma once

#include "lattix/nodes/control/MultiParameter.h"
#include "lattix/nodes/filters/FilterNodes.h"
#include "lattix/nodes/jdsp/JDelay.h"
#include "lattix/nodes/project/containers/StaticChain.h"
#include "lattix/nodes/project/containers/StaticMulti.h"
#include "lattix/nodes/project/containers/StaticSplit.h"
#include "lattix/nodes/project/containers/StaticWrappers.h"
#include "lattix/nodes/core/GainNode.h"
#include "lattix/nodes/project/networks/NetworkBody.h"
#include "lattix/nodes/project/parameters/StaticCable.h"
#include "lattix/nodes/project/parameters/StaticFaders.h"
#include "lattix/nodes/project/parameters/StaticParameters.h"

namespace MultiTapDelay_impl
{

/** Input ranges of the network parameters and the ranges of their targets. */
struct MultiTapDelay_t_parameters
{
    // The time knob uses one range in both directions, so 150 comes back as 150. The spread ranges
    // turn a normalised spread knob into a multiplier: 3 of 4 is 0.75, which gives 1.75, 2.5 and
    // 3.25 in the ranges ending at 2, 3 and 4.
    LATTIX_RANGE_STEP (KnbDryWet_InputRange, 0.0, 100.0, 0.1)
    LATTIX_RANGE_SKEW (KnbTime_InputRange, 0.0, 2000.0, 0.0, 0.30103)
    LATTIX_RANGE_STEP (KnbFeedback_InputRange, 0.0, 100.0, 0.1)
    LATTIX_RANGE_SKEW (KnbFilter_InputRange, 20.0, 1000.0, 0.0, 0.409034)
    LATTIX_RANGE_SKEW (KnbFilter_0Range, 0.0, 1.0, 0.0, 0.430677)
    LATTIX_RANGE_STEP (KnbSpread_InputRange, 0.0, 4.0, 0.01)
    LATTIX_RANGE (Spread2Range, 1.0, 2.0)
    LATTIX_RANGE (Spread3Range, 1.0, 3.0)
    LATTIX_RANGE (Spread4Range, 1.0, 4.0)
    LATTIX_RANGE (Spread8Range, 1.0, 8.0)
    LATTIX_RANGE (Spread16Range, 1.0, 16.0)
};

/** A crossfade value into the gain's decibels: 1 is 0 dB, 0 is -100 dB. */
LATTIX_RANGE_SKEW (xfader_c0Range, -100.0, 0.0, 0.0, 5.42227)

using Gain = lattix::core::gain<1>;
using Delay = lattix::jdsp::jdelay_thiran<1>;
using Filter = lattix::filters::svf;
using Cable = lattix::cable::block<1, 1>;
using Send = lattix::routing::send<1, Cable>;
using Receive = lattix::routing::receive<1, Cable>;
using TempoSync = lattix::control::tempo_sync<1>;
using Smoother = lattix::control::smoothed_parameter_pimpl<1, lattix::smoothers::dynamic<1>, false>;   // a linear ramp by default

template <typename C>
using MinMax = lattix::control::multi_parameter<1, C, lattix::control::multilogic::minmax>;
// Computes value times multiplier plus offset: parameter 0 is the value, 1 the multiplier and 2
// the offset, which setUpTap sets to zero.
template <typename C>
using Pma = lattix::control::multi_parameter<1, C, lattix::control::multilogic::pma_unscaled>;

template <typename T, int P>
using P_ = lattix::parameter::plain<T, P>;
using Identity = lattix::ranges::Identity;

using FilterMultiplier = Pma<P_<Filter, 0>>;
using TimeMultiplier = Pma<P_<Delay, 1>>;

/** One tap's feedback loop, run on 8-sample chunks; the right channel's taps scale inside it. */
using LeftLoop = lattix::container::chain<lattix::parameter::empty_connection, Receive, Delay, Filter, Send>;
using RightLoop = lattix::container::chain<lattix::parameter::empty_connection, Receive, Delay, Filter, Send, Gain>;

using LeftTap1 = lattix::container::chain<lattix::parameter::empty_connection, FilterMultiplier, lattix::wrap::fix_block<8, LeftLoop>, Gain>;
using LeftTap = lattix::container::chain<lattix::parameter::empty_connection, FilterMultiplier, TimeMultiplier,
                                         lattix::wrap::fix_block<8, LeftLoop>, Gain>;
using RightTap1 = lattix::container::chain<lattix::parameter::empty_connection, FilterMultiplier, lattix::wrap::fix_block<8, RightLoop>>;
using RightTap = lattix::container::chain<lattix::parameter::empty_connection, FilterMultiplier, TimeMultiplier,
                                          lattix::wrap::fix_block<8, RightLoop>>;

using LeftTaps = lattix::container::split<lattix::parameter::empty_connection, LeftTap1, LeftTap, LeftTap, LeftTap>;
using RightTaps = lattix::container::split<lattix::parameter::empty_connection, RightTap1, RightTap, RightTap, RightTap>;
using TapMulti = lattix::container::multi<lattix::parameter::empty_connection, LeftTaps, RightTaps>;

using FrequencyNode = MinMax<lattix::parameter::chain<Identity, P_<FilterMultiplier, 0>, P_<FilterMultiplier, 0>, P_<FilterMultiplier, 0>,
                                                      P_<FilterMultiplier, 0>, P_<FilterMultiplier, 0>, P_<FilterMultiplier, 0>,
                                                      P_<FilterMultiplier, 0>, P_<FilterMultiplier, 0>>>;
using TimeSource = lattix::wrap::mod<P_<Smoother, 0>, TempoSync>;
using TimeSmoother = lattix::wrap::mod<lattix::parameter::chain<Identity, P_<Delay, 1>, P_<Delay, 1>,
                                                                P_<TimeMultiplier, 0>, P_<TimeMultiplier, 0>, P_<TimeMultiplier, 0>,
                                                                P_<TimeMultiplier, 0>, P_<TimeMultiplier, 0>, P_<TimeMultiplier, 0>>,
                                       Smoother>;
using FeedbackNode = MinMax<P_<Smoother, 0>>;
using FeedbackSmoother = lattix::wrap::mod<lattix::parameter::chain<Identity, P_<Receive, 0>, P_<Receive, 0>, P_<Receive, 0>, P_<Receive, 0>,
                                                                    P_<Receive, 0>, P_<Receive, 0>, P_<Receive, 0>, P_<Receive, 0>>,
                                           Smoother>;

using ControlChain = lattix::container::chain<lattix::parameter::empty_connection,
                                              FrequencyNode, TimeSource, TimeSmoother, FeedbackNode, FeedbackSmoother>;
using PassChain = lattix::container::chain<lattix::parameter::empty_connection>;

// both branches pass the signal: the delay network is fed twice the wet-gained input
using ControlSplit = lattix::container::split<lattix::parameter::empty_connection, ControlChain, PassChain>;
using DelayNetwork = lattix::container::chain<lattix::parameter::empty_connection, ControlSplit, TapMulti>;

using Xfader = lattix::control::xfader<lattix::parameter::connection_list<lattix::parameter::from0To1<Gain, 0, xfader_c0Range>,
                                                                          lattix::parameter::from0To1<Gain, 0, xfader_c0Range>>,
                                       lattix::faders::rms>;

using WetChain = lattix::container::chain<lattix::parameter::empty_connection, Gain, DelayNetwork>;
using DryChain = lattix::container::chain<lattix::parameter::empty_connection, Gain>;
using MixSplit = lattix::container::split<lattix::parameter::empty_connection, DryChain, WetChain>;

using R = MultiTapDelay_t_parameters;

// The lowest spread gives a multiplier of 1, so at knob 0 the taps of a channel share one delay
// time. The first tap has no entry in the time list because it takes the base time unchanged.
template <typename Range>
using TimeSpread = lattix::parameter::from0To1<TimeMultiplier, 1, Range>;
// Here the first tap is included, so all eight filters move with the knob. At 3 the multipliers
// are 1.75, 3.25, 6.25 and 12.25; at 4 the last tap sits at 16 times the base, 16000 for a base of
// 1000.
template <typename Range>
using FilterSpread = lattix::parameter::from0To1<FilterMultiplier, 1, Range>;

using Parameters = lattix::parameter::connection_list<
    lattix::parameter::chain<R::KnbDryWet_InputRange, P_<Xfader, 0>>,
    lattix::parameter::chain<R::KnbTime_InputRange, lattix::parameter::from0To1<TempoSync, 3, R::KnbTime_InputRange>>,
    P_<TempoSync, 0>,
    P_<TempoSync, 2>,
    lattix::parameter::chain<R::KnbFeedback_InputRange, P_<FeedbackNode, 0>>,
    lattix::parameter::chain<R::KnbFilter_InputRange, lattix::parameter::from0To1<FrequencyNode, 0, R::KnbFilter_0Range>>,
    lattix::parameter::chain<R::KnbSpread_InputRange,
                             TimeSpread<R::Spread2Range>, TimeSpread<R::Spread3Range>, TimeSpread<R::Spread4Range>,
                             TimeSpread<R::Spread2Range>, TimeSpread<R::Spread3Range>, TimeSpread<R::Spread4Range>>,
    lattix::parameter::chain<R::KnbSpread_InputRange,
                             FilterSpread<R::Spread2Range>, FilterSpread<R::Spread4Range>, FilterSpread<R::Spread8Range>, FilterSpread<R::Spread16Range>,
                             FilterSpread<R::Spread2Range>, FilterSpread<R::Spread4Range>, FilterSpread<R::Spread8Range>, FilterSpread<R::Spread16Range>>>;

/** The stereo multi-tap echo: per channel four taps, each a feedback delay of its own (receive,
    Thiran delay line, band-pass filter, send) at -3 dB, their times multiples of one free or
    tempo-synced base time and their filters multiples of one base frequency, behind a wet gain
    that an equal-power crossfade sets against the dry signal. The loops close over 8-sample
    chunks, so driven frame by frame no tap feeds back. Monophonic, two channels.
*/
template <int NV>
class instance  : public lattix::networks::NetworkBody<instance<NV>, lattix::networks::Events::handedOn>
{
public:
    static_assert (NV == 1, "the multi-tap delay has no polyphonic form");

    static juce::Identifier getStaticId()       { return "MultiTapDelay"; }
    static juce::String getDescription()        { return {}; }

    /** Parameter indices. */
    enum Index { KnbDryWet, KnbTime, KnbTempo, BtnTempoSync, KnbFeedback, KnbFilter, KnbTimeSpread, KnbFreqSpread,
                 numParameters };

    static constexpr int numTaps = 4;

    // Rows follow Index and the Parameters list by position. The tempo and sync rows have no input
    // range above, because their entries hand the knob value on as it is: 9 arrives as 9.
    static constexpr std::array<lattix::networks::NetworkParameter, numParameters> descriptions
    {{
        { "KnbDryWet", 0.0, 100.0, 50.0, 0.1 },
        { "KnbTime", 0.0, 2000.0, 150.0, 0.0, 0.30103 },
        { "KnbTempo", 0.0, 18.0, 9.0, 1.0 },
        { "BtnTempoSync", 0.0, 1.0, 0.0, 1.0 },
        { "KnbFeedback", 0.0, 100.0, 50.0, 0.1 },
        { "KnbFilter", 20.0, 1000.0, 200.0, 0.0, 0.409034 },
        { "KnbTimeSpread", 0.0, 4.0, 3.0, 0.01 },
        { "KnbFreqSpread", 0.0, 4.0, 3.0, 0.01 },
    }};

    // The later steps send values through the connections, so the wiring has to be finished before
    // ranges, fixed settings and defaults.
    instance()
    {
        // These two gains are reached through accessors of the base class; this-> is required
        // since that base depends on NV.
        auto& dry = this->getDryGain();
        auto& wetGain = this->getWetGain();
        auto& controls = getControls();
        auto& frequency = controls.template get<0>();
        auto& timeSource = controls.template get<1>();
        auto& timeSmoother = controls.template get<2>();
        auto& feedback = controls.template get<3>();
        auto& feedbackSmoother = controls.template get<4>();

        // wiring
        parameters.get<KnbDryWet>().template connect<0> (xfader);
        // The free time, the tempo and the sync switch all end in one node, which puts out a
        // single base time for the taps.
        parameters.get<KnbTime>().template connect<0> (timeSource.node);
        parameters.get<KnbTempo>().connect (timeSource.node);
        parameters.get<BtnTempoSync>().connect (timeSource.node);
        parameters.get<KnbFeedback>().template connect<0> (feedback);
        parameters.get<KnbFilter>().template connect<0> (frequency);

        xfader.getOutputs().template get<0>().connect (dry);
        xfader.getOutputs().template get<1>().connect (wetGain);
        // The time is smoothed before it is fanned out, so the taps glide together and keep their
        // ratios while the base time changes.
        timeSource.connection.connect (timeSmoother.node);
        feedback.getParameter().connect (feedbackSmoother.node);

        connectTaps<0> (frequency, timeSmoother, feedbackSmoother);
        connectTaps<1> (frequency, timeSmoother, feedbackSmoother);

        // fixed settings
        for (auto* g : { &dry, &wetGain })
        {
            g->setSmoothing (20.0);
            g->setResetValue (0.0);
        }

        setMinMax (frequency, 20.0, 1000.0);
        timeSource.node.setMultiplier (1.0);
        setSmoother (timeSmoother.node);
        // The knob's 100 percent becomes 0.9, so the feedback amount sent to the receives stays
        // below 1; the default 50 gives 0.45.
        setMinMax (feedback, 0.0, 0.9);
        setSmoother (feedbackSmoother.node);

        setUpTaps<0>();
        setUpTaps<1>();

        this->setDefaults();
    }

    TempoSync& getTimeSource() noexcept         { return getControls().template get<1>().node; }

    /** Tap T (0..3) of channel C: its delay, filter and receive. */
    template <int C, int T> Delay& getTapDelay() noexcept       { return getLoop<C, T>().template get<1>(); }
    template <int C, int T> Filter& getTapFilter() noexcept     { return getLoop<C, T>().template get<2>(); }
    template <int C, int T> Receive& getTapReceive() noexcept   { return getLoop<C, T>().template get<0>(); }

private:
    // Friendship covers this exact specialisation, so the events argument has to match the one in
    // the base list.
    friend lattix::networks::NetworkBody<instance, lattix::networks::Events::handedOn>;

    /** The eight tap filters' curves: left taps 1-4, then right taps 1-4. */
    std::array<Filter*, 8> getDisplaySlots() noexcept
    {
        // The order equals C * 4 + T, the numbering connectTap uses as well. The pointers refer to
        // filters inside body, so they are valid only as long as this instance lives at its
        // address.
        return { &getTapFilter<0, 0>(), &getTapFilter<0, 1>(), &getTapFilter<0, 2>(), &getTapFilter<0, 3>(),
                 &getTapFilter<1, 0>(), &getTapFilter<1, 1>(), &getTapFilter<1, 2>(), &getTapFilter<1, 3>() };
    }

    ControlChain& getControls() noexcept
    {
        return body.get<1>().template get<1>().template get<0>().template get<0>();
    }

    // Returns auto& because the left and right tap splits are different types.
    template <int C>
    auto& getTaps() noexcept                    { return body.get<1>().template get<1>().template get<1>().template get<C>(); }

    // The first tap has no TimeMultiplier, so its block wrapper stands at slot 1 instead of 2; obj
    // is the loop inside the wrapper.
    template <int C, int T>
    auto& getLoop() noexcept                    { return getTaps<C>().template get<T>().template get<T == 0 ? 1 : 2>().obj; }

    template <int C, int T>
    FilterMultiplier& getFilterMultiplier() noexcept    { return getTaps<C>().template get<T>().template get<0>(); }

    // Valid for T of 1 to 3. In the first tap slot 1 holds the block wrapper, so asking for T = 0
    // fails to compile.
    template <int C, int T>
    TimeMultiplier& getTimeMultiplier() noexcept        { return getTaps<C>().template get<T>().template get<1>(); }

    template <int C>
    void connectTaps (FrequencyNode& frequency, TimeSmoother& time, FeedbackSmoother& feedback)
    {
        auto& timeSpread = parameters.get<KnbTimeSpread>();
        auto& freqSpread = parameters.get<KnbFreqSpread>();

        // Slots 0 and 1 hold the two first taps, which take the smoothed time directly. The
        // multipliers follow, three per channel: left 2 to 4, right 5 to 7, as 2 + 1 * 3 = 5
        // shows.
        time.connection.template connect<C> (getTapDelay<C, 0>());
        time.connection.template connect<2 + C * 3> (getTimeMultiplier<C, 1>());
        time.connection.template connect<3 + C * 3> (getTimeMultiplier<C, 2>());
        time.connection.template connect<4 + C * 3> (getTimeMultiplier<C, 3>());

        // This list holds just the six multipliers, so it starts at 0 for the left and 3 for the
        // right, without the offset of 2 used for the time.
        timeSpread.template connect<C * 3> (getTimeMultiplier<C, 1>());
        timeSpread.template connect<1 + C * 3> (getTimeMultiplier<C, 2>());
        timeSpread.template connect<2 + C * 3> (getTimeMultiplier<C, 3>());

        connectTap<C, 0> (frequency, feedback, freqSpread);
        connectTap<C, 1> (frequency, feedback, freqSpread);
        connectTap<C, 2> (frequency, feedback, freqSpread);
        connectTap<C, 3> (frequency, feedback, freqSpread);
    }

    template <int C, int T, typename Spread>
    void connectTap (FrequencyNode& frequency, FeedbackSmoother& feedback, Spread& freqSpread)
    {
        auto& multiplier = getFilterMultiplier<C, T>();
        // Eight slots, left taps first: tap 2 of the right channel, counted from 0, is 1 * 4 + 2 =
        // 6.
        frequency.getParameter().template connect<C * 4 + T> (multiplier);
        freqSpread.template connect<C * 4 + T> (multiplier);
        multiplier.getParameter().connect (getTapFilter<C, T>());

        // Discarded at compile time for the first tap, where getTimeMultiplier would not compile
        // and the delay is already connected to the smoothed time.
        if constexpr (T > 0)
            getTimeMultiplier<C, T>().getParameter().connect (getTapDelay<C, T>());

        feedback.connection.template connect<C * 4 + T> (getTapReceive<C, T>());
        // The send is at slot 3 in both loop types, as the right loop's gain comes after it. That
        // also keeps the -3 dB level out of the feedback path on both sides. With the receive
        // ahead of the send, a chunk picks up what the chunk before it sent.
        lattix::routing::connectCable (getLoop<C, T>().template get<3>(), getTapReceive<C, T>());
    }

    template <int C>
    void setUpTaps()
    {
        setUpTap<C, 0>();
        setUpTap<C, 1>();
        setUpTap<C, 2>();
        setUpTap<C, 3>();
    }

    template <int C, int T>
    void setUpTap()
    {
        // With the offset at zero a multiplier is a pure product. A base time of 150 and a spread
        // of 3 put the taps at 150, 262.5, 375 and 487.5.
        getFilterMultiplier<C, T>().template setParameter<2> (0.0);

        if constexpr (T > 0)
            getTimeMultiplier<C, T>().template setParameter<2> (0.0);

        lattix::parameter::callNodeSetter<0> (getTapDelay<C, T>(), 1000.0);    // "Limit"

        auto& f = getTapFilter<C, T>();
        f.setQ (0.5);
        f.setGain (0.0);
        f.setSmoothing (0.01);
        f.setMode (2.0);    // band-pass
        f.setEnabled (1.0);

        auto& level = getTapLevel<C, T>();
        level.setGain (-3.0);
        level.setSmoothing (20.0);
        level.setResetValue (0.0);
    }

    // The gain sits in two places: after the wrapper on the left, at slot 2 for the first tap and
    // 3 for the others, and at slot 4 inside the loop on the right. The if constexpr matters,
    // because LeftLoop has no slot 4.
    template <int C, int T>
    Gain& getTapLevel() noexcept
    {
        if constexpr (C == 0)
            return getTaps<C>().template get<T>().template get<T == 0 ? 2 : 3>();
        else
            return getLoop<C, T>().template get<4>();
    }

    template <typename M>
    static void setMinMax (M& m, double minimum, double maximum) noexcept
    {
        m.template setParameter<1> (minimum);
        m.template setParameter<2> (maximum);
        m.template setParameter<3> (1.0);
        m.template setParameter<4> (0.0);
        m.template setParameter<5> (0.0);
    }

    static void setSmoother (Smoother& s) noexcept
    {
        s.setSmoothingTime (100.0);
        s.setEnabled (1.0);
    }

    Parameters parameters;
    // Stands outside body since it handles control values and no audio; its outputs drive the two
    // mix gains.
    Xfader xfader;
    // Being the last member it is destroyed first, before the crossfader and the parameters that
    // were connected to its nodes.
    MixSplit body;
};

} // namespace MultiTapDelay_impl
