#pragma once

#include "lattix/nodes/filters/ConvolutionNode.h"
#include "lattix/nodes/project/containers/StaticChain.h"
#include "lattix/nodes/project/containers/StaticSplit.h"
#include "lattix/nodes/core/GainNode.h"
#include "lattix/nodes/project/networks/NetworkBody.h"
#include "lattix/nodes/project/parameters/StaticFaders.h"
#include "lattix/nodes/project/parameters/StaticParameters.h"

namespace ConvolutionSpace_impl
{

/** Input ranges of the network parameters and the ranges of their targets. */
struct ConvolutionSpace_t_parameters
{
    LATTIX_RANGE (KnbAmount_InputRange, 0.0, 100.0)
    LATTIX_RANGE_STEP (Predelay_InputRange, 0.0, 200.0, 1.0)
    LATTIX_RANGE_STEP (Predelay_0Range, 0.0, 1000.0, 1.0)
};

/** A crossfade value into the gain's decibels: 1 is 0 dB, 0 is -100 dB. */
LATTIX_RANGE_SKEW (AmountCrossfade_c1Range, -100.0, 0.0, 0.0, 5.42227)

using Gain = lattix::core::gain<1>;

/** The library's convolution as this network's member. It takes no frames, so a network
    prepared for them gives it a block size it accepts; blocks of one sample still fit.
*/
struct Convolution  : public lattix::filters::convolution
{
    void prepare (lattix::PrepareSpecs specs)
    {
        specs.blockSize = juce::jmax (specs.blockSize, 64);
        lattix::filters::convolution::prepare (specs);
    }
};

} // namespace ConvolutionSpace_impl

namespace lattix::parameter
{

/** The network's convolution: 0 Gate, 1 Predelay, 2 Damping, 3 HiCut, 4 Multithread. */
template <>
struct node_setter<ConvolutionSpace_impl::Convolution>
{
    template <int P>
    static void call (ConvolutionSpace_impl::Convolution& t, double v) noexcept
    {
        static_assert (P >= 0 && P <= 4);
        if constexpr (P == 0)       t.setGate (v);
        else if constexpr (P == 1)  t.setPredelay (v);
        else if constexpr (P == 2)  t.setDamping (v);
        else if constexpr (P == 3)  t.setHighCut (v);
        else                        t.setMultithread (v);
    }
};

} // namespace lattix::parameter

namespace ConvolutionSpace_impl
{

// only the wet side of the fade is wired: it sets how much enters the convolution
using Xfader = lattix::control::xfader<lattix::parameter::connection_list<lattix::parameter::empty_connection,
                                                                          lattix::parameter::from0To1<Gain, 0, AmountCrossfade_c1Range>>,
                                       lattix::faders::rms>;

using DryChain = lattix::container::chain<lattix::parameter::empty_connection, Gain>;
using WetChain = lattix::container::chain<lattix::parameter::empty_connection, Gain, Convolution, Gain>;
using MixSplit = lattix::container::split<lattix::parameter::empty_connection, DryChain, WetChain>;

using R = ConvolutionSpace_t_parameters;

using Parameters = lattix::parameter::connection_list<
    lattix::parameter::chain<R::KnbAmount_InputRange, lattix::parameter::plain<Xfader, 0>>,
    lattix::parameter::chain<R::Predelay_InputRange, lattix::parameter::from0To1<Convolution, 1, R::Predelay_0Range>>,
    lattix::parameter::plain<Convolution, 2>,
    lattix::parameter::plain<Convolution, 3>,
    lattix::parameter::plain<Gain, 0>>;

/** The convolution reverb: the impulse of the network's one audio file, fed through an
    equal-power input level and returned at -12 dB, beside a dry path with its own level.
    Frames pass both gains but not the convolution. Monophonic, two channels.
*/
template <int NV>
class instance  : public lattix::networks::NetworkBody<instance<NV>>
{
public:
    static_assert (NV == 1, "the convolution network has no polyphonic form");

    static juce::Identifier getStaticId()       { return "ConvolutionSpace"; }
    static juce::String getDescription()        { return {}; }

    static constexpr int numAudioFiles = 1;

    /** Parameter indices. */
    enum Index { KnbAmount, Predelay, Damping, HiCut, DryLevel, numParameters };

    // the display ranges of the plain ones are their targets' ranges; the damping and the high
    // cut rebuild the impulse, which the audio thread must not do
    static constexpr std::array<lattix::networks::NetworkParameter, numParameters> descriptions
    {{
        { "KnbAmount", 0.0, 100.0, 32.0 },
        { "Predelay", 0.0, 200.0, 0.0, 1.0 },
        { "Damping", -100.0, 0.0, -18.0, 0.0, 1.0, true },
        { "HiCut", 20.0, 20000.0, 12000.0, 0.0, 1.0, true },
        { "DryLevel", -100.0, 0.0, 0.0 },
    }};

    instance()
    {
        auto& dry = getDryGain();
        auto& input = getInputGain();
        auto& output = getOutputGain();
        auto& convolution = getConvolution();

        // wiring
        parameters.get<KnbAmount>().template connect<0> (xfader);
        parameters.get<Predelay>().template connect<0> (convolution);
        parameters.get<Damping>().connect (convolution);
        parameters.get<HiCut>().connect (convolution);
        parameters.get<DryLevel>().connect (dry);
        xfader.getOutputs().template get<1>().connect (input);

        // fixed settings
        for (auto* g : { &dry, &input })
        {
            g->setSmoothing (20.0);
            g->setResetValue (0.0);
        }

        output.setGain (-12.0);
        output.setSmoothing (20.0);
        output.setResetValue (-12.0);

        convolution.setGate (1.0);
        convolution.setMultithread (1.0);

        this->setDefaults();
        convolution.setExternalData (kurn::ExternalData::DataType::AudioFile, nullptr, 0);
    }

    ~instance()
    {
        getConvolution().setExternalData (kurn::ExternalData::DataType::AudioFile, nullptr, 0);
    }

    /** Slot 0 of the audio files is the impulse; an empty slot removes it, and so does data of
        no type at any slot (what a host sends when it lets go of the data). Other data is ignored.
    */
    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* d, int index)
    {
        const auto noData = t == kurn::ExternalData::DataType::numDataTypes;

        if (! noData && (t != kurn::ExternalData::DataType::AudioFile || index != 0))
            return;

        auto& c = getConvolution();
        c.setExternalData (kurn::ExternalData::DataType::AudioFile, noData ? nullptr : d, 0);

        if ((noData || d == nullptr) && c.isPrepared())
            c.requestReload (orvo::ConvolutionEffectBase::ReloadType::synchronous);
    }

    Convolution& getConvolution() noexcept      { return body.get<1>().template get<1>(); }
    Gain& getDryGain() noexcept                 { return body.get<0>().template get<0>(); }
    Gain& getInputGain() noexcept               { return body.get<1>().template get<0>(); }
    Gain& getOutputGain() noexcept              { return body.get<1>().template get<2>(); }

private:
    friend lattix::networks::NetworkBody<instance>;

    Parameters parameters;
    Xfader xfader;
    MixSplit body;
};

} // namespace ConvolutionSpace_impl
