#pragma once

#include "engine/foundation/notification/LambdaBroadcaster.h"
#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/main_controller/ControlledObject.h"
#include "engine/main_controller/MainController.h"

#include <atomic>

namespace orvo
{

/** Watches the audio callbacks and tells its listeners when the host stops calling them.

    Hosts bypass a plug-in by no longer calling its process function. The callback bumps the
    watchdog; the timer compares the time since the last bump with ten block durations and
    sends true once the callbacks have stopped and false when they come back.

    The timer runs only while callbacks come: once they have stopped it rests, and the next
    callback wakes it without a lock. Views that only change while audio is processed (the
    status strip) follow the same rhythm through the activity broadcaster.
*/
class MainController::PluginBypassHandler  : public PooledUIUpdater::SimpleTimer,
                                             public ControlledObject
{
public:
    explicit PluginBypassHandler (MainController& mc);
    ~PluginBypassHandler() override;

    /** Called by every audio callback; cheap, and nothing happens without listeners.
        Audio thread.
    */
    void bumpWatchdog() noexcept;

    void timerCallback() override;

    /** Its listeners learn whether the host stopped calling the audio callback. */
    LambdaBroadcaster<bool>& getBypassBroadcaster() noexcept    { return bypassBroadcaster; }

    bool isBypassed() const noexcept                            { return bypassed.load(); }

    /** Its listeners learn, on the message thread, when audio callbacks start coming (true)
        and when they have stopped (false).
    */
    LambdaBroadcaster<bool>& getActivityBroadcaster() noexcept  { return activityBroadcaster; }

    /** How long without a callback counts as stopped when no block duration is known. */
    static constexpr int defaultStopTimeMs = 100;

    /** The number of block durations without a callback after which the plug-in counts as
        bypassed.
    */
    static constexpr double numBlocksUntilBypassed = 10.0;

private:
    std::atomic<juce::uint32> lastCallbackTime { 0 };
    std::atomic<bool> bypassed { false };
    std::atomic<bool> reactivated { false };

    // From the first callback that the timer saw until it found them stopped; message thread.
    bool callbacksRunning = false;

    LambdaBroadcaster<bool> bypassBroadcaster;
    LambdaBroadcaster<bool> activityBroadcaster;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginBypassHandler)
};

} // namespace orvo
