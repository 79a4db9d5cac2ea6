#pragma once

#include "engine/foundation/threading/ObjectCallsOfThread.h"
#include "language/interpreter/WeakCallbackHolder.h"

#include <atomic>
#include <optional>

namespace orvo
{

/** What a component (or another holder on another thread) keeps of a callable object it calls
    back, such as a broadcaster listening to its value: a small reference-counted stand-in that
    the object detaches when it goes. A call made through a ScopedUse either finds the object
    alive for the whole scope or finds nothing, also when the object goes on a thread that
    could not take the lock the caller holds; a weak reference only tells whether the object
    was alive when it was read.

    Entering and leaving a use neither allocate nor lock (the audio thread may use one); the
    detach waits for the uses in flight on other threads. The going thread may hold a lock or
    be the message thread: a use that waits for either meanwhile gives up (ObjectCallsOfThread).
*/
class CallableObjectHandle  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<CallableObjectHandle>;
    using CallableObject = WeakCallbackHolder::CallableObject;

    explicit CallableObjectHandle (CallableObject& object) noexcept;
    ~CallableObjectHandle() override;

    //==============================================================================
    /** Keeps the object from going for its scope, if it is still attached.

        A use that calls script code keeps a reference to the object as well (keepAlive): the
        script may let go of the object's last reference meanwhile (a listener of its own
        broadcaster), and it then goes when the use ends, on the using thread, rather than
        under the call. An object whose last reference went on another thread already is not
        taken up again: the use finds nothing.
    */
    class ScopedUse
    {
    public:
        explicit ScopedUse (Ptr handleToUse, bool keepAlive = false) noexcept;
        ~ScopedUse();

        /** The object, alive until the scope ends; null once it has gone (or without a handle). */
        CallableObject* get() const noexcept            { return object; }

    private:
        Ptr handle;
        std::optional<ObjectCallsOfThread::ScopedCall> call;
        CallableObject* object = nullptr;
        juce::ReferenceCountedObject* kept = nullptr;

        JUCE_DECLARE_NON_COPYABLE (ScopedUse)
    };

    //==============================================================================
    /** The object while it is attached, only to compare with: nothing may be called through
        this pointer, which may dangle as soon as it is read.
    */
    CallableObject* getObjectToCompare() const noexcept     { return object.load(); }

    bool isAttached() const noexcept                        { return object.load() != nullptr; }

    /** The object calls this first of all when it goes: later uses find nothing, and the call
        returns once the uses other threads have in it ended; those give up their lock waits
        meanwhile. A use of this thread (the object let go of during its own call) is not
        waited for.
    */
    void detach() noexcept;

private:
    std::atomic<CallableObject*> object;
    std::atomic<int> numUses { 0 };
    // True from the detach on; it names the uses of this handle in ObjectCallsOfThread.
    std::atomic<bool> going { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CallableObjectHandle)
};

} // namespace orvo
