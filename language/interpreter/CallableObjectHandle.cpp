#include "language/interpreter/CallableObjectHandle.h"

namespace orvo
{

namespace
{
    /** The handles this thread uses, innermost last, so that a detach on a thread that is
        inside a use of its own handle doesn't wait for itself. Fixed: nothing is allocated
        when a use begins; uses nested deeper than this are still counted, only not seen here.
    */
    constexpr int maxNestedUses = 128;
    thread_local const CallableObjectHandle* usesOfThisThread[maxNestedUses];
    thread_local int numUsesOfThisThread = 0;

    int countUsesOfThisThread (const CallableObjectHandle* h) noexcept
    {
        int n = 0;

        for (int i = 0; i < juce::jmin (numUsesOfThisThread, maxNestedUses); ++i)
            if (usesOfThisThread[i] == h)
                ++n;

        return n;
    }
}

CallableObjectHandle::CallableObjectHandle (CallableObject& o) noexcept
    : object (&o)
{
}

CallableObjectHandle::~CallableObjectHandle() = default;

void CallableObjectHandle::detach() noexcept
{
    object.store (nullptr);

    // A use counts itself before it reads the object: one that read it before the store is
    // counted here, and one counted after it reads null and leaves.
    const auto ownUses = countUsesOfThisThread (this);

    for (int spins = 0; numUses.load() > ownUses; ++spins)
    {
        if (spins < 64)
            juce::Thread::yield();
        else
            juce::Thread::sleep (1);
    }
}

//==============================================================================
CallableObjectHandle::ScopedUse::ScopedUse (Ptr handleToUse) noexcept
    : handle (std::move (handleToUse))
{
    if (handle == nullptr)
        return;

    handle->numUses.fetch_add (1);

    if (numUsesOfThisThread < maxNestedUses)
        usesOfThisThread[numUsesOfThisThread] = handle.get();

    ++numUsesOfThisThread;
    object = handle->object.load();
}

CallableObjectHandle::ScopedUse::~ScopedUse()
{
    if (handle == nullptr)
        return;

    --numUsesOfThisThread;
    handle->numUses.fetch_sub (1);
}

} // namespace orvo
