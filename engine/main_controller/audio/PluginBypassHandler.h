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

    /** The number of block durations without a callback after which the plug-in counts as
        bypassed.
    */
    static constexpr double numBlocksUntilBypassed = 10.0;

private:
    std::atomic<juce::uint32> lastCallbackTime { 0 };
    std::atomic<bool> bypassed { false };
    std::atomic<bool> reactivated { false };

    LambdaBroadcaster<bool> bypassBroadcaster;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginBypassHandler)
};

} // namespace orvo
