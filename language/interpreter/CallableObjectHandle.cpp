#include "language/interpreter/CallableObjectHandle.h"

#include "engine/main_controller/threading/LockHelpers.h"

namespace orvo
{

CallableObjectHandle::CallableObjectHandle (CallableObject& o) noexcept
    : object (&o)
{
}

CallableObjectHandle::~CallableObjectHandle() = default;

void CallableObjectHandle::detach() noexcept
{
    // Before the object: a use that finds it still has its lock waits end from now on.
    going.store (true);
    object.store (nullptr);

    // A use counts itself before it reads the object: one that read it before the store is
    // counted here, and one counted after it reads null and leaves. This thread's own uses
    // (the object let go of during its own call) are not waited for.
    const auto ownUses = ObjectCallsOfThread::countCallsWithFlag (&going);

    // This thread does nothing but wait from here: the uses may work under the locks it holds.
    LockHelpers::ScopedLendingToCallsInto lending (&going);

    for (int spins = 0; numUses.load() > ownUses; ++spins)
    {
        lending.lendIfNotLending();

        // A use may wait for the message thread, which this thread may be or hold.
        LockHelpers::abortMessageLockRequestsOfCallsIntoGoingObjects();

        if (spins < 64)
            juce::Thread::yield();
        else
            juce::Thread::sleep (1);
    }
}

//==============================================================================
CallableObjectHandle::ScopedUse::ScopedUse (Ptr handleToUse, bool keepAlive) noexcept
    : handle (std::move (handleToUse))
{
    if (handle == nullptr)
        return;

    call.emplace (&handle->going);

    handle->numUses.fetch_add (1);
    object = handle->object.load();

    if (object == nullptr || ! keepAlive)
        return;

    auto* counted = object->getAsObject();

    // No reference left: it is going on another thread, before its detach.
    if (counted == nullptr || counted->getReferenceCount() == 0)
    {
        object = nullptr;
        return;
    }

    counted->incReferenceCount();

    // Detached meanwhile: its last reference went before this one came, and it is going.
    if (handle->object.load() != object)
    {
        counted->decReferenceCountWithoutDeleting();
        object = nullptr;
        return;
    }

    kept = counted;
}

CallableObjectHandle::ScopedUse::~ScopedUse()
{
    if (handle == nullptr)
        return;

    // The last reference: it goes here, unless it began to go on another thread before this
    // use took it up (that thread's detach waits for this use). The use ends first: its detach
    // waits for the other threads' uses only, and what its destructor does afterwards is no
    // call into a going object (this thread waits for nobody's call to end), so its lock waits
    // go on as anywhere else instead of giving up. Deleted through the callable base, whose
    // destructor is public and virtual.
    const auto deleteHere = kept != nullptr && kept->decReferenceCountWithoutDeleting() && ! handle->going.load();

    call.reset();
    handle->numUses.fetch_sub (1);

    if (deleteHere)
        delete object;
}

} // namespace orvo
