#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"

#include <juce_events/juce_events.h>

namespace orvo
{

class SafeChangeBroadcaster;

/** Receives the change messages of a SafeChangeBroadcaster, always on the message thread.

    Listeners are held by weak reference, so one that is destroyed without removing itself is
    simply skipped and dropped.
*/
class SafeChangeListener  : public PooledUIUpdater::Listener
{
public:
    SafeChangeListener() = default;
    ~SafeChangeListener() override;

    /** Called by the pooled updater; forwards to changeListenerCallback() with the broadcaster
        (null when it is not a SafeChangeBroadcaster).
    */
    virtual void handlePooledMessage (PooledUIUpdater::Broadcaster* b);

    /** Called on the message thread (or a thread holding the message-manager lock). */
    virtual void changeListenerCallback (SafeChangeBroadcaster* b) = 0;

    void handlePooledUpdate (PooledUIUpdater::Broadcaster* b) override    { handlePooledMessage (b); }

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (SafeChangeListener)
};

//==============================================================================
/** A change broadcaster whose listeners are held by weak reference.

    It notifies at once on the message thread (sendSynchronousChangeMessage()), coalesced through
    a juce::AsyncUpdater (triggerAsyncChangeMessage(), also what a synchronous send from another
    thread turns into), or through the pooled interface updater (sendPooledChangeMessage(), once
    a handler is set). The two asynchronous roads coalesce independently. Processors, the
    routing matrix and many services use it to tell their views about changes.
*/
class SafeChangeBroadcaster  : public PooledUIUpdater::Broadcaster
{
public:
    explicit SafeChangeBroadcaster (const juce::String& name = {});
    ~SafeChangeBroadcaster() override;

    //==============================================================================
    /** Adds the listener unless it is listed already, for every road. Any thread while no
        pooled handler is set; with one, message thread only: the pooled updater reads its
        list on the message thread without this broadcaster's lock.
    */
    void addChangeListener (SafeChangeListener* listener);

    /** Removes every entry of the listener, for every road. The same threads as
        addChangeListener().
    */
    void removeChangeListener (SafeChangeListener* listener);

    /** Cancels a pending asynchronous message and forgets the listeners of the synchronous and
        asynchronous roads; registrations for the pooled road stay.
    */
    void removeAllChangeListeners();

    //==============================================================================
    /** Posts one change message to the message thread; repeated triggers before it is delivered
        give one delivery. The text is not used. Callable from any thread.
    */
    void triggerAsyncChangeMessage (const juce::String& unused = {});

    /** Calls every live listener at once when called on the message thread (or with the
        message-manager lock held); from other threads the message is posted instead.
    */
    void sendSynchronousChangeMessage();

    const juce::String& getName() const noexcept    { return broadcasterName; }

private:
    /** Delivers the asynchronous road on the message thread. */
    struct AsyncBroadcaster  : public juce::AsyncUpdater
    {
        explicit AsyncBroadcaster (SafeChangeBroadcaster& b) : owner (b) {}
        void handleAsyncUpdate() override    { owner.sendSynchronousChangeMessage(); }

        SafeChangeBroadcaster& owner;
    };

    juce::String broadcasterName;
    AsyncBroadcaster asyncBroadcaster;
    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<SafeChangeListener>> changeListeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SafeChangeBroadcaster)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SafeChangeBroadcaster)
};

} // namespace orvo
