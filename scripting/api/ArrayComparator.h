#pragma once

#include "language/interpreter/OrvoJavascriptEngine.h"

namespace orvo
{

/** The comparison that Engine.sortWithFunction sorts with: a script function called with two
    elements (and a this-object) decides whether the first sorts before the second, which it
    does when the integer part of the answer is negative (undefined reads as 0, a text by its
    leading number). One comparator serves one sort; its two-value argument list is reused for
    every call.
*/
class ArrayComparator
{
public:
    ArrayComparator (OrvoJavascriptEngine& engine, const juce::var& function, const juce::var& thisObject);

    /** Calls the function with (a, b). After a script error no further call is made and every
        pair answers false, so that the sort ends with the order it had reached.
    */
    bool sortsBefore (const juce::var& a, const juce::var& b);

    /** The first script error of the comparison, or ok. */
    juce::Result getResult() const                      { return result; }

    //==============================================================================
    /** Sorts the script array in place with the function, stably (the array's own sort, which
        stays inside the array whatever the function answers). Fails, leaving the value
        untouched, with "not an array" or "not a function"; fails with the script's error text
        when a call of the function raised one.
    */
    static juce::Result sortWithFunction (OrvoJavascriptEngine& engine, const juce::var& array,
                                          const juce::var& function, const juce::var& thisObject = {});

private:
    OrvoJavascriptEngine& engine;
    juce::var function, thisObject;
    juce::var arguments[2];
    juce::Result result = juce::Result::ok();

    JUCE_DECLARE_NON_COPYABLE (ArrayComparator)
};

} // namespace orvo
