#pragma once

#include "scripting/engine/RootObject.h"

namespace orvo
{

/** The methods of every array value, as one dynamic object registered under "Array". Arrays
    share their element list, so the methods change the this-array in place and every value that
    refers to it sees the change. A this-object that is not an array gives a neutral result and
    no error.
*/
struct OrvoJavascriptEngine::RootObject::ArrayClass  : public juce::DynamicObject
{
    ArrayClass();

    /** The elements' texts in natural order: digit runs compare as numbers, letters ignore case. */
    static void sortNatural (juce::Array<juce::var>& elements);

    //==============================================================================
    /** The methods that take a script callback, in the order of their table: find, findIndex,
        some, map, filter, forEach, every and sort. The call node runs them directly on arrays.
    */
    static constexpr int numCallbackMethods = 8;

    /** The table index of a callback method's name, or -1. */
    static int getCallbackMethodIndex (const juce::Identifier& name) noexcept;

    /** Runs a callback method on the array with the call's arguments (callback, optional
        this-object) in the calling scope.
    */
    static juce::var callCallbackMethod (int methodIndex, const Scope& s, const juce::var& thisArray,
                                         const juce::var* arguments, int numArguments);

    /** Given the element index, the callback's result, the element and the result being built;
        true ends the loop.
    */
    using StepFunction = bool (*) (int index, const juce::var& callbackResult, const juce::var& element, juce::var& result);

    /** Calls the callback for every element that is not void or undefined, reading the size once
        and the elements live (an element past a shrunk end reads as void); raises "not a
        function" for a callback that can't be called.
    */
    static juce::var runCallbackLoop (const Scope& s, const juce::var& thisArray, const juce::var* arguments,
                                      int numArguments, StepFunction step);

    /** The order of sort() without a comparison function: numbers (and bools, void, undefined)
        by value, -1, 0 or 1; every other pair compares equal, except that an array or object
        as the first value raises "Can't compare arrays or objects".
    */
    static int compareElements (const juce::var& a, const juce::var& b);

    /** Whether a sorts before b by a script comparison function: its result's integer part is
        negative.
    */
    static bool sortsBefore (const juce::var& comparisonResult);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArrayClass)
};

} // namespace orvo
