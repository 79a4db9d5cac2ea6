#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

namespace orvo
{
namespace ScriptingObjects
{

/** A message-thread timer that other threads may let go of. destroy() cancels it at once (a
    tick that comes later does nothing) and frees it on the message thread, never during its
    own tick, so that no tick meets a timer that another thread or the tick itself deleted.
*/
class BroadcasterTimer  : private juce::Timer
{
public:
    BroadcasterTimer() = default;
    ~BroadcasterTimer() override       { stopTimer(); }

    /** Cancels for good and frees; null is ignored. Any thread. */
    static void destroy (BroadcasterTimer* t)
    {
        if (t == nullptr)
            return;

        t->cancelled.store (true);

        auto* mm = juce::MessageManager::getInstanceWithoutCreating();

        if (mm == nullptr || (mm->isThisTheMessageThread() && ! t->inTick))
        {
            delete t;
            return;
        }

        // stopTimer() itself may run on any thread; only the deletion waits for the message thread.
        t->stopTimer();

        if (! juce::MessageManager::callAsync ([t] { delete t; }))
            delete t;
    }

    /** (Re)starts the delay; ignored once cancelled. */
    void startDelay (int milliseconds)
    {
        if (! cancelled.load())
            startTimer (juce::jmax (1, milliseconds));
    }

    void stopDelay()                                { stopTimer(); }
    bool isCancelled() const noexcept               { return cancelled.load(); }
    bool isWaiting() const                          { return isTimerRunning(); }

protected:
    /** The tick on the message thread; not called once cancelled. */
    virtual void tick() = 0;

private:
    void timerCallback() override
    {
        if (cancelled.load())
        {
            stopTimer();
            return;
        }

        inTick = true;
        tick();
        inTick = false;
    }

    std::atomic<bool> cancelled { false };
    bool inTick = false;

    JUCE_DECLARE_NON_COPYABLE (BroadcasterTimer)
};

} // namespace ScriptingObjects
} // namespace orvo
