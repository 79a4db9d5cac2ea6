#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace orvo::testing
{
    /** Runs the message loop until the condition holds or the time runs out; returns the
        condition's last answer. Used by tests of timers, async updaters and queues drained
        on the message thread.
    */
    inline bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs = 2000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return condition();

            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        return true;
    }

    /** Runs the message loop for the given time. */
    inline void runMessageLoopFor (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }
}
