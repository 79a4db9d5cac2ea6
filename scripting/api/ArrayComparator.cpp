/*
 * Sorts a script array in place, with a script function as the comparison. The static entry point
 * checks both arguments, then lends a comparator on its stack to the array's own sort by
 * reference. The comparator keeps the first script error, and the entry point hands it back once
 * the sort has returned.
 */
#include "scripting/api/ArrayComparator.h"

#include "language/interpreter/builtins/ArrayClass.h"
#include "language/interpreter/WeakCallbackHolder.h"

namespace orvo
{

ArrayComparator::ArrayComparator (OrvoJavascriptEngine& e, const juce::var& f, const juce::var& t)
    : engine (e), function (f), thisObject (t)
{
}

bool ArrayComparator::sortsBefore (const juce::var& a, const juce::var& b)
{
    if (result.failed())
        return false;

    arguments[0] = a;
    arguments[1] = b;

    const auto r = engine.callExternalFunction (function, juce::var::NativeFunctionArgs (thisObject, arguments, 2), &result);
    // Tested again because this very call may have set the error, and its answer then says nothing
    // about the order.
    return result.wasOk() && OrvoJavascriptEngine::RootObject::ArrayClass::sortsBefore (r);
}

juce::Result ArrayComparator::sortWithFunction (OrvoJavascriptEngine& engine, const juce::var& array,
                                                const juce::var& function, const juce::var& thisObject)
{
    auto* elements = array.getArray();

    if (elements == nullptr)
        return juce::Result::fail ("not an array");

    if (dynamic_cast<WeakCallbackHolder::CallableObject*> (function.getObject()) == nullptr)
        return juce::Result::fail ("not a function");

    ArrayComparator comparator (engine, function, thisObject);
    using ArrayClass = OrvoJavascriptEngine::RootObject::ArrayClass;

    // The comparator is captured by reference, so the error it collects is still there to read
    // below.
    ArrayClass::sortElements (*elements, [&comparator] (const juce::var& a, const juce::var& b)
    {
        return comparator.sortsBefore (a, b);
    }, ! ArrayClass::isOnAudioThread (engine.getRootObject()));

    return comparator.getResult();
}

} // namespace orvo
