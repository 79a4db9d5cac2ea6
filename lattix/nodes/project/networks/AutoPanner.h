/*
 * Feeds the input to a dry and a wet branch, each with its own gain, and pans the wet one with an
 * LFO. KnbTime or the tempo gives a period, which a converter turns into the oscillator's
 * frequency. In the frame chain the oscillator's output becomes a modulation signal, the peak node
 * measures it and writes it to the pan ramp, and the ramp sets the panner's position. The type
 * aliases fix the node order and the target of each connection; the constructor joins the actual
 * nodes.
 */
#pragma once

#include "lattix/nodes/core/PeakNode.h"
#include "lattix/nodes/project/containers/StaticChain.h"
#include "lattix/nodes/project/containers/StaticFrame.h"
#include "lattix/nodes/project/containers/StaticSplit.h"
#include "lattix/nodes/project/containers/StaticWrappers.h"
#include "lattix/nodes/project/members/NetworkOscillator.h"
#include "lattix/nodes/core/GainNode.h"
#include "lattix/nodes/project/networks/NetworkBody.h"
#include "lattix/nodes/project/parameters/StaticConverter.h"
#include "lattix/nodes/project/parameters/StaticFaders.h"
#include "lattix/nodes/project/parameters/StaticParameters.h"

namespace AutoPanner_impl
{

/** Input ranges of the network parameters. */
struct AutoPanner_t_parameters
{
    LATTIX_RANGE (KnbDryWet_InputRange, 0.0, 100.0)
    LATTIX_RANGE (KnbDepth_InputRange, 0.0, 100.0)
};

/** A crossfade value into the gain's decibels: 1 is 0 dB, 0 is -100 dB. */
LATTIX_RANGE_SKEW (drywet_c0Range, -100.0, 0.0, 0.0, 5.42227)

/** The pan ramp's 0..1 into the panner's -1..1. */
LATTIX_RANGE (smoothed_parameter_modRange, -1.0, 1.0)

using Gain = lattix::core::gain<1>;
using Oscillator = lattix::networks::network_oscillator;
using TempoSync = lattix::control::tempo_sync<1>;
using Panner = lattix::jdsp::jpanner<1>;
using PanRamp = lattix::control::smoothed_parameter_pimpl<1, lattix::smoothers::dynamic<1>, true>;
using Sig2Mod = lattix::math::OpNode<lattix::math::Operations::sig2mod, 1>;

/** The peak node whose value is written after every run, changed or not: each write restarts
    the pan ramp towards it, which turns the ramp's linear glide into a one-pole lag.
*/
template <typename C>
struct peak_every_run
{
    void prepare (lattix::PrepareSpecs specs)       { node.prepare (specs); }
    void reset() noexcept                           { node.reset(); }
    // The event is not passed to the node; it only causes the latest value to be written again.
    void handleOrvoEvent (orvo::OrvoEvent&) noexcept    { send(); }
    // The node runs first, so the value sent belongs to the samples just measured.
    void process (lattix::BlockData& d) noexcept    { node.process (d); send(); }
    void processStereoFrame (float& l, float& r) noexcept  { node.processStereoFrame (l, r); send(); }

    void send() noexcept
    {
        double v = 0.0;

        // The connection is called only when the node reports a value, so the initial 0 is never
        // sent by itself.
        if (node.handleModulation (v))
            connection.call (v);
    }

    lattix::core::peak node;
    // Has to be connected before the first run or event, which the network's constructor takes
    // care of.
    C connection;
};

using Xfader = lattix::control::xfader<lattix::parameter::connection_list<lattix::parameter::from0To1<Gain, 0, drywet_c0Range>,
                                                                          lattix::parameter::from0To1<Gain, 0, drywet_c0Range>>,
                                       lattix::faders::rms>;

using Ms2Freq = lattix::control::static_converter<lattix::parameter::plain<Oscillator, 1>, lattix::conversion_logic::ms2freq>;
using SyncMod = lattix::wrap::mod<lattix::parameter::plain<Ms2Freq, 0>, TempoSync>;

using LfoChain = lattix::container::chain<lattix::parameter::empty_connection, Oscillator, Sig2Mod,
                                          peak_every_run<lattix::parameter::plain<PanRamp, 0>>>;
using PanMod = lattix::wrap::mod<lattix::parameter::from0To1<Panner, 0, smoothed_parameter_modRange>, PanRamp>;
using PanChain = lattix::container::chain<lattix::parameter::empty_connection, PanMod, Panner>;
using FrameChain = lattix::container::chain<lattix::parameter::empty_connection, lattix::wrap::control_rate<LfoChain>, PanChain>;

using WetChain = lattix::container::chain<lattix::parameter::empty_connection, Gain, SyncMod, Ms2Freq, lattix::wrap::frame_x<FrameChain>>;
using DryChain = lattix::container::chain<lattix::parameter::empty_connection, Gain>;
using MixSplit = lattix::container::split<lattix::parameter::empty_connection, DryChain, WetChain>;

using A = AutoPanner_t_parameters;

using Parameters = lattix::parameter::connection_list<
    lattix::parameter::chain<A::KnbDryWet_InputRange, lattix::parameter::plain<Xfader, 0>>,
    lattix::parameter::plain<TempoSync, 3>,
    lattix::parameter::plain<TempoSync, 0>,
    lattix::parameter::plain<TempoSync, 2>,
    lattix::parameter::plain<Oscillator, 0>,
    lattix::parameter::chain<A::KnbDepth_InputRange, lattix::parameter::plain<Oscillator, 5>>>;

/** The auto-panner: one LFO of a chosen waveform (period in ms, or twice a tempo value) moves a
    linear panner between full left and full right through a 20 ms lag, mixed with the dry
    signal at equal power. The panning runs frame by frame. Monophonic, two channels.
*/
template <int NV>
class instance  : public lattix::networks::NetworkBody<instance<NV>, lattix::networks::Events::handedOn>
{
public:
    static_assert (NV == 1, "the auto-panner has no polyphonic form");

