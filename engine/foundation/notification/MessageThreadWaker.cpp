#include "engine/foundation/notification/MessageThreadWaker.h"

#if JUCE_LINUX || JUCE_BSD
 #include <sys/eventfd.h>
 #include <unistd.h>

 #include <algorithm>
 #include <mutex>
 #include <vector>
#endif

namespace orvo
{

#if JUCE_LINUX || JUCE_BSD

/** Shared with the hub, which may reach it for one round after the waker is gone. */
struct MessageThreadWaker::Shared
{
    void handleWakeUp()
    {
        // Under the lock, so that a waker deleted on another thread waits until its owner is
        // no longer reached; the callback is a copy, so that one deleted inside its own
        // callback leaves the running function alone.
        const juce::ScopedLock sl (callLock);

        // Cleared before the call, so that a request made during the call wakes again. A
        // round that finds it already cleared was overtaken by one inside a modal loop that
        // an earlier callback of the same round ran: that one served the request.
        if (! requested.exchange (false))
            return;

        if (auto fn = callback)
            fn();
    }

    std::function<void()> callback;
    juce::CriticalSection callLock;
    std::atomic<bool> requested { false };
};

/** One event descriptor for every waker of the process. The message loop polls each
    descriptor it watches on every wake-up (JUCE's display timer alone wakes it a hundred times
    a second), so one descriptor per waker made the idle editor pay for every updater the
    instrument holds; a plug-in host watches one descriptor instead of one per updater, too.
*/
struct MessageThreadWaker::Hub
{
    ~Hub()
    {
        // Only after the run loop let go of it (its message manager was deleted) or never took
        // it: there is nothing to unregister.
        close (fd);
    }

    /** The hub of the process's message loop, made with its first waker; null when no
        descriptor is left or no loop took it.
    */
    static std::shared_ptr<Hub> getOrCreate()
    {
        static std::mutex creationLock;
        static std::weak_ptr<Hub> current;

        const std::lock_guard<std::mutex> sl (creationLock);

        if (auto existing = current.lock())
            if (existing->isServed())
                return existing;

        const auto descriptor = eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);

        if (descriptor < 0)
            return nullptr;

        auto hub = std::shared_ptr<Hub> (new Hub (descriptor));

        // The run loop's copy of the callback holds the token, so the token lives exactly as
        // long as the loop can call this hub. A message manager's address says nothing: a
        // new one is often made where the deleted one was.
        auto token = std::make_shared<int> (0);
        hub->registration = token;

        // The loop keeps the hub until it is deleted with its message manager, rather than
        // the last waker dropping the descriptor: wakers go on any thread, and neither JUCE's
        // list of the loop's listeners nor a plug-in host's run loop, which those tell of
        // every descriptor dropped, takes calls from other threads.
        juce::LinuxEventLoop::registerFdCallback (descriptor, [hub, token] (int)
        {
            hub->handleWakeUp();
        });

        token.reset();

        if (! hub->isServed())
            return nullptr;

        current = hub;
        return hub;
    }

    void add (std::shared_ptr<Shared> waker)
    {
        const std::lock_guard<std::mutex> sl (listLock);
        wakers.push_back (std::move (waker));
    }

    void remove (const Shared* waker)
    {
        const std::lock_guard<std::mutex> sl (listLock);
        wakers.erase (std::remove_if (wakers.begin(), wakers.end(),
                                      [waker] (const auto& w) { return w.get() == waker; }),
                      wakers.end());
    }

    /** Any thread: one non-blocking write, no lock. */
    void ring() noexcept
    {
        const juce::uint64 one = 1;
        [[maybe_unused]] const auto numWritten = write (fd, &one, sizeof (one));
    }

private:
    explicit Hub (int descriptor) : fd (descriptor) {}

    /** True while the message loop the hub was registered with still holds its callback. */
    bool isServed() const noexcept          { return ! registration.expired(); }

    void handleWakeUp()
    {
        // The descriptor is emptied before the flags are read: a request whose write comes
        // after this read rings again, and one whose write came before it set its flag first.
        juce::uint64 count = 0;
        [[maybe_unused]] const auto numRead = read (fd, &count, sizeof (count));

        // A local list: a callback may run a modal loop that comes back in here.
        std::vector<std::shared_ptr<Shared>> due;

        {
            const std::lock_guard<std::mutex> sl (listLock);

            for (auto& w : wakers)
                if (w->requested.load())
                    due.push_back (w);
        }

        // Called outside the list lock: a callback may make or delete wakers. Each keeps the
        // waker's shared part alive; a deleted one has no callback any more.
        for (auto& w : due)
            w->handleWakeUp();
    }

    const int fd;
    std::weak_ptr<int> registration;
    std::mutex listLock;
    std::vector<std::shared_ptr<Shared>> wakers;
};

MessageThreadWaker::MessageThreadWaker (std::function<void()> callbackOnMessageThread)
    : shared (std::make_shared<Shared>())
{
    shared->callback = std::move (callbackOnMessageThread);

    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    hub = Hub::getOrCreate();

    if (hub == nullptr)
        return;

    hub->add (shared);
    attached = true;
}

MessageThreadWaker::~MessageThreadWaker()
{
    {
        // A wake-up already on its way finds no callback after this.
        const juce::ScopedLock sl (shared->callLock);
        shared->callback = nullptr;
    }

    if (hub != nullptr)
        hub->remove (shared.get());
}

void MessageThreadWaker::requestWakeUp() noexcept
{
    if (hub == nullptr || shared->requested.exchange (true))
        return;

    hub->ring();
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
