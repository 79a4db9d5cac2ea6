/*
 * Feeds one input to two branches of panner and delay whose delay times an LFO can move at every
 * frame, and sums them with a dry gain. The LFO is audio-like until its peak is read: two
 * oscillators are weighted and added, scaled by the amount, and the peak value goes to the sweep
 * crossfade, which writes both delay times. The LFO comes first in the delay chain, so the
 * branches already use the new times for the same frame. Knob values take other routes, through
 * crossfades, the rate converters and the spread ramp, all connected in the constructor before a
 * value is sent.
 */
#pragma once

#include "lattix/nodes/control/MultiParameter.h"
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

namespace Vibrato_impl
{

/** Input ranges of the network parameters. */
struct Vibrato_t_parameters
{
    // These ranges bring a knob to 0..1 and repeat the limits in descriptions, so both must be
    // changed together. KnbAmount at 25, for example, becomes 0.25 before it is turned into
    // decibels. Rate, tempo and sync go on unscaled and need no range here.
    LATTIX_RANGE_STEP (KnbDryWet_InputRange, 0.0, 100.0, 0.1)
    LATTIX_RANGE_STEP (KnbAmount_InputRange, 0.0, 100.0, 0.1)
    LATTIX_RANGE_STEP (KnbWaveshape_InputRange, 0.0, 100.0, 0.1)
    LATTIX_RANGE (KnbSpread_InputRange, 0.0, 100.0)
};

/** A crossfade (or depth) value into a gain's decibels: 1 is 0 dB, 0 is -100 dB. */
LATTIX_RANGE_SKEW (xfader_c0Range, -100.0, 0.0, 0.0, 5.42227)
LATTIX_RANGE_SKEW (xfader1_c0Range, -100.0, 0.0, 0.0, 5.42227)

/** The sweep's crossfade value into a delay time in ms. */
LATTIX_RANGE (delay_c0Range, 0.0, 40.0)

using Gain = lattix::core::gain<1>;
using Oscillator = lattix::networks::network_oscillator;
using TempoSync = lattix::control::tempo_sync<1>;
using Panner = lattix::jdsp::jpanner<1>;
using Delay = lattix::jdsp::jdelay<1>;
using Smoother = lattix::control::smoothed_parameter_pimpl<1, lattix::smoothers::dynamic<1>, false>;
using Sig2Mod = lattix::math::OpNode<lattix::math::Operations::sig2mod, 1>;

// Maps a 0..1 value into a range set at run time. The spread uses it twice: once to take in the
// knob, once to mirror the ramped value for the first panner.
template <typename C>
using MinMax = lattix::control::multi_parameter<1, C, lattix::control::multilogic::minmax>;

using Xfader = lattix::control::xfader<lattix::parameter::connection_list<lattix::parameter::from0To1<Gain, 0, xfader_c0Range>,
                                                                          lattix::parameter::from0To1<Gain, 0, xfader_c0Range>>,
                                       lattix::faders::rms>;
using ShapeXfader = lattix::control::xfader<lattix::parameter::connection_list<lattix::parameter::from0To1<Gain, 0, xfader1_c0Range>,
                                                                               lattix::parameter::from0To1<Gain, 0, xfader1_c0Range>>,
                                            lattix::faders::rms>;
using SweepXfader = lattix::control::xfader<lattix::parameter::connection_list<lattix::parameter::from0To1<Delay, 1, delay_c0Range>,
                                                                               lattix::parameter::from0To1<Delay, 1, delay_c0Range>>,
                                            lattix::faders::cosine_half>;

using Ms2Freq = lattix::control::static_converter<lattix::parameter::chain<lattix::ranges::Identity, lattix::parameter::plain<Oscillator, 1>,
                                                                                                    lattix::parameter::plain<Oscillator, 1>>,
                                                  lattix::conversion_logic::ms2freq>;
using Freq2Ms = lattix::control::static_converter<lattix::parameter::plain<TempoSync, 3>, lattix::conversion_logic::freq2ms>;
using SyncMod = lattix::wrap::mod<lattix::parameter::plain<Ms2Freq, 0>, TempoSync>;

using OscillatorChain = lattix::container::chain<lattix::parameter::empty_connection, Oscillator, Gain>;
using OscillatorSplit = lattix::container::split<lattix::parameter::empty_connection, OscillatorChain, OscillatorChain>;
using PeakMod = lattix::wrap::mod<lattix::parameter::plain<SweepXfader, 0>, lattix::core::peak>;
using LfoChain = lattix::container::chain<lattix::parameter::empty_connection, OscillatorSplit, Sig2Mod, Gain, PeakMod>;

using PanInverter = MinMax<lattix::parameter::plain<Panner, 0>>;
using SpreadMod = lattix::wrap::mod<lattix::parameter::chain<lattix::ranges::Identity, lattix::parameter::plain<PanInverter, 0>,
                                                                                       lattix::parameter::plain<Panner, 0>>,
                                    Smoother>;
using SpreadInput = MinMax<lattix::parameter::plain<Smoother, 0>>;

using Branch = lattix::container::chain<lattix::parameter::empty_connection, Panner, Delay>;
using BranchSplit = lattix::container::split<lattix::parameter::empty_connection, Branch, Branch>;

using DelayChain = lattix::container::chain<lattix::parameter::empty_connection,
                                            lattix::wrap::control_rate<LfoChain>, SpreadInput, SpreadMod, PanInverter, BranchSplit>;

using WetChain = lattix::container::chain<lattix::parameter::empty_connection, Gain, Freq2Ms, SyncMod, Ms2Freq, lattix::wrap::frame_x<DelayChain>>;
using DryChain = lattix::container::chain<lattix::parameter::empty_connection, Gain>;
using MixSplit = lattix::container::split<lattix::parameter::empty_connection, DryChain, WetChain>;

using V = Vibrato_t_parameters;

using Parameters = lattix::parameter::connection_list<
    lattix::parameter::chain<V::KnbDryWet_InputRange, lattix::parameter::plain<Xfader, 0>>,
    lattix::parameter::plain<Freq2Ms, 0>,
    lattix::parameter::plain<TempoSync, 0>,
    lattix::parameter::plain<TempoSync, 2>,
    lattix::parameter::chain<V::KnbAmount_InputRange, lattix::parameter::from0To1<Gain, 0, xfader_c0Range>>,
    lattix::parameter::chain<V::KnbWaveshape_InputRange, lattix::parameter::plain<ShapeXfader, 0>>,
    lattix::parameter::chain<V::KnbSpread_InputRange, lattix::parameter::plain<SpreadInput, 0>>>;

/** The vibrato: two delay taps swept in opposite directions within 0..40 ms by one LFO (two
    sines blended by "KnbWaveshape", scaled by "KnbAmount", tempo-syncable), panned apart by
    "KnbSpread" and mixed with the dry signal at equal power. The delay section runs frame by
    frame. Monophonic, two channels.
*/
template <int NV>
class instance  : public lattix::networks::NetworkBody<instance<NV>, lattix::networks::Events::handedOn>
{
public:
    // The nodes are fixed to one voice, so a second voice would have no delay lines or LFO state
    // of its own.
    static_assert (NV == 1, "the vibrato has no polyphonic form");

