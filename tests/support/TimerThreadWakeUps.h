#pragma once

#include "tests/support/MessageLoop.h"

#include <juce_core/juce_core.h>

namespace orvo::testing
{
    /** How often JUCE's timer thread has gone to sleep so far, read from the system's count of
        its voluntary context switches; -1 when the thread does not exist (yet).

        The thread sleeps until the next timer is due, but never longer than 100 ms, and for
        every due round of timer callbacks it sleeps again while the message thread runs them.
        Its sleeps over a second are therefore about 10 plus one to three per round of timer
        callbacks: a measure of the timer callbacks of the whole process that no class has to
        take part in.
    */
    inline juce::int64 getTimerThreadSleeps()
    {
        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        {
            if (task.getChildFile ("comm").loadFileAsString().trim() != "JUCE Timer")
                continue;

            for (const auto& line : juce::StringArray::fromLines (task.getChildFile ("status").loadFileAsString()))
                if (line.startsWith ("voluntary_ctxt_switches:"))
                    return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
        }

        return -1;
    }

    /** JUCE's timer thread wakes by itself at least this often per second. */
    constexpr int timerThreadOwnWakeUpsPerSecond = 10;

    /** Runs the message loop for the time and returns how often the timer thread slept meanwhile
        (-1 without a timer thread).
    */
    inline juce::int64 countTimerThreadSleepsWhileRunningFor (int milliseconds)
    {
        const auto before = getTimerThreadSleeps();
        runMessageLoopFor (milliseconds);
        const auto after = getTimerThreadSleeps();

        return before < 0 || after < 0 ? -1 : after - before;
    }
}
