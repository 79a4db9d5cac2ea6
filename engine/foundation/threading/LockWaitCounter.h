#pragma once

namespace orvo
{

/** Counts, per thread, how often the engine's own locks had to wait.

    The spin locks of the engine call recordWait() whenever an acquisition does not succeed at
    the first attempt. Code that must never wait (the audio callback) can then be checked by
    reading the count of its thread before and after. The count lives in plain thread-local
    storage: recording never allocates and never enters the operating system.
*/
struct LockWaitCounter
{
    /** Adds one wait to the calling thread's count. */
    static void recordWait() noexcept;

    /** The number of waits recorded on the calling thread since it started. */
    static int getNumWaits() noexcept;
};

} // namespace orvo
