#pragma once

#include "lattix/core/Error.h"
#include "lattix/nodes/faust/FaustEffects.h"
#include "lattix/nodes/project/containers/StaticChain.h"
#include "lattix/nodes/project/containers/StaticSplit.h"
#include "lattix/nodes/project/containers/StaticWrappers.h"
#include "lattix/nodes/core/GainNode.h"
#include "lattix/nodes/project/networks/NetworkBody.h"
#include "lattix/nodes/project/parameters/StaticFaders.h"
#include "lattix/nodes/project/parameters/StaticParameters.h"
#include "lattix/nodes/project/parameters/StaticRanges.h"

namespace ColorSaturation_impl
{

struct ColorSaturation_t_parameters
{
    LATTIX_RANGE (KnbDryWet_InputRange, 0.0, 100.0)
};

/** A crossfade value into the gain's decibels: 1 is 0 dB, 0 is -100 dB. */
LATTIX_RANGE_SKEW (xfader_c0Range, -100.0, 0.0, 0.0, 5.42227)

using Gain = lattix::core::gain<1>;

/** The colour saturation both colour networks share: a Faust saturator and the dry signal,
    mixed at equal power, all of it at four times the sample rate. Settings names the network,
    its Faust node, the control each knob drives, the knobs' ranges and their defaults; the
    four knobs pass their values straight to the saturator's controls, which clamp them.
    Monophonic, two channels, blocks only.
*/
template <typename Settings>
class network  : public lattix::networks::NetworkBody<network<Settings>>
{
public:
    using Saturator = typename Settings::Saturator;

    using Xfader = lattix::control::xfader<lattix::parameter::connection_list<lattix::parameter::from0To1<Gain, 0, xfader_c0Range>,
                                                                              lattix::parameter::from0To1<Gain, 0, xfader_c0Range>>,
                                           lattix::faders::rms>;

    using DryChain = lattix::container::chain<lattix::parameter::empty_connection, Gain>;
    using WetChain = lattix::container::chain<lattix::parameter::empty_connection, Saturator, Gain>;
    using MixSplit = lattix::container::split<lattix::parameter::empty_connection, DryChain, WetChain>;
    using Oversampled = lattix::wrap::oversample<4, MixSplit>;

    using Parameters = lattix::parameter::connection_list<
        lattix::parameter::chain<ColorSaturation_t_parameters::KnbDryWet_InputRange, lattix::parameter::plain<Xfader, 0>>,
        lattix::parameter::chain<lattix::ranges::Identity, lattix::parameter::plain<Saturator, Settings::driveControl>>,
        lattix::parameter::chain<lattix::ranges::Identity, lattix::parameter::plain<Saturator, Settings::toneControl>>,
        lattix::parameter::chain<lattix::ranges::Identity, lattix::parameter::plain<Saturator, Settings::biasControl>>,
        lattix::parameter::chain<lattix::ranges::Identity, lattix::parameter::plain<Saturator, Settings::outputControl>>>;

    static constexpr bool canBeSuspended = true;

    static juce::Identifier getStaticId()       { return Settings::id; }
    static juce::String getDescription()        { return {}; }

    enum Index { KnbDryWet, KnbDrive, KnbTone, KnbBias, KnbOutput, numParameters };

    static constexpr auto descriptions = Settings::descriptions;

    network()
    {
        auto& dry = getDryGain();
        auto& wetGain = getWetGain();
        auto& saturator = getSaturator();

        parameters.template get<KnbDryWet>().template connect<0> (xfader);
        parameters.template get<KnbDrive>().template connect<0> (saturator);
        parameters.template get<KnbTone>().template connect<0> (saturator);
        parameters.template get<KnbBias>().template connect<0> (saturator);
        parameters.template get<KnbOutput>().template connect<0> (saturator);

        xfader.getOutputs().template get<0>().connect (dry);
        xfader.getOutputs().template get<1>().connect (wetGain);

        for (auto* g : { &dry, &wetGain })
        {
            g->setSmoothing (20.0);
            g->setResetValue (0.0);
        }

        this->setDefaults();
    }

    /** Blocks only: a frame passes untouched. */
    void processStereoFrame (float&, float&) noexcept       {}

    /** Events go to the saturator. */
    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept      { getSaturator().handleOrvoEvent (e); }

    Gain& getDryGain() noexcept                 { return body.obj.template get<0>().template get<0>(); }
    Saturator& getSaturator() noexcept          { return body.obj.template get<1>().template get<0>(); }
    Gain& getWetGain() noexcept                 { return body.obj.template get<1>().template get<1>(); }
    Oversampled& getOversampler() noexcept      { return body; }

private:
    friend lattix::networks::NetworkBody<network>;

    Parameters parameters;
    Xfader xfader;
    Oversampled body;
};

} // namespace ColorSaturation_impl
