/*
 * Supplies what scripts can do with an array: search, change, sort and walk through it with a
 * callback. The methods that need no calling scope are registered by the constructor as native
 * functions and reach their array through the this-object. Those that take a script callback run
 * apart from these: a name is turned into a table index, the index picks a case, and most cases
 * hand a small step function to one shared loop that calls the callback and lets the step build
 * the result. Sorting goes through the header's merge sort instead, with storage chosen by whether
 * the script runs on the audio thread. Elements are changed in place, so a callback may alter the
 * very array being walked, and the loop is written to bear that.
 */
#include "language/interpreter/builtins/ArrayClass.h"
#include "language/interpreter/OrvoJavascriptEngine.h"

#include "language/interpreter/tree/ScopedStatementNodes.h"
#include "language/interpreter/ValueNesting.h"

namespace orvo
{

using RootObject = OrvoJavascriptEngine::RootObject;

// Named, as the area is compiled as one unit.
namespace ArrayClassHelpers
{
    /** Made when the library loads: every method call looks its name up here, on the audio
        thread too, and identifiers made there on first use would take the string pool's lock.
    */
    const juce::Identifier callbackMethodNames[] = { "find", "findIndex", "some", "map", "filter", "forEach", "every", "sort" };
    const juce::Identifier thisName ("this");

    using Args = juce::var::NativeFunctionArgs;

    // Null when the this-object holds no array, so each method tests the pointer before it touches
    // an element.
    juce::Array<juce::var>* thisArray (const Args& a)   { return VarTypeTags::getArray (a.thisObject); }
    // A missing argument reads as void, which converts to 0, false or an empty text. The methods
    // below lean on this for their optional arguments. The index must not be negative.
    juce::var arg (const Args& a, int index)            { return index < a.numArguments ? a.arguments[index] : juce::var(); }

