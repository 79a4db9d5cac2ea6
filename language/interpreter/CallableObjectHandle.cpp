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

    for (int spins = 0; numUses.load() > ownUses; ++spins)
    {
        // A use may wait for the message thread, which this thread may be or hold.
        LockHelpers::abortMessageLockRequestsOfCallsIntoGoingObjects();

        if (spins < 64)
            juce::Thread::yield();
        else
            juce::Thread::sleep (1);
    }
}

//==============================================================================
CallableObjectHandle::ScopedUse::ScopedUse (Ptr handleToUse) noexcept
    : handle (std::move (handleToUse)),
      call (handle != nullptr ? &handle->going : nullptr)
{
    if (handle == nullptr)
        return;

    handle->numUses.fetch_add (1);
    object = handle->object.load();
}

CallableObjectHandle::ScopedUse::~ScopedUse()
{
    if (handle != nullptr)
        handle->numUses.fetch_sub (1);
}

} // namespace orvo
