/*
 * Sends the sound through a dry gain and, side by side, through a wet chain whose control nodes
 * stand ahead of the audio nodes they set, and sums the two. Values travel along typed
 * connections: a knob reaches a crossfade, a range node, the tempo node or the oscillators, and
 * the first three send on to gains, oscillators and panners. The type of a connection holds the
 * target's parameter number, while the constructor supplies the object. The constructor wires
 * first, then fixes ranges and start values, and sends the defaults last. While audio runs, a peak
 * behind each oscillator keeps writing to the gain of its channel.
 */
#pragma once

#include "lattix/nodes/control/MultiParameter.h"
#include "lattix/nodes/core/PeakNode.h"
#include "lattix/nodes/project/containers/StaticChain.h"
#include "lattix/nodes/project/containers/StaticFrame.h"
#include "lattix/nodes/project/containers/StaticMulti.h"
#include "lattix/nodes/project/containers/StaticSplit.h"
#include "lattix/nodes/project/containers/StaticWrappers.h"
#include "lattix/nodes/project/members/NetworkOscillator.h"
#include "lattix/nodes/core/GainNode.h"
#include "lattix/nodes/project/networks/NetworkBody.h"
#include "lattix/nodes/project/parameters/StaticConverter.h"
#include "lattix/nodes/project/parameters/StaticFaders.h"
#include "lattix/nodes/project/parameters/StaticParameters.h"

