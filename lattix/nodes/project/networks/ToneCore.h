#pragma once

#include "lattix/core/Error.h"
#include "lattix/nodes/filters/FilterNodes.h"

#include <cmath>

namespace ToneCore_impl
{

/** The two ranges of the "Tone" parameter: its input range normalises the value, the 0-to-1
    connection maps the normalised value into the filter's frequency.
*/
struct ToneCore_t_parameters
{
    struct Tone_InputRange
    {
        static constexpr double start = 833.0, end = 20000.0, skew = 0.229905;

        static double to0To1 (double v) noexcept
        {
            return std::pow (juce::jlimit (0.0, 1.0, (v - start) / (end - start)), skew);
        }
    };

    struct Tone_0Range
    {
        static constexpr double start = 882.0, end = 20000.0, skew = 0.229905;

        static double from0To1 (double n) noexcept
        {
            // n is 0 only at the range start; exp (log (0) / skew) is 0 there too
            return start + (end - start) * (n > 0.0 ? std::exp (std::log (n) / skew) : 0.0);
        }
    };
};

/** The instrument's tone control: one two-channel state-variable lowpass whose cutoff follows
    "Tone" (833..20000, giving 882..20000 Hz on a straight line). Monophonic.
*/
template <int NV>
class instance
{
public:
    static_assert (NV == 1, "the tone control has no polyphonic form");

    using Filter = lattix::filters::FilterNodeBase<orvo::MultiChannelFilter<orvo::StateVariableFilterSubType>, NV>;

    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;
    static constexpr int numChannels = 2;

    static juce::Identifier getStaticId()       { return "ToneCore"; }
    static juce::String getDescription()        { return "A state-variable lowpass whose cutoff follows Tone"; }

    instance()
    {
        filter.setQ (0.941639);
        filter.setGain (0.0);
        filter.setSmoothing (0.0491133);
        filter.setMode (0.0);
        filter.setEnabled (1.0);
        setTone (20000.0);
    }

    void prepare (lattix::NodeSpecs specs)
    {
        if (specs.numChannels != numChannels)
            lattix::Error::throwError (lattix::Error::ChannelMismatch, numChannels, specs.numChannels);

        filter.prepare (specs);
    }

    void reset() noexcept                                   { filter.reset(); }
    void process (lattix::BlockData& d) noexcept            { filter.process (d); }
    void processMonoFrame (float& s) noexcept               { filter.processMonoFrame (s); }
    void processStereoFrame (float& l, float& r) noexcept   { filter.processStereoFrame (l, r); }
    void handleOrvoEvent (orvo::OrvoEvent&) noexcept        {}
    bool handleModulation (double&) noexcept                { return false; }

    void createParameters (lattix::parameter::data::List& list)
    {
        using P = ToneCore_t_parameters::Tone_InputRange;
        lattix::parameter::data d ("Tone", lattix::ParameterRange (P::start, P::end, 0.0, P::skew), 20000.0);
        d.callback = lattix::parameter::ParameterCallback::forMember<instance, &instance::setTone> (this);
        list.add (d);
    }

    /** The network adds no clamp of its own: the filter limits the frequency to 20..20000 Hz. */
    void setTone (double v) noexcept
    {
        filter.setFrequency (toFrequency (v));
    }

    /** The cutoff a "Tone" value gives, before the filter's own limits. */
    static double toFrequency (double v) noexcept
    {
        return ToneCore_t_parameters::Tone_0Range::from0To1 (ToneCore_t_parameters::Tone_InputRange::to0To1 (v));
    }

    Filter& getFilter() noexcept                            { return filter; }

private:
    Filter filter;
};

} // namespace ToneCore_impl
