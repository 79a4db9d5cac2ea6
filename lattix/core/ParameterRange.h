#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace lattix
{

/** The value range of a node parameter: bounds, interval, skew and an inversion flag.

    Parameters, dynamic targets and connection chains convert values through it. It is read
    from and written to a "Parameter" tree with the keys "MinValue", "MaxValue", "StepSize"
    and "SkewFactor"; an inverted range is stored with "MinValue" above "MaxValue".
*/
struct ParameterRange
{
    ParameterRange() = default;
    ParameterRange (double startToUse, double endToUse, double intervalToUse = 0.0, double skewToUse = 1.0);

    /** Maps a value into 0..1 (inversion applied). */
    double convertTo0to1 (double value) const noexcept;

    /** Maps 0..1 back into the range (inversion applied), snapped to the interval. */
    double convertFrom0to1 (double proportion) const noexcept;

    /** Recomputes the identity flag: start 0, end 1, skew 1 and not inverted. */
    void checkIfIdentity() noexcept;

    /** True when both bounds, the skew and the inversion agree within the tolerance. */
    bool isApproximately (const ParameterRange& other, double tolerance = 0.001) const noexcept;

    /** Reads the range keys of a parameter tree: a missing key keeps its default, "MinValue"
        above "MaxValue" reads as an inverted range, equal bounds as end = start + 0.01.
    */
    static ParameterRange fromTree (const juce::ValueTree& tree);

    /** Writes the range keys (an inverted range with "MinValue" above "MaxValue"). */
    void storeToTree (juce::ValueTree& tree, juce::UndoManager* um) const;

    /** The four keys of the stored range. */
    static const juce::Array<juce::Identifier>& getRangeIds();

    double start = 0.0;
    double end = 1.0;
    double interval = 0.0;
    double skew = 1.0;
    bool inverted = false;
    bool identity = true;
};

} // namespace lattix
