/*
 * Runs the sound through a dry gain and, in parallel, through a wet chain in which three smoothers
 * move the saturation's parameters just before it processes. One template holds the code for
 * several effects, and its Settings argument supplies the constants in which they differ. The
 * crossfade and its two decibel converters lie outside the audio path and act when a value is
 * sent, while the smoothers are nodes of the drive chain and advance with the audio. The
 * constructor connects, then fixes the settings, then sends the defaults, and each step relies on
 * the one before.
 */
#pragma once

#include "lattix/core/Error.h"
#include "lattix/nodes/filters/FilterNodes.h"
#include "lattix/nodes/project/containers/StaticChain.h"
#include "lattix/nodes/project/containers/StaticSplit.h"
#include "lattix/nodes/core/GainNode.h"
#include "lattix/nodes/project/members/VarnoFilter.h"
#include "lattix/nodes/project/networks/NetworkBody.h"
#include "lattix/nodes/project/parameters/StaticConverter.h"
#include "lattix/nodes/project/parameters/StaticFaders.h"
#include "lattix/nodes/project/parameters/StaticParameters.h"
#include "lattix/nodes/project/parameters/StaticRanges.h"
#include "lattix/nodes/rnbo/RnboTubeTapeSaturationNode.h"

namespace VFSlot_impl
{

// Only the mix needs scaling to 0..1, for the crossfade. Drive and tone pass through Identity and
// arrive in the units of the knob.
struct VFSlot_t_parameters
{
    LATTIX_RANGE (KnbDryWet_InputRange, 0.0, 100.0)
};

using Gain = lattix::core::gain<1>;
using Presence = lattix::filters::FilterNodeBase<orvo::MultiChannelFilter<orvo::StateVariableEqSubType>, 1>;
// the dynamic smoother starts on its linear ramp, the fixed one of these networks
using Smoother = lattix::control::smoothed_parameter_pimpl<1, lattix::smoothers::dynamic<1>, false>;
using Saturation = project::RnboTubeTapeSaturation<1>;
using BandFilter = project::VarnoFilter<1>;

using GainConverter = lattix::control::static_converter<lattix::parameter::plain<Gain, 0>, lattix::conversion_logic::gain2db>;

using Xfader = lattix::control::xfader<lattix::parameter::connection_list<lattix::parameter::plain<GainConverter, 0>,
                                                                          lattix::parameter::plain<GainConverter, 0>>,
                                       lattix::faders::linear>;

// the saturation's parameters 0 "KnbDryWet", 2 "KnbDrive" and 3 "KnbBlend"
using MixSmoother = lattix::wrap::mod<lattix::parameter::plain<Saturation, 0>, Smoother>;
using DriveSmoother = lattix::wrap::mod<lattix::parameter::plain<Saturation, 2>, Smoother>;
using BlendSmoother = lattix::wrap::mod<lattix::parameter::plain<Saturation, 3>, Smoother>;

using DriveChain = lattix::container::chain<lattix::parameter::empty_connection, Presence, MixSmoother, DriveSmoother, BlendSmoother, Saturation>;
using WetChain = lattix::container::chain<lattix::parameter::empty_connection, DriveChain, BandFilter, Gain>;
using DryChain = lattix::container::chain<lattix::parameter::empty_connection, Gain>;
using MixSplit = lattix::container::split<lattix::parameter::empty_connection, DryChain, WetChain>;

using Parameters = lattix::parameter::connection_list<
    lattix::parameter::chain<VFSlot_t_parameters::KnbDryWet_InputRange, lattix::parameter::plain<Xfader, 0>>,
    lattix::parameter::chain<lattix::ranges::Identity, lattix::parameter::plain<Smoother, 0>>,
    lattix::parameter::chain<lattix::ranges::Identity, lattix::parameter::plain<BandFilter, BandFilter::Lowpass>>>;

/** The lo-fi slot effect both slot networks share: a presence peak, the tube/tape saturation
    as the drive stage and the band filter, mixed linearly with the dry signal. Settings names
    the network's id, its band filter's high-pass corner, its defaults and its knob ranges.
    Monophonic, two channels.
*/
template <typename Settings>
class network  : public lattix::networks::NetworkBody<network<Settings>>
{
public:
    // A Settings type has to provide id, highpass, defaultDrive, defaultTone, toneStart and
    // toneEnd, with defaultTone between the two tone limits, as 4500 lies within 2200..6500 for
    // the radio.
    static juce::Identifier getStaticId()       { return Settings::id; }
    static juce::String getDescription()        { return {}; }

    // These values are also positions in descriptions and in the Parameters list, so all three
    // must keep the same order.
    enum Index { KnbDryWet, KnbDrive, KnbTone, numParameters };

