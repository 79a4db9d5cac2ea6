/*
 * Converts values between a target's own range and 0..1, and loads or saves such ranges as
 * presets, JSON objects or value trees. Both storage forms go through one reader and share the
 * same property names, so defaults and limits are identical for them. A complete record pairs an
 * input and an output range with a text converter and a zero-point flag; in value trees these
 * extras are split between the two trees.
 */
#include "engine/processors/matrix/RangeData.h"

namespace orvo
{
namespace MatrixIds
{
namespace Helpers
{

namespace RangeIds
{
    static const juce::Identifier MinValue ("MinValue");
    static const juce::Identifier MaxValue ("MaxValue");
    static const juce::Identifier StepSize ("StepSize");
    static const juce::Identifier SkewFactor ("SkewFactor");
    static const juce::Identifier Inverted ("Inverted");
}

namespace
{
    // The range maps a proportion p to p^skew, so solving p^skew = 0.5 gives log (0.5) / log (p).
    // For -6 in -100..0, p is 0.94 and the skew about 11.2. The centre must lie strictly between
    // start and end, because p = 0 or p = 1 has no solution.
    double skewForCentre (double start, double end, double centre)
    {
        return std::log (0.5) / std::log ((centre - start) / (end - start));
    }

    // A skewed log-frequency curve: the skew that puts 2000 Hz in the middle of 20..20000 Hz.
    constexpr double filterFreqLogSkew = 0.2998514912584123;

    // Source is anything with getProperty (id, default): a value tree, or a var wrapped in
    // VarReader. Missing properties give a linear, continuous, non-inverted 0..1 range.
    template <typename Source>
    RangeData::InvertibleRange readRange (const Source& s)
    {
        const double start = s.getProperty (RangeIds::MinValue, 0.0);
        const double end = s.getProperty (RangeIds::MaxValue, 1.0);
        // The step is held within 0..1, where 0 means continuous.
        const double interval = juce::jlimit (0.0, 1.0, (double) s.getProperty (RangeIds::StepSize, 0.0));
        // The skew is an exponent whose inverse is needed for the way back, so it must stay above
        // zero.
        const double skew = juce::jlimit (0.001, 100.0, (double) s.getProperty (RangeIds::SkewFactor, 1.0));

        RangeData::InvertibleRange r;
        r.rng.start = start;
        r.rng.end = end;
        r.rng.interval = interval;
        r.rng.skew = skew;
        r.inverted = s.getProperty (RangeIds::Inverted, false);
        return r;
    }

    // Gives a var the lookup with a default that value trees already have; a var that is no object
    // has no properties and gives the default.
    juce::var getProperty (const juce::var& v, const juce::Identifier& id, const juce::var& defaultValue)
    {
        return v.hasProperty (id) ? v[id] : defaultValue;
    }