namespace Tremolo_impl
{

/** Input ranges of the network parameters. */
struct Tremolo_t_parameters
{
    // These ranges bring a knob value to 0..1 before it is sent on, and they repeat the limits in
    // descriptions, so the two must change together: if KnbDepth were cut to 0..50 there alone,
    // the end of the knob would reach only 0.5. KnbRate, KnbTempo and BtnSync have no entry
    // because their values go to their targets unscaled.
    LATTIX_RANGE_STEP (KnbDryWet_InputRange, 0.0, 100.0, 0.1)
    LATTIX_RANGE_STEP (KnbWaveform_InputRange, 1.0, 4.0, 1.0)
    LATTIX_RANGE_STEP (KnbOffset_InputRange, 0.0, 100.0, 0.1)
    LATTIX_RANGE_STEP (KnbSpread_InputRange, 0.0, 100.0, 0.1)
    LATTIX_RANGE_STEP (KnbDepth_InputRange, 0.0, 100.0, 0.1)
};

/** A fade or an LFO value into a gain's decibels: 1 is 0 dB, 0 is -100 dB. */
LATTIX_RANGE_SKEW (xfader_c0Range, -100.0, 0.0, 0.0, 5.42227)

using Gain = lattix::core::gain<1>;
using Oscillator = lattix::networks::network_oscillator;
using TempoSync = lattix::control::tempo_sync<1>;
using Panner = lattix::jdsp::jpanner<1>;
using Smoother = lattix::control::smoothed_parameter_pimpl<1, lattix::smoothers::dynamic<1>, false>;
using Sig2Mod = lattix::math::OpNode<lattix::math::Operations::sig2mod, 1>;

// A node that maps a 0..1 value into a range set at run time: parameter 0 is the value, 1 and 2
// are the ends of the range, 4 is the step and 5 the polarity. C is the connection the result
// leaves by.
template <typename C>
using MinMax = lattix::control::multi_parameter<1, C, lattix::control::multilogic::minmax>;

using Xfader = lattix::control::xfader<lattix::parameter::connection_list<lattix::parameter::from0To1<Gain, 0, xfader_c0Range>,
                                                                          lattix::parameter::from0To1<Gain, 0, xfader_c0Range>>,
                                       lattix::faders::linear>;

using BothOscillators = lattix::parameter::chain<lattix::ranges::Identity, lattix::parameter::plain<Oscillator, 1>,
                                                                           lattix::parameter::plain<Oscillator, 1>>;
using BothModes = lattix::parameter::chain<lattix::ranges::Identity, lattix::parameter::plain<Oscillator, 0>,
                                                                     lattix::parameter::plain<Oscillator, 0>>;

using Freq2Ms = lattix::control::static_converter<lattix::parameter::plain<TempoSync, 3>, lattix::conversion_logic::freq2ms>;
using Ms2Freq = lattix::control::static_converter<BothOscillators, lattix::conversion_logic::ms2freq>;
using SyncMod = lattix::wrap::mod<lattix::parameter::plain<Ms2Freq, 0>, TempoSync>;
using WaveformNode = MinMax<BothModes>;

using PeakMod = lattix::wrap::mod<lattix::parameter::from0To1<Gain, 0, xfader_c0Range>, lattix::core::peak>;
using PhaseMod = lattix::wrap::mod<lattix::parameter::plain<Oscillator, 4>, Smoother>;
using PhaseNode = MinMax<lattix::parameter::plain<Smoother, 0>>;

using LfoLeft = lattix::container::chain<lattix::parameter::empty_connection, Oscillator, Sig2Mod, PeakMod>;
using LfoRight = lattix::container::chain<lattix::parameter::empty_connection, PhaseNode, PhaseMod, Oscillator, Sig2Mod, PeakMod>;
using LfoSplit = lattix::container::split<lattix::parameter::empty_connection, lattix::wrap::control_rate<LfoLeft>,
                                          lattix::wrap::control_rate<LfoRight>>;

using ChannelChain = lattix::container::chain<lattix::parameter::empty_connection, Gain>;
using ChannelGains = lattix::container::multi<lattix::parameter::empty_connection, ChannelChain, ChannelChain>;

using PanNode = MinMax<lattix::parameter::plain<Panner, 0>>;
using PanSplit = lattix::container::split<lattix::parameter::empty_connection, Panner, Panner>;
using PanChain = lattix::container::chain<lattix::parameter::empty_connection, PanNode, PanNode, PanSplit>;

using WetChain = lattix::container::chain<lattix::parameter::empty_connection, Gain, Freq2Ms, SyncMod, Ms2Freq, WaveformNode,
                                          LfoSplit, ChannelGains, lattix::wrap::frame_x<PanChain>>;
using DryChain = lattix::container::chain<lattix::parameter::empty_connection, Gain>;
using MixSplit = lattix::container::split<lattix::parameter::empty_connection, DryChain, WetChain>;

using T = Tremolo_t_parameters;

using Parameters = lattix::parameter::connection_list<
    lattix::parameter::chain<T::KnbDryWet_InputRange, lattix::parameter::plain<Xfader, 0>>,
    lattix::parameter::plain<Freq2Ms, 0>,
    lattix::parameter::plain<TempoSync, 0>,
    lattix::parameter::plain<TempoSync, 2>,
    lattix::parameter::chain<T::KnbWaveform_InputRange, lattix::parameter::plain<WaveformNode, 0>>,
    lattix::parameter::chain<T::KnbOffset_InputRange, lattix::parameter::plain<PhaseNode, 0>>,
    lattix::parameter::chain<T::KnbSpread_InputRange, lattix::parameter::plain<PanNode, 0>>,
    lattix::parameter::chain<T::KnbDepth_InputRange, lattix::parameter::plain<Oscillator, 5>, lattix::parameter::plain<Oscillator, 5>>>;

/** The tremolo: two LFOs of a chosen waveform, the right one up to half a cycle behind, drive
    the gain of the left and the right channel; two balanced panners (one centred, one set by
    "KnbSpread") are summed, and a linear crossfade mixes the result with the dry signal. The
    LFOs run at a control rate: in blocks once per block on an eighth of it, in frames once per
    frame, so the sweep depends on the block size. Monophonic, two channels.
*/
template <int NV>
class instance  : public lattix::networks::NetworkBody<instance<NV>, lattix::networks::Events::handedOn>
{
public:
    // The node aliases above are fixed to one voice, so a larger NV would not give each voice its
    // own oscillators and gains.
    static_assert (NV == 1, "the tremolo has no polyphonic form");

    static juce::Identifier getStaticId()       { return "Tremolo"; }
    static juce::String getDescription()        { return {}; }

    /** Parameter indices. */
    enum Index { KnbDryWet, KnbRate, KnbTempo, BtnSync, KnbWaveform, KnbOffset, KnbSpread, KnbDepth, numParameters };