    // The searches compare as juce::Array's own would, through the equality that ends on lists
    // holding themselves.
    bool holds (const juce::Array<juce::var>& array, const juce::var& element)
    {
        for (const auto& e : array)
            if (ValueNesting::equals (element, e))
                return true;

        return false;
    }
}

using namespace ArrayClassHelpers;

//==============================================================================
int RootObject::ArrayClass::getCallbackMethodIndex (const juce::Identifier& name) noexcept
{
    // The position found here is the case label in callCallbackMethod, so the name table,
    // numCallbackMethods and that switch must change together and keep one order.
    for (int i = 0; i < numCallbackMethods; ++i)
        if (callbackMethodNames[i] == name)
            return i;

    return -1;
}

// Resolves the callback once, then calls it per element and passes its answer to step, which alone
// writes the result. When step never runs or never sets anything, the caller gets void.
juce::var RootObject::ArrayClass::runCallbackLoop (const Scope& s, const juce::var& thisArray, const juce::var* arguments,
                                                   int numArguments, StepFunction step)
{
    auto* array = VarTypeTags::getArray (thisArray);

    // Tested before the callback is looked at: a value that is no array gives void even when the
    // callback could not be called.
    if (array == nullptr)
        return {};

    const auto callback = numArguments > 0 ? arguments[0] : juce::var::undefined();
    auto* fo = getObjectAs<FunctionObject> (callback);
    auto* inlineFunction = getObjectAs<InlineFunction::Object> (callback);

    if (fo == nullptr && inlineFunction == nullptr && ! callback.isMethod())
        throw juce::String ("not a function");

    // A script callback is handed no more arguments than it declares, and at most element, index
    // and array: one with a single parameter gets 1, one with five gets 3. A native method gets
    // the element only.
    const auto numCallbackArguments = fo != nullptr ? juce::jmin (3, fo->parameters.size())
                                    : (inlineFunction != nullptr ? juce::jmin (3, inlineFunction->numParameters) : 1);

    const auto thisValue = numArguments > 1 ? arguments[1] : juce::var::undefined();

    // The call scope names "this" for the callback. On the audio thread making it would
    // allocate: the function's own scope holds its "this" already, so the loop's scope serves.
    auto* owner = s.root != nullptr ? s.root->getOwner() : nullptr;
    // Stays null on the audio thread, and the loop below picks its way of invoking by that.
    // Otherwise one object serves all the calls of this loop.
    juce::DynamicObject::Ptr callScope;

    if (owner == nullptr || ! owner->isOnAudioThread())
    {
        callScope = new juce::DynamicObject();
        callScope->setProperty (thisName, thisValue);
    }

    // The third slot holds the array for the whole loop; the first two are overwritten for each
    // element.
    juce::var callArguments[3] = { {}, {}, thisArray };
    juce::var result;   // void until a step sets it
    // Read once, so elements the callback appends are not visited: with 3 elements and a callback
    // that pushes one each time, there are still 3 calls, and the loop ends.
    const auto size = array->size();

    for (int i = 0; i < size; ++i)
    {
        // A copy, not a reference: the callback may remove the element or make the array move its
        // storage, and step still needs the value afterwards. The size is tested again since the
        // callback may have shortened the array.
        const auto element = i < array->size() ? array->getReference (i) : juce::var();

        // Skipped elements still count in the index: for [5, undefined, 7] the callback sees the
        // indexes 0 and 2.
        if (element.isVoid() || element.isUndefined())
            continue;

        callArguments[0] = element;
        callArguments[1] = i;

        juce::var r;

        // An inline function, further down, is given neither the call scope nor thisValue, so the
        // optional this-object reaches only function objects and native methods.
        if (fo != nullptr && callScope != nullptr)
            r = fo->invoke (Scope (&s, s.root, callScope.get()),
                            juce::var::NativeFunctionArgs (thisValue, callArguments, numCallbackArguments));
        else if (fo != nullptr)
            r = fo->invoke (s, juce::var::NativeFunctionArgs (thisValue, callArguments, numCallbackArguments));
        else if (inlineFunction != nullptr)
            r = inlineFunction->performDynamically (s, callArguments, numCallbackArguments);
        else
            r = callback.getNativeFunction() (juce::var::NativeFunctionArgs (thisValue, callArguments, numCallbackArguments));

        // Step runs after the callback, with the element as it was before the call.
        if (step (i, r, element, result))
            break;
    }

    return result;
}

// Expects an index from getCallbackMethodIndex. The steps are lambdas without captures, as
// StepFunction is a plain function pointer, so whatever they must remember between elements has to
// live in result.
juce::var RootObject::ArrayClass::callCallbackMethod (int methodIndex, const Scope& s, const juce::var& thisArray,
                                                      const juce::var* arguments, int numArguments)
{
    switch (methodIndex)
    {
        case 0: // find
            return runCallbackLoop (s, thisArray, arguments, numArguments, [] (int, const juce::var& r, const juce::var& e, juce::var& result)
            {
                if (! (bool) r)
                    return false;

                // The copy taken before the call, so find returns the value the callback judged
                // even if the callback has since replaced it in the array.
                result = e;
                return true;
            });

        case 1: // findIndex
            return runCallbackLoop (s, thisArray, arguments, numArguments, [] (int i, const juce::var& r, const juce::var&, juce::var& result)
            {
                if (! (bool) r)
                    return false;

                // The position in the array, not the number of calls made: in [undefined, 5] a
                // match on 5 gives 1.
                result = i;
                return true;
            });

        case 2: // some
            return runCallbackLoop (s, thisArray, arguments, numArguments, [] (int, const juce::var& r, const juce::var&, juce::var& result)
            {
                // Holds the latest answer: true ends the loop at once, so false remains only when
                // no visited element matched.
                result = (bool) r;
                return (bool) r;
            });

        case 3: // map
            return runCallbackLoop (s, thisArray, arguments, numArguments, [] (int, const juce::var& r, const juce::var&, juce::var& result)
            {
                // The list is made at the first visited element and then grows by one per call.
                // Since empty elements are skipped, doubling [1, undefined, 3] gives [2, 6], and
                // positions need not match those of the source.
                if (! result.isArray())
                    result = juce::Array<juce::var>();

                result.getArray()->add (r);
                return false;
            });

        case 4: // filter
            return runCallbackLoop (s, thisArray, arguments, numArguments, [] (int, const juce::var& r, const juce::var& e, juce::var& result)
            {
                // Made before the answer is tested, so that a filter that turns down all visited
                // elements gives an empty array and not void.
                if (! result.isArray())
                    result = juce::Array<juce::var>();

                if ((bool) r)
                    result.getArray()->add (e);

                return false;
            });

        case 5: // forEach
            return runCallbackLoop (s, thisArray, arguments, numArguments, [] (int, const juce::var&, const juce::var&, juce::var&)
            {
                // The callback's answers are ignored: the loop runs to the end and the result
                // stays void.
                return false;
            });

        case 6: // every
            return runCallbackLoop (s, thisArray, arguments, numArguments, [] (int, const juce::var& r, const juce::var&, juce::var& result)
            {
                // The reverse of some: the first false ends the loop and is the result, while true
                // remains only if each visited element passed.
                result = (bool) r;
                return ! (bool) r;
            });

        case 7: // sort
        {
            auto* array = VarTypeTags::getArray (thisArray);

            if (array == nullptr)
                return {};

            // Matters only for arrays longer than maxStackSortSize, which are then sorted in their
            // own storage instead of in heap copies.
            const auto mayAllocate = ! isOnAudioThread (s.root);

            // An undefined or void argument counts as no comparison, so it gives the built-in
            // order and no error.
            if (numArguments == 0 || arguments[0].isUndefined() || arguments[0].isVoid())
            {
                sortElements (*array, [] (const juce::var& a, const juce::var& b)
                {
                    return compareElements (a, b) < 0;
                }, mayAllocate);

                // The same array, now sorted, so script calls can be chained on it.
                return thisArray;
            }

            auto* fo = getObjectAs<FunctionObject> (arguments[0]);
            auto* inlineFunction = getObjectAs<InlineFunction::Object> (arguments[0]);

            // Raised before any element moves. Unlike the callback loop, a sort does not accept a
            // native method as its comparison.
            if (fo == nullptr && inlineFunction == nullptr)
                throw juce::String ("not a function");

            // Outside the lambda, so each comparison refills the same two slots.
            juce::var pair[2];

            // One object of its own for the whole sort: the comparison may keep notes in it. On
            // the audio thread making it would allocate: the comparison runs without one there.
            const juce::var sortThis (mayAllocate ? juce::var (new juce::DynamicObject()) : juce::var());

            // An error raised by the comparison leaves the array as it was when the sort works on
            // copies, because they are written back only at the end. The in-place sort has already
            // moved elements by then.
            sortElements (*array, [&] (const juce::var& a, const juce::var& b)
            {
                pair[0] = a;
                pair[1] = b;

                const auto r = fo != nullptr ? fo->invoke (s, juce::var::NativeFunctionArgs (sortThis, pair, 2))
                                             : inlineFunction->performDynamically (s, pair, 2);
                return sortsBefore (r);
            }, mayAllocate);

            return thisArray;
        }

        // Reached with -1, the index of a name that is not in the table.
        default:
            return {};
    }
}

// Without a root or an owner the answer is false, and sorting may then allocate.
bool RootObject::ArrayClass::isOnAudioThread (const RootObject* root)
{
    auto* owner = root != nullptr ? root->getOwner() : nullptr;
    return owner != nullptr && owner->isOnAudioThread();
}

// Zero leaves two elements in their order, as the sort is stable: texts all compare equal here, so
// ["b", "a"] stays as it is.
int RootObject::ArrayClass::compareElements (const juce::var& a, const juce::var& b)
{
    auto isNumberLike = [] (const juce::var& v)
    {
        return v.isInt() || v.isInt64() || v.isDouble() || v.isBool() || v.isUndefined() || v.isVoid();
    };

    if (isNumberLike (a) && isNumberLike (b))
    {
        // Two integers are compared as 64-bit integers because a double can't tell all of them
        // apart: 9007199254740993 and 9007199254740992 become the same double. With NaN both tests
        // fail and the pair counts as equal.
        if (a.isDouble() || b.isDouble())
        {
            const auto x = (double) a, y = (double) b;
            return x < y ? -1 : (y < x ? 1 : 0);
        }

        const auto x = (juce::int64) a, y = (juce::int64) b;
        // Compared and not subtracted, since the difference of two large values could overflow.
        return x < y ? -1 : (y < x ? 1 : 0);
    }

    const auto bothEmpty = (a.isUndefined() || a.isVoid()) && (b.isUndefined() || b.isVoid());

    if (bothEmpty || ! (a.isArray() || a.isObject()))
        return 0;

    throw juce::String ("Can't compare arrays or objects");
}

bool RootObject::ArrayClass::sortsBefore (const juce::var& comparisonResult)
{
    // Less than 0 sorts before, fractions too (a - b on 0.5 and 0.7); undefined reads as 0, a
    // text by its number. A double is compared as itself: converting +inf or NaN to an integer
    // is undefined (on x86 both become the most negative integer, which would sort them before).
    if (comparisonResult.isDouble())
        return (double) comparisonResult < 0.0;

    // The text "-1.5" sorts before; a text that starts with no number reads as 0 and does not.
    if (comparisonResult.isString())
        return comparisonResult.toString().getDoubleValue() < 0.0;

    // A bool lands here as 0 or 1, so a comparison that answers with a < b instead of a - b never
    // moves anything.
    return (juce::int64) comparisonResult < 0;
}

// "a2" comes before "a10", which plain text order would turn round. Both texts are made anew for
// each comparison, and long arrays are sorted in heap copies.
void RootObject::ArrayClass::sortNatural (juce::Array<juce::var>& elements)
{
    sortElements (elements, [] (const juce::var& a, const juce::var& b)
    {
        return a.toString().compareNatural (b.toString()) < 0;
    });
}

// The callback methods are not registered here: they need the calling Scope, and a native
// function's arguments don't carry one.
RootObject::ArrayClass::ArrayClass()
{
    using V = juce::var;

    setMethod ("contains", [] (const Args& a) -> V
    {
        if (auto* array = thisArray (a))
            return holds (*array, arg (a, 0));

        return false;
    });

    setMethod ("remove", [] (const Args& a) -> V
    {
        if (auto* array = thisArray (a))
        {
            const auto element = arg (a, 0);

            // Runs from the end, so a removal shifts only elements already tested: in [1, 2, 2, 3]
            // removing 2 takes index 2, then index 1, and misses none.
            for (int i = array->size(); --i >= 0;)
            {
                if (ValueNesting::equals (element, array->getReference (i)))
                {
                    // Must come before the removal, while the element is still in the array: it
                    // takes a deep nesting apart level by level, where plain destruction would
                    // recurse.
                    ValueNesting::release (array->getReference (i));
                    array->remove (i);
                }
            }
        }

        return {};
    });

    setMethod ("removeElement", [] (const Args& a) -> V
    {
        if (auto* array = thisArray (a))
        {
            const auto index = (int) arg (a, 0);

            // Negative indexes and those past the end remove nothing. A missing argument reads as
            // 0 and so removes the first element.
            if (juce::isPositiveAndBelow (index, array->size()))
            {
                ValueNesting::release (array->getReference (index));
                array->remove (index);
            }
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

        // Without an argument the separator is empty: [1, 2, 3] gives "123", and with "-" it gives
        // "1-2-3".
        return texts.joinIntoString (arg (a, 0).toString());
    });

    setMethod ("push", [] (const Args& a) -> V
    {
        auto* array = thisArray (a);

        if (array == nullptr)
            return {};

        for (int i = 0; i < a.numArguments; ++i)
            array->add (a.arguments[i]);

        return array->size();
    });

    setMethod ("pushIfNotAlreadyThere", [] (const Args& a) -> V
    {
        auto* array = thisArray (a);

        if (array == nullptr)
            return {};

        // Each argument is checked against the array as it has grown so far, so passing 4 twice to
        // [1] adds it once and returns 2.
        for (int i = 0; i < a.numArguments; ++i)
            if (! holds (*array, a.arguments[i]))
                array->add (a.arguments[i]);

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
        // Removing the first element moves all the others down by one, so unlike pop the cost
        // grows with the array.
        if (auto* array = thisArray (a))
            return array->isEmpty() ? juce::var() : array->removeAndReturn (0);

        return {};
    });

    setMethod ("sortNatural", [] (const Args& a) -> V
    {
        if (auto* array = thisArray (a))
        {
            sortNatural (*array);
            return a.thisObject;
        }

        return {};
    });

    setMethod ("insert", [] (const Args& a) -> V
    {
        if (auto* array = thisArray (a))
        {
            auto index = (int) arg (a, 0);

            // An index equal to the size is valid and appends; a negative or larger one is turned
            // into that.
            if (! juce::isPositiveAndNotGreaterThan (index, array->size()))
                index = array->size();

            // Moving the index along keeps the arguments in their order: inserting 2 and 3 at
            // index 1 of [1, 4] gives [1, 2, 3, 4].
            for (int i = 1; i < a.numArguments; ++i)
                array->insert (index++, a.arguments[i]);
        }

        return {};
    });

    setMethod ("concat", [] (const Args& a) -> V
    {
        if (auto* array = thisArray (a))
        {
            // Extends the this-array itself and returns nothing; arguments that are not arrays are
            // passed over.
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
        // A negative start searches from the beginning; one past the end finds nothing and gives
        // -1.
        const auto start = a.numArguments < 2 ? 0 : juce::jmax (0, (int) a.arguments[1]);
        const auto typeStrict = (bool) arg (a, 2);

        for (int i = start; i < array->size(); ++i)
        {
            const auto& e = array->getReference (i);

            if (typeStrict ? OrvoJavascriptEngine::isStrictlyEqual (e, element) : ValueNesting::equals (e, element))
                return i;
        }

        return -1;
    });

    // Tests the argument, not the this-object.
    setMethod ("isArray", [] (const Args& a) -> V { return arg (a, 0).isArray(); });

    setMethod ("reverse", [] (const Args& a) -> V
    {
        if (auto* array = thisArray (a))
            std::reverse (array->begin(), array->end());

        return {};
    });

    setMethod ("reserve", [] (const Args& a) -> V
    {
        // Changes the capacity only; the array's size and elements stay the same.
        if (auto* array = thisArray (a))
            array->ensureStorageAllocated ((int) arg (a, 0));

        return {};
    });

    setMethod ("clear", [] (const Args& a) -> V
    {
        if (auto* array = thisArray (a))
        {
            // A deeply nested element goes level by level (see ValueNesting::release).
            for (auto& e : *array)
                ValueNesting::release (e);

            // Keeps the storage, so filling the array again up to its old size needs no new
            // memory.
            array->clearQuick();
        }

        return {};
    });
}

} // namespace orvo
