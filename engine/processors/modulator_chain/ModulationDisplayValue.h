#pragma once

#include <juce_core/juce_core.h>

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

    double valueNormalized = 0.0;
    double scaledValue = 1.0;
    double addValue = 0.0;
    double modMinValue = 0.0;
    double modMaxValue = 0.0;
    bool modulationActive = false;
    double lastModValue = 0.0;
};

} // namespace orvo
