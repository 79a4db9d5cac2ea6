#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace orvo
{

/** Calls a function on the message thread when any thread asks for it, the audio thread
    included.

    Message-thread timers that only drain what other threads post use it to stop while there
    is nothing to drain: the poster asks for a wake-up, and the timer starts again from the
    callback. On Linux a request is one atomic exchange and, for the first request since the
    last callback, one non-blocking write to the event descriptor that all wakers share and the
    message loop watches: no lock and no allocation. Several requests before the callback give
    one call.
*/
class MessageThreadWaker
{
public:
    /** The callback is called on the message thread. Create the waker on the message thread,
        after the message manager exists.
    */
    explicit MessageThreadWaker (std::function<void()> callbackOnMessageThread);

    /** No callback comes after this, even for a request made just before; a callback running
        on the message thread is waited for. The callbacks therefore never wait for what a
        thread that deletes a waker holds.
    */
    ~MessageThreadWaker();

    /** Asks for one call of the callback on the message thread. Any thread; never blocks and
        never allocates on Linux.
    */
    void requestWakeUp() noexcept;

    /** False when the waker could not attach to the message loop; then no callback ever
        comes, and its owner must not rely on being woken.
    */
    bool isAttached() const noexcept           { return attached; }

private:
    struct Shared;
    struct Hub;

    std::shared_ptr<Shared> shared;
    std::shared_ptr<Hub> hub;
    bool attached = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageThreadWaker)
};

} // namespace orvo
