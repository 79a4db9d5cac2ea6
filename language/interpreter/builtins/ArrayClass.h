#pragma once

#include "language/interpreter/RootObject.h"

#include <algorithm>
#include <array>
#include <vector>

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

    /** Arrays up to this size are sorted in storage on the stack, so that sorting them
        allocates nothing (a MIDI callback may sort).
    */
    static constexpr size_t maxStackSortSize = 64;

    /** A stable merge sort of a copy of the elements, written back at the end. The standard sorts
        read outside the range when the order is inconsistent (NaN, numbers mixed with texts, a
        script comparison that answers at random), and a script comparison may change the array
        while it is sorted; neither can do harm here.
    */
    template <typename LessThan>
    static void sortElements (juce::Array<juce::var>& array, LessThan&& lessThan)
    {
        const auto size = (size_t) array.size();
        std::array<juce::var, maxStackSortSize> stackElements, stackBuffer;
        std::vector<juce::var> heapElements, heapBuffer;
        juce::var* elements = stackElements.data();
        juce::var* buffer = stackBuffer.data();

        if (size > maxStackSortSize)
        {
            heapElements.resize (size);
            heapBuffer.resize (size);
            elements = heapElements.data();
            buffer = heapBuffer.data();
        }

        std::copy (array.begin(), array.end(), elements);

        for (size_t width = 1; width < size; width *= 2)
        {
            for (size_t start = 0; start < size; start += 2 * width)
            {
                const auto middle = std::min (start + width, size);
                const auto end = std::min (start + 2 * width, size);
                auto left = start, right = middle, out = start;

                while (left < middle && right < end)
                    buffer[out++] = lessThan (elements[right], elements[left]) ? elements[right++] : elements[left++];

                while (left < middle)   buffer[out++] = elements[left++];
                while (right < end)     buffer[out++] = elements[right++];
            }

            std::swap (elements, buffer);
        }

        array.clearQuick();

        for (size_t i = 0; i < size; ++i)
            array.add (std::move (elements[i]));
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArrayClass)
};

} // namespace orvo
