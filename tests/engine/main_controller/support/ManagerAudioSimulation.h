#pragma once

#include "engine/main_controller/threading/KillStateHandler.h"

#include <atomic>
#include <thread>

namespace orvo::testing
{

/** Voices that keep sounding until the test lets them die. */
struct ManagerTestVoices  : public MainController::KillStateHandler::VoiceHandler
{
    void killAllVoices() override               { ++numKills; }
    bool areVoicesActive() const override       { return active.load(); }
    void resetAllVoices() override              { ++numResets; }
    bool isMainChainLive() const override       { return true; }

    std::atomic<bool> active { false };
    std::atomic<int> numKills { 0 }, numResets { 0 };
};

/** A thread that plays the audio callback: it advances the kill-state machine every
    millisecond until it is destroyed. Declare it after the controller, so it stops first.
*/
class ManagerAudioThread
{
public:
    explicit ManagerAudioThread (MainController& mc)
        : thread ([this, &mc]
          {
              while (! shouldStop.load())
              {
                  mc.getKillStateHandler().handleKillState();
                  std::this_thread::sleep_for (std::chrono::milliseconds (1));
              }

              mc.getKillStateHandler().removeThreadIdFromAudioThreadList();
          })
    {
        while (! mc.getKillStateHandler().isAudioRunning())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    ~ManagerAudioThread()
    {
        shouldStop.store (true);
        thread.join();
    }

private:
    std::atomic<bool> shouldStop { false };
    std::thread thread;
};

/** Waits (sleeping, without the message loop) until the condition holds or the time is up. */
template <typename Condition>
bool waitFor (Condition&& condition, int timeoutMs = 2000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return condition();

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    return true;
}

} // namespace orvo::testing
