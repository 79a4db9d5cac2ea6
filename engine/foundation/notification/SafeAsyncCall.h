#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace orvo
{

/** Runs a function on an object on the message thread without keeping the object alive: the
    posted call holds only a weak reference and does nothing when the object is gone by the time
    it runs. The object type must support weak references (components, for example).
*/
struct SafeAsyncCall
{
    /** The posted function object: a weak reference to the target and the function to call.
        An empty function does nothing: an exception thrown here would leave the message loop.
    */
    template <typename ObjectType>
    struct SafeAsyncCaller
    {
        void operator()() const
        {
            if (auto* o = object.get())
                if (function)
                    function (*o);
        }

        juce::WeakReference<ObjectType> object;
        std::function<void (ObjectType&)> function;
    };

    /** Calls the function at once on the message thread; from any other thread posts it to the
        message thread. An empty function is not called. Posting allocates, so the audio thread
        must not use it. An object that other threads call this with runs
        prepareForCallsFromOtherThreads() in its constructor.
    */
    template <typename ObjectType, typename FunctionType>
    static void call (ObjectType& object, FunctionType&& f)
    {
        std::function<void (ObjectType&)> function (std::forward<FunctionType> (f));

        if (! function)
            return;

        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            function (object);
            return;
        }

        juce::MessageManager::callAsync (SafeAsyncCaller<ObjectType> { juce::WeakReference<ObjectType> (&object),
                                                                       std::move (function) });
    }

    /** On the message thread, in the constructor of an object that other threads pass to
        call(): makes the part that the object's weak references share. JUCE makes it with the
        first weak reference, lazily and without a lock, so a first one made on another thread
        races every weak reference the message thread makes meanwhile; made here, call() on
        another thread only copies it.
    */
    template <typename ObjectType>
    static void prepareForCallsFromOtherThreads (ObjectType& object)
    {
        const juce::WeakReference<ObjectType> first (&object);
        juce::ignoreUnused (first);
    }

    /** Always posts the function to the message thread, also from the message thread itself, so
        it runs after the caller has returned to the message loop. A null object never calls it.
    */
    template <typename ObjectType, typename FunctionType>
    static void callAsync (ObjectType* object, FunctionType&& f)
    {
        juce::MessageManager::callAsync (makeCaller (object, std::forward<FunctionType> (f)));
    }

    /** Calls the function on the message thread after the delay, unless the object is gone by
        then. A null object never calls it.
    */
    template <typename ObjectType, typename FunctionType>
    static void callWithDelay (ObjectType* object, FunctionType&& f, int milliseconds)
    {
        juce::Timer::callAfterDelay (milliseconds, makeCaller (object, std::forward<FunctionType> (f)));
    }

private:
    template <typename ObjectType, typename FunctionType>
    static SafeAsyncCaller<ObjectType> makeCaller (ObjectType* object, FunctionType&& f)
    {
        return { object != nullptr ? juce::WeakReference<ObjectType> (object) : juce::WeakReference<ObjectType>(),
                 std::function<void (ObjectType&)> (std::forward<FunctionType> (f)) };
    }
};

} // namespace orvo