    static constexpr std::array<lattix::networks::NetworkParameter, numParameters> descriptions
    {{
        { "KnbDryWet", 0.0, 100.0, 0.0 },
        { "KnbDrive", 0.0, 100.0, Settings::defaultDrive },
        { "KnbTone", Settings::toneStart, Settings::toneEnd, Settings::defaultTone },
    }};

    // Nothing may be sent before the wiring is done, since a value reaches the gains and the
    // saturation only through these connections.
    network()
    {
        auto& dry = getDryGain();
        auto& wetGain = getWetGain();
        auto& drive = getDriveChain();
        auto& presence = getPresenceFilter();
        auto& saturation = getSaturation();
        auto& band = getBandFilter();

        parameters.template get<KnbDryWet>().template connect<0> (xfader);
        parameters.template get<KnbDrive>().template connect<0> (drive.template get<2>().node);
        parameters.template get<KnbTone>().template connect<0> (band);

        // The linear fade gives plain gain factors and the gains expect decibels, hence a
        // converter on each side: KnbDryWet at 25 gives 0.75 and 0.25, about -2.5 dB dry and -12
        // dB wet.
        xfader.getOutputs().template get<0>().connect (dryConverter);
        xfader.getOutputs().template get<1>().connect (wetConverter);
        dryConverter.getParameter().connect (dry);
        wetConverter.getParameter().connect (wetGain);

        // The three calls look alike but reach different parameters: the wrapper types carry the
        // numbers 0, 2 and 3, so the mix, drive and blend smoothers must keep their places in
        // DriveChain.
        drive.template get<1>().connection.connect (saturation);
        drive.template get<2>().connection.connect (saturation);
        drive.template get<3>().connection.connect (saturation);

        // fixed settings, before the defaults
        dry.setSmoothing (20.0);
        // With the default mix of 0 the dry path is at full level and the wet path is silent. The
        // reset values, 0 here and -100 for the wet gain below, match that state.
        dry.setResetValue (0.0);

        // No knob leads to the mix and the blend, so these two values stand for the life of the
        // network. They still go through smoothers and reach the saturation while audio runs.
        getMixSmoother().setValue (100.0);
        getBlendSmoother().setValue (45.0);

        // A fixed lift of 6 dB around 1800 Hz. It comes ahead of the saturation, so this region
        // drives it harder.
        presence.setFrequency (1800.0);
        presence.setQ (1.0);
        presence.setGain (6.0);
        presence.setSmoothing (0.01);
        presence.setMode (4.0);
        presence.setEnabled (1.0);

        for (auto* s : { &getMixSmoother(), &getDriveSmoother(), &getBlendSmoother() })
        {
            s->setSmoothingTime (100.0);
            s->setEnabled (1.0);
        }

        // Input and output have no smoother in front, so they are set directly on the core.
        saturation.getCore().setParameterValue (RNBO::RnboTubeTapeSaturation::KnbInput, 0.0);
        saturation.getCore().setParameterValue (RNBO::RnboTubeTapeSaturation::KnbOutput, 0.0);

        // The high-pass corner comes from Settings, and the other values here are common to all
        // slots. The low-pass is not set in this group because KnbTone sends it with the defaults.
        band.setTarget (BandFilter::Highpass, Settings::highpass);
        band.setTarget (BandFilter::Mix, 1.0);
        band.setTarget (BandFilter::Resonance, 0.707);
        band.setTarget (BandFilter::Gain, -6.0);

        wetGain.setSmoothing (20.0);
        wetGain.setResetValue (-100.0);

        // Comes last so that KnbDrive and KnbTone find their targets connected and the fixed
        // settings already made.
        this->setDefaults();
    }

    Gain& getDryGain() noexcept                 { return body.template get<0>().template get<0>(); }
    // The wet gain is the last node of the wet chain, behind the filter, so it fades the finished
    // effect and does not change how hard the saturation is driven.
    Gain& getWetGain() noexcept                 { return body.template get<1>().template get<2>(); }
    DriveChain& getDriveChain() noexcept        { return body.template get<1>().template get<0>(); }
    Presence& getPresenceFilter() noexcept      { return getDriveChain().template get<0>(); }
    Smoother& getMixSmoother() noexcept         { return getDriveChain().template get<1>().node; }
    Smoother& getDriveSmoother() noexcept       { return getDriveChain().template get<2>().node; }
    Smoother& getBlendSmoother() noexcept       { return getDriveChain().template get<3>().node; }
    Saturation& getSaturation() noexcept        { return getDriveChain().template get<4>(); }
    BandFilter& getBandFilter() noexcept        { return body.template get<1>().template get<1>(); }

private:
    // Lets the base class reach the private body and parameters of the derived network.
    friend lattix::networks::NetworkBody<network>;

    Parameters parameters;
    Xfader xfader;
    // One converter for each side of the fade, because a converter has a single output connection.
    GainConverter dryConverter, wetConverter;
    MixSplit body;
};

} // namespace VFSlot_impl
