#pragma once

#include "lattix/nodes/control/Converter.h"

namespace lattix::conversion_logic
{

/** The unit conversions of the compiled networks, each fixed to one of the library
    converter's laws.
*/
template <int Mode, bool NeedsSampleRate = false>
struct fixed_logic
{
    static constexpr bool needsSampleRate = NeedsSampleRate;

    static double convert (double v, double sampleRate) noexcept
    {
        return control::conversion_logic::dynamic::convert (Mode, v, sampleRate);
    }
};

using ms2freq    = fixed_logic<control::conversion_logic::dynamic::Ms2Freq>;
using freq2ms    = fixed_logic<control::conversion_logic::dynamic::Freq2Ms>;
using ms2samples = fixed_logic<control::conversion_logic::dynamic::Ms2Samples, true>;
using gain2db    = fixed_logic<control::conversion_logic::dynamic::Gain2dB>;

} // namespace lattix::conversion_logic

namespace lattix::control
{

/** A converter with a fixed law and a fixed output C. A law that needs the sample rate keeps
    its last input and sends it again, converted at the new rate, from every prepare.
*/
template <typename C, typename L>
struct static_converter  : public mothernode,
                           public pimpl::templated_mode,
                           public pimpl::no_mod_normalisation,
                           public pimpl::parameter_node_base<C>,
                           public pimpl::no_processing
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;

    static juce::Identifier getStaticId()       { return "converter"; }

    static_converter()
        : pimpl::templated_mode (getStaticId(), "conversion_logic"),
          pimpl::no_mod_normalisation (getStaticId(), { "Value" }),
          pimpl::parameter_node_base<C> (getStaticId()),
          pimpl::no_processing (getStaticId())
    {
    }

    template <int P>
    void setParameter (double v) noexcept
    {
        static_assert (P == 0);

        if constexpr (L::needsSampleRate)
        {
            lastValue = v;
            hasValue = true;
        }

        if (this->output->isConnected())
            this->output->call (L::convert (v, sampleRate));
    }

    void prepare (PrepareSpecs specs) override
    {
        sampleRate = specs.sampleRate;

        if (hasValue && this->output->isConnected())
            this->output->call (L::convert (lastValue, sampleRate));
    }

private:
    double sampleRate = 0.0, lastValue = 0.0;
    bool hasValue = false;
};

} // namespace lattix::control
