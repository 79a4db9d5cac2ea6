#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace orvo
{

class Processor;

/** How far a modulator chain currently moves a slider's value, and the range its modulators
    can reach, all in the slider's normalised 0..1 range unless stated.

    Sliders ask a QueryFunction of their module for this record on the message thread and
    draw the modulation from it; the same query object applies a modulation drag.
*/
struct ModulationDisplayValue
{
    /** Asks one chain of a processor for its display record and applies drags to it. */
    struct QueryFunction  : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<QueryFunction>;

        ~QueryFunction() override = default;

        virtual ModulationDisplayValue getDisplayValue (Processor* p, double sliderValue,
                                                        juce::NormalisableRange<double> range) const = 0;

        /** Starts a drag of the intensities (start true) or moves every intensity recorded at
            the start by delta. False when there is nothing to drag.
        */
        virtual bool applyIntensityDrag (Processor* p, bool start, double delta) = 0;
    };

    /** Keeps every position in 0..1 and the offset and the maximum consistent with them. */
    void clip() noexcept
    {
        valueNormalized = juce::jlimit (0.0, 1.0, valueNormalized);
        addValue = juce::jlimit (-scaledValue, 1.0 - scaledValue, addValue);
        modMinValue = juce::jlimit (0.0, 1.0, modMinValue);
        modMaxValue = juce::jlimit (0.0, 1.0, juce::jmax (modMinValue, modMaxValue));
    }

    /** Writes the record into a property set (a component's properties or a script object)
        under the keys the knob painters read it from.
    */
    void writeToObject (juce::NamedValueSet& properties) const
    {
        properties.set ("valueNormalized", valueNormalized);
        properties.set ("scaledValue", scaledValue);
        properties.set ("addValue", addValue);
        properties.set ("modulationActive", modulationActive);
        properties.set ("modMinValue", modMinValue);
        properties.set ("modMaxValue", modMaxValue);
        properties.set ("lastModValue", lastModValue);
    }

    /** Reads the record back from a property set that writeToObject() wrote: a missing key
        reads 0 (false); the range ends are read as floats, each set to 0 unless it is a normal
        number, limited to 0..1, and the maximum raised to the minimum.
    */
    static ModulationDisplayValue readFromProperties (const juce::NamedValueSet& properties)
    {
        const auto rangeEnd = [&properties] (const char* key)
        {
            const auto f = (float) properties.getWithDefault (key, 0.0);
            return std::isnormal (f) ? juce::jlimit (0.0, 1.0, (double) f) : 0.0;
        };

        ModulationDisplayValue d;
        d.valueNormalized = (double) properties.getWithDefault ("valueNormalized", 0.0);
        d.scaledValue = (double) properties.getWithDefault ("scaledValue", 0.0);
        d.addValue = (double) properties.getWithDefault ("addValue", 0.0);
        d.modulationActive = (bool) properties.getWithDefault ("modulationActive", false);
        d.lastModValue = (double) properties.getWithDefault ("lastModValue", 0.0);
        d.modMinValue = rangeEnd ("modMinValue");
        d.modMaxValue = juce::jmax (d.modMinValue, rangeEnd ("modMaxValue"));
        return d;
    }

    double valueNormalized = 0.0;
    double scaledValue = 1.0;
    double addValue = 0.0;
    double modMinValue = 0.0;
    double modMaxValue = 0.0;
    bool modulationActive = false;
    double lastModValue = 0.0;
};

} // namespace orvo