    static juce::Identifier getStaticId()       { return "Vibrato"; }
    static juce::String getDescription()        { return {}; }

    /** Parameter indices. */
    enum Index { KnbDryWet, KnbRate, KnbTempo, BtnSync, KnbAmount, KnbWaveshape, KnbSpread, numParameters };

    // rate in Hz, tempo index and switch: ranges of our own choosing
    static constexpr std::array<lattix::networks::NetworkParameter, numParameters> descriptions
    {{
        { "KnbDryWet", 0.0, 100.0, 100.0, 0.1 },
        { "KnbRate", 0.0, 10.0, 2.0, 0.01 },
        { "KnbTempo", 0.0, 18.0, 5.0, 1.0 },
        { "BtnSync", 0.0, 1.0, 0.0, 1.0 },
        { "KnbAmount", 0.0, 100.0, 25.0, 0.1 },
        { "KnbWaveshape", 0.0, 100.0, 0.0, 0.1 },
        { "KnbSpread", 0.0, 100.0, 50.0, 0.0 },
    }};

    // Wiring, fixed settings and defaults follow in this order, because settings such as the
    // sweep's start value already travel through the connections.
    instance()
    {
        auto& dry = this->getDryGain();
        // The numbers are positions in the chain aliases. In DelayChain 0 is the LFO, 1 to 3
        // handle the spread and 4 holds the branches, so a node added in front of one of these
        // shifts the indices here and in the getters below.
        auto& wet = body.template get<1>();
        auto& wetGain = this->getWetGain();
        auto& freq2ms = wet.template get<1>();
        auto& sync = wet.template get<2>();
        auto& ms2freq = wet.template get<3>();
        auto& delays = getDelayChain();
        auto& lfo = delays.template get<0>().obj;
        auto& oscA = getOscillator (0);
        auto& oscB = getOscillator (1);
        auto& gainA = getShapeGain (0);
        auto& gainB = getShapeGain (1);
        auto& depth = getDepthGain();
        auto& peak = lfo.template get<3>();
        auto& spreadInput = delays.template get<1>();
        auto& spread = delays.template get<2>();
        auto& inverter = delays.template get<3>();
        auto& panP = getPanner (0);
        auto& panQ = getPanner (1);

        // wiring
        parameters.template get<KnbDryWet>().template connect<0> (xfader);
        // The default of 2 Hz becomes a period of 500 ms in the tempo node and 2 Hz again at both
        // oscillators. With BtnSync on, the period comes from the KnbTempo index instead.
        parameters.template get<KnbRate>().connect (freq2ms);
        parameters.template get<KnbTempo>().connect (sync.node);
        parameters.template get<BtnSync>().connect (sync.node);
        // The amount acts on a gain behind sig2mod, so lowering it pulls the sweep towards 0
        // instead of narrowing it around its middle. The taps then stay near the place they have
        // at a sweep value of 0.
        parameters.template get<KnbAmount>().template connect<0> (depth);
        parameters.template get<KnbWaveshape>().template connect<0> (shapeXfader);
        parameters.template get<KnbSpread>().template connect<0> (spreadInput);

        // The wet gain is the first node of the wet chain, so it fades what enters the delays.
        // Sound already inside them still plays out after the mix has been turned to dry.
        xfader.getOutputs().template get<0>().connect (dry);
        xfader.getOutputs().template get<1>().connect (wetGain);
        shapeXfader.getOutputs().template get<0>().connect (gainA);
        shapeXfader.getOutputs().template get<1>().connect (gainB);
        freq2ms.getParameter().connect (sync.node);
        sync.connection.connect (ms2freq);
        ms2freq.getParameter().template connect<0> (oscA);
        // Both oscillators get the same frequency, and with equal ratio and phase they form one
        // LFO whose shape depends only on the balance of their gains.
        ms2freq.getParameter().template connect<1> (oscB);
        // This closes the path from audio to control: each change of the peak goes through the
        // crossfade into delay parameter 1 of both branches.
        peak.connection.connect (sweep);
        sweep.getOutputs().template get<0>().connect (getDelay (0));
        sweep.getOutputs().template get<1>().connect (getDelay (1));
        spreadInput.getParameter().connect (spread.node);
        // One ramp serves both panners, the second directly and the first through the inverter, so
        // the two stay mirrored while the spread is still moving.
        spread.connection.template connect<0> (inverter);
        spread.connection.template connect<1> (panQ);
        inverter.getParameter().connect (panP);

        // fixed settings
        for (auto* g : { &dry, &wetGain })
        {
            g->setSmoothing (20.0);
            g->setGain (0.0);
        }

        sync.node.setMultiplier (1.0);

        for (auto* o : { &oscA, &oscB })
        {
            // a period of 0 is never sent as a change, so the LFO starts where it leads: still
            o->setFrequency (0.0);
            // Mode and gain have no knob in this network, so they are fixed here, unlike the
            // shape, which is set by the gains behind the oscillators.
            o->setMode (0.0);
            o->setFreqRatio (1.0);
            o->setGate (1.0);
            o->setPhase (0.0);
            o->setGain (1.0);
        }

        for (auto* g : { &gainA, &gainB })
        {
            // KnbWaveshape sends its two gains with the defaults. This longer smoothing then
            // softens later changes of the blend.
            g->setSmoothing (100.0);
            g->setGain (0.0);
        }

        depth.setSmoothing (59.7);
        depth.setGain (0.0);

        // Passes the normalised knob on unchanged as 0..1, which the ramp then smooths.
        setRange (spreadInput, 0.0, 1.0, 0.0);
        spread.node.setSmoothingTime (100.0);
        spread.node.setEnabled (1.0);
        // Polarity 1 turns the value over before mapping: a spread of 0.5 reaches the first panner
        // as -0.5 while the second gets 0.5. At 0 both are centred, and at 1 they stand at -1 and
        // 1.
        setRange (inverter, -1.0, 0.0, 1.0);

        for (int i = 0; i < 2; ++i)
        {
            getPanner (i).setRule (1.0);
            // The limit must stay above the longest time the sweep can ask for, which is the 40 ms
            // at the top of delay_c0Range.
            getDelay (i).setLimit (1000.0);
        }

        // the sweep's modulation starts out as 0 and sends only changes: place the taps there
        sweep.setValue (0.0);

        // Stays last, since the knob defaults replace start values set above, such as the 0 dB of
        // the mix, shape and depth gains.
        this->setDefaults();
    }

