#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace orvo
{

/** The main controller's word on whether the interface refresh is suspended (no editor open
    for a while), for objects that hold their own updates back meanwhile, such as the front
    API's asynchronous parameter updates.

    Objects may register and leave on any thread; the owner of the interface refresh sends
    the state on the message thread. Leaving waits for a state call in progress, so an object
    that has left is never called again.
*/
class SuspensionBroadcaster
{
public:
    /** Told of every change of the state; called on the thread that sends it. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void suspendStateChanged (bool isSuspended) = 0;
    };

    SuspensionBroadcaster() = default;

    /** Ignored for null or a listener already registered. Any thread. */
    void addSuspensionListener (Listener* l);

    /** Registers the listener and writes the current state into currentState, both under the
        lock, so that no change sent meanwhile is lost between reading the state and joining.
        Any thread.
    */
    void addSuspensionListenerAndGetState (Listener* l, std::atomic<bool>& currentState);

    /** Any thread; returns once no call to the listener is in progress. */
    void removeSuspensionListener (Listener* l);

    /** Stores the state and, when it changed, tells every listener once. A listener may
        remove itself or others from its call; one removed before its turn is not called.
    */
    void sendSuspendStateChange (bool shouldBeSuspended);

    bool isSuspended() const noexcept       { return suspended.load(); }
    int getNumListeners() const;

private:
    juce::CriticalSection lock;
    juce::Array<Listener*> listeners;
    std::atomic<bool> suspended { false };

    // One per send in progress on the thread holding the lock (a state sent from a listener's
    // call nests a walk), innermost first; lives on each send's stack.
    struct Walk
    {
        int position;
        Walk* outer;
    };

    Walk* innermostWalk = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SuspensionBroadcaster)
};

} // namespace orvo
