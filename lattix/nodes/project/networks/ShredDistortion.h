/*
 * Mixes a dry branch with a distorted one, four knobs steering the gains and a pair of mono amps.
 * The wet path is a gain, the two amps on their own channels, then two trimming gains; four range
 * nodes in the same chain pass control values to both amps. A normalised knob may fan out: the
 * drive has three targets, the tone gain two. The constructor joins knobs to range nodes and range
 * nodes to amps, fixes ranges and smoothing, and finally sends the defaults, which depend on all
 * of that.
 */
#pragma once

#include "lattix/core/Error.h"
#include "lattix/nodes/control/MultiParameter.h"
#include "lattix/nodes/faust/FaustEffects.h"
#include "lattix/nodes/project/containers/StaticChain.h"
#include "lattix/nodes/project/containers/StaticMulti.h"
#include "lattix/nodes/project/containers/StaticSplit.h"
#include "lattix/nodes/core/GainNode.h"
#include "lattix/nodes/project/networks/NetworkBody.h"
#include "lattix/nodes/project/parameters/StaticFaders.h"
#include "lattix/nodes/project/parameters/StaticParameters.h"
#include "lattix/nodes/project/parameters/StaticRanges.h"

namespace ShredDistortion_impl
{

// A number in a range's name is the position of the connection it serves within its knob's chain;
// the InputRange entries normalise the knob itself.
struct ShredDistortion_t_parameters
{
    // Tone frequency has the same skew in both ranges, so the second undoes the first: 1000
    // becomes about 0.5, then 900 / 4900 = 0.184, which the range node turns back into 1000. Tone
    // gain stays skewed: -6 becomes about 0.5, which gives the amps about -7.5 and the trimming
    // gain 1.5 dB.
    LATTIX_RANGE (KnbDryWet_InputRange, 0.0, 100.0)
    LATTIX_RANGE (KnbDrive_InputRange, 0.0, 100.0)
    LATTIX_RANGE_STEP (KnbDrive_2Range, -6.0, 0.0, 0.1)
    LATTIX_RANGE_SKEW (KnbToneFrequency_InputRange, 100.0, 5000.0, 0.0, 0.409034)
    LATTIX_RANGE_SKEW (KnbToneFrequency_0Range, 0.0, 1.0, 0.0, 0.409034)
    LATTIX_RANGE_SKEW (KnbToneGain_InputRange, -15.0, 0.0, 0.0, 1.35692)
    LATTIX_RANGE_STEP (KnbToneGain_1Range, 0.0, 3.0, 0.1)
};

/** A crossfade value into the gain's decibels: 1 is 0 dB, 0 is -100 dB. */
LATTIX_RANGE_SKEW (xfader_c0Range, -100.0, 0.0, 0.0, 5.42227)

/** The left amp's depth: one minus the inverted drive, on a 0.001 step. */
LATTIX_RANGE_STEP (minmaxDepth_mod_0Range, 0.0, 1.0, 0.001)

using Gain = lattix::core::gain<1>;
using Amp = lattix::faust::GritAmp<1>;

// The node keeps its own minimum and maximum, while C holds the two amp connections that share its
// output.
template <typename C>
using MinMax = lattix::control::multi_parameter<1, C, lattix::control::multilogic::minmax>;

// each drives one control of both amps: 0 "Depth", 1 "Gritz", 2 "Tone", 3 "Tone Frequency"
using MTone = MinMax<lattix::parameter::chain<lattix::ranges::Identity, lattix::parameter::plain<Amp, 2>, lattix::parameter::plain<Amp, 2>>>;
using MFreq = MinMax<lattix::parameter::chain<lattix::ranges::Identity, lattix::parameter::plain<Amp, 3>, lattix::parameter::plain<Amp, 3>>>;
using MDepth = MinMax<lattix::parameter::chain<lattix::ranges::Identity, lattix::parameter::from0To1_inv<Amp, 0, minmaxDepth_mod_0Range>,
                                               lattix::parameter::plain<Amp, 0>>>;
using MGrit = MinMax<lattix::parameter::chain<lattix::ranges::Identity, lattix::parameter::plain<Amp, 1>, lattix::parameter::plain<Amp, 1>>>;

using Xfader = lattix::control::xfader<lattix::parameter::connection_list<lattix::parameter::from0To1<Gain, 0, xfader_c0Range>,
                                                                          lattix::parameter::from0To1<Gain, 0, xfader_c0Range>>,
                                       lattix::faders::rms>;

using Amps = lattix::container::multi<lattix::parameter::empty_connection, Amp, Amp>;
using WetChain = lattix::container::chain<lattix::parameter::empty_connection, Gain, MTone, MFreq, MDepth, MGrit, Amps, Gain, Gain>;
using DryChain = lattix::container::chain<lattix::parameter::empty_connection, Gain>;
using MixSplit = lattix::container::split<lattix::parameter::empty_connection, DryChain, WetChain>;

using R = ShredDistortion_t_parameters;

using Parameters = lattix::parameter::connection_list<
    lattix::parameter::chain<R::KnbDryWet_InputRange, lattix::parameter::plain<Xfader, 0>>,
    lattix::parameter::chain<R::KnbDrive_InputRange, lattix::parameter::plain<MDepth, 0>, lattix::parameter::plain<MGrit, 0>,
                                                     lattix::parameter::from0To1<Gain, 0, R::KnbDrive_2Range>>,
    lattix::parameter::chain<R::KnbToneFrequency_InputRange, lattix::parameter::from0To1<MFreq, 0, R::KnbToneFrequency_0Range>>,
    lattix::parameter::chain<R::KnbToneGain_InputRange, lattix::parameter::plain<MTone, 0>,
                                                        lattix::parameter::from0To1_inv<Gain, 0, R::KnbToneGain_1Range>>>;

/** The grit distortion: one mono amp model per channel, their depths moving in opposite
    directions with the drive, followed by two gains that make up for the level the tone and
    the drive take, mixed with the dry signal at equal power. Monophonic, two channels.
*/
template <int NV>
class instance  : public lattix::networks::NetworkBody<instance<NV>>
{
public:
    // The amps and gains are declared for one voice whatever NV is, so another count is refused at
    // compile time.
    static_assert (NV == 1, "the grit distortion has no polyphonic form");

