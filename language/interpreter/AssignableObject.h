#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** A script object that scripts read and write with the subscript operator: obj[i] and
    obj[i] = value. Errors are thrown as texts and become script errors at the subscript.
*/
class AssignableObject
{
public:
    virtual ~AssignableObject() = default;

    virtual juce::var getAssignedValue (int index) const = 0;
    virtual void assign (int index, const juce::var& newValue) = 0;

    /** The index that a text subscript (obj["name"]) stands for, -1 for none; the base reads the
        text as a number, as it does for every other subscript.
    */
    virtual int getCachedIndex (const juce::var& key) const     { return (int) key; }

    /** The number of elements a for...in loop over the object visits, taken once when the loop
        starts; the loop reads and writes element i through the subscript operations. -1 (the
        default) for objects a loop cannot iterate.
    */
    virtual int getNumForInElements() const                       { return -1; }

    /** handle.name = value, for an object that stands for one stored value: it takes the value
        whole and the name is not used. True when it did; the default refuses, and the dot
        assignment goes on with its other rules.
    */
    virtual bool assignWhole (const juce::var& newValue)          { juce::ignoreUnused (newValue); return false; }
};

} // namespace orvo
