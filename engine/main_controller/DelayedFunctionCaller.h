#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace orvo
{

/** Calls a function once, after a delay, on the message thread, and then deletes itself.

    Create it with new and let it go: it owns itself, and nobody else may delete it.
*/
class DelayedFunctionCaller  : private juce::Timer
{
public:
    DelayedFunctionCaller (std::function<void()> functionToCall, int delayInMilliseconds)
        : function (std::move (functionToCall))
    {
        startTimer (delayInMilliseconds);
    }

private:
    ~DelayedFunctionCaller() override = default;

    void timerCallback() override
    {
        stopTimer();

        if (function)
            function();

        delete this;
    }

    std::function<void()> function;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayedFunctionCaller)
};

} // namespace orvo