    static juce::Identifier getStaticId()       { return "ShredDistortion"; }
    static juce::String getDescription()        { return {}; }

    // These values index the descriptions and the connection list alike, so a new knob needs the
    // same position in all three.
    enum Index { KnbDryWet, KnbDrive, KnbToneFrequency, KnbToneGain, numParameters };

    // After the default come an optional step and skew. The skewed knobs repeat the limits and
    // skew of their input range, and a change to one side has to be made on the other.
    static constexpr std::array<lattix::networks::NetworkParameter, numParameters> descriptions
    {{
        { "KnbDryWet", 0.0, 100.0, 1.0 },
        { "KnbDrive", 0.0, 100.0, 50.0 },
        { "KnbToneFrequency", 100.0, 5000.0, 1000.0, 0.0, 0.409034 },
        { "KnbToneGain", -15.0, 0.0, -6.0, 0.0, 1.35692 },
    }};

    instance()
    {
        auto& wet = body.get<1>();
        // The base class depends on NV, so its members are found only through this->; a bare
        // getDryGain() would not compile.
        auto& dry = this->getDryGain();
        // The wet gain leads its chain, ahead of the amps, so the mix knob also changes the level
        // that drives them.
        auto& wetGain = this->getWetGain();
        auto& left = getAmp (0);
        auto& right = getAmp (1);

        parameters.get<KnbDryWet>().template connect<0> (xfader);
        // Indices are positions in WetChain: 1 tone, 2 frequency, 3 depth, 4 grit. Drive 30
        // reaches depth and grit as 0.3, and the trimming gain as -6 + 0.3 * 6 = -4.2 dB.
        parameters.get<KnbDrive>().template connect<0> (wet.template get<3>());
        parameters.get<KnbDrive>().template connect<1> (wet.template get<4>());
        // The two trimming gains share a type, so the compiler would accept them exchanged:
        // position 7 belongs to the drive, position 6 to the tone.
        parameters.get<KnbDrive>().template connect<2> (getGritCompensation());
        parameters.get<KnbToneFrequency>().template connect<0> (wet.template get<2>());
        parameters.get<KnbToneGain>().template connect<0> (wet.template get<1>());
        parameters.get<KnbToneGain>().template connect<1> (getToneCompensation());

        connectBoth (wet.template get<1>(), left, right);
        connectBoth (wet.template get<2>(), left, right);
        // The depth node's slots differ, the first one inverting. With polarity 1, drive 30 leaves
        // the node as 0.7; the left amp gets 1 - 0.7 = 0.3 and the right 0.7. At drive 50 both
        // stand at 0.5.
        connectBoth (wet.template get<3>(), left, right);
        connectBoth (wet.template get<4>(), left, right);

        xfader.getOutputs().template get<0>().connect (dry);
        xfader.getOutputs().template get<1>().connect (wetGain);

        for (auto* g : { &dry, &wetGain })
        {
            g->setSmoothing (20.0);
            g->setResetValue (0.0);
        }

        // The limits are in the amps' own units: grit follows the drive one to one, 30 giving 30,
        // while depth runs from 1 down to 0.
        setRange (wet.template get<1>(), -15.0, 0.0, 0.0);
        setRange (wet.template get<2>(), 100.0, 5000.0, 0.0);
        setRange (wet.template get<3>(), 0.0, 1.0, 1.0);
        setRange (wet.template get<4>(), 0.0, 100.0, 0.0);

        // Amp parameters 0 to 3 come from the range nodes; 4 has no knob, and unequal values here
        // would tilt the stereo balance.
        lattix::parameter::callNodeSetter<4> (left, 1.0);      // "Volume"
        lattix::parameter::callNodeSetter<4> (right, 1.0);

        for (auto* g : { &getToneCompensation(), &getGritCompensation() })
        {
            g->setSmoothing (20.0);
            g->setResetValue (0.0);
        }

        // The defaults go out once wiring, ranges and smoothing are set; earlier they would meet
        // unconnected targets.
        this->setDefaults();
    }