    // Position 2 of the LFO chain, between sig2mod and the peak.
    Gain& getDepthGain() noexcept               { return getLfoChain().template get<2>(); }
    Oscillator& getOscillator (int i) noexcept  { return getOscillatorChain (i).template get<0>(); }
    Gain& getShapeGain (int i) noexcept         { return getOscillatorChain (i).template get<1>(); }
    // Index 0 is the panner behind the inverter and any other index the one fed directly by the
    // ramp; no range check is made.
    Panner& getPanner (int i) noexcept          { return getBranch (i).template get<0>(); }
    Delay& getDelay (int i) noexcept            { return getBranch (i).template get<1>(); }
    TempoSync& getTempoSync() noexcept          { return body.template get<1>().template get<2>().node; }

private:
    // A template because SpreadInput and PanInverter are different types with the same parameter
    // numbers. It takes no step, unlike a range for whole modes would: parameter 4 is set to 0,
    // which leaves the spread continuous.
    template <typename M>
    static void setRange (M& m, double minimum, double maximum, double polarity) noexcept
    {
        m.template setParameter<1> (minimum);
        m.template setParameter<2> (maximum);
        m.template setParameter<3> (1.0);
        m.template setParameter<4> (0.0);
        m.template setParameter<5> (polarity);
    }

