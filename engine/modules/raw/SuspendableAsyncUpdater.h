#pragma once

#include "engine/foundation/notification/SafeChangeBroadcaster.h"
#include "engine/main_controller/ControlledObject.h"
#include "engine/main_controller/SuspensionBroadcaster.h"

#include <atomic>

namespace raw
{

/** An asynchronous update of the front API that pauses while the controller suspends the
    interface refresh: it is registered with the controller's suspension broadcaster and
    holds a trigger back until the refresh resumes, and it goes through the controller's
    pooled interface updater. Any thread may trigger it; handleAsyncUpdate() runs on the
    message thread.
*/
class SuspendableAsyncUpdater  : public orvo::ControlledObject,
                                 private orvo::SafeChangeListener,
                                 private orvo::SafeChangeBroadcaster,
                                 private orvo::SuspensionBroadcaster::Listener
{
public:
    explicit SuspendableAsyncUpdater (orvo::MainController* mc);

    /** Leaves the controller's suspension broadcaster first: no state call reaches a
        half-destroyed updater.
    */
    ~SuspendableAsyncUpdater() override;

    /** Coalesces until the next pooled tick, or until the refresh resumes while it is
        suspended. Any thread; allocates nothing.
    */
    void triggerAsyncUpdate();

    virtual void handleAsyncUpdate() = 0;

private:
    void changeListenerCallback (orvo::SafeChangeBroadcaster*) override     { handleAsyncUpdate(); }
    void suspendStateChanged (bool isSuspended) override;

    /** The trigger itself, past the suspension. */
    void postUpdate();

    orvo::SuspensionBroadcaster* suspensionBroadcaster = nullptr;
    std::atomic<bool> suspended { false }, pendingWhileSuspended { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SuspendableAsyncUpdater)
};

} // namespace raw
