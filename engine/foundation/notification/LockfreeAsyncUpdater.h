#pragma once

#include "engine/foundation/notification/MessageThreadWaker.h"
#include "engine/foundation/notification/SuspendableTimer.h"

#include <atomic>

namespace orvo
{

/** A replacement for juce::AsyncUpdater whose trigger is a single atomic flag, so that the audio
    thread may trigger it. A suspendable 30 ms timer polls the flag on the message thread and
    calls handleAsyncUpdate() once for all triggers since the last call. The timer rests while
    nothing is triggered; the first trigger after a rest wakes it without a lock.
*/
class LockfreeAsyncUpdater
{
public:
    static constexpr int pollIntervalMs = 30;

    LockfreeAsyncUpdater();
    virtual ~LockfreeAsyncUpdater();

    /** Called on the message thread once after one or more triggers. */
    virtual void handleAsyncUpdate() = 0;

    /** Marks an update as pending; returns true when one was pending already.
        Audio-thread safe: one atomic exchange and, after a rest, a lock-free wake-up; no
        allocation.
    */
    bool triggerAsyncUpdate() noexcept;

    void cancelPendingUpdate() noexcept       { timerPimpl.dirty.store (false); }

    /** Stops or restarts the polling timer; a trigger made meanwhile stays pending. */
    void suspend (bool shouldBeSuspended)     { timerPimpl.suspendTimer (shouldBeSuspended); }

protected:
    /** Stops the polls for good and waits for one that is running: no handleAsyncUpdate()
        comes once this returns. An owner that another thread may delete calls it first in its
        destructor; its handleAsyncUpdate() must then never wait for what the deleting thread
        holds.
    */
    void detachFromTicks()                    { timerPimpl.detachFromTicks(); }

private:
    struct TimerPimpl  : public SuspendableTimer
    {
        explicit TimerPimpl (LockfreeAsyncUpdater& p) : parent (p) {}
        void timerCallback() override;
        using SuspendableTimer::detachFromTicks;

        LockfreeAsyncUpdater& parent;
        std::atomic<bool> dirty { false };
        MessageThreadWaker waker { [this] { start (pollIntervalMs); } };
    };

    TimerPimpl timerPimpl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LockfreeAsyncUpdater)
};

} // namespace orvo
