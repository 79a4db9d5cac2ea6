/*
 * Lets functions be disconnected while calls to them may still be running. Each call counts itself
 * in its slot and joins a per-thread chain of scopes. A disconnect marks the slots under one
 * shared lock, releases it, then waits on the counts, using the chain to leave out its own calls.
 */
#include "engine/foundation/dispatch/Signal.h"

#include "engine/foundation/threading/LockWaitCounter.h"

#include <algorithm>
#include <thread>

namespace orvo::dispatch
{

namespace signal_detail
{
    // The calls running on this thread, innermost first.
    static thread_local CallScope* currentCall = nullptr;

    CallScope::CallScope (SlotState& s) noexcept
        : slot (s), previous (currentCall)
    {
        // Counting the call before reading the flag pairs with the disconnecting side, which
        // clears the flag before it reads the count: one of the two always sees the other.
        slot.activeCalls.fetch_add (1);
        currentCall = this;
        connected = slot.connected.load();
    }

    CallScope::~CallScope()
    {
        currentCall = previous;
        slot.activeCalls.fetch_sub (1);
    }

    int countCallsOnThisThread (const SlotState& slot) noexcept
    {
        int n = 0;

        for (auto* c = currentCall; c != nullptr; c = c->previous)
            if (&c->slot == &slot)
                ++n;

        return n;
    }

    void waitForCallsToFinish (const std::vector<SlotStatePtr>& slots)
    {
        for (auto& s : slots)
        {
            // Stays constant during the wait, since this thread is here. With three active calls,
            // two of them on this stack, the loop below ends once the count falls to 2.
            const auto ownCalls = countCallsOnThisThread (*s);

            if (s->activeCalls.load() > ownCalls)
                LockWaitCounter::recordWait();

            while (s->activeCalls.load() > ownCalls)
                std::this_thread::yield();
        }
    }

    juce::CriticalSection& getConnectionLock() noexcept
    {
        // One lock for all signals, because a connection changes both the signal's slots and the
        // observer's list, and the two must agree.
        static juce::CriticalSection lock;
        return lock;
    }
}

//==============================================================================
void SignalBase::addToObserver (SignalObserver& observer, SignalBase& signal)
{
    auto& list = observer.connectedSignals;

    // Several functions of one observer on the same signal share a single entry, as removal takes
    // them all at once.
    if (std::find (list.begin(), list.end(), &signal) == list.end())
        list.push_back (&signal);
}

void SignalBase::removeFromObserver (SignalObserver& observer, SignalBase& signal)
{
    auto& list = observer.connectedSignals;
    list.erase (std::remove (list.begin(), list.end(), &signal), list.end());
}

//==============================================================================
SignalObserver::~SignalObserver()
{
    disconnectAllSignals();
}

void SignalObserver::disconnectAllSignals()
{
    std::vector<signal_detail::SlotStatePtr> removed;

    {
        const juce::ScopedLock sl (signal_detail::getConnectionLock());

        // removeSlotsOf() leaves connectedSignals alone, so the loop's iterators stay valid; the
        // list is emptied afterwards.
        for (auto* s : connectedSignals)
            s->removeSlotsOf (*this, removed);

        connectedSignals.clear();
    }

    // Waits outside the lock: a callback still running may itself connect or disconnect, and would
    // otherwise deadlock with this thread.
    signal_detail::waitForCallsToFinish (removed);
}

} // namespace orvo::dispatch
