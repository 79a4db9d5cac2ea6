#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <utility>

namespace lattix
{

/** The naming schemes in which a range is stored: node trees, script component properties,
    MIDI automation data and its full-range form. Any other number has no range ids.
*/
enum class RangeIdSet
{
    lattix = 0,
    ScriptComponent = 1,
    MidiAutomation = 2,
    MidiAutomationFull = 3
};

/** The value range of a node parameter: bounds, interval, skew and an inversion flag.

    Parameters, connections, modulation targets and cables convert normalised values through
    it on the audio thread (the conversions allocate nothing and clamp nothing). It is read from
    and written to value trees and JSON objects in four naming schemes (see RangeIdSet); in the
    node graph's own scheme an inverted range is stored with "MinValue" above "MaxValue".

    Code that changes start, end, skew or the inversion directly must call checkIfIdentity()
    afterwards; a stale false flag only costs the short cut.
*/
struct ParameterRange
{
    ParameterRange() = default;
    ParameterRange (double startToUse, double endToUse, double intervalToUse = 0.0, double skewToUse = 1.0);

    /** Reads a range stored in the node graph's scheme. */
    explicit ParameterRange (const juce::ValueTree& tree);

    //==============================================================================
    /** Maps a normalised value into the range. Skewed ranges never snap; linear ones drop the
        remainder of the interval (anchored at zero). Audio-thread safe.
    */
    double convertFrom0to1 (double normalised, bool applyInversion = true) const noexcept;

    /** Maps a value of the range onto the normalised axis; values outside give results
        outside 0..1. Audio-thread safe.
    */
    double convertTo0to1 (double value, bool applyInversion = true) const noexcept;

    /** Recomputes the identity flag: start 0, end 1, skew 1 and not inverted. */
    void checkIfIdentity() noexcept;

    /** The identity test on a copy of the range. */
    static bool isIdentityRange (ParameterRange r) noexcept;

    /** Start, end, skew, interval and inversion compared exactly. */
    bool operator== (const ParameterRange& other) const noexcept;
    bool operator!= (const ParameterRange& other) const noexcept  { return ! (*this == other); }

    /** Equal, or with the same inversion and start, upper bound, skew and interval all
        closer than the tolerance.
    */
    static bool isNearlyEqual (const ParameterRange& a, const ParameterRange& b, double tolerance) noexcept;

    /** The node graph's test whether a single connection may drive its target directly:
        bounds, skew and inversion agree within the tolerance; the step is left out, so a
        continuous macro drives a stepped parameter of the same bounds without a chain.
    */
    bool isApproximately (const ParameterRange& other, double tolerance = 0.001) const noexcept;

    //==============================================================================
    /** The start, end, step and skew ids of a set, followed by "Value" when asked. */
    static juce::Array<juce::Identifier> getRangeIds (bool includeValue = false, RangeIdSet set = RangeIdSet::lattix);

    /** True for "MinValue", "MaxValue", "StepSize" and "SkewFactor". */
    static bool isRangeId (const juce::Identifier& id);

    /** Reads a range: equal bounds are widened by 0.01, the step is limited to 0..1 and the
        skew (outside the script component set) to 0.001..100.
    */
    static ParameterRange fromValueTree (const juce::ValueTree& tree, RangeIdSet set = RangeIdSet::lattix);

    /** Reads the set's four properties of a JSON object (an "Inverted" property is not taken). */
    static ParameterRange fromVar (const juce::var& object, RangeIdSet set);

    /** The set the object's first range property belongs to; the node graph's set when none. */
    static RangeIdSet getIdSet (const juce::var& object);

    /** The object's "DefaultValue" (or "defaultValue"), sanitised and limited to its range. */
    static std::pair<bool, double> getDefaultValue (const juce::var& object);

    static void storeToValueTree (juce::ValueTree& tree, const ParameterRange& r, juce::UndoManager* um, RangeIdSet set = RangeIdSet::lattix);
    static void storeToVar (juce::var& object, const ParameterRange& r, RangeIdSet set);

    /** Writes this range in the node graph's set. */
    void store (juce::ValueTree& tree, juce::UndoManager* um) const  { storeToValueTree (tree, *this, um); }

    /** Removes the set's four ids and "Enabled". */
    static void removeRangeProperties (juce::ValueTree& tree, juce::UndoManager* um, RangeIdSet set = RangeIdSet::lattix);

    /** Whether the stored range is inverted, without building it. */
    static bool isInverted (const juce::ValueTree& tree, RangeIdSet set = RangeIdSet::lattix);

    /** "[lo - mid - hi]" for dialogs. */
    static juce::String toDisplayString (const ParameterRange& r);

    //==============================================================================
    /** The short names the node graph's trees use. */
    static ParameterRange fromTree (const juce::ValueTree& tree)           { return fromValueTree (tree); }
    void storeToTree (juce::ValueTree& tree, juce::UndoManager* um) const  { store (tree, um); }

    //==============================================================================
    // Plain fields rather than a juce::NormalisableRange: its conversion functions would never
    // be consulted here, and without them a copy on the audio thread never touches the heap.
    double start = 0.0;
    double end = 1.0;
    double interval = 0.0;
    double skew = 1.0;
    bool symmetricSkew = false;
    bool inverted = false;
    bool identity = false;
};

} // namespace lattix
