/*
 * Builds one record layout from a prototype and turns it into script objects: single records,
 * arrays and stacks, with memory from one allocator. Creation depends on the layout result kept
 * from the constructor; once that has failed, the create calls return undefined. Arrays hold their
 * own copy of the current comparison, so a change here is pushed to the arrays on the list. A
 * comparison through the factory comes back to compareWithFunction(), which runs the script
 * function or uses the built-in order.
 */
#include "scripting/objects/fixobj/Factory.h"

#include "scripting/objects/fixobj/FixObjectStack.h"

#include <cmath>
#include <limits>

namespace orvo
{
namespace fixobj
{

namespace
{
    using V = juce::var;

    // The cast holds because the lambdas that use it are registered by a Factory on itself.
    Factory& factoryOf (ApiClass* a) noexcept
    {
        return *static_cast<Factory*> (a);
    }
}

Factory::Factory (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine, const juce::var& prototype)
    : ConstScriptingObject (owner, 1),
      compareFunction (owner, this, engine, juce::var(), 2)
{
    allocator = new Allocator();

    addFunction0 ("create",      [] (ApiClass* a) -> V { return factoryOf (a).create(); });
    addFunction1 ("createArray", [] (ApiClass* a, V n) -> V { return factoryOf (a).createArray ((int) n); });
    addFunction1 ("createStack", [] (ApiClass* a, V n) -> V { return factoryOf (a).createStack ((int) n); });
    addFunction1 ("setCompareFunction", [] (ApiClass* a, V f) -> V { factoryOf (a).setCompareFunction (f); return V::undefined(); });
    addConstant ("prototype", prototype);

    // The allocator must exist by now, as the layout is built with it. A failure doesn't stop
    // construction: it stays in initResult for the create methods to test.
    layout = createLayout (prototype, allocator, initResult);
    layoutHash = computeLayoutHash (layout);

    compare.kind = CompareFunction::withFactory;
    compare.factory = static_cast<LayoutBase*> (this);

    if (engine != nullptr)
        engine->addShutdownListener (this);
}

Factory::~Factory()
{
    // Not through the engine: another thread may be deleting it, having told this factory.
    stopListeningForShutdown();
    // Done in the body, while the members, among them the list of created objects, still exist.
    clearLayoutReferences();
}

void Factory::scriptEngineShuttingDown()
{
    // Released outside the member, after the swap: the engine's scopes still hold this factory.
    WeakCallbackHolder released (nullptr, nullptr, juce::var(), 0);
    std::swap (compareFunction, released);
}

juce::Identifier Factory::getObjectName() const
{
    static const juce::Identifier id ("FixObjectFactory");
    return id;
}

//==============================================================================
juce::var Factory::create()
{
    if (initResult.failed())
        return juce::var::undefined();

    auto* record = static_cast<std::uint8_t*> (allocator->allocate (getRecordSize (layout)));

    if (record == nullptr)
        return juce::var::undefined();

    ObjectReference::Ptr o (new ObjectReference());
    o->init (this, record, true);
    // Nothing here takes an entry off this list, so a script that calls create() repeatedly keeps
    // adding records until the factory goes.
    createdObjects.add (o);
    return juce::var (o.get());
}

juce::var Factory::addArray (Array* newArray)
{
    Array::Ptr a (newArray);
    a->setCompareFunction (compare);
    // Gives the array its layout and block. Until then it has only a length and no elements.
    a->initFromFactory (*this);
    createdArrays.add (a);
    return juce::var (a.get());
}

namespace
{
    /** The element count an array gets: none for a negative length, or for one whose block
        would pass 2^31 bytes (the allocator's size is a 32-bit count).
    */
    int getSafeLength (int numElements, int recordSize) noexcept
    {
        if (numElements <= 0 || recordSize <= 0)
            return juce::jmax (0, numElements);

        // Multiplied in 64 bits: 100,000,000 elements of 32 bytes are 3,200,000,000 bytes, which
        // gives 0 here but would wrap to a negative number in 32 bits. The check comes before
        // construction because the Array constructor already publishes the count as its "length"
        // constant.
        if ((juce::int64) numElements * (juce::int64) recordSize > (juce::int64) std::numeric_limits<int>::max())
            return 0;

        return numElements;
    }
}

juce::var Factory::createArray (int numElements)
{
    if (initResult.failed())
        return juce::var::undefined();

    return addArray (new Array (getScriptProcessor(), getSafeLength (numElements, getRecordSize (layout))));
}

juce::var Factory::createStack (int numElements)
{
    if (initResult.failed())
        return juce::var::undefined();

    return addArray (new Stack (getScriptProcessor(), getSafeLength (numElements, getRecordSize (layout))));
}

//==============================================================================
void Factory::setCompareFunction (const juce::var& f)
{
    if (f.isString())
    {
        const auto text = f.toString();

        if (text.containsChar (','))
        {
            // Empty pieces are kept and nothing is trimmed, so "id, gain" looks up " gain" with
            // its space.
            const auto pieces = juce::StringArray::fromTokens (text, ",", "");
            CompareFunction multi;

            for (const auto& piece : pieces)
            {
                auto* item = piece.isNotEmpty() ? findItem (juce::Identifier (piece)) : nullptr;
                std::uint32_t descriptor = 0;

                if (item == nullptr || ! ObjectReference::makeDescriptor (*item, descriptor))
                {
                    // An unknown name is only skipped: "id,foo,gain" still compares by id, then
                    // gain.
                    lastReport = "unknown properties: " + text;
                    continue;
                }

                // Writing stops at four but counting goes on, so a fifth member is refused below
                // instead of being dropped silently.
                if (multi.numDescriptors < (int) multi.descriptors.size())
                    multi.descriptors[(size_t) multi.numDescriptors] = descriptor;

                ++multi.numDescriptors;
            }

            // Counts the names that were found, so "id,foo" ends here too. Both refusals leave the
            // previous comparison in force.
            if (multi.numDescriptors < 2)
            {
                lastReport = "Redundant comma";
            }
            else if (multi.numDescriptors > 4)
            {
                lastReport = "At this point you might want to use a custom function";
            }
            else
            {
                multi.kind = CompareFunction::multipleMembers;
                compare = multi;
            }
        }
        else
        {
            auto* item = text.isNotEmpty() ? findItem (juce::Identifier (text)) : nullptr;
            CompareFunction single;

            if (item != nullptr && item->type != illegalType)
            {
                single.kind = CompareFunction::singleMember;
                single.memberType = item->type;
                single.memberOffset = item->offset;
                single.memberCount = item->numElements;
                compare = single;
            }
            else
            {
                lastReport = "Can't find property " + text;
            }
        }
    }
    else if (dynamic_cast<WeakCallbackHolder::CallableObject*> (f.getObject()) != nullptr)
    {
        // The new holder takes its engine from the old one, so the old one must still be in place
        // when this is built.
        compareFunction = WeakCallbackHolder (getScriptProcessor(), this, compareFunction.getEngine(), f, 2);
        compareFunction.refreshFunction();
        compare = {};
        compare.factory = static_cast<LayoutBase*> (this);
    }
    else
    {
        // The stored script function isn't cleared: after a function, then "gain", then undefined,
        // the function decides again.
        compare = {};
        compare.factory = static_cast<LayoutBase*> (this);
    }

    for (auto* a : createdArrays)
        a->setCompareFunction (compare);
}

int Factory::compareWithFunction (const ObjectReference& a, const ObjectReference& b)
{
    if (! compareFunction.isCallable())
        return CompareFunction::compareBuiltIn (a, b);

    // The function may set another comparison, or drop the last value holding this factory,
    // while it runs: the call works on its own copy of the holder.
    const Factory::Ptr keepAlive (this);
    auto holder = compareFunction;

    // The vars take counted references to the elements themselves, not copies. Both objects must
    // therefore be reference-counted on the heap, and what the function writes to them stays.
    const juce::var args[] = { juce::var (const_cast<ObjectReference*> (&a)),
                               juce::var (const_cast<ObjectReference*> (&b)) };
    juce::var result;

    // Errors inside the function are not passed on: the comparison is what it returned.
    holder.callSync (args, 2, &result);

    // Integers and booleans come through here: a function returning a > b gives 1 or 0, never a
    // negative number.
    if (! result.isDouble())
        return (int) result;

    // Truncated toward zero (0.5 counts as equal); NaN and numbers past the int range keep
    // their sign without an undefined cast.
    const auto d = (double) result;

    if (std::isnan (d))
        return 0;

    // 3e9 becomes 1 and -3e9 becomes -1; only the sign matters to the callers.
    if (std::abs (d) >= 2147483648.0)
        return d > 0 ? 1 : -1;

    return (int) d;
}

} // namespace fixobj
} // namespace orvo