    // rate in Hz, tempo index and switch: ranges of our own choosing
    static constexpr std::array<lattix::networks::NetworkParameter, numParameters> descriptions
    {{
        { "KnbDryWet", 0.0, 100.0, 50.0, 0.1 },
        { "KnbRate", 0.0, 20.0, 1.0, 0.01 },
        { "KnbTempo", 0.0, 18.0, 5.0, 1.0 },
        { "BtnSync", 0.0, 1.0, 0.0, 1.0 },
        { "KnbWaveform", 1.0, 4.0, 1.0, 1.0 },
        { "KnbOffset", 0.0, 100.0, 0.0, 0.1 },
        { "KnbSpread", 0.0, 100.0, 50.0, 0.1 },
        { "KnbDepth", 0.0, 100.0, 50.0, 0.1 },
    }};

    // The members are all constructed before this body runs, so the connections may refer to
    // xfader and body although parameters is declared ahead of them.
    instance()
    {
        // The numbers below are positions in the chain aliases: in WetChain 0 is the gain, 1 to 3
        // convert the rate, 4 is the waveform, 5 the LFOs, 6 the channel gains and 7 the panning.
        // A node inserted into a chain shifts the positions behind it. Some neighbours have the
        // same type, so a wrong index can still compile.
        auto& wet = body.template get<1>();
        auto& freq2ms = wet.template get<1>();
        auto& sync = wet.template get<2>();
        auto& ms2freq = wet.template get<3>();
        auto& waveform = wet.template get<4>();
        auto& left = getLfoLeft();
        auto& right = getLfoRight();
        auto& phaseNode = right.template get<0>();
        auto& phase = right.template get<1>();
        auto& oscL = getOscillator (0);
        auto& oscR = getOscillator (1);
        auto& pans = getPanChain();
        auto& fixedPan = pans.template get<0>();
        auto& panControl = pans.template get<1>();

        // wiring
        parameters.template get<KnbDryWet>().template connect<0> (xfader);
        // The rate goes in as Hz, is turned into a period for the tempo node and comes back as Hz
        // for both oscillators: 4 Hz becomes 250 ms and then 4 Hz again. The detour lets the tempo
        // node choose between this period and the one of the tempo index, whichever BtnSync
        // selects.
        parameters.template get<KnbRate>().connect (freq2ms);
        // A mod wrapper has two ends: values go into its node, and the result leaves by its
        // connection, which is wired separately below.
        parameters.template get<KnbTempo>().connect (sync.node);
        parameters.template get<BtnSync>().connect (sync.node);
        parameters.template get<KnbWaveform>().template connect<0> (waveform);
        parameters.template get<KnbOffset>().template connect<0> (phaseNode);
        parameters.template get<KnbSpread>().template connect<0> (panControl);
        parameters.template get<KnbDepth>().template connect<0> (oscL);
        parameters.template get<KnbDepth>().template connect<1> (oscR);

        // The gains come from the base class, which depends on NV, so the compiler finds them only
        // through this. Output 0 falls as output 1 rises: KnbDryWet at 25 gives 0.75 for the dry
        // gain and 0.25 for the wet one, before the range turns both into decibels.
        xfader.getOutputs().template get<0>().connect (this->getDryGain());
        xfader.getOutputs().template get<1>().connect (this->getWetGain());
        freq2ms.getParameter().connect (sync.node);
        sync.connection.connect (ms2freq);
        ms2freq.getParameter().template connect<0> (oscL);
        ms2freq.getParameter().template connect<1> (oscR);
        waveform.getParameter().template connect<0> (oscL);
        waveform.getParameter().template connect<1> (oscR);
        // The peak is at position 2 on the left but at 4 on the right, where the phase node and
        // its ramp come first.
        left.template get<2>().connection.connect (getChannelGain (0));
        right.template get<4>().connection.connect (getChannelGain (1));
        phaseNode.getParameter().connect (phase.node);
        phase.connection.connect (oscR);
        fixedPan.getParameter().connect (getPanner (0));
        panControl.getParameter().connect (getPanner (1));

        // fixed settings
        for (auto* g : { &this->getDryGain(), &this->getWetGain() })
        {
            g->setSmoothing (20.0);
            g->setGain (0.0);
        }

        sync.node.setMultiplier (1.0);
        // The knob's 1..4 becomes the oscillator's mode 0..3: a KnbWaveform of 3 is normalised to
        // 2/3 and mapped to 2. The step of 1 keeps the result on whole modes.
        setRange (waveform, 0.0, 3.0, 1.0, 0.0);

        for (auto* o : { &oscL, &oscR })
        {
            // a period of 0 is never sent as a change, so the LFOs start where it leads: still
            o->setFrequency (0.0);
            // Mode and gain are left out here because KnbWaveform and KnbDepth send them to both
            // oscillators with the defaults.
            o->setFreqRatio (1.0);
            o->setGate (1.0);
            o->setPhase (0.0);
        }

        // Caps the offset at half a cycle: KnbOffset at 50 is 0.5 and leaves as 0.25. The value
        // passes through the ramp, so turning the knob slides the right LFO's phase instead of
        // making it jump.
        setRange (phaseNode, 0.0, 0.5, 0.0, 0.0);
        phase.node.setSmoothingTime (100.0);
        phase.node.setEnabled (1.0);

        // the peaks start out as 0 and send only changes: the gains start where 0 leads
        for (int i = 0; i < 2; ++i)
        {
            getChannelGain (i).setSmoothing (20.0);
            getChannelGain (i).setGain (-100.0);
        }

        // Polarity 1 turns the value over before it is mapped, so KnbSpread at 0 leaves panner 1
        // in the centre, 50 puts it at -0.5 and 100 at -1.
        setRange (panControl, -1.0, 0.0, 0.0, 1.0);
        // No knob is wired to this node, so the 0 set here holds panner 0 in the centre.
        fixedPan.template setParameter<0> (0.0);
        setRange (fixedPan, 0.0, 1.0, 0.0, 0.0);

        for (int i = 0; i < 2; ++i)
            getPanner (i).setRule (1.0);

        // Has to stay last: the defaults run through the wiring and the ranges set above.
        // KnbSpread's 50, for example, arrives at panner 1 as -0.5 only because its range is
        // already in place.
        this->setDefaults();
    }