    static juce::Identifier getStaticId()       { return "AutoPanner"; }
    static juce::String getDescription()        { return {}; }

    /** Parameter indices. */
    enum Index { KnbDryWet, KnbTime, KnbTempo, BtnSync, KnbWaveform, KnbDepth, numParameters };

    // period in ms, tempo index, switch and waveform index: ranges of our own choosing
    static constexpr std::array<lattix::networks::NetworkParameter, numParameters> descriptions
    {{
        { "KnbDryWet", 0.0, 100.0, 50.0 },
        { "KnbTime", 20.0, 10000.0, 2500.0, 1.0 },
        { "KnbTempo", 0.0, 18.0, 9.0, 1.0 },
        { "BtnSync", 0.0, 1.0, 0.0, 1.0 },
        { "KnbWaveform", 0.0, 4.0, 0.0, 1.0 },
        { "KnbDepth", 0.0, 100.0, 50.0 },
    }};

    // Works in a fixed order: connect the nodes, set what no parameter controls, then apply the
    // defaults to the finished network. Nodes are fetched by their position in the chain aliases,
    // so inserting or moving a node there means changing the indices here and in the accessors.
    instance()
    {
        // The base class depends on NV, so its members are found only through this->.
        auto& dry = this->getDryGain();
        auto& wetGain = this->getWetGain();
        auto& wet = body.template get<1>();
        auto& sync = wet.template get<1>();
        auto& ms2freq = wet.template get<2>();
        auto& osc = getOscillator();
        // obj leads through the control-rate wrapper to the LFO chain, whose third node is the
        // peak.
        auto& peak = getFrameChain().template get<0>().obj.template get<2>();
        auto& pan = getFrameChain().template get<1>().template get<0>();
        auto& panner = getPanner();

        // wiring
        parameters.template get<KnbDryWet>().template connect<0> (xfader);
        // KnbTime, KnbTempo and BtnSync end at parameters 3, 0 and 2 of the same node, so the
        // choice between free and synced period is made in one place.
        parameters.template get<KnbTime>().connect (sync.node);
        parameters.template get<KnbTempo>().connect (sync.node);
        parameters.template get<BtnSync>().connect (sync.node);
        parameters.template get<KnbWaveform>().connect (osc);
        parameters.template get<KnbDepth>().template connect<0> (osc);

        // Output 0 belongs to the dry gain and output 1 to the wet gain; swapping them would
        // reverse the knob.
        xfader.getOutputs().template get<0>().connect (dry);
        xfader.getOutputs().template get<1>().connect (wetGain);
        // The period travels from the tempo node through the converter to the oscillator: 2500 ms
        // arrives as 1000 / 2500 = 0.4 Hz.
        sync.connection.connect (ms2freq);
        ms2freq.getParameter().connect (osc);
        peak.connection.connect (pan.node);
        // The connection maps the ramp's 0..1 to -1..1, so 0.5 is the centre and 0.75 is halfway
        // to the right.
        pan.connection.connect (panner);

        // fixed settings
        for (auto* g : { &dry, &wetGain })
        {
            // No sample rate is known yet, so the time is only stored and the gain below jumps
            // straight to factor 1. prepare later turns 20 ms into 20 / (1000 / 48000) = 960 steps
            // at 48 kHz. The reset value is left at factor 0, so a reset after that fades both
            // branches in from silence.
            g->setSmoothing (20.0);
            g->setGain (0.0);
        }

        // A tempo value of 500 ms becomes a period of 1000 ms, so the pan goes across and back
        // once in that time.
        sync.node.setMultiplier (2.0);

        // a period of 0 and a ramp at 0 are never sent as changes: start the members there
        osc.setFrequency (0.0);
        // Ratio, gate and phase have no knob, so the LFO runs with the values given here.
        osc.setFreqRatio (1.0);
        osc.setGate (1.0);
        osc.setPhase (0.0);

        pan.node.setSmoothingTime (20.0);
        pan.node.setEnabled (1.0);
        panner.setRule (0.0);
        // -1 is where the ramp's 0 lands in the panner's range, so both agree before the first
        // change is sent.
        panner.setPan (-1.0);

        this->setDefaults();
    }

    Oscillator& getOscillator() noexcept        { return getFrameChain().template get<0>().obj.template get<0>(); }
    PanRamp& getPanRamp() noexcept              { return getFrameChain().template get<1>().template get<0>().node; }
    Panner& getPanner() noexcept                { return getFrameChain().template get<1>().template get<1>(); }
    TempoSync& getTempoSync() noexcept          { return body.template get<1>().template get<1>().node; }

private:
    // Position 3 of the wet chain is the frame wrapper, and obj is the chain inside it. The
    // oscillator, ramp and panner accessors all start here.
    FrameChain& getFrameChain() noexcept        { return body.template get<1>().template get<3>().obj; }

    // Names the LFO as the network's single display slot, the member whose redraws can be held
    // back and sent later.
    std::array<Oscillator*, 1> getDisplaySlots() noexcept   { return { &getOscillator() }; }

    // Lets the base class reach the private members, such as the body and the display slots.
    friend lattix::networks::NetworkBody<instance, lattix::networks::Events::handedOn>;

    // Entries are fetched with Index values, so a new parameter needs the same position in Index,
    // descriptions and this list.
    Parameters parameters;
    Xfader xfader;
    MixSplit body;
};

} // namespace AutoPanner_impl
