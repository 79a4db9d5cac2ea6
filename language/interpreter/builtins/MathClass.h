#pragma once

#include "language/interpreter/RootObject.h"

namespace orvo
{

/** The script language's built-in "Math" object: eight constants and pure functions on script
    values, bound per argument count so that a call with the wrong number of arguments is refused
    when the script is compiled. Every method but random and randInt may be folded into a
    constant when its arguments are constant.
*/
struct OrvoJavascriptEngine::RootObject::MathClass  : public ApiClass
{
    MathClass();

    juce::Identifier getObjectName() const override;

    /** Appends a name to the list of registered function names, in registration order. */
    void addFunctionName (const juce::Identifier& name)     { functionNames.add (name); }

    const juce::Array<juce::Identifier>& getFunctionNames() const noexcept  { return functionNames; }

    //==============================================================================
    /** The range that a script value describes: start, end, interval, skew, inverted. */
    struct Range
    {
        double start = 0.0, end = 1.0, interval = 0.0, skew = 1.0;
        bool inverted = false;

        /** From an object with "MaxValue" (and "MinValue", "StepSize", "SkewFactor"), else with
            "max" (and "min", "stepSize", "middlePosition"), else with "Start" (and "End",
            "StepSize", "Skew"); "Inverted" in every form. Any other value gives 0 .. 1.
        */
        static Range fromVar (const juce::var& value);

        /** From the members of a fixed-layout object, chosen by its layout's hash: start, end,
            skew (or middle position), interval, inverted; start, end, skew (or middle position);
            or start, end, interval. Throws "unknown type layout " with the object's JSON for
            any other layout.
        */
        static Range fromFixedLayout (int layoutHash, const float* members, int numMembers, const juce::var& object);

        /** The skew that maps the normalised 0.5 to the middle position. */
        static double skewForMiddle (double start, double end, double middle);

        /** Neither clamps: values outside 0 .. 1 (or outside the range) extrapolate. A skewed
            range does not snap to its interval.
        */
        double convertFrom0To1 (double normalised) const;
        double convertTo0To1 (double value) const;
    };

    /** Maps a normalised value into the range that the script value describes; 0 .. 1 when it
        describes none.
    */
    static double from0To1 (double value, const juce::var& rangeObject);

    /** Normalises a value of the range that the script value describes. */
    static double to0To1 (double value, const juce::var& rangeObject);

private:
    juce::Array<juce::Identifier> functionNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MathClass)
};

} // namespace orvo
