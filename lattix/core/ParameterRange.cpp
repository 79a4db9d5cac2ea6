/*
 * Maps parameter values to and from the normalised axis and moves ranges between memory, value
 * trees and JSON objects. The readers and writers take their property names by position from
 * getRangeIds. Objects are handled through a temporary tree, so fromVar and storeToVar follow the
 * same rules as fromValueTree and storeToValueTree. The conversions rely on the cached identity
 * flag, which the constructor with bounds and the tree reader set last, once the fields are final.
 */
#include "lattix/core/ParameterRange.h"

#include "lattix/core/PropertyIds.h"
#include "engine/foundation/dsp/FloatSanitizers.h"

#include <cmath>

namespace lattix
{

namespace
{
    const juce::Identifier scriptMin ("min"), scriptMax ("max"), scriptStep ("stepSize"), scriptMiddle ("middlePosition");
    const juce::Identifier midiStart ("Start"), midiEnd ("End"), midiInterval ("Interval"), midiSkew ("Skew");
    const juce::Identifier midiFullStart ("FullStart"), midiFullEnd ("FullEnd");
    const juce::Identifier defaultValueLower ("defaultValue");

    bool isKnownSet (int s) noexcept  { return s >= 0 && s <= 3; }

    double applyInversionTo (double x, bool invert) noexcept
    {
        const auto f = invert ? 1.0 : 0.0;
        return (1.0 - f) * x + f * (1.0 - x);
    }

    /** Drops the remainder of v divided by the interval, as fmod does, but takes a quotient
        within a float's precision of a whole number as that number: -50 in steps of 0.1 stays
        -50 instead of falling to -49.9 because 0.1 has no exact binary form, and a normalised
        value that came through a float modulation path does not lose a step either.
    */
    double snapTowardZero (double v, double interval) noexcept
    {
        const auto q = v / interval;
        const auto nearest = std::round (q);

        // The tolerance is relative once the quotient exceeds 1, since rounding error grows with
        // it: a quotient of 500 may be off by 0.0005.
        if (std::abs (q - nearest) <= 1.0e-6 * juce::jmax (1.0, std::abs (q)))
            return nearest * interval;

        return v - std::fmod (v, interval);
    }