    // Channel 0 is the left amp; any other number gives the right one, with no range check.
    Amp& getAmp (int channel) noexcept          { return channel == 0 ? body.get<1>().template get<5>().template get<0>()
                                                                      : body.get<1>().template get<5>().template get<1>(); }
    Gain& getToneCompensation() noexcept        { return body.get<1>().template get<6>(); }
    Gain& getGritCompensation() noexcept        { return body.get<1>().template get<7>(); }

private:
    friend lattix::networks::NetworkBody<instance>;

    // The order of the amps matters for the depth node, whose two slots convert differently; for
    // the other three both slots are alike.
    template <typename M>
    static void connectBoth (M& m, Amp& left, Amp& right) noexcept
    {
        m.getParameter().template connect<0> (left);
        m.getParameter().template connect<1> (right);
    }

    // A template because the four range nodes are distinct types, each carrying its own amp
    // connections.
    template <typename M>
    static void setRange (M& m, double minimum, double maximum, double polarity) noexcept
    {
        m.template setParameter<1> (minimum);
        m.template setParameter<2> (maximum);
        m.template setParameter<3> (1.0);
        m.template setParameter<4> (0.0);
        m.template setParameter<5> (polarity);
    }

    Parameters parameters;
    Xfader xfader;
    MixSplit body;
};

} // namespace ShredDistortion_impl
