#include "engine/foundation/notification/MessageThreadWaker.h"

#if JUCE_LINUX || JUCE_BSD
 #include <sys/eventfd.h>
 #include <unistd.h>
#endif

namespace orvo
{

#if JUCE_LINUX || JUCE_BSD

/** Shared with the message loop's descriptor callback, which may still be queued for one
    round after the waker is gone.
*/
struct MessageThreadWaker::Shared
{
    void handleWakeUp()
    {
        // Under the lock, so that a waker deleted on another thread waits until its owner is
        // no longer reached and its descriptor is not read while it is closed; the callback
        // is a copy, so that one deleted inside its own callback leaves the running function
        // alone.
        const juce::ScopedLock sl (callLock);
        const auto descriptor = fd.load();

        if (descriptor < 0)
            return;

        juce::uint64 count = 0;
        [[maybe_unused]] const auto numRead = read (descriptor, &count, sizeof (count));

        // Cleared before the call, so that a request made during the call wakes again.
        requested.store (false);

        if (auto fn = callback)
            fn();
    }

    std::function<void()> callback;
    juce::CriticalSection callLock;
    std::atomic<bool> requested { false };
    std::atomic<int> fd { -1 };
};

MessageThreadWaker::MessageThreadWaker (std::function<void()> callbackOnMessageThread)
    : shared (std::make_shared<Shared>())
{
    shared->callback = std::move (callbackOnMessageThread);

    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    const auto descriptor = eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);

    if (descriptor < 0)
        return;

    shared->fd = descriptor;
    juce::LinuxEventLoop::registerFdCallback (descriptor, [s = shared] (int) { s->handleWakeUp(); });
    attached = true;
}

MessageThreadWaker::~MessageThreadWaker()
{
    int descriptor = -1;

    {
        // A wake-up already queued finds no descriptor and no callback after this.
        const juce::ScopedLock sl (shared->callLock);
        shared->callback = nullptr;
        descriptor = shared->fd.exchange (-1);
    }

    if (descriptor >= 0)
    {
        if (attached)
            juce::LinuxEventLoop::unregisterFdCallback (descriptor);

        close (descriptor);
    }
}

void MessageThreadWaker::requestWakeUp() noexcept
{
    const auto descriptor = shared->fd.load();

    if (descriptor < 0 || shared->requested.exchange (true))
        return;

    const juce::uint64 one = 1;
    [[maybe_unused]] const auto numWritten = write (descriptor, &one, sizeof (one));
}

#else

/** Elsewhere the system's message queue wakes the message thread; posting to it takes a lock,
    so there a request is not audio-thread safe.
*/
struct MessageThreadWaker::Shared  : public juce::AsyncUpdater
{
    void handleAsyncUpdate() override
    {
        const juce::ScopedLock sl (callLock);

        if (auto fn = callback)
            fn();
    }

    std::function<void()> callback;
    juce::CriticalSection callLock;
};

MessageThreadWaker::MessageThreadWaker (std::function<void()> callbackOnMessageThread)
    : shared (std::make_shared<Shared>())
{
    shared->callback = std::move (callbackOnMessageThread);
    attached = juce::MessageManager::getInstanceWithoutCreating() != nullptr;
}

MessageThreadWaker::~MessageThreadWaker()
{
    shared->cancelPendingUpdate();

    const juce::ScopedLock sl (shared->callLock);
    shared->callback = nullptr;
}

void MessageThreadWaker::requestWakeUp() noexcept
{
    shared->triggerAsyncUpdate();
}

#endif

} // namespace orvo
