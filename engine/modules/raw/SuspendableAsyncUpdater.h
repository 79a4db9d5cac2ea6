#pragma once

#include "engine/foundation/notification/SafeChangeBroadcaster.h"
#include "engine/main_controller/ControlledObject.h"

namespace raw
{

/** An asynchronous update of the front API that goes through the controller's pooled
    interface updater, so that it pauses whenever the controller suspends the interface
    refresh. Any thread may trigger it; handleAsyncUpdate() runs on the message thread.
*/
class SuspendableAsyncUpdater  : public orvo::ControlledObject,
                                 private orvo::SafeChangeListener,
                                 private orvo::SafeChangeBroadcaster
{
public:
    explicit SuspendableAsyncUpdater (orvo::MainController* mc);
    ~SuspendableAsyncUpdater() override;

    /** Coalesces until the next pooled tick. Any thread; allocates nothing. */
    void triggerAsyncUpdate();

    virtual void handleAsyncUpdate() = 0;

private:
    void changeListenerCallback (orvo::SafeChangeBroadcaster*) override     { handleAsyncUpdate(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SuspendableAsyncUpdater)
};

} // namespace raw
