#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace orvo
{

/** The base of objects whose settings are a numbered list of named properties, each with a
    default value, exchanged as JSON objects.

    Panels, tile layouts and panel colours keep their settings this way. A value equal to its
    default is left out when written, and a missing key reads as its default, so stored
    layouts stay small and old layouts read with today's defaults.
*/
class ObjectWithDefaultProperties
{
public:
    ObjectWithDefaultProperties() = default;
    virtual ~ObjectWithDefaultProperties() = default;

    /** Writes every defaultable property into a new JSON object. */
    virtual juce::var storeToObject() const;

    /** Reads every defaultable property back from a JSON object (missing keys: defaults). */
    virtual void restoreFromObject (const juce::var& object);

    virtual juce::var getDefaultValue (int index) const;
    virtual int getNumDefaultProperties() const;
    virtual juce::Identifier getDefaultPropertyId (int index) const;

    //==============================================================================
    /** The write rule of every store: a void value writes the index's default, a value that
        differs from the given default (or any value when that default is void) is written,
        and a value equal to its default leaves the key out.
    */
    void storeProperty (juce::var& object, int index, const juce::var& value, const juce::var& defaultValue) const;

    /** The object's property for the index, or the index's default when the value is not an
        object or lacks the key.
    */
    juce::var getPropertyWithDefault (const juce::var& object, int index) const;

    void setDefaultValues (const juce::NamedValueSet& newDefaults);

    /** The values bound to the indexes by the base store and restore; each copy refers to the
        same value source as the given one.
    */
    void setValueList (const juce::Array<juce::Value>& newValues);

    /** A colour from a value's integer form (ARGB). */
    static juce::Colour getColourFrom (const juce::Value& value);

private:
    juce::NamedValueSet defaultValues;
    juce::Array<juce::Value> values;
    bool defaultValuesSet = false;

    JUCE_LEAK_DETECTOR (ObjectWithDefaultProperties)
};

} // namespace orvo