    // The delay chain is wrapped to run in frames and the LFO chain inside it to run at control
    // rate, so obj leads through each wrapper.
    DelayChain& getDelayChain() noexcept        { return body.template get<1>().template get<4>().obj; }
    LfoChain& getLfoChain() noexcept            { return getDelayChain().template get<0>().obj; }

    OscillatorChain& getOscillatorChain (int i) noexcept
    {
        auto& s = getLfoChain().template get<0>();
        return i == 0 ? s.template get<0>() : s.template get<1>();
    }

    Branch& getBranch (int i) noexcept
    {
        auto& s = getDelayChain().template get<4>();
        return i == 0 ? s.template get<0>() : s.template get<1>();
    }

    /** Oscillator B's display is sent first. */
    std::array<Oscillator*, 2> getDisplaySlots() noexcept   { return { &getOscillator (1), &getOscillator (0) }; }

    // The base class needs this to call the private getDisplaySlots and to reach the members
    // below.
    friend lattix::networks::NetworkBody<instance, lattix::networks::Events::handedOn>;

    // Indexed by the enum, so its order must follow Index and descriptions.
    Parameters parameters;
    Xfader xfader;
    ShapeXfader shapeXfader;
    // Stands outside body but is driven from within it: the peak sends to it during processing,
    // and it writes straight back into the two delays.
    SweepXfader sweep;
    MixSplit body;
};

} // namespace Vibrato_impl