    // Holds a reference, so it must not outlive the var it wraps; fromVar uses it as a temporary
    // within one call.
    struct VarReader
    {
        const juce::var& v;
        juce::var getProperty (const juce::Identifier& id, const juce::var& defaultValue) const
        {
            return Helpers::getProperty (v, id, defaultValue);
        }
    };
}

//==============================================================================
RangeData::InvertibleRange::InvertibleRange (double start, double end, double interval, double skew)
    : rng (start, end, interval, skew)
{
}

double RangeData::InvertibleRange::convertTo0to1 (double value, bool applyInterval) const
{
    // Snapping works in the target's own units, so it has to come before normalising. In -12..12
    // with step 1, 6.4 snaps to 6 and gives 0.75; without snapping it gives about 0.767.
    if (applyInterval)
        value = rng.snapToLegalValue (value);

    // Values outside the range are clamped to its ends, so the result stays within 0..1. Inversion
    // comes last: 0.75 turns into 0.25.
    const auto n = rng.convertTo0to1 (juce::jlimit (rng.start, rng.end, value));
    return inverted ? 1.0 - n : n;
}

double RangeData::InvertibleRange::convertFrom0to1 (double normalised) const
{
    normalised = juce::jlimit (0.0, 1.0, normalised);
    return rng.convertFrom0to1 (inverted ? 1.0 - normalised : normalised);
}

// Writes the same five properties that readRange reads; a new one has to be added to both, and to
// storeToValueTree.
juce::var RangeData::InvertibleRange::toVar() const
{
    auto* o = new juce::DynamicObject();
    o->setProperty (RangeIds::MinValue, rng.start);
    o->setProperty (RangeIds::MaxValue, rng.end);
    o->setProperty (RangeIds::StepSize, rng.interval);
    o->setProperty (RangeIds::SkewFactor, rng.skew);
    o->setProperty (RangeIds::Inverted, inverted);
    return juce::var (o);
}

RangeData::InvertibleRange RangeData::InvertibleRange::fromVar (const juce::var& v)
{
    return readRange (VarReader { v });
}

// The null undo manager keeps these writes out of any undo history.
void RangeData::InvertibleRange::storeToValueTree (juce::ValueTree& v) const
{
    v.setProperty (RangeIds::MinValue, rng.start, nullptr);
    v.setProperty (RangeIds::MaxValue, rng.end, nullptr);
    v.setProperty (RangeIds::StepSize, rng.interval, nullptr);
    v.setProperty (RangeIds::SkewFactor, rng.skew, nullptr);
    v.setProperty (RangeIds::Inverted, inverted, nullptr);
}

RangeData::InvertibleRange RangeData::InvertibleRange::fromValueTree (const juce::ValueTree& v)
{
    return readRange (v);
}

// Exact comparison of the five saved fields, with no tolerance for rounding.
bool RangeData::InvertibleRange::operator== (const InvertibleRange& other) const noexcept
{
    return rng.start == other.rng.start && rng.end == other.rng.end && rng.interval == other.rng.interval
            && rng.skew == other.rng.skew && inverted == other.inverted;
}

//==============================================================================
juce::StringArray RangeData::getPresetNames()
{
    // fromVar uses the position of a name as the preset index, so this order must match the Preset
    // enum.
    return { "NormalizedPercentage", "Gain0dB", "Gain6dB", "Pitch1Octave", "Pitch2Octaves",
             "Pitch1Semitone", "FilterFreq", "FilterFreqLog", "Stereo" };
}

RangeData RangeData::fromPreset (int index)
{
    RangeData d;

    // Fills the four fields a preset defines. Ranges given with two numbers are continuous and
    // linear through the constructor's defaults.
    auto set = [&d] (InvertibleRange in, InvertibleRange out, const char* converter, bool midZero)
    {
        d.inputRange = in;
        d.outputRange = out;
        d.textConverter = converter;
        d.useMidPositionAsZero = midZero;
    };

    switch (index)
    {
        case NormalizedPercentage: set ({ 0.0, 1.0 }, { 0.0, 1.0 }, "NormalizedPercentage", false); break;
        // The skew puts -6 in the middle of the input range; the next preset puts 0 there. Their
        // output ranges stay linear.
        case Gain0dB:       set ({ -100.0, 0.0, 0.0, skewForCentre (-100.0, 0.0, -6.0) }, { 0.0, 1.0 }, "Decibel", false); break;
        case Gain6dB:       set ({ -100.0, 6.0, 0.0, skewForCentre (-100.0, 6.0, 0.0) }, { 0.0, 2.0 }, "Decibel", false); break;
        // The three pitch presets share one ratio, with the output a twelfth of the input: 12
        // gives 1, 24 gives 2 and 1 gives 1/12. Their input is centred on 0, which matches the
        // mid-zero flag.
        case Pitch1Octave:  set ({ -12.0, 12.0, 1.0 }, { -1.0, 1.0 }, "Semitones", true); break;
        case Pitch2Octaves: set ({ -24.0, 24.0, 1.0 }, { -2.0, 2.0 }, "Semitones", true); break;
        case Pitch1Semitone: set ({ -1.0, 1.0, 0.01 }, { -1.0 / 12.0, 1.0 / 12.0 }, "Semitones", true); break;
        case FilterFreq:    set ({ 20.0, 20000.0 }, { 0.0, 1.0 }, "Frequency", false); break;
        // Both ranges use the same skew, so an input of 2000 and an output of about 0.099 share
        // the normalised position 0.5.
        case FilterFreqLog: set ({ 20.0, 20000.0, 0.0, filterFreqLogSkew }, { 0.0, 1.0, 0.0, filterFreqLogSkew }, "Frequency", false); break;
        case Stereo:        set ({ -100.0, 100.0 }, { 0.0, 1.0 }, "Pan", true); break;
        default:            break;
    }

    return d;
}

RangeData RangeData::fromVar (const juce::var& v)
{
    if (v.isString())
    {
        // A string that names no preset falls through to the object form, where it has no
        // properties and both ranges become 0..1.
        const auto index = getPresetNames().indexOf (v.toString());

        if (index != -1)
            return fromPreset (index);
    }

    RangeData d;
    d.useMidPositionAsZero = getProperty (v, UseMidPositionAsZero, false);
    d.textConverter = getProperty (v, mode, juce::String()).toString();
    d.inputRange = InvertibleRange::fromVar (getProperty (v, InputRange, {}));
    d.outputRange = InvertibleRange::fromVar (getProperty (v, OutputRange, {}));
    return d;
}

juce::var RangeData::toVar() const
{
    // A set name takes precedence over the fields, so changes to the ranges do not appear in the
    // result while it is set.
    if (presetName.isNotEmpty())
        return presetName;

    auto* o = new juce::DynamicObject();
    o->setProperty (InputRange, inputRange.toVar());
    o->setProperty (OutputRange, outputRange.toVar());
    o->setProperty (mode, textConverter);
    o->setProperty (UseMidPositionAsZero, useMidPositionAsZero);
    return juce::var (o);
}

// Mirrors storeToValueTrees: the converter comes from the input tree and the zero-point flag from
// the output tree. A missing converter keeps the struct's default.
RangeData RangeData::fromValueTrees (const juce::ValueTree& inputTree, const juce::ValueTree& outputTree)
{
    RangeData d;
    d.inputRange = InvertibleRange::fromValueTree (inputTree);
    d.textConverter = inputTree.getProperty (TextConverter, d.textConverter).toString();
    d.outputRange = InvertibleRange::fromValueTree (outputTree);
    d.useMidPositionAsZero = outputTree.getProperty (UseMidPositionAsZero, false);
    return d;
}

// Both ranges use the same property names, so the two trees must be different ones, or the output
// range would overwrite the input range. The preset name is not stored.
void RangeData::storeToValueTrees (juce::ValueTree& inputTree, juce::ValueTree& outputTree) const
{
    inputRange.storeToValueTree (inputTree);
    inputTree.setProperty (TextConverter, textConverter, nullptr);
    outputRange.storeToValueTree (outputTree);
    outputTree.setProperty (UseMidPositionAsZero, useMidPositionAsZero, nullptr);
}

} // namespace Helpers
} // namespace MatrixIds
} // namespace orvo
