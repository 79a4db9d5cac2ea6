/*
 * Turns a control value into another unit and sends the result on. The node owns a conversion
 * object that holds the mode, the sample rate and the last input: onValue stores the raw input
 * there, then sends the converted one. The "Mode" property picks the formula by its text, and
 * prepare supplies the rate that the sample-based formulas need. The static convert keeps the
 * arithmetic apart from this state, so the editor's text comes from the same formulas.
 */
#pragma once

#include "lattix/nodes/control/SingleOutputNode.h"
#include "lattix/nodes/properties/NodeProperty.h"

#include <atomic>
#include <cmath>

namespace lattix::control
{

namespace conversion_logic
{

/** Converts a control value between units by a mode chosen from the "Mode" list; a text not
    in the list passes values unchanged.
*/
struct dynamic
{
    // The values index getModes() and the editor's unit and range tables, so a new mode must take
    // the same position in all of them.
    enum Mode { Ms2Freq = 0, Freq2Ms, Freq2Samples, Ms2Samples, Samples2Ms, Ms2BPM, Pitch2St, St2Pitch,
                Pitch2Cent, Cent2Pitch, Midi2Freq, Freq2Norm, Gain2dB, db2Gain };

    static juce::StringArray getModes()
    {
        return { "Ms2Freq", "Freq2Ms", "Freq2Samples", "Ms2Samples", "Samples2Ms", "Ms2BPM", "Pitch2St", "St2Pitch",
                 "Pitch2Cent", "Cent2Pitch", "Midi2Freq", "Freq2Norm", "Gain2dB", "db2Gain" };
    }

    // A text outside the list stores -1, which ends in the default branch of convert.
    void setMode (const juce::String& text) noexcept    { mode.store (getModes().indexOf (text), std::memory_order_relaxed); }
    int getMode() const noexcept                        { return mode.load (std::memory_order_relaxed); }

    double convert (double x) const noexcept            { return convert (getMode(), x, sampleRate); }

    static double convert (int m, double x, double sr) noexcept
    {
        switch (m)
        {
            case Ms2Freq:       return x == 0.0 ? 0.0 : 1.0 / (x * 0.001);
            case Freq2Ms:       return x == 0.0 ? 0.0 : (1.0 / x) * 1000.0;
            // The threshold keeps zero, tiny and negative frequencies out of the division: 441 Hz
            // at a rate of 44100 gives 100 samples, 0 Hz gives 0.
            case Freq2Samples:  return x > (double) 0.001f ? sr / x : 0.0;
            case Ms2Samples:    return x * 0.001 * sr;
            // The rate is 0 until prepare has run, so the division needs this check.
            case Samples2Ms:    return sr == 0.0 ? 0.0 : x / sr * 1000.0;
            // Raising the input to at least 1 ms caps the result at 60000; 500 ms gives 120.
            case Ms2BPM:        return 60.0 / (juce::jmax (1.0, x) * 0.001);
            case Pitch2St:      return std::log2 (x) * 12.0;
            case St2Pitch:      return std::pow (2.0, x / 12.0);
            case Pitch2Cent:    return std::log2 (x) * 1200.0;
            case Cent2Pitch:    return std::pow (2.0, x / 1200.0);
            case Midi2Freq:
            {
                // An input of 0 to 1 spans the notes 0 to 127 and snaps to the nearest: 0.5 gives
                // 63.5, rounded to 64, about 329.6 Hz.
                const auto n = std::round ((float) (x * 127.0));
                return 440.0 * std::pow (2.0, ((double) n - 69.0) / 12.0);
            }
            case Freq2Norm:     return x * 0.00005;
            case Gain2dB:       return x <= 0.0 ? -100.0 : juce::jmax (-100.0, 20.0 * std::log10 (x));
            // Matches the floor of Gain2dB: -100 dB comes back as exactly 0, where the power would
            // leave 0.00001.
            case db2Gain:       return x > -100.0 ? std::pow (10.0, x * 0.05) : 0.0;
            default:            return x;
        }
    }

    std::atomic<int> mode { Ms2Freq };
    double sampleRate = 0.0;
    bool hasValue = false;
    // Kept unconverted, so that prepare can convert it afresh with another rate.
    double lastValue = 0.0;
};

} // namespace conversion_logic

/** Sends its "Value" converted into another unit. A new sample rate resends the last value.
    ParameterType is the holder the result is sent through, ConverterClass the conversion.
*/
template <typename ParameterType = parameter::dynamic_base_holder, typename ConverterClass = conversion_logic::dynamic>
struct converter  : public single_output_node<converter<ParameterType, ConverterClass>, ParameterType>,
                    public pimpl::templated_mode,
                    public pimpl::no_mod_normalisation
{
    static constexpr bool isNormalisedModulation = false;

    static juce::Identifier getStaticId()       { return "converter"; }
    static juce::String getDescription()        { return "converts a control value"; }

    converter()
        : single_output_node<converter<ParameterType, ConverterClass>, ParameterType> (getStaticId()),
          pimpl::templated_mode (getStaticId(), "conversion_logic"),
          pimpl::no_mod_normalisation (getStaticId(), { "Value" })
    {
    }

    // The pointer must have been a NodeBase* when it became void*, since the cast back adjusts
    // nothing.
    void initialise (void* owningNode) override     { initialise (static_cast<NodeBase*> (owningNode)); }

    void initialise (NodeBase* node)
    {
        modeProperty.initialise (node);
        modeProperty.setAdditionalCallback ([this] (const juce::Identifier&, const juce::var& v)
        {
            // Only the formula changes here; a result in the new unit goes out with the next
            // onValue or prepare.
            logic.setMode (v.toString());
        }, true);
    }

    void prepare (PrepareSpecs specs) override
    {
        // Set ahead of the resend, which already converts with this rate.
        logic.sampleRate = specs.sampleRate;

        if (logic.hasValue)
            this->send (logic.convert (logic.lastValue));
    }

    void onValue (double v) noexcept
    {
        logic.lastValue = v;
        logic.hasValue = true;
        this->send (logic.convert (v));
    }

    ConverterClass& getLogic() noexcept             { return logic; }

private:
    // Declared before modeProperty and so destroyed after it, which keeps it alive for the
    // property's callback.
    ConverterClass logic;
    NodePropertyT<juce::String> modeProperty { "Mode", juce::String ("Ms2Freq") };
};

} // namespace lattix::control
