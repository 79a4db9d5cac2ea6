/*
 * Runs a chain of control nodes and a chorus once per frame. The rate is converted from Hz to a
 * period, passes the tempo node and is converted back, so free and synced rates share one path to
 * the chorus. The centre delay goes through a smoother, and the feedback through a min/max node
 * whose limits are picked by two toggles. The constructor connects the nodes, applies the fixed
 * settings and sets the defaults last.
 */
#pragma once

#include "lattix/nodes/control/MultiParameter.h"
#include "lattix/nodes/project/containers/StaticChain.h"
#include "lattix/nodes/project/containers/StaticFrame.h"
#include "lattix/nodes/project/networks/NetworkBody.h"
#include "lattix/nodes/project/parameters/StaticConverter.h"
#include "lattix/nodes/project/parameters/StaticParameters.h"

namespace Chorus_impl
{

/** Input ranges of the network parameters that snap their value. */
struct Chorus_t_parameters
{
    LATTIX_RANGE_STEP (KnbDryWet_InputRange, 0.0, 100.0, 0.1)
    LATTIX_RANGE_STEP (KnbFeedback_InputRange, 0.0, 100.0, 0.1)
    LATTIX_RANGE_STEP (KnbDepth_InputRange, 0.0, 100.0, 1.0)
};

using ChorusNode = lattix::jdsp::jchorus;
using TempoSync = lattix::control::tempo_sync<1>;
// the dynamic smoother starts as the linear ramp, and nothing here switches it
using DelaySmoother = lattix::control::smoothed_parameter_pimpl<1, lattix::smoothers::dynamic<1>, false>;

using Freq2Ms = lattix::control::static_converter<lattix::parameter::plain<TempoSync, 3>, lattix::conversion_logic::freq2ms>;
using Ms2Freq = lattix::control::static_converter<lattix::parameter::plain<ChorusNode, 3>, lattix::conversion_logic::ms2freq>;
using SyncMod = lattix::wrap::mod<lattix::parameter::plain<Ms2Freq, 0>, TempoSync>;
using DelayMod = lattix::wrap::mod<lattix::parameter::plain<ChorusNode, 0>, DelaySmoother>;
using Feedback = lattix::control::multi_parameter<1, lattix::parameter::plain<ChorusNode, 2>, lattix::control::multilogic::minmax>;
using ToggleMin = lattix::control::input_toggle<1, lattix::parameter::plain<Feedback, 1>>;
using ToggleMax = lattix::control::input_toggle<1, lattix::parameter::plain<Feedback, 2>>;

using FrameChain = lattix::container::chain<lattix::parameter::empty_connection,
                                            Freq2Ms, SyncMod, Ms2Freq, DelayMod, ToggleMin, ToggleMax, Feedback, ChorusNode>;

using C = Chorus_t_parameters;

using Parameters = lattix::parameter::connection_list<
    lattix::parameter::chain<C::KnbDryWet_InputRange, lattix::parameter::plain<ChorusNode, 4>>,
    lattix::parameter::plain<Freq2Ms, 0>,
    lattix::parameter::plain<TempoSync, 0>,
    lattix::parameter::plain<TempoSync, 2>,
    lattix::parameter::chain<C::KnbFeedback_InputRange, lattix::parameter::plain<Feedback, 0>>,
    lattix::parameter::chain<C::KnbDepth_InputRange, lattix::parameter::plain<ChorusNode, 1>>,
    lattix::parameter::plain<DelaySmoother, 0>,
    lattix::parameter::chain<lattix::ranges::Identity, lattix::parameter::plain<ToggleMin, 0>,
                                                       lattix::parameter::plain<ToggleMax, 0>,
                                                       lattix::parameter::plain<Feedback, 5>>>;

/** The stereo chorus: JUCE's chorus, run frame by frame, with a tempo-syncable rate, a centre
    delay that glides over 100 ms and a feedback of up to 0.99 whose sign "BtnInverse" flips.
    The chorus's own mix is the dry/wet balance. Monophonic, two channels.
*/
template <int NV>
class instance  : public lattix::networks::NetworkBody<instance<NV>, lattix::networks::Events::handedOn>
{
public:
    static_assert (NV == 1, "the chorus has no polyphonic form");

    static juce::Identifier getStaticId()       { return "Chorus"; }
    static juce::String getDescription()        { return {}; }

    /** Parameter indices. */
    enum Index { KnbDryWet, KnbRate, KnbTempo, BtnSync, KnbFeedback, KnbDepth, KnbDelay, BtnInverse, numParameters };