    /** Skew that puts the normalised middle onto the given value, or 0 when it is not inside. */
    double skewForMiddle (double start, double end, double middle) noexcept
    {
        // Solves p^skew = 0.5 for the middle's linear position p. For 0..100 with middle 25, p is
        // 0.25 and the skew 0.5. The caller must check start < middle < end first, which keeps
        // both logarithms finite and negative.
        return std::log (0.5) / std::log ((middle - start) / (end - start));
    }
}

ParameterRange::ParameterRange (double startToUse, double endToUse, double intervalToUse, double skewToUse)
    : start (startToUse), end (endToUse), interval (intervalToUse), skew (skewToUse)
{
    checkIfIdentity();
}

ParameterRange::ParameterRange (const juce::ValueTree& tree)
    : ParameterRange (fromValueTree (tree, RangeIdSet::lattix))
{
}

//==============================================================================
double ParameterRange::convertFrom0to1 (double normalised, bool applyInversion) const noexcept
{
    if (identity)
        return normalised;

    // Inversion is applied on the normalised side before the skew; convertTo0to1 applies it last,
    // so the two undo each other in reverse order.
    const auto x = applyInversionTo (normalised, applyInversion && inverted);

    // This is x to the power 1 / skew. At x = 0 the logarithm is minus infinity and exp returns 0,
    // which yields start for a positive skew.
    if (skew != 1.0)
        return start + (end - start) * std::exp (std::log (x) / skew);

    const auto v = start + (end - start) * x;

    if (interval != 0.0)
        return snapTowardZero (v, interval);

    return v;
}

double ParameterRange::convertTo0to1 (double value, bool applyInversion) const noexcept
{
    if (identity)
        return value;

    double p;

    // The power undoes the root in convertFrom0to1: in 0..100 with skew 0.5, 25 gives 0.25^0.5 =
    // 0.5. The interval is ignored for skewed ranges in both directions.
    if (skew != 1.0)
        p = std::pow ((value - start) / (end - start), skew);
    else if (interval != 0.0)
        p = (snapTowardZero (value, interval) - start) / (end - start);
    else
        p = (value - start) / (end - start);

    return applyInversionTo (p, applyInversion && inverted);
}

void ParameterRange::checkIfIdentity() noexcept
{
    // The interval is left out, so a 0..1 range with a step takes the short cut and passes values
    // through unsnapped.
    identity = start == 0.0 && end == 1.0 && skew == 1.0 && ! inverted;
}

bool ParameterRange::isIdentityRange (ParameterRange r) noexcept
{
    r.checkIfIdentity();
    return r.identity;
}

bool ParameterRange::operator== (const ParameterRange& other) const noexcept
{
    return start == other.start && end == other.end && skew == other.skew
        && interval == other.interval && inverted == other.inverted;
}

bool ParameterRange::isNearlyEqual (const ParameterRange& a, const ParameterRange& b, double tolerance) noexcept
{
    // Needed for a tolerance of 0: the strict comparisons below would reject even identical
    // ranges.
    if (a == b)
        return true;

    if (a.inverted != b.inverted)
        return false;

    const auto t = std::abs (tolerance);

    return t > std::abs (a.start - b.start)
        && t > std::abs (juce::jmax (a.start, a.end) - juce::jmax (b.start, b.end))
        && t > std::abs (a.skew - b.skew)
        && t > std::abs (a.interval - b.interval);
}

bool ParameterRange::isApproximately (const ParameterRange& other, double tolerance) const noexcept
{
    return std::abs (start - other.start) < tolerance
        && std::abs (end - other.end) < tolerance
        && std::abs (skew - other.skew) < tolerance
        && inverted == other.inverted;
}

//==============================================================================
juce::Array<juce::Identifier> ParameterRange::getRangeIds (bool includeValue, RangeIdSet set)
{
    juce::Array<juce::Identifier> ids;

    // The positions are a contract: callers read index 0 as start, 1 as end, 2 as step and 3 as
    // skew, or as the middle value for ScriptComponent. An unknown set returns an empty list,
    // which callers detect by its size or simply loop over.
    switch (set)
    {
        case RangeIdSet::lattix:             ids = { PropertyIds::MinValue, PropertyIds::MaxValue, PropertyIds::StepSize, PropertyIds::SkewFactor }; break;
        case RangeIdSet::ScriptComponent:    ids = { scriptMin, scriptMax, scriptStep, scriptMiddle }; break;
        case RangeIdSet::MidiAutomation:     ids = { midiStart, midiEnd, midiInterval, midiSkew }; break;
        case RangeIdSet::MidiAutomationFull: ids = { midiFullStart, midiFullEnd, midiInterval, midiSkew }; break;
        default:                             return ids;
    }

    if (includeValue)
        ids.add (PropertyIds::Value);

    return ids;
}

bool ParameterRange::isRangeId (const juce::Identifier& id)
{
    return getRangeIds (false, RangeIdSet::lattix).contains (id);
}

ParameterRange ParameterRange::fromValueTree (const juce::ValueTree& tree, RangeIdSet set)
{
    ParameterRange r;
    const auto ids = getRangeIds (false, set);

    if (ids.size() < 4)
    {
        r.checkIfIdentity();
        return r;
    }

    r.start = (double) tree.getProperty (ids[0], 0.0);
    r.end = (double) tree.getProperty (ids[1], 1.0);

    // Equal bounds would make convertTo0to1 divide by zero; 5..5 becomes 5..5.01.
    if (r.start == r.end)
        r.end += 0.01;

    if (set == RangeIdSet::lattix)
    {
        // MinValue 10 and MaxValue 2 become start 2, end 10 and inverted. The other schemes keep
        // the stored order and carry the inversion in a property of its own.
        if (r.start > r.end)
        {
            std::swap (r.start, r.end);
            r.inverted = true;
        }
    }
    else
    {
        r.inverted = (bool) tree.getProperty (PropertyIds::Inverted, false);
    }

    if (tree.hasProperty (ids[2]))
    {
        const auto step = (double) tree.getProperty (ids[2]);
        // A step of 5 becomes 1; negative numbers and NaN fail both tests and become 0, which
        // means no snapping.
        r.interval = step > 1.0 ? 1.0 : (step > 0.0 ? step : 0.0);
    }

    if (tree.hasProperty (ids[3]))
    {
        const auto m = (double) tree.getProperty (ids[3]);

        if (set == RangeIdSet::ScriptComponent)
        {
            if (r.start < m && m < r.end)
            {
                r.symmetricSkew = false;
                r.skew = skewForMiddle (r.start, r.end, m);
            }
        }
        else
        {
            // NaN fails both tests and keeps the linear skew
            r.skew = m < 0.001 ? 0.001 : (m > 100.0 ? 100.0 : (m >= 0.001 ? m : 1.0));
        }
    }

    r.checkIfIdentity();
    return r;
}

ParameterRange ParameterRange::fromVar (const juce::var& object, RangeIdSet set)
{
    juce::ValueTree t ("Range");

    if (auto* o = object.getDynamicObject())
        for (const auto& id : getRangeIds (false, set))
            if (o->hasProperty (id))
                t.setProperty (id, o->getProperty (id), nullptr);

    return fromValueTree (t, set);
}

RangeIdSet ParameterRange::getIdSet (const juce::var& object)
{
    if (auto* o = object.getDynamicObject())
    {
        for (const auto& nv : o->getProperties())
        {
            // Sets are tried in numeric order, so a name shared by two of them, such as
            // "Interval", resolves to MidiAutomation and not to MidiAutomationFull.
            for (int s = 0; s < 4; ++s)
                if (getRangeIds (false, (RangeIdSet) s).contains (nv.name))
                    return (RangeIdSet) s;
        }
    }

    return RangeIdSet::lattix;
}

std::pair<bool, double> ParameterRange::getDefaultValue (const juce::var& object)
{
    auto* o = object.getDynamicObject();

    if (o == nullptr)
        return { false, 0.0 };

    juce::var dv;

    if (o->hasProperty (PropertyIds::DefaultValue))
        dv = o->getProperty (PropertyIds::DefaultValue);
    else if (o->hasProperty (defaultValueLower))
        dv = o->getProperty (defaultValueLower);
    else
        return { false, 0.0 };

    auto value = (double) dv;
    // Comes before the limits, since a NaN would fail both comparisons and slip through them.
    orvo::FloatSanitizers::sanitizeDoubleNumber (value);

    const auto r = fromVar (object, getIdSet (object));

    if (value < r.start)
        value = r.start;

    // jmax matters when a scheme stores end below start: with 10..2, a value of 5 is first raised
    // to 10, then exceeds 2 and stays at 10.
    if (value > r.end)
        value = juce::jmax (r.end, r.start);

    return { true, value };
}

void ParameterRange::storeToValueTree (juce::ValueTree& tree, const ParameterRange& r, juce::UndoManager* um, RangeIdSet set)
{
    const auto ids = getRangeIds (false, set);

    if (ids.size() < 4)
        return;

    if (set == RangeIdSet::lattix)
    {
        // This scheme has no flag, so the order carries the inversion: an inverted 2..10 is
        // written as MinValue 10 and MaxValue 2, which fromValueTree swaps back.
        tree.setProperty (ids[0], r.inverted ? r.end : r.start, um);
        tree.setProperty (ids[1], r.inverted ? r.start : r.end, um);
    }
    else
    {
        tree.setProperty (ids[0], r.start, um);
        tree.setProperty (ids[1], r.end, um);
        tree.setProperty (PropertyIds::Inverted, r.inverted, um);
    }

    tree.setProperty (ids[2], r.interval, um);

    if (set == RangeIdSet::ScriptComponent)
    {
        // The scheme stores the value at the halfway point instead of the skew: 0..100 with skew
        // 0.5 writes 25, from which skewForMiddle recovers 0.5. Inversion is switched off because
        // the reader derives the skew from the uninverted bounds.
        if (r.skew != 1.0)
            tree.setProperty (ids[3], r.convertFrom0to1 (0.5, false), um);
    }
    else
    {
        tree.setProperty (ids[3], r.skew, um);
    }
}

void ParameterRange::storeToVar (juce::var& object, const ParameterRange& r, RangeIdSet set)
{
    if (! isKnownSet ((int) set))
        return;

    if (object.getDynamicObject() == nullptr)
        object = juce::var (new juce::DynamicObject());

    // The tree writer holds the rules; its properties are copied over in their order.
    juce::ValueTree t ("Range");
    storeToValueTree (t, r, nullptr, set);

    auto* o = object.getDynamicObject();

    for (int i = 0; i < t.getNumProperties(); ++i)
    {
        const auto id = t.getPropertyName (i);
        o->setProperty (id, t.getProperty (id));
    }
}

void ParameterRange::removeRangeProperties (juce::ValueTree& tree, juce::UndoManager* um, RangeIdSet set)
{
    for (const auto& id : getRangeIds (false, set))
        tree.removeProperty (id, um);

    tree.removeProperty (PropertyIds::Enabled, um);
}

bool ParameterRange::isInverted (const juce::ValueTree& tree, RangeIdSet set)
{
    if (! tree.isValid())
        return false;

    if (set != RangeIdSet::lattix)
        return (bool) tree.getProperty (PropertyIds::Inverted, false);

    return (double) tree.getProperty (PropertyIds::MaxValue, 0.0) < (double) tree.getProperty (PropertyIds::MinValue, 0.0);
}

juce::String ParameterRange::toDisplayString (const ParameterRange& r)
{
    // With an interval the decimals come from its magnitude: 0.01 gives 2. Without one, spans up
    // to 2 show two decimals and wider ones one.
    int d;

    // A step above 1 would ask for negative decimals; whole numbers are shown then.
    if (r.interval != 0.0)
        d = juce::jmax (0, (int) (-std::log10 (r.interval)));
    else
        d = juce::jmax (r.end, r.start) - r.start <= 2.0 ? 2 : 1;

    // lo is the value at normalised 0 and hi the one at 1, so an inverted 0..10 without an
    // interval reads [10.0 - 5.0 - 0.0].
    const auto lo = r.inverted ? r.end : r.start;
    const auto hi = r.inverted ? r.start : r.end;
    const auto mid = r.convertFrom0to1 (0.5, true);

    auto text = [d] (double v) { return d > 0 ? juce::String (v, d) : juce::String (juce::roundToInt (v)); };

    return "[" + text (lo) + " - " + text (mid) + " - " + text (hi) + "]";
}

} // namespace lattix
