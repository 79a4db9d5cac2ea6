#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace orvo
{

/** Lets a worker thread post a call to an object that lives on the message thread, without
    making or copying a weak reference to it there: JUCE's weak references of a component (a
    SafePointer among them) may only be made and copied on the message thread.

    The object owns one as a member, built on the message thread; the worker posts through it
    and the posted call holds only a shared handle. The handle's pointer is written (at the
    owner's destruction) and read (when the posted call runs) on the message thread alone, so a
    call that runs after the owner has gone does nothing.
*/
template <typename ObjectType>
class AsyncCallTarget
{
    struct Handle;

public:
    /** Built on the message thread, by the object itself. */
    explicit AsyncCallTarget (ObjectType& o) : handle (std::make_shared<Handle> (&o)) {}

    /** On the message thread: calls posted earlier do nothing from now on. */
    ~AsyncCallTarget()                          { handle->object = nullptr; }

    /** From any thread: posts the function, which the message thread calls with the object
        unless it has gone by then. The caller makes sure that this target outlives the call of
        this method (a lock that the object's destruction takes, for example); posting
        allocates, so the audio thread must not use it.
    */
    template <typename FunctionType>
    void callAsync (FunctionType&& f) const     { post (handle, std::forward<FunctionType> (f)); }

    //==============================================================================
    /** A copy of the target's handle for work that may outlive the object (a thread of its
        own): made on the message thread, then copied and used on any thread.
    */
    class Poster
    {
    public:
        template <typename FunctionType>
        void callAsync (FunctionType&& f) const { post (handle, std::forward<FunctionType> (f)); }

    private:
        friend class AsyncCallTarget;
        explicit Poster (std::shared_ptr<Handle> h) : handle (std::move (h)) {}

        std::shared_ptr<Handle> handle;
    };

    /** On the message thread. */
    Poster makePoster() const                   { return Poster (handle); }

private:
    struct Handle
    {
        explicit Handle (ObjectType* o) noexcept : object (o) {}
        ObjectType* object;
    };

    template <typename FunctionType>
    static void post (const std::shared_ptr<Handle>& h, FunctionType&& f)
    {
        juce::MessageManager::callAsync ([h, fn = std::function<void (ObjectType&)> (std::forward<FunctionType> (f))]
        {
            if (auto* o = h->object)
                if (fn)
                    fn (*o);
        });
    }

    const std::shared_ptr<Handle> handle;

    JUCE_DECLARE_NON_COPYABLE (AsyncCallTarget)
};

} // namespace orvo
