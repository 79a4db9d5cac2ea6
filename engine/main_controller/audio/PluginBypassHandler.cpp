#include "engine/main_controller/audio/PluginBypassHandler.h"

namespace orvo
{

MainController::PluginBypassHandler::PluginBypassHandler (MainController& mc)
    : SimpleTimer (mc.getGlobalUIUpdater()),
      ControlledObject (&mc)
{
}

MainController::PluginBypassHandler::~PluginBypassHandler()
{
    stop();
}

void MainController::PluginBypassHandler::bumpWatchdog() noexcept
{
    if (bypassBroadcaster.getNumListeners() == 0)
        return;

    if (bypassed.load())
        reactivated.store (true);

    bypassed.store (false);
    lastCallbackTime.store (juce::Time::getMillisecondCounter());
}

void MainController::PluginBypassHandler::timerCallback()
{
    auto* mc = getMainController();
    const auto sampleRate = mc->getHostSampleRate();

    if (bypassBroadcaster.getNumListeners() == 0 || sampleRate == 0.0)
        return;

    const auto threshold = juce::roundToInt ((double) mc->getHostBlockSize() / sampleRate * numBlocksUntilBypassed * 1000.0);
    const auto elapsed = (int) (juce::Time::getMillisecondCounter() - lastCallbackTime.load());
    const auto nowBypassed = elapsed > threshold;

    if (reactivated.exchange (false))
    {
        bypassed.store (false);
        bypassBroadcaster.sendMessage (juce::sendNotificationSync, false);
    }
    else if (nowBypassed != bypassed.load())
    {
        bypassed.store (nowBypassed);
        bypassBroadcaster.sendMessage (juce::sendNotificationSync, nowBypassed);
    }
}

} // namespace orvo
