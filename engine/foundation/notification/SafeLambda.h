#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace orvo
{

/** The type-erased form of a function bound to an object by weak reference, as kept in the
    listener lists of broadcasters.
*/
template <typename ReturnType, typename... Args>
class SafeLambdaBase  : public juce::ReferenceCountedObject
{
public:
    /** Broadcasters count their references, so that a delivery walking a copy of the list
        keeps an item alive that a listener removes meanwhile.
    */
    using Ptr = juce::ReferenceCountedObjectPtr<SafeLambdaBase>;

    ~SafeLambdaBase() override = default;

    /** Calls the function when its object still exists; does nothing otherwise. */
    virtual ReturnType call (Args... args) = 0;

    /** True while the object exists. */
    virtual bool isValid() const = 0;

    /** True when the function's object is the one at this address; once the object is gone
        (or without one) only for a null pointer.
    */
    virtual bool matches (const void* object) const = 0;
};

/** A function bound to an object of type ObjectType by weak reference: calling it calls the
    function with the object only while the object exists. The object type must support weak
    references (JUCE_DECLARE_WEAK_REFERENCEABLE, or a juce::Component); its weak-reference master
    is made on first use. Without an object (a null pointer) the function is never called and the
    item counts as dead.
*/
template <typename ObjectType, typename ReturnType, typename... Args>
class SafeLambda  : public SafeLambdaBase<ReturnType, Args...>
{
public:
    using Function = std::function<ReturnType (ObjectType&, Args...)>;

    SafeLambda (ObjectType* o, Function f)
        : object (o),
          function (std::move (f))
    {
    }

    SafeLambda (ObjectType& o, Function f)
        : SafeLambda (&o, std::move (f))
    {
    }

    ReturnType call (Args... args) override
    {
        if (auto* o = object.get())
            return function (*o, args...);

        return ReturnType();
    }

    bool isValid() const override                       { return object.get() != nullptr; }
    bool matches (const void* other) const override     { return static_cast<const void*> (object.get()) == other; }

private:
    juce::WeakReference<ObjectType> object;
    Function function;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SafeLambda)
};

} // namespace orvo
