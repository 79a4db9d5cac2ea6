#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** Asks a thread to exit and joins it, without ever killing it.

    The dialogs' jobs run code of their owner on their thread; ending such a thread by force
    would leave its locks held and let it run on in an object that is about to be deleted. So
    the thread is given the time-out to notice threadShouldExit(), and when it does not, the
    caller keeps waiting for it rather than cutting it off. Returns true when the thread ended
    within the time-out (or was not running).
*/
inline bool stopThreadCooperatively (juce::Thread& thread, int timeoutMs)
{
    jassert (juce::Thread::getCurrentThreadId() != thread.getThreadId());

    if (! thread.isThreadRunning())
        return true;

    thread.signalThreadShouldExit();
    thread.notify();

    if (thread.waitForThreadToExit (timeoutMs))
        return true;

    // The job does not poll threadShouldExit() often enough: wait for it to come back.
    DBG ("Thread \"" + thread.getThreadName() + "\" did not stop within " + juce::String (timeoutMs) + " ms, still waiting");
    thread.waitForThreadToExit (-1);
    return false;
}

} // namespace orvo
