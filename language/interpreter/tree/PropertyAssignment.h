#pragma once

#include <juce_core/juce_core.h>

#include "engine/foundation/variant/GlobalVariableObject.h"
#include "language/interpreter/ValueNesting.h"

#include <typeinfo>

namespace orvo
{

/** Stores values under names of objects as a script's assignment does. */
namespace PropertyAssignment
{
    /** JUCE's property set keeps the stored value when the new one compares equal, and arrays
        compare by their elements: a new array equal to the stored one would not replace it, and
        every name that shared the old array would see what is later done to "the new one".
    */
    inline void set (juce::DynamicObject& object, const juce::Identifier& name, const juce::var& value)
    {
        // The shared globals change under their own lock and retire the replaced value.
        if (typeid (object) == typeid (GlobalVariableObject))
        {
            static_cast<GlobalVariableObject&> (object).assignProperty (name, value);
            return;
        }

        if (auto* stored = object.getProperties().getVarPointer (name))
        {
            if (auto* newArray = value.getArray())
            {
                if (auto* storedArray = stored->getArray(); storedArray != nullptr && storedArray != newArray)
                {
                    juce::var old (value);
                    std::swap (old, *stored);
                    ValueNesting::release (old);
                    return;
                }
            }

            // A list or object that only this name held goes level by level (see release()).
            if (ValueNesting::holdsSoleContainer (*stored))
                ValueNesting::release (*stored);
        }

        object.setProperty (name, value);
    }

    /** The storage of the object's property of that name, to read and write in place; a
        missing property is first added as a void value, so the slot exists afterwards (also
        on classes whose setProperty refuses names: it goes into the property set itself).
        The reference holds until a property is next added to or removed from the object.
    */
    inline juce::var& getPropertySlot (juce::DynamicObject& object, const juce::Identifier& name)
    {
        auto& properties = object.getProperties();

        if (auto* existing = properties.getVarPointer (name))
            return *existing;

        properties.set (name, juce::var());
        return *properties.getVarPointer (name);
    }
}

} // namespace orvo
