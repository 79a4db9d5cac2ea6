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
        if (fd < 0)
            return;

        juce::uint64 count = 0;
        [[maybe_unused]] const auto numRead = read (fd, &count, sizeof (count));

        // Cleared before the call, so that a request made during the call wakes again.
        requested.store (false);

        if (callback)
            callback();
    }

    std::function<void()> callback;
    std::atomic<bool> requested { false };
    int fd = -1;
};

MessageThreadWaker::MessageThreadWaker (std::function<void()> callbackOnMessageThread)
    : shared (std::make_shared<Shared>())
{
    shared->callback = std::move (callbackOnMessageThread);

    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    shared->fd = eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);

    if (shared->fd < 0)
        return;

    juce::LinuxEventLoop::registerFdCallback (shared->fd, [s = shared] (int) { s->handleWakeUp(); });
    attached = true;
}

MessageThreadWaker::~MessageThreadWaker()
{
    shared->callback = nullptr;

    if (shared->fd >= 0)
    {
        if (attached)
            juce::LinuxEventLoop::unregisterFdCallback (shared->fd);

        close (shared->fd);
        shared->fd = -1;
    }
}

void MessageThreadWaker::requestWakeUp() noexcept
{
    if (shared->fd < 0 || shared->requested.exchange (true))
        return;

    const juce::uint64 one = 1;
    [[maybe_unused]] const auto numWritten = write (shared->fd, &one, sizeof (one));
}

#else

/** Elsewhere the system's message queue wakes the message thread; posting to it takes a lock,
    so there a request is not audio-thread safe.
*/
struct MessageThreadWaker::Shared  : public juce::AsyncUpdater
{
    void handleAsyncUpdate() override
    {
        if (callback)
            callback();
    }

    std::function<void()> callback;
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
    shared->callback = nullptr;
}

void MessageThreadWaker::requestWakeUp() noexcept
{
    shared->triggerAsyncUpdate();
}

#endif

} // namespace orvo