    // Index 0 is the left channel and any other value gives the right one; there is no range
    // check.
    Gain& getChannelGain (int i) noexcept
    {
        auto& m = body.template get<1>().template get<6>();
        return i == 0 ? m.template get<0>().template get<0>() : m.template get<1>().template get<0>();
    }

    // The right oscillator sits at position 2, behind the phase node and the ramp, so the ramp
    // moves the phase before the oscillator runs.
    Oscillator& getOscillator (int i) noexcept  { return i == 0 ? getLfoLeft().template get<0>() : getLfoRight().template get<2>(); }
    Panner& getPanner (int i) noexcept
    {
        auto& s = getPanChain().template get<2>();
        return i == 0 ? s.template get<0>() : s.template get<1>();
    }

    Smoother& getPhaseRamp() noexcept           { return getLfoRight().template get<1>().node; }

private:
    // A template because the waveform, phase and pan nodes are different types, each with its own
    // connection, that share the same parameter numbers.
    template <typename M>
    static void setRange (M& m, double minimum, double maximum, double step, double polarity) noexcept
    {
        m.template setParameter<1> (minimum);
        m.template setParameter<2> (maximum);
        m.template setParameter<3> (1.0);
        m.template setParameter<4> (step);
        m.template setParameter<5> (polarity);
    }

    // The LFO chains sit inside control-rate wrappers and the pan chain inside a frame wrapper, so
    // obj is needed to get from the wrapper to the chain.
    LfoLeft& getLfoLeft() noexcept              { return body.template get<1>().template get<5>().template get<0>().obj; }
    LfoRight& getLfoRight() noexcept            { return body.template get<1>().template get<5>().template get<1>().obj; }
    PanChain& getPanChain() noexcept            { return body.template get<1>().template get<7>().obj; }

    /** Oscillator R's display is sent first. */
    std::array<Oscillator*, 2> getDisplaySlots() noexcept   { return { &getOscillator (1), &getOscillator (0) }; }

    // The base class works on the derived object and needs this to reach the private members
    // below.
    friend lattix::networks::NetworkBody<instance, lattix::networks::Events::handedOn>;

    // The enum values serve as positions in this list, so Index, descriptions and the Parameters
    // alias must keep one common order.
    Parameters parameters;
    Xfader xfader;
    // Child 0 is the dry path and child 1 the wet one. The connections run between members of this
    // one object, so senders and targets share its lifetime.
    MixSplit body;
};

} // namespace Tremolo_impl
