/*
 * Keeps two tables keyed by target id, one of connection defaults and one of value ranges, and
 * moves them to and from JSON. Loading clears both tables and refills them, then posts an
 * asynchronous message; writing walks the controller's current targets, so stored entries for
 * other ids stay out of the result. A lookup of a default combines both tables, because the range
 * decides how the stored intensity is rescaled.
 */
#include "engine/processors/matrix/MatrixProperties.h"

#include "engine/processors/matrix/MatrixConnections.h"

namespace orvo
{
namespace MatrixIds
{
namespace Helpers
{

// The position of a name is its mode number, so the order must follow Scale, Unipolar, Bipolar in
// the enum. None (4) has no name here.
juce::StringArray DefaultInitValue::getModeNames()
{
    return { "Scale", "Unipolar", "Bipolar" };
}

//==============================================================================
juce::var Properties::toJSON (MainController* mc) const
{
    juce::StringArray targets;
    getTargetIds (mc, targets, AllTargets);

    auto* initValues = new juce::DynamicObject();
    auto* ranges = new juce::DynamicObject();
    // These vars hold a reference to the two objects, which keeps the raw pointers valid while the
    // loop fills them.
    juce::var initValuesVar (initValues), rangesVar (ranges);

    const auto modeNames = DefaultInitValue::getModeNames();

    // A target without a stored default still gets an entry, with intensity 0 and the normalised
    // flag set; a range entry is written just for targets that have one.
    for (const auto& t : targets)
    {
        DefaultInitValue dv;

        if (auto it = defaultInitValues.find (t); it != defaultInitValues.end())
            dv = it->second;

        auto* entry = new juce::DynamicObject();
        entry->setProperty (Intensity, dv.intensity);
        entry->setProperty (IsNormalized, dv.isNormalized);

        // None (4) lies outside the three names, so its key is left out, and fromJSON turns a
        // missing key back into None.
        if (juce::isPositiveAndBelow (dv.mode, modeNames.size()))
            entry->setProperty (Mode, modeNames[dv.mode]);

        initValues->setProperty (t, juce::var (entry));

        if (auto it = rangeProperties.find (t); it != rangeProperties.end())
            ranges->setProperty (t, it->second.toVar());
    }

    auto* obj = new juce::DynamicObject();
    obj->setProperty (SelectableSources, selectableSources);
    obj->setProperty (DefaultInitValues, initValuesVar);
    obj->setProperty (RangeProperties, rangesVar);
    return juce::var (obj);
}

void Properties::fromJSON (const juce::var& obj)
{
    // A missing key means true, the same value a new object starts with.
    selectableSources = obj.hasProperty (SelectableSources) ? (bool) obj[SelectableSources] : true;

    defaultInitValues.clear();
    rangeProperties.clear();

    const auto modeNames = DefaultInitValue::getModeNames();

    // A missing or non-object section gives a null pointer here and leaves its table empty.
    if (auto* initValues = obj[DefaultInitValues].getDynamicObject())
    {
        for (const auto& nv : initValues->getProperties())
        {
            const auto& v = nv.value;

            DefaultInitValue dv;
            dv.intensity = v.hasProperty (Intensity) ? (float) v[Intensity] : 0.0f;
            dv.isNormalized = v.hasProperty (IsNormalized) ? (bool) v[IsNormalized] : true;

            // An unknown mode name gives -1 as well, and both cases end as None.
            const auto index = v.hasProperty (Mode) ? modeNames.indexOf (v[Mode].toString()) : -1;
            dv.mode = index != -1 ? index : (int) DefaultInitValue::None;

            defaultInitValues[nv.name.toString()] = dv;
        }
    }

    if (auto* ranges = obj[RangeProperties].getDynamicObject())
        for (const auto& nv : ranges->getProperties())
            rangeProperties[nv.name.toString()] = RangeData::fromVar (nv.value);

    // The empty id is sent because the whole content was replaced, not one target.
    broadcaster.sendMessage (juce::sendNotificationAsync, this, juce::String());
}

std::pair<RangeData, bool> Properties::getRangeData (const juce::String& targetId) const
{
    if (auto it = rangeProperties.find (targetId); it != rangeProperties.end())
        return { it->second, true };

    // The flag lets callers tell this fallback range from a stored range that happens to be equal.
    return { RangeData(), false };
}

DefaultInitValue Properties::getDefaultInitValue (const juce::String& targetId) const
{
    auto it = defaultInitValues.find (targetId);

    if (it == defaultInitValues.end())
        return {};

    auto dv = it->second;

    // Scale and None hand back the stored intensity untouched, as does a target without range
    // data.
    if (dv.mode == DefaultInitValue::Unipolar || dv.mode == DefaultInitValue::Bipolar)
    {
        auto [rd, found] = getRangeData (targetId);

        if (found)
        {
            // Example: 6 in an input range of -12..12 becomes 18 / 24 = 0.75.
            if (! dv.isNormalized)
            {
                dv.intensity = (float) rd.inputRange.convertTo0to1 (dv.intensity, false);
                dv.isNormalized = true;
            }

            // Moves 0..1 to -1..1 so that the middle of the range means no modulation: 0.75
            // becomes 0.5, and 0.25 becomes -0.5. This must follow the normalising step, since it
            // expects a 0..1 value.
            if (rd.useMidPositionAsZero)
                dv.intensity = (dv.intensity - 0.5f) * 2.0f;
        }
    }

    return dv;
}

// The tables are public and report nothing themselves, so code that edits them directly calls this
// afterwards to tell the listeners.
void Properties::sendChangeMessage (const juce::String& targetId)
{
    broadcaster.sendMessage (juce::sendNotificationAsync, this, targetId);
}

} // namespace Helpers
} // namespace MatrixIds
} // namespace orvo
