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

        With mayAllocate false (the audio thread) an array too long for the stack is sorted in
        its own storage instead, by a stable merge that rotates instead of copying: the same
        order, nothing allocated. A comparison that changes the array's size stops it there.
    */
    template <typename LessThan>
    static void sortElements (juce::Array<juce::var>& array, LessThan&& lessThan, bool mayAllocate = true)
    {
        const auto size = (size_t) array.size();

        if (size > maxStackSortSize && ! mayAllocate)
        {
            InPlaceSort<LessThan> sorter { array, size, lessThan };
            sorter.sort();
            return;
        }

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

    /** Whether the script's owner runs it on the audio thread now, where sorting must not
        allocate.
    */
    static bool isOnAudioThread (const RootObject* root);

private:
    /** Insertion-sorted runs, merged pairwise by binary search and rotation (symmetric merge).
        Elements are read by index after every comparison, since the comparison may have moved
        the array's storage; once it changed the size, nothing more is touched.
    */
    template <typename LessThan>
    struct InPlaceSort
    {
        juce::Array<juce::var>& array;
        const size_t size;
        LessThan& lessThan;
        bool stopped = false;

        static constexpr size_t runLength = 16;

        bool less (size_t i, size_t j)
        {
            if (stopped)
                return false;

            // copies: the comparison may change or drop the elements it is handed
            const juce::var a (array.getReference ((int) i)), b (array.getReference ((int) j));
            const auto result = lessThan (a, b);
            stopped = (size_t) array.size() != size;
            return result && ! stopped;
        }

        void rotate (size_t first, size_t middle, size_t last)
        {
            if (! stopped)
                std::rotate (array.begin() + first, array.begin() + middle, array.begin() + last);
        }

        void sort()
        {
            for (size_t start = 0; start < size; start += runLength)
            {
                const auto end = std::min (start + runLength, size);

                for (size_t i = start + 1; i < end; ++i)
                    for (auto j = i; j > start && less (j, j - 1); --j)
                        rotate (j - 1, j, j + 1);
            }

            for (auto width = runLength; width < size && ! stopped; width *= 2)
                for (size_t start = 0; start + width < size; start += 2 * width)
                    merge (start, start + width, std::min (start + 2 * width, size));
        }

        // Merges the sorted [a, m) and [m, b): a left element goes first unless a right one sorts
        // before it, as in the copying merge.
        void merge (size_t a, size_t m, size_t b)
        {
            if (stopped || a >= m || m >= b)
                return;

            if (m - a == 1)
            {
                // where the single left element goes: before the first right one not below it
                auto lo = m, hi = b;

                while (lo < hi)
                {
                    const auto h = lo + (hi - lo) / 2;

                    if (less (h, a)) lo = h + 1;
                    else             hi = h;
                }

                rotate (a, a + 1, lo);
                return;
            }

            if (b - m == 1)
            {
                // the single right element goes after every left one it does not sort before
                auto lo = a, hi = m;

                while (lo < hi)
                {
                    const auto h = lo + (hi - lo) / 2;

                    if (! less (m, h)) lo = h + 1;
                    else               hi = h;
                }

                rotate (lo, m, b);
                return;
            }

            const auto mid = a + (b - a) / 2;
            const auto n = mid + m;
            auto start = m > mid ? n - b : a;
            auto r = m > mid ? mid : m;
            const auto p = n - 1;

            while (start < r)
            {
                const auto c = start + (r - start) / 2;

                if (! less (p - c, c)) start = c + 1;
                else                   r = c;
            }

            const auto end = n - start;

            if (start < m && m < end)
                rotate (start, m, end);

            merge (a, start, mid);
            merge (mid, end, b);
        }
    };

public:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArrayClass)
};

} // namespace orvo
