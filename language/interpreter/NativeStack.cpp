#include "language/interpreter/NativeStack.h"

#include <pthread.h>

namespace orvo
{

namespace
{
    // The lowest address the interpreter may reach on this thread, and whether it came from
    // the system (rather than the first allowance).
    thread_local const char* stackLimit = nullptr;
    thread_local bool limitIsKnown = false;

    inline const char* currentFrame() noexcept
    {
        return static_cast<const char*> (__builtin_frame_address (0));
    }
}

void NativeStack::learnThisThread() noexcept
{
    if (limitIsKnown)
        return;

    pthread_attr_t attributes;

    if (pthread_getattr_np (pthread_self(), &attributes) != 0)
        return;

    void* lowest = nullptr;
    size_t size = 0;

    if (pthread_attr_getstack (&attributes, &lowest, &size) == 0 && lowest != nullptr && size > 0)
    {
        size_t guard = 0;
        pthread_attr_getguardsize (&attributes, &guard);

        // glibc reports the block with its guard pages at the bottom.
        stackLimit = static_cast<const char*> (lowest) + guard;
        limitIsKnown = true;
    }

    pthread_attr_destroy (&attributes);
}

size_t NativeStack::getRemaining() noexcept
{
    const auto* frame = currentFrame();

    if (stackLimit == nullptr)
        stackLimit = frame - firstAllowance;

    return frame > stackLimit ? (size_t) (frame - stackLimit) : 0;
}

bool NativeStack::hasRoom() noexcept
{
    if (getRemaining() > reserve)
        return true;

    if (limitIsKnown)
        return false;

    learnThisThread();
    return limitIsKnown && getRemaining() > reserve;
}

} // namespace orvo
