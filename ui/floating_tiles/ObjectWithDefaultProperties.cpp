/*
 * Converts a numbered list of bound values to and from a JSON object, using a named set of
 * defaults for the ids, the order and the fallbacks. The index ties the two lists together: value
 * i belongs to the i-th default. Storing and restoring both loop over the defaults, so
 * setDefaultValues() has to come first, and bound values beyond the last default are ignored.
 */
#include "ui/floating_tiles/ObjectWithDefaultProperties.h"

namespace orvo
{

juce::var ObjectWithDefaultProperties::storeToObject() const
{
    juce::var object (new juce::DynamicObject());

    for (int i = 0; i < getNumDefaultProperties(); ++i)
    {
        // An index without a bound value yields void, which storeProperty() writes out as the
        // default. With two defaults and one bound value, the second key is thus present, while
        // the first is left out if it equals its default.
        const auto value = juce::isPositiveAndBelow (i, values.size()) ? values.getReference (i).getValue()
                                                                         : juce::var();
        storeProperty (object, i, value, getDefaultValue (i));
    }

    return object;
}

// Writing goes through setValue(), so other Value objects that share the source see the restored
// setting too. Keys without a default are ignored.
void ObjectWithDefaultProperties::restoreFromObject (const juce::var& object)
{
    for (int i = 0; i < getNumDefaultProperties(); ++i)
    {
        const auto value = getPropertyWithDefault (object, i);

        if (juce::isPositiveAndBelow (i, values.size()))
            values.getReference (i).setValue (value);
        else
            juce::Value().setValue (value);
    }
}

juce::var ObjectWithDefaultProperties::getDefaultValue (int index) const
{
    if (juce::isPositiveAndBelow (index, defaultValues.size()))
        return defaultValues.getValueAt (index);

    return {};
}

int ObjectWithDefaultProperties::getNumDefaultProperties() const
{
    return defaultValues.size();
}

juce::Identifier ObjectWithDefaultProperties::getDefaultPropertyId (int index) const
{
    if (juce::isPositiveAndBelow (index, defaultValues.size()))
        return defaultValues.getName (index);

    return {};
}

//==============================================================================
void ObjectWithDefaultProperties::storeProperty (juce::var& object, int index, const juce::var& value,
                                                 const juce::var& defaultValue) const
{
    auto* dynamicObject = object.getDynamicObject();
    const auto id = getDefaultPropertyId (index);

    // Nothing is written when the target is not an object or the index has no default, since there
    // is no key to write under.
    if (dynamicObject == nullptr || id.isNull())
        return;

    if (value.isVoid() || value.isUndefined())
        dynamicObject->setProperty (id, getDefaultValue (index));
    else if (defaultValue.isVoid() || defaultValue.isUndefined() || value != defaultValue)
        dynamicObject->setProperty (id, value);
}

juce::var ObjectWithDefaultProperties::getPropertyWithDefault (const juce::var& object, int index) const
{
    const auto id = getDefaultPropertyId (index);

    if (auto* dynamicObject = object.getDynamicObject(); dynamicObject != nullptr && id.isValid()
                                                         && dynamicObject->hasProperty (id))
        return dynamicObject->getProperty (id);

    return getDefaultValue (index);
}

void ObjectWithDefaultProperties::setDefaultValues (const juce::NamedValueSet& newDefaults)
{
    defaultValues = newDefaults;
    defaultValuesSet = true;
}

void ObjectWithDefaultProperties::setValueList (const juce::Array<juce::Value>& newValues)
{
    values.clear();

    for (const auto& v : newValues)
        values.add (juce::Value (v));
}

// Opaque colours exceed the signed 32-bit range, so the number is read as 64 bits and cut to the
// low 32. Both 4294901760 and -65536 give 0xffff0000, opaque red.
juce::Colour ObjectWithDefaultProperties::getColourFrom (const juce::Value& value)
{
    return juce::Colour ((juce::uint32) (juce::int64) value.getValue());
}

} // namespace orvo