    // rate in Hz, tempo index, switch, centre delay in ms: ranges of our own choosing
    static constexpr std::array<lattix::networks::NetworkParameter, numParameters> descriptions
    {{
        { "KnbDryWet", 0.0, 100.0, 50.0, 0.1 },
        { "KnbRate", 0.0, 10.0, 0.5, 0.01 },
        { "KnbTempo", 0.0, 18.0, 0.0, 1.0 },
        { "BtnSync", 0.0, 1.0, 0.0, 1.0 },
        { "KnbFeedback", 0.0, 100.0, 50.0, 0.1 },
        { "KnbDepth", 0.0, 100.0, 50.0, 1.0 },
        { "KnbDelay", 0.0, 100.0, 30.0, 0.1 },
        { "BtnInverse", 0.0, 1.0, 0.0, 0.0 },
    }};

    instance()
    {
        // The indices follow the order in FrameChain. There each control node stands ahead of the
        // node it feeds and the chorus comes last, so a value that changes in a frame can reach
        // the chorus before it renders that frame. Moving a node in the alias means changing its
        // index here and in the accessors.
        auto& f = getFrameChain();
        auto& freq2ms = f.template get<0>();
        auto& sync = f.template get<1>();
        auto& ms2freq = f.template get<2>();
        auto& delay = f.template get<3>();
        auto& toggleMin = f.template get<4>();
        auto& toggleMax = f.template get<5>();
        auto& feedback = f.template get<6>();
        auto& chorus = getChorus();

        // wiring
        parameters.template get<KnbDryWet>().template connect<0> (chorus);
        // The tempo node takes its free-running value as a period, so the knob goes through the
        // converter first: 0.5 Hz is sent as 2000 ms.
        parameters.template get<KnbRate>().connect (freq2ms);
        parameters.template get<KnbTempo>().connect (sync.node);
        parameters.template get<BtnSync>().connect (sync.node);
        // The input range brings the knob's 0..100 to 0..1, which the min/max node then spreads
        // between its two limits.
        parameters.template get<KnbFeedback>().template connect<0> (feedback);
        parameters.template get<KnbDepth>().template connect<0> (chorus);
        parameters.template get<KnbDelay>().connect (delay.node);
        // One button has three targets that belong together: the lower limit, the upper limit and
        // parameter 5 of the feedback node. Changing the limits alone would put knob position 0 at
        // -0.99 instead of at no feedback, so the direction has to turn with them.
        parameters.template get<BtnInverse>().template connect<0> (toggleMin);
        parameters.template get<BtnInverse>().template connect<1> (toggleMax);
        parameters.template get<BtnInverse>().template connect<2> (feedback);

        freq2ms.getParameter().connect (sync.node);
        sync.connection.connect (ms2freq);
        // Second half of the rate path: the period leaves the tempo node and becomes a frequency
        // again, so 2000 ms returns as 0.5 Hz.
        ms2freq.getParameter().connect (chorus);
        // The chorus gets its delay from the smoother and not from the knob. A step from 30 to 60
        // ms is spread over 100 ms and stands at 45 ms halfway through.
        delay.connection.connect (chorus);
        toggleMin.getParameter().connect (feedback);
        toggleMax.getParameter().connect (feedback);
        feedback.getParameter().connect (chorus);

        // fixed settings; a period of 0 is never sent as a change, so the LFO starts where it leads: still
        chorus.setRate (0.0);
        // The tempo value is used as it is: 500 ms gives a rate of 2 Hz.
        sync.node.setMultiplier (1.0);
        delay.node.setSmoothingTime (100.0);
        delay.node.setEnabled (1.0);
        // With the button off the limits are 0 and 0.99, with it on they are -0.99 and 0. Knob
        // position 50 therefore gives a feedback of 0.495 or -0.495. The magnitude stays below 1,
        // so the repeats in the feedback loop die away.
        toggleMin.setValue1 (0.0);
        toggleMin.setValue2 (-0.99);
        toggleMax.setValue1 (0.99);
        toggleMax.setValue2 (0.0);
        // Nothing in the wiring leads to parameters 3 and 4, so the values given here stay in
        // force.
        feedback.template setParameter<3> (1.0);
        feedback.template setParameter<4> (0.0);

        // Has to follow the wiring and the fixed settings, so that the default values meet
        // connected nodes and toggles that already hold both of their values.
        this->setDefaults();
    }

    ChorusNode& getChorus() noexcept            { return getFrameChain().template get<7>(); }
    TempoSync& getTempoSync() noexcept          { return getFrameChain().template get<1>().node; }
    DelaySmoother& getDelaySmoother() noexcept  { return getFrameChain().template get<3>().node; }

private:
    // obj is the chain inside the frame wrapper; the constructor and the accessors reach the nodes
    // through it.
    FrameChain& getFrameChain() noexcept        { return body.obj; }

    // Gives the base class access to the private body and parameters.
    friend lattix::networks::NetworkBody<instance, lattix::networks::Events::handedOn>;

    // Kept in the order of Index, whose values select the entries. The last entry fans out to
    // three targets, and connect's template argument picks one of them.
    Parameters parameters;
    lattix::wrap::frame_x<FrameChain> body;
};

} // namespace Chorus_impl
