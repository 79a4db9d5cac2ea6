#pragma once

#include "engine/processors/matrix/MatrixIds.h"

namespace orvo
{
namespace MatrixIds
{
namespace Helpers
{

/** How the values of one matrix target are shown and converted: the target's own value range,
    the normalised range of the modulation, the text converter and whether the middle of the
    output range is the zero point. Built from one of nine named presets or from JSON.
*/
struct RangeData
{
    /** A normalisable range of double with an inversion flag, in the form that saved
        properties and value trees use ("MinValue", "MaxValue", "StepSize", "SkewFactor",
        "Inverted").
    */
    struct InvertibleRange
    {
        InvertibleRange() = default;
        InvertibleRange (double start, double end, double interval = 0.0, double skew = 1.0);

        /** The normalised position of the value; with applyInterval the value is snapped first. */
        double convertTo0to1 (double value, bool applyInterval) const;
        double convertFrom0to1 (double normalised) const;

        juce::var toVar() const;
        static InvertibleRange fromVar (const juce::var& v);

        void storeToValueTree (juce::ValueTree& v) const;
        static InvertibleRange fromValueTree (const juce::ValueTree& v);

        bool operator== (const InvertibleRange& other) const noexcept;

        juce::NormalisableRange<double> rng { 0.0, 1.0 };
        bool inverted = false;
    };

    enum Preset
    {
        NormalizedPercentage = 0,
        Gain0dB,
        Gain6dB,
        Pitch1Octave,
        Pitch2Octaves,
        Pitch1Semitone,
        FilterFreq,
        FilterFreqLog,
        Stereo,
        numPresets
    };

    RangeData() = default;

    /** The preset at the index (0..8); a default range for other indexes. */
    static RangeData fromPreset (int index);

    /** A preset name gives that preset; anything else is read as the object form. */
    static RangeData fromVar (const juce::var& v);

    /** The preset name when presetName is set, else the object form. */
    juce::var toVar() const;

    static RangeData fromValueTrees (const juce::ValueTree& inputTree, const juce::ValueTree& outputTree);
    void storeToValueTrees (juce::ValueTree& inputTree, juce::ValueTree& outputTree) const;

    /** The nine preset names in index order. */
    static juce::StringArray getPresetNames();

    juce::String presetName;
    juce::String textConverter { "NormalizedPercentage" };
    bool useMidPositionAsZero = false;
    InvertibleRange inputRange;
    InvertibleRange outputRange;
};

} // namespace Helpers
} // namespace MatrixIds
} // namespace orvo
