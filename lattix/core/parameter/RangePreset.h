#pragma once

#include "lattix/core/ParameterRange.h"

namespace lattix
{

/** A named range that range editors offer for a parameter: "0-1", "Decibel Gain",
    "Osc Freq" and the others of createPresetList(), with the display converter they suit.
*/
struct RangePreset
{
    using List = juce::Array<RangePreset>;

    /** The ten built-in presets, numbered from 1. */
    static List createPresetList();

    /** The range from "MinValue".."SkewFactor", the name from "ID", the converter from
        "TextToValueConverter"; the index is left as it was.
    */
    void fromValueTree (const juce::ValueTree& tree);

    /** A "Range" tree with "ID" and the range (index and converter are not written). */
    juce::ValueTree toValueTree() const;

    ParameterRange range;
    juce::String name;
    int index = 0;
    juce::String converterName;
};

} // namespace lattix
