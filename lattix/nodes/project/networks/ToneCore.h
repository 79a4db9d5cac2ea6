#pragma once

#include "lattix/nodes/filters/FilterNodes.h"
#include "lattix/nodes/project/networks/NetworkBody.h"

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
class instance  : public lattix::networks::NetworkBody<instance<NV>>
{
public:
    static_assert (NV == 1, "the tone control has no polyphonic form");

    using Filter = lattix::filters::FilterNodeBase<orvo::MultiChannelFilter<orvo::StateVariableFilterSubType>, NV>;

    static juce::Identifier getStaticId()       { return "ToneCore"; }
    static juce::String getDescription()        { return {}; }

    instance()
    {
        body.setQ (0.941639);
        body.setGain (0.0);
        body.setSmoothing (0.0491133);
        body.setMode (0.0);
        body.setEnabled (1.0);
        setTone (20000.0);
        this->handOver.setNumSlots (1);
    }

    /** The filter takes the block at whatever width it comes, and filters a single frame too. */
    void process (lattix::BlockData& d) noexcept            { this->handOver.beginRender(); body.process (d); }
    void processMonoFrame (float& s) noexcept               { this->handOver.beginRender(); body.processMonoFrame (s); }

    void describeParameters (lattix::parameter::data::List& list)
    {
        using P = ToneCore_t_parameters::Tone_InputRange;
        lattix::parameter::data d ("Tone", lattix::ParameterRange (P::start, P::end, 0.0, P::skew), 20000.0);
        d.callback = this->handOver.getCallback (0, lattix::parameter::ParameterCallback::forMember<instance, &instance::setTone> (this));
        list.add (d);
    }

    /** The network adds no clamp of its own: the filter limits the frequency to 20..20000 Hz.
        A non-finite value is ignored, as by every network parameter.
    */
    void setTone (double v) noexcept
    {
        if (std::isfinite (v))
            body.setFrequency (toFrequency (v));
    }

    /** The cutoff a "Tone" value gives, before the filter's own limits. */
    static double toFrequency (double v) noexcept
    {
        return ToneCore_t_parameters::Tone_0Range::from0To1 (ToneCore_t_parameters::Tone_InputRange::to0To1 (v));
    }

    Filter& getFilter() noexcept                            { return body; }

private:
    friend lattix::networks::NetworkBody<instance>;

    Filter body;
};

} // namespace ToneCore_impl
