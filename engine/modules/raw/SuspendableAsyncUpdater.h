#pragma once

#include "engine/foundation/notification/SafeChangeBroadcaster.h"
#include "engine/main_controller/ControlledObject.h"
#include "engine/main_controller/SuspensionBroadcaster.h"

#include <atomic>
#include <memory>

namespace raw
{

/** An asynchronous update of the front API that pauses while the controller suspends the
    interface refresh: it is registered with the controller's suspension broadcaster and
    holds a trigger back until the refresh resumes, and it goes through the controller's
    pooled interface updater. Any thread may trigger it; handleAsyncUpdate() runs on the
    message thread.
*/
class SuspendableAsyncUpdater  : public orvo::ControlledObject,
                                 private orvo::SuspensionBroadcaster::Listener
{
public:
    explicit SuspendableAsyncUpdater (orvo::MainController* mc);

    /** Leaves the updates (see detachFromUpdater()) if the subclass has not done so. */
    ~SuspendableAsyncUpdater() override;

    /** Coalesces until the next pooled tick, or until the refresh resumes while it is
        suspended. Any thread; allocates nothing.
    */
    void triggerAsyncUpdate();

    virtual void handleAsyncUpdate() = 0;

protected:
    /** Leaves the suspension broadcaster and the pooled updater: once it returns, no state
        call and no handleAsyncUpdate() reaches this object. A subclass whose update uses its
        own members calls it first in its destructor, before they go.

        Any thread: a plug-in host may delete the instrument on a thread of its own while the
        message thread ticks. There it waits for an update in progress on the message thread,
        so that update must never wait for what the deleting thread holds, and the part the
        updater knows is handed to the message thread to be taken apart there.
    */
    void detachFromUpdater();

private:
    /** The broadcaster the pooled updater delivers and its own listener. The updater reads
        its listener list and weak reference on the message thread without a lock, so it is
        only ever changed and deleted there.
    */
    struct Messenger  : public orvo::SafeChangeListener,
                        public orvo::SafeChangeBroadcaster
    {
        explicit Messenger (SuspendableAsyncUpdater& o) : owner (&o) {}

        void changeListenerCallback (orvo::SafeChangeBroadcaster*) override;

        /** Null once the owner has left; a delivery counts itself in before it reads it. */
        std::atomic<SuspendableAsyncUpdater*> owner;
        std::atomic<int> deliveries { 0 };
    };

    void suspendStateChanged (bool isSuspended) override;

    /** The trigger itself, past the suspension. */
    void postUpdate();

    std::unique_ptr<Messenger> messenger;
    orvo::SuspensionBroadcaster* suspensionBroadcaster = nullptr;
    std::atomic<bool> suspended { false }, pendingWhileSuspended { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SuspendableAsyncUpdater)
};

} // namespace raw
