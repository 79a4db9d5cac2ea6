#include "engine/main_controller/audio/PluginBypassHandler.h"
#include "engine/foundation/helpers/AudioHotPath.h"

namespace orvo
{

MainController::PluginBypassHandler::PluginBypassHandler (MainController& mc)
    : SimpleTimer (mc.getGlobalUIUpdater()),
      ControlledObject (&mc)
{
}

MainController::PluginBypassHandler::~PluginBypassHandler()
{
    // The controller may go on a host's thread while the message thread ticks this.
    detachFromUpdater();
}

ORVO_AUDIO_HOT_PATH void MainController::PluginBypassHandler::bumpWatchdog() noexcept
{
    lastCallbackTime.store (juce::Time::getMillisecondCounter());

    // One atomic look while the timer runs; after a rest, a lock-free start request.
    requestStart();

    if (bypassBroadcaster.getNumListeners() == 0)
        return;

    if (bypassed.load())
        reactivated.store (true);

    bypassed.store (false);
}

void MainController::PluginBypassHandler::timerCallback()
{
    auto* mc = getMainController();
    const auto sampleRate = mc->getHostSampleRate();
    const auto blockSize = mc->getHostBlockSize();

    const auto lastSeen = lastCallbackTime.load();
    const auto elapsed = (int) (juce::Time::getMillisecondCounter() - lastSeen);
    const auto threshold = sampleRate > 0.0 && blockSize > 0
                             ? juce::roundToInt ((double) blockSize / sampleRate * numBlocksUntilBypassed * 1000.0)
                             : defaultStopTimeMs;
    const auto stoppedNow = lastSeen == 0 || elapsed > threshold;

    if (! stoppedNow && ! callbacksRunning)
    {
        callbacksRunning = true;
        activityBroadcaster.sendMessage (juce::sendNotificationSync, true);
    }

    if (bypassBroadcaster.getNumListeners() > 0 && sampleRate != 0.0)
    {
        if (reactivated.exchange (false))
        {
            bypassed.store (false);
            bypassBroadcaster.sendMessage (juce::sendNotificationSync, false);
        }
        else if (stoppedNow != bypassed.load())
        {
            bypassed.store (stoppedNow);
            bypassBroadcaster.sendMessage (juce::sendNotificationSync, stoppedNow);
        }
    }

    if (! stoppedNow || reactivated.load())
        return;

    if (callbacksRunning)
    {
        callbacksRunning = false;
        activityBroadcaster.sendMessage (juce::sendNotificationSync, false);
    }

    // Stopped before the last look: a callback from now on sees the timer stopped and
    // wakes it.
    stop();
    std::atomic_thread_fence (std::memory_order_seq_cst);

    if (lastCallbackTime.load() != lastSeen)
        start();
}

} // namespace orvo
