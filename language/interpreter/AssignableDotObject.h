#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** A script object whose members scripts read and assign with the dot operator: obj.name and
    obj.name = value. The interpreter asks it after the plain objects and the constants.
*/
class AssignableDotObject
{
public:
    virtual ~AssignableDotObject() = default;

    /** Stores the value under the name; false refuses the name, which the interpreter reports
        as a script error.
    */
    virtual bool assign (const juce::Identifier& id, const juce::var& newValue) = 0;

    /** The member of that name; undefined or void when the object has none. */
    virtual juce::var getDotProperty (const juce::Identifier& id) const = 0;
};

} // namespace orvo
