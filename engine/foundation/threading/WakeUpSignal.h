#pragma once

#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD
 #include <semaphore.h>
 #include <ctime>
#endif

namespace orvo
{

/** Wakes a worker thread that waits for work. Signalling takes no lock where the system has a
    semaphore that needs none, so the audio thread can wake the worker without waiting for it
    (JUCE's waitable event locks a mutex). Signals add up: each one lets one wait return.
*/
class WakeUpSignal
{
public:
   #if JUCE_LINUX || JUCE_BSD
    WakeUpSignal()                      { sem_init (&semaphore, 0, 0); }
    ~WakeUpSignal()                     { sem_destroy (&semaphore); }

    void signal() noexcept              { sem_post (&semaphore); }

    /** Returns once signalled or after the time. */
    void wait (int timeoutMs) noexcept
    {
        timespec until {};
        clock_gettime (CLOCK_REALTIME, &until);
        until.tv_sec += timeoutMs / 1000;
        until.tv_nsec += (long) (timeoutMs % 1000) * 1000000L;

        if (until.tv_nsec >= 1000000000L)
        {
            ++until.tv_sec;
            until.tv_nsec -= 1000000000L;
        }

        sem_timedwait (&semaphore, &until);
    }

private:
    sem_t semaphore;
   #else
    void signal() noexcept              { event.signal(); }
    void wait (int timeoutMs) noexcept  { event.wait (timeoutMs); }

private:
    juce::WaitableEvent event;
   #endif

    JUCE_DECLARE_NON_COPYABLE (WakeUpSignal)
};

} // namespace orvo
