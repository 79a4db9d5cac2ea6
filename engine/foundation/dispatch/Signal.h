#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace orvo::dispatch
{

class SignalObserver;

namespace signal_detail
{
    /** The bookkeeping of one connected function, whatever the signal's arguments. */
    struct SlotState
    {
        explicit SlotState (SignalObserver& o) noexcept : observer (&o) {}
        virtual ~SlotState() = default;

        SignalObserver* const observer;
        std::atomic<bool> connected { true };
        std::atomic<int> activeCalls { 0 };
    };

    using SlotStatePtr = std::shared_ptr<SlotState>;

    /** Counts a call of a slot while it runs, so that disconnecting can wait for it to end. */
    class CallScope
    {
    public:
        explicit CallScope (SlotState& s) noexcept;
        ~CallScope();

        bool isConnected() const noexcept     { return connected; }

    private:
        SlotState& slot;
        CallScope* const previous;
        bool connected;

        friend int countCallsOnThisThread (const SlotState&) noexcept;
    };

    /** Waits until the calls of these slots on other threads have returned. Calls of them
        further up this thread's own stack are not waited for: a listener may disconnect from
        inside its own callback.
    */
    void waitForCallsToFinish (const std::vector<SlotStatePtr>& slots);

    /** Guards every connection between signals and observers. */
    juce::CriticalSection& getConnectionLock() noexcept;
}

//==============================================================================
/** The part of a signal that observers see when they disconnect. */
class SignalBase
{
public:
    virtual ~SignalBase() = default;

protected:
    friend class SignalObserver;

    /** Removes the observer's slots; called with the connection lock held. */
    virtual void removeSlotsOf (SignalObserver& observer, std::vector<signal_detail::SlotStatePtr>& removed) = 0;

    static void addToObserver (SignalObserver& observer, SignalBase& signal);
    static void removeFromObserver (SignalObserver& observer, SignalBase& signal);
};

//==============================================================================
/** Base of the objects that connect functions to signals.

    Its connections end when it dies. An observer whose functions may run on another thread
    must call disconnectAllSignals() at the start of its own destructor, before the members
    its functions use are gone: disconnecting waits for calls that are still running.
*/
class SignalObserver
{
public:
    SignalObserver() = default;
    virtual ~SignalObserver();

    /** Disconnects every function of this observer from every signal. */
    void disconnectAllSignals();

private:
    friend class SignalBase;
    std::vector<SignalBase*> connectedSignals;   // guarded by the connection lock

    JUCE_DECLARE_NON_COPYABLE (SignalObserver)
};

//==============================================================================
/** A list of functions, each owned by an observer, that are called with the signal's arguments.

    The list is copy-on-write: a call takes a counted snapshot under a spin lock and calls the
    functions outside it, so functions may connect and disconnect while a call runs. A blocked
    signal calls nothing.
*/
template <typename... Args>
class Signal  : public SignalBase
{
public:
    using Function = std::function<void (Args...)>;

    Signal() = default;
    ~Signal() override    { disconnectAll(); }

    /** Connects a function on behalf of the observer. With onlyOnce, nothing is connected when
        the observer has a function here already. Returns whether the function was connected.
    */
    bool connect (SignalObserver& observer, Function function, bool onlyOnce = false)
    {
        const juce::ScopedLock sl (signal_detail::getConnectionLock());

        auto current = getSnapshot();

        if (onlyOnce)
            for (auto& s : *current)
                if (s->observer == &observer)
                    return false;

        auto newList = std::make_shared<SlotList> (*current);
        newList->push_back (std::make_shared<Slot> (observer, std::move (function)));
        replaceList (std::move (newList));

        addToObserver (observer, *this);
        return true;
    }

    /** Disconnects every function of the observer, waiting for calls on other threads. */
    void disconnect (SignalObserver& observer)
    {
        std::vector<signal_detail::SlotStatePtr> removed;

        {
            const juce::ScopedLock sl (signal_detail::getConnectionLock());
            removeSlotsOf (observer, removed);
            removeFromObserver (observer, *this);
        }

        signal_detail::waitForCallsToFinish (removed);
    }

    /** Disconnects every function, waiting for calls on other threads. */
    void disconnectAll()
    {
        std::vector<signal_detail::SlotStatePtr> removed;

        {
            const juce::ScopedLock sl (signal_detail::getConnectionLock());

            for (auto& s : *getSnapshot())
            {
                s->connected = false;
                removeFromObserver (*s->observer, *this);
                removed.push_back (s);
            }

            replaceList (std::make_shared<SlotList>());
        }

        signal_detail::waitForCallsToFinish (removed);
    }

    int getNumSlots() const noexcept           { return numSlots.load(); }

    void setBlocked (bool shouldBeBlocked) noexcept    { blocked = shouldBeBlocked; }
    bool isBlocked() const noexcept            { return blocked.load(); }

    /** Calls every connected function unless the signal is blocked; returns false when blocked.

        Real-time safe apart from one case: when the list was replaced during the call, the
        last reference to the old list is released here.
    */
    bool emit (Args... args) const
    {
        if (blocked.load())
            return false;

        const auto snapshot = getSnapshot();

        for (auto& s : *snapshot)
        {
            const signal_detail::CallScope scope (*s);

            if (scope.isConnected())
                s->function (args...);
        }

        return true;
    }

private:
    struct Slot  : public signal_detail::SlotState
    {
        Slot (SignalObserver& o, Function f) : SlotState (o), function (std::move (f)) {}
        const Function function;
    };

    using SlotList = std::vector<std::shared_ptr<Slot>>;
    using SlotListPtr = std::shared_ptr<const SlotList>;

    SlotListPtr getSnapshot() const noexcept
    {
        const juce::SpinLock::ScopedLockType sl (listLock);
        return slots;
    }

    void replaceList (SlotListPtr newList) noexcept
    {
        const auto count = (int) newList->size();

        {
            const juce::SpinLock::ScopedLockType sl (listLock);
            std::swap (slots, newList);
        }

        numSlots = count;
    }

    void removeSlotsOf (SignalObserver& observer, std::vector<signal_detail::SlotStatePtr>& removed) override
    {
        auto newList = std::make_shared<SlotList>();

        for (auto& s : *getSnapshot())
        {
            if (s->observer == &observer)
            {
                s->connected = false;
                removed.push_back (s);
            }
            else
            {
                newList->push_back (s);
            }
        }

        replaceList (std::move (newList));
    }

    mutable juce::SpinLock listLock;
    SlotListPtr slots { std::make_shared<SlotList>() };
    std::atomic<int> numSlots { 0 };
    std::atomic<bool> blocked { false };

    JUCE_DECLARE_NON_COPYABLE (Signal)
};

} // namespace orvo::dispatch
