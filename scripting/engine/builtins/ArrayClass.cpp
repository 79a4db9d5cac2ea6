/*
 * Registers the native functions that scripts call on an array, to edit it in place or to query
 * it. The constructor binds them as lambdas that fetch the shared element list through thisArray()
 * and read single arguments through arg(), so an argument left out acts as void and raises no
 * error. The methods keep no state of their own between calls; what they change is the list of the
 * this-object.
 */
#include "scripting/engine/builtins/ArrayClass.h"

namespace orvo
{

using RootObject = OrvoJavascriptEngine::RootObject;

// Named, as the area is compiled as one unit.
namespace ArrayClassHelpers
{
    using Args = juce::var::NativeFunctionArgs;

    juce::Array<juce::var>* thisArray (const Args& a)   { return a.thisObject.getArray(); }
    // Void converts to 0, false or an empty text, so removeElement() without an index removes the
    // first element and join() without a separator runs the texts together.
    juce::var arg (const Args& a, int index)            { return index < a.numArguments ? a.arguments[index] : juce::var(); }
}

using namespace ArrayClassHelpers;

void RootObject::ArrayClass::sortNatural (juce::Array<juce::var>& elements)
{
    // The comparison works on temporary texts, so the elements keep their types. "a2" comes before
    // "a10", and elements with equal texts keep their order because the sort is stable.
    std::stable_sort (elements.begin(), elements.end(), [] (const juce::var& a, const juce::var& b)
    {
        return a.toString().compareNatural (b.toString()) < 0;
    });
}

RootObject::ArrayClass::ArrayClass()
{
    using V = juce::var;

    setMethod ("contains", [] (const Args& a) -> V
    {
        // Compares with the loose == of var, so the number 1 also matches the text "1". remove and
        // pushIfNotAlreadyThere compare the same way.
        if (auto* array = thisArray (a))
            return array->contains (arg (a, 0));

        return false;
    });

    setMethod ("remove", [] (const Args& a) -> V
    {
        if (auto* array = thisArray (a))
            array->removeAllInstancesOf (arg (a, 0));

        return {};
    });

    setMethod ("removeElement", [] (const Args& a) -> V
    {
        if (auto* array = thisArray (a))
        {
            const auto index = (int) arg (a, 0);

            if (juce::isPositiveAndBelow (index, array->size()))
                array->remove (index);
        }

        return {};
    });

    setMethod ("join", [] (const Args& a) -> V
    {
        auto* array = thisArray (a);

        if (array == nullptr)
            return {};

        juce::StringArray texts;

        for (const auto& e : *array)
            texts.add (e.toString());

        return texts.joinIntoString (arg (a, 0).toString());
    });

    setMethod ("push", [] (const Args& a) -> V
    {
        auto* array = thisArray (a);

        if (array == nullptr)
            return {};

        // An array argument becomes one nested element here; concat is the method that adds its
        // elements singly.
        for (int i = 0; i < a.numArguments; ++i)
            array->add (a.arguments[i]);

        return array->size();
    });

    setMethod ("pushIfNotAlreadyThere", [] (const Args& a) -> V
    {
        auto* array = thisArray (a);

        if (array == nullptr)
            return {};

        // Each argument is tested against the array as grown so far, so passing 3 twice adds it at
        // most once.
        for (int i = 0; i < a.numArguments; ++i)
            array->addIfNotAlreadyThere (a.arguments[i]);

        return array->size();
    });

    setMethod ("pop", [] (const Args& a) -> V
    {
        if (auto* array = thisArray (a))
            return array->isEmpty() ? juce::var() : array->removeAndReturn (array->size() - 1);

        return {};
    });

    setMethod ("shift", [] (const Args& a) -> V
    {
        if (auto* array = thisArray (a))
            return array->isEmpty() ? juce::var() : array->removeAndReturn (0);

        return {};
    });

    setMethod ("sortNatural", [] (const Args& a) -> V
    {
        if (auto* array = thisArray (a))
        {
            sortNatural (*array);
            // Hands back the same array, not a sorted copy, so calls can be chained.
            return a.thisObject;
        }

        return {};
    });

    setMethod ("insert", [] (const Args& a) -> V
    {
        if (auto* array = thisArray (a))
        {
            auto index = (int) arg (a, 0);

            // Any index outside the array means its end. Settling that before the loop matters:
            // with -1 left as it is, the first value would be appended and the next one inserted
            // at 0.
            if (! juce::isPositiveAndNotGreaterThan (index, array->size()))
                index = array->size();

            // The index moves on with each value to keep their order: inserting 2 and 3 at index 1
            // of [1, 4] gives [1, 2, 3, 4].
            for (int i = 1; i < a.numArguments; ++i)
                array->insert (index++, a.arguments[i]);
        }

        return {};
    });

    setMethod ("concat", [] (const Args& a) -> V
    {
        if (auto* array = thisArray (a))
        {
            for (int i = 0; i < a.numArguments; ++i)
            {
                if (auto* other = a.arguments[i].getArray())
                {
                    // The this-array itself appends what it holds now, once.
                    const auto elements = *other;
                    array->addArray (elements);
                }
            }
        }

        return {};
    });

    setMethod ("indexOf", [] (const Args& a) -> V
    {
        auto* array = thisArray (a);

        if (array == nullptr)
            return {};

        const auto element = arg (a, 0);
        // A negative start counts as 0, and a start past the end finds nothing and gives -1.
        const auto start = a.numArguments < 2 ? 0 : juce::jmax (0, (int) a.arguments[1]);
        const auto typeStrict = (bool) arg (a, 2);

        for (int i = start; i < array->size(); ++i)
        {
            const auto& e = array->getReference (i);

            if (typeStrict ? OrvoJavascriptEngine::isStrictlyEqual (e, element) : e == element)
                return i;
        }

        return -1;
    });

    setMethod ("isArray", [] (const Args& a) -> V { return arg (a, 0).isArray(); });

    setMethod ("reverse", [] (const Args& a) -> V
    {
        if (auto* array = thisArray (a))
            std::reverse (array->begin(), array->end());

        return {};
    });

    setMethod ("reserve", [] (const Args& a) -> V
    {
        // Only the storage grows; the size stays, and a number below the present capacity changes
        // nothing.
        if (auto* array = thisArray (a))
            array->ensureStorageAllocated ((int) arg (a, 0));

        return {};
    });

    setMethod ("clear", [] (const Args& a) -> V
    {
        // clearQuick() keeps the storage, so refilling to the former size needs no allocation.
        if (auto* array = thisArray (a))
            array->clearQuick();

        return {};
    });
}

} // namespace orvo
